// Test support for drawing code.
//
// - `FakeFont`: a font with made-up metrics: every text is `advance` pixels per UTF-8 code point
//   wide (or the width set for it in `widths`) and `text_height` high; render() gives null.
// - `RecordingCanvas`: a canvas that draws nothing and records every call in order, so that the
//   layout of a screen can be checked without a display.
// - `make_surface`, `pixel_at` and `SaveSurfaceOnFailure`: small helpers for pixel checks on a
//   real SDL surface (run under the dummy video driver).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"

// A font whose metrics a test chooses. `measurements` counts the calls of text_size().
struct FakeFont final : Font {
    explicit FakeFont(int line_skip, int advance = 10)
        : line_skip(line_skip), advance(advance), text_height(line_skip) {}

    int line_height() const override { return line_skip; }
    TextSize text_size(std::string_view text) const override {
        ++measurements;
        const auto found = widths.find(text);
        if (found != widths.end()) {
            return {found->second, text_height};
        }
        return {advance * code_points(text), text_height};
    }
    SurfacePtr render(std::string_view, Color) const override { return nullptr; }

    static int code_points(std::string_view text) {
        int count = 0;
        for (const char c : text) {
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
        return count;
    }

    int line_skip;
    int advance;
    int text_height;
    // Exact widths for particular texts, taking precedence over `advance`.
    std::map<std::string, int, std::less<>> widths;
    mutable int measurements = 0;
};

enum class DrawKind { fill, fill_rounded_rect, outline_rounded_rect, draw_text, veil };

inline std::ostream& operator<<(std::ostream& out, DrawKind kind) {
    switch (kind) {
        case DrawKind::fill:
            return out << "fill";
        case DrawKind::fill_rounded_rect:
            return out << "fill_rounded_rect";
        case DrawKind::outline_rounded_rect:
            return out << "outline_rounded_rect";
        case DrawKind::draw_text:
            return out << "draw_text";
        case DrawKind::veil:
            return out << "veil";
    }
    return out;
}

// One recorded call. Fields a kind does not use keep their defaults.
struct DrawCall {
    DrawKind kind = DrawKind::fill;
    // Rounded rectangles: their rectangle. Text: (x, y) and the font's text_size() of the text,
    // that is where the text lands.
    Rect rect;
    Color color;
    int radius = 0;    // rounded rectangles, as passed (not limited to the rectangle)
    int width = 0;     // outline thickness
    std::string text;  // draw_text
    int x = 0;         // draw_text: top-left corner
    int y = 0;
    int line_height = 0;         // draw_text: the font's line height
    const Font* font = nullptr;  // draw_text: which font drew
    std::uint8_t alpha = 0;      // veil
};

inline std::ostream& operator<<(std::ostream& out, const DrawCall& call) {
    out << call.kind << " rect(" << call.rect.x << ", " << call.rect.y << ", " << call.rect.w
        << ", " << call.rect.h << ") rgb(" << int{call.color.r} << ", " << int{call.color.g} << ", "
        << int{call.color.b} << ")";
    if (call.kind == DrawKind::fill_rounded_rect || call.kind == DrawKind::outline_rounded_rect) {
        out << " radius " << call.radius << " width " << call.width;
    }
    if (call.kind == DrawKind::draw_text) {
        out << " \"" << call.text << "\" at (" << call.x << ", " << call.y << ") line height "
            << call.line_height;
    }
    if (call.kind == DrawKind::veil) {
        out << " alpha " << int{call.alpha};
    }
    return out;
}

class RecordingCanvas final : public Canvas {
public:
    explicit RecordingCanvas(int width = 1440, int height = 900) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(Color color) override { record(DrawKind::fill, {0, 0, width_, height_}, color); }
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override {
        record(DrawKind::fill_rounded_rect, rect, color).radius = radius;
    }
    void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) override {
        DrawCall& call = record(DrawKind::outline_rounded_rect, rect, color);
        call.radius = radius;
        call.width = width;
    }
    void draw_text(const Font& font, std::string_view text, Color color, int x, int y) override {
        const TextSize size = font.text_size(text);
        DrawCall& call = record(DrawKind::draw_text, {x, y, size.w, size.h}, color);
        call.text = std::string(text);
        call.x = x;
        call.y = y;
        call.line_height = font.line_height();
        call.font = &font;
    }
    void veil(Color color, std::uint8_t alpha) override {
        record(DrawKind::veil, {0, 0, width_, height_}, color).alpha = alpha;
    }

    // The recorded calls of one kind, in order.
    std::vector<DrawCall> of_kind(DrawKind kind) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls) {
            if (call.kind == kind) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::vector<DrawCall> texts() const { return of_kind(DrawKind::draw_text); }

    std::vector<DrawCall> calls;

private:
    DrawCall& record(DrawKind kind, const Rect& rect, Color color) {
        DrawCall& call = calls.emplace_back();
        call.kind = kind;
        call.rect = rect;
        call.color = color;
        return call;
    }

    int width_;
    int height_;
};

// A 32-bit surface of the given size and pixel format, filled with `background`.
inline SurfacePtr make_surface(int width, int height, Color background,
                               Uint32 format = SDL_PIXELFORMAT_XRGB8888) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format));
    if (surface) {
        SDL_FillRect(surface.get(), nullptr,
                     SDL_MapRGB(surface->format, background.r, background.g, background.b));
    }
    return surface;
}

// The colour of one pixel of a 32-bit surface.
inline Color pixel_at(const SDL_Surface* surface, int x, int y) {
    Uint32 value = 0;
    std::memcpy(&value,
                static_cast<const Uint8*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(y) * surface->pitch + x * 4,
                sizeof value);
    Color color;
    SDL_GetRGB(value, surface->format, &color.r, &color.g, &color.b);
    return color;
}

inline std::ostream& operator<<(std::ostream& out, Color color) {
    return out << "rgb(" << int{color.r} << ", " << int{color.g} << ", " << int{color.b} << ")";
}

// Put on the stack of a pixel test: if the test has failed by the time it goes out of scope, the
// surface is written as a BMP to the test's temporary directory and the path is printed.
class SaveSurfaceOnFailure {
public:
    explicit SaveSurfaceOnFailure(const SDL_Surface* surface) : surface_(surface) {}
    ~SaveSurfaceOnFailure() {
        if (!::testing::Test::HasFailure() || surface_ == nullptr) {
            return;
        }
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        const std::filesystem::path path =
            std::filesystem::path(::testing::TempDir()) / (name + ".bmp");
        if (SDL_SaveBMP(const_cast<SDL_Surface*>(surface_), path.string().c_str()) == 0) {
            std::cout << "actual image written to " << path.string() << '\n';
        }
    }
    SaveSurfaceOnFailure(const SaveSurfaceOnFailure&) = delete;
    SaveSurfaceOnFailure& operator=(const SaveSurfaceOnFailure&) = delete;

private:
    const SDL_Surface* surface_;
};

// Keeps SDL2_ttf running for as long as it lives (TTF_Init counts its callers).
class TtfSession {
public:
    TtfSession() : ok_(TTF_Init() == 0) {}
    ~TtfSession() {
        if (ok_) {
            TTF_Quit();
        }
    }
    TtfSession(const TtfSession&) = delete;
    TtfSession& operator=(const TtfSession&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// The shipped font at `size` points; null when it cannot be opened. Needs a live TtfSession.
inline std::unique_ptr<TtfFont> open_test_font(int size) {
    TtfFontPtr font(TTF_OpenFont(DALVO_TEST_FONT, size));
    if (!font) {
        return nullptr;
    }
    return std::make_unique<TtfFont>(std::move(font), size);
}

// A test suite whose tests share the shipped font at 49 points, opened once for the suite.
class ShippedFontSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ttf_ = std::make_unique<TtfSession>();
        font_ = open_test_font(49);
    }
    static void TearDownTestSuite() {
        font_.reset();
        ttf_.reset();
    }
    void SetUp() override { ASSERT_NE(font_, nullptr) << "cannot open " << DALVO_TEST_FONT; }

    static inline std::unique_ptr<TtfSession> ttf_;
    static inline std::unique_ptr<TtfFont> font_;
};
