#include "canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

int TtfFont::line_height() const {
    return TTF_FontLineSkip(font_.get());
}

TextSize TtfFont::text_size(std::string_view text) const {
    const int height = TTF_FontHeight(font_.get());
    if (text.empty()) {
        return {0, height};
    }
    const std::string terminated(text);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font_.get(), terminated.c_str(), &w, &h) != 0) {
        return {0, height};
    }
    return {w, h};
}

SurfacePtr TtfFont::render(std::string_view text, Color color) const {
    if (text.empty()) {
        return nullptr;
    }
    const std::string terminated(text);
    return SurfacePtr(TTF_RenderUTF8_Blended(font_.get(), terminated.c_str(),
                                             SDL_Color{color.r, color.g, color.b, 255}));
}

namespace {

// A rounded rectangle whose radius already fits it.
struct RoundedShape {
    Rect rect;
    int radius = 0;
};

int fitted_radius(const Rect& rect, int radius) {
    return std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
}

// How much of the pixel with top-left corner (px, py) the shape covers, from the signed distance
// of the pixel's centre to the shape's boundary. On a straight edge this is exactly 0 or 1, so
// straight edges stay crisp and only the corners are antialiased.
double coverage(const RoundedShape& shape, int px, int py) {
    const double half_w = shape.rect.w / 2.0;
    const double half_h = shape.rect.h / 2.0;
    const double qx = std::abs(px + 0.5 - (shape.rect.x + half_w)) - (half_w - shape.radius);
    const double qy = std::abs(py + 0.5 - (shape.rect.y + half_h)) - (half_h - shape.radius);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    const double outside = std::sqrt(ox * ox + oy * oy);
    const double inside = std::min(std::max(qx, qy), 0.0);
    const double distance = outside + inside - shape.radius;
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

Uint32 read_pixel(const SDL_Surface* surface, int x, int y) {
    const int bpp = surface->format->BytesPerPixel;
    const auto* p = static_cast<const Uint8*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(y) * surface->pitch +
                    static_cast<std::ptrdiff_t>(x) * bpp;
    switch (bpp) {
        case 1:
            return *p;
        case 2: {
            Uint16 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 3:
            return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                   : p[0] << 16 | p[1] << 8 | p[2];
        default: {
            Uint32 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

void write_pixel(SDL_Surface* surface, int x, int y, Uint32 value) {
    const int bpp = surface->format->BytesPerPixel;
    auto* p = static_cast<Uint8*>(surface->pixels) +
              static_cast<std::ptrdiff_t>(y) * surface->pitch +
              static_cast<std::ptrdiff_t>(x) * bpp;
    switch (bpp) {
        case 1:
            *p = static_cast<Uint8>(value);
            break;
        case 2: {
            const auto v = static_cast<Uint16>(value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case 3:
            if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                p[0] = value & 0xFF;
                p[1] = (value >> 8) & 0xFF;
                p[2] = (value >> 16) & 0xFF;
            } else {
                p[0] = (value >> 16) & 0xFF;
                p[1] = (value >> 8) & 0xFF;
                p[2] = value & 0xFF;
            }
            break;
        default:
            std::memcpy(p, &value, sizeof value);
            break;
    }
}

Uint8 mix(Uint8 under, Uint8 over, double amount) {
    return static_cast<Uint8>(std::lround(under + (over - under) * amount));
}

void fill_span(SDL_Surface* surface, const Rect& rect, Uint32 value) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_FillRect(surface, &r, value);
}

// Per-pixel work on the surface, locked for as long as it lasts.
class PixelPainter {
public:
    PixelPainter(SDL_Surface* surface, Color color)
        : surface_(surface),
          color_(color),
          opaque_(SDL_MapRGB(surface->format, color.r, color.g, color.b)),
          locked_(SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0) {}
    ~PixelPainter() {
        if (locked_) {
            SDL_UnlockSurface(surface_);
        }
    }
    PixelPainter(const PixelPainter&) = delete;
    PixelPainter& operator=(const PixelPainter&) = delete;

    // Blends the colour over every pixel of `square` (clipped to the surface's clip rectangle)
    // by the amount `amount(px, py)` gives.
    template <typename Amount>
    void paint(const Rect& square, Amount amount) {
        const SDL_Rect& clip = surface_->clip_rect;
        const int x0 = std::max(square.x, clip.x);
        const int y0 = std::max(square.y, clip.y);
        const int x1 = std::min(square.right(), clip.x + clip.w);
        const int y1 = std::min(square.bottom(), clip.y + clip.h);
        for (int py = y0; py < y1; ++py) {
            for (int px = x0; px < x1; ++px) {
                blend(px, py, amount(px, py));
            }
        }
    }

private:
    void blend(int px, int py, double amount) {
        if (amount <= 0.0) {
            return;
        }
        if (amount >= 1.0) {
            write_pixel(surface_, px, py, opaque_);
            return;
        }
        Uint8 r, g, b;
        SDL_GetRGB(read_pixel(surface_, px, py), surface_->format, &r, &g, &b);
        write_pixel(surface_, px, py,
                    SDL_MapRGB(surface_->format, mix(r, color_.r, amount), mix(g, color_.g, amount),
                               mix(b, color_.b, amount)));
    }

    SDL_Surface* surface_;
    Color color_;
    Uint32 opaque_;
    bool locked_;
};

// The four radius-sized squares in the corners of `rect`, where the rounding lies.
std::array<Rect, 4> corner_squares(const Rect& rect, int radius) {
    const int left = rect.x;
    const int top = rect.y;
    const int right = rect.right() - radius;
    const int bottom = rect.bottom() - radius;
    return {Rect{left, top, radius, radius}, Rect{right, top, radius, radius},
            Rect{left, bottom, radius, radius}, Rect{right, bottom, radius, radius}};
}

}  // namespace

void SurfaceCanvas::fill(Color color) {
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, color.r, color.g, color.b));
}

void SurfaceCanvas::fill_rounded_rect(const Rect& rect, Color color, int radius) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const RoundedShape shape{rect, fitted_radius(rect, radius)};
    const int r = shape.radius;
    const Uint32 value = SDL_MapRGB(surface_->format, color.r, color.g, color.b);
    // Everything but the corner squares is covered whole: a cross of two spans.
    fill_span(surface_, {rect.x, rect.y + r, rect.w, rect.h - 2 * r}, value);
    fill_span(surface_, {rect.x + r, rect.y, rect.w - 2 * r, r}, value);
    fill_span(surface_, {rect.x + r, rect.bottom() - r, rect.w - 2 * r, r}, value);
    if (r == 0) {
        return;
    }
    PixelPainter painter(surface_, color);
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) { return coverage(shape, px, py); });
    }
}

void SurfaceCanvas::outline_rounded_rect(const Rect& rect, Color color, int radius, int width) {
    if (rect.w <= 0 || rect.h <= 0 || width <= 0) {
        return;
    }
    if (2 * width >= rect.w || 2 * width >= rect.h) {
        // The band meets itself in the middle: nothing of the inside is left open.
        fill_rounded_rect(rect, color, radius);
        return;
    }
    const RoundedShape outer{rect, fitted_radius(rect, radius)};
    const RoundedShape inner{
        {rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width},
        std::max(outer.radius - width, 0)};
    const int r = outer.radius;
    const Uint32 value = SDL_MapRGB(surface_->format, color.r, color.g, color.b);
    // Between the corner squares the band is straight and covered whole.
    fill_span(surface_, {rect.x + r, rect.y, rect.w - 2 * r, width}, value);
    fill_span(surface_, {rect.x + r, rect.bottom() - width, rect.w - 2 * r, width}, value);
    fill_span(surface_, {rect.x, rect.y + r, width, rect.h - 2 * r}, value);
    fill_span(surface_, {rect.right() - width, rect.y + r, width, rect.h - 2 * r}, value);
    if (r == 0) {
        return;
    }
    PixelPainter painter(surface_, color);
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) {
            return coverage(outer, px, py) - coverage(inner, px, py);
        });
    }
}

void SurfaceCanvas::draw_text(const Font& font, std::string_view text, Color color, int x, int y) {
    SurfacePtr rendered = font.render(text, color);
    if (!rendered) {
        return;
    }
    SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_BLEND);
    SDL_Rect target{x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered.get(), nullptr, surface_, &target);
}

void SurfaceCanvas::veil(Color color, std::uint8_t alpha) {
    SurfacePtr layer(
        SDL_CreateRGBSurfaceWithFormat(0, width(), height(), 32, SDL_PIXELFORMAT_ARGB8888));
    if (!layer) {
        return;
    }
    SDL_FillRect(layer.get(), nullptr,
                 SDL_MapRGBA(layer->format, color.r, color.g, color.b, alpha));
    SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(layer.get(), nullptr, surface_, nullptr);
}
