// The plain values every layer shares: integer rectangles and points, RGB colours and text
// sizes. No SDL here, so the rules and the layout compile and are tested without it.
#pragma once

#include <cstdint>

// An axis-aligned rectangle of integer pixels. Halves are rounded down.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    int right() const { return x + w; }
    int bottom() const { return y + h; }
    int centerx() const { return x + floor_half(w); }
    int centery() const { return y + floor_half(h); }
    bool contains(int px, int py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    // dw wider and dh taller around the same centre (callers inflate by even amounts).
    Rect inflate(int dw, int dh) const { return {x - dw / 2, y - dh / 2, w + dw, h + dh}; }
    static Rect centered_at(int w, int h, int cx, int cy) {
        return {cx - floor_half(w), cy - floor_half(h), w, h};
    }
    static Rect top_right_at(int w, int h, int rx, int y) { return {rx - w, y, w, h}; }
    bool operator==(const Rect&) const = default;

    // Arithmetic shift: the floor of v / 2 for every int, INT_MIN included.
    static int floor_half(int v) { return v >> 1; }
};

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Color&) const = default;
};

struct TextSize {
    int w = 0;
    int h = 0;
};

// A position in frame pixels.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
