// The drawing seam shared by the family of games: integer rectangles, RGB colours, a UI font
// and a canvas to draw on. The game draws on an SDL surface through `SurfaceCanvas`; tests draw
// on a recorder, so layout can be checked without a display.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// RAII for the SDL resources the games hold.
struct SdlSurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct TtfFontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;
using TtfFontPtr = std::unique_ptr<TTF_Font, TtfFontDeleter>;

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

    static int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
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

// A typeface opened at one size. The width and height of a rendered text place it; all vertical
// spacing is computed from line_height().
class Font {
public:
    virtual ~Font() = default;
    virtual int line_height() const = 0;
    virtual TextSize text_size(std::string_view text) const = 0;
    // The text rendered antialiased with per-pixel alpha; null for an empty text or a double.
    virtual SurfacePtr render(std::string_view text, Color color) const = 0;
};

// A font of SDL2_ttf. It owns its TTF_Font.
class TtfFont final : public Font {
public:
    explicit TtfFont(TtfFontPtr font) : font_(std::move(font)) {}
    int line_height() const override;
    TextSize text_size(std::string_view text) const override;
    SurfacePtr render(std::string_view text, Color color) const override;
    TTF_Font* get() const { return font_.get(); }

private:
    TtfFontPtr font_;
};

// What the screens draw with. Outlines lie inside their rectangle: the outer edge is the
// rectangle's edge.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void fill(Color color) = 0;
    virtual void fill_rounded_rect(const Rect& rect, Color color, int radius) = 0;
    virtual void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) = 0;
    // Renders `text` and blends it with its top-left corner at (x, y).
    virtual void draw_text(const Font& font, std::string_view text, Color color, int x, int y) = 0;
    // A screen-sized layer of one colour at `alpha` blended over everything.
    virtual void veil(Color color, std::uint8_t alpha) = 0;
};

// Draws on an SDL surface that the caller owns (the frame surface of the game). Rounded edges are
// antialiased by pixel coverage; straight edges stay pixel-exact.
class SurfaceCanvas final : public Canvas {
public:
    explicit SurfaceCanvas(SDL_Surface* surface) : surface_(surface) {}
    int width() const override { return surface_->w; }
    int height() const override { return surface_->h; }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) override;
    void draw_text(const Font& font, std::string_view text, Color color, int x, int y) override;
    void veil(Color color, std::uint8_t alpha) override;
    SDL_Surface* surface() const { return surface_; }

private:
    SDL_Surface* surface_;
};
