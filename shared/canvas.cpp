#include "canvas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::uint64_t Font::next_identity() {
    // Fonts may be opened on any thread.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

TTF_Font* TtfFace::at_size(int size) {
    if (size != size_ && TTF_SetFontSize(font_.get(), size) == 0) {
        size_ = size;
    }
    return font_.get();
}

int TtfFont::line_height() const {
    return TTF_FontLineSkip(get());
}

TextSize TtfFont::text_size(std::string_view text) const {
    const int height = TTF_FontHeight(get());
    if (text.empty()) {
        return {0, height};
    }
    if (const TextSize* kept = sizes_.find(text)) {
        return *kept;
    }
    std::string terminated(text);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(get(), terminated.c_str(), &w, &h) != 0) {
        return {0, height};
    }
    sizes_.insert(std::move(terminated), {w, h});
    return {w, h};
}

SurfacePtr TtfFont::render(std::string_view text, Color color) const {
    if (text.empty()) {
        return nullptr;
    }
    const std::string terminated(text);
    return SurfacePtr(TTF_RenderUTF8_Blended(get(), terminated.c_str(),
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

// Sets every pixel of `rect` within the clip rectangle to `value`, as SDL_FillRect does. Rows of
// 32-bit pixels are filled here: SDL's own fill writes past the cache, which makes it several
// times slower on areas of the size of a panel, and leaves the frame out of the cache for
// whatever is drawn over it.
void fill_span(SDL_Surface* surface, const Rect& rect, Uint32 value) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const SDL_Rect wanted{rect.x, rect.y, rect.w, rect.h};
    if (surface->format->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) {
        SDL_Rect r = wanted;
        SDL_FillRect(surface, &r, value);
        return;
    }
    SDL_Rect area;
    if (SDL_IntersectRect(&wanted, &surface->clip_rect, &area) == SDL_FALSE) {
        return;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * surface->pitch +
                                              static_cast<std::ptrdiff_t>(area.x) * 4);
        int x = 0;
#if defined(__SSE2__)
        // Four pixels a store: the compiler leaves this loop one pixel a store at -O2, and the
        // whole-screen fills of a frame drawn anew were a third of its time.
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        for (; x + 4 <= area.w; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four);
        }
#endif
        std::fill(row + x, row + area.w, value);
    }
}

void fill_surface(SDL_Surface* surface, Uint32 value) {
    fill_span(surface, {0, 0, surface->w, surface->h}, value);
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
        const SDL_PixelFormat& f = *surface_->format;
        const Uint32 under = read_pixel(surface_, px, py);
        if (f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0) {
            // What SDL_GetRGB and SDL_MapRGB do for 8-bit channels, without two calls a pixel.
            const auto channel = [&](Uint32 mask, Uint8 shift, Uint8 over) {
                return static_cast<Uint32>(
                           mix(static_cast<Uint8>((under & mask) >> shift), over, amount))
                       << shift;
            };
            write_pixel(surface_, px, py,
                        channel(f.Rmask, f.Rshift, color_.r) |
                            channel(f.Gmask, f.Gshift, color_.g) |
                            channel(f.Bmask, f.Bshift, color_.b) | f.Amask);
            return;
        }
        Uint8 r, g, b;
        SDL_GetRGB(under, surface_->format, &r, &g, &b);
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

// The coverage of the top-left corner square of a rounded shape of fitted radius `radius`,
// filled (`width` 0) or outlined `width` pixels thick, row by row. The coverage at a pixel
// depends only on its distances from the two nearest edges, so any rectangle with room for the
// corners gives the same values, to the last bit, as the shape being drawn.
std::vector<double> corner_coverage(int radius, int width) {
    const int side = 2 * (radius + width) + 2;
    const RoundedShape outer{{0, 0, side, side}, radius};
    const RoundedShape inner{{width, width, side - 2 * width, side - 2 * width},
                             std::max(radius - width, 0)};
    std::vector<double> values(static_cast<std::size_t>(radius) * radius);
    for (int dy = 0; dy < radius; ++dy) {
        for (int dx = 0; dx < radius; ++dx) {
            const double covered = coverage(outer, dx, dy);
            values[static_cast<std::size_t>(dy) * radius + dx] =
                width == 0 ? covered : covered - coverage(inner, dx, dy);
        }
    }
    return values;
}

// Where a pixel of a corner square of `rect` lies in the top-left corner's coverage.
std::size_t corner_index(const Rect& rect, int radius, int px, int py) {
    const int dx = std::min(px - rect.x, rect.right() - 1 - px);
    const int dy = std::min(py - rect.y, rect.bottom() - 1 - py);
    return static_cast<std::size_t>(dy) * radius + dx;
}

SurfacePtr veil_layer(int w, int h, Color color, std::uint8_t alpha) {
    SurfacePtr layer(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (layer) {
        SDL_FillRect(layer.get(), nullptr,
                     SDL_MapRGBA(layer->format, color.r, color.g, color.b, alpha));
        SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND);
    }
    return layer;
}

// The veil blended by SDL over one row of `target`'s width and format filled with `fill`: the
// pixel every pixel of a freshly filled surface gets. Nothing when the row comes out uneven or
// the format is not one of 32 bits.
std::optional<std::uint32_t> veiled_pixel(const SDL_Surface* target, Color fill, Color veil,
                                          std::uint8_t alpha) {
    if (target->format->BytesPerPixel != 4) {
        return std::nullopt;
    }
    SurfacePtr row(SDL_CreateRGBSurfaceWithFormat(0, target->w, 1, 32, target->format->format));
    SurfacePtr layer = veil_layer(target->w, 1, veil, alpha);
    if (!row || !layer) {
        return std::nullopt;
    }
    SDL_FillRect(row.get(), nullptr, SDL_MapRGB(row->format, fill.r, fill.g, fill.b));
    SDL_BlitSurface(layer.get(), nullptr, row.get(), nullptr);
    const auto* pixels = static_cast<const std::uint32_t*>(row->pixels);
    if (!std::all_of(pixels, pixels + row->w, [&](std::uint32_t p) { return p == pixels[0]; })) {
        return std::nullopt;
    }
    return pixels[0];
}

std::uint32_t packed(Color color) {
    return static_cast<std::uint32_t>(color.r) << 16 | static_cast<std::uint32_t>(color.g) << 8 |
           color.b;
}

void blit_text(SDL_Surface* rendered, SDL_Surface* target, int x, int y) {
    SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_BLEND);
    SDL_Rect place{x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, target, &place);
}

}  // namespace

void SurfaceCanvas::fill(Color color) {
    fill_surface(surface_, SDL_MapRGB(surface_->format, color.r, color.g, color.b));
    plain_fill_ = color;
}

void SurfaceCanvas::fill_rounded_rect(const Rect& rect, Color color, int radius) {
    plain_fill_.reset();
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const int r = fitted_radius(rect, radius);
    const Uint32 value = SDL_MapRGB(surface_->format, color.r, color.g, color.b);
    // Everything but the corner squares is covered whole: a cross of two spans.
    fill_span(surface_, {rect.x, rect.y + r, rect.w, rect.h - 2 * r}, value);
    fill_span(surface_, {rect.x + r, rect.y, rect.w - 2 * r, r}, value);
    fill_span(surface_, {rect.x + r, rect.bottom() - r, rect.w - 2 * r, r}, value);
    if (r == 0) {
        return;
    }
    PixelPainter painter(surface_, color);
    const Corner& kept = corner(r, 0);
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) { return kept[corner_index(rect, r, px, py)]; });
    }
}

void SurfaceCanvas::outline_rounded_rect(const Rect& rect, Color color, int radius, int width) {
    plain_fill_.reset();
    if (rect.w <= 0 || rect.h <= 0 || width <= 0) {
        return;
    }
    if (2 * width >= rect.w || 2 * width >= rect.h) {
        // The band meets itself in the middle: nothing of the inside is left open.
        fill_rounded_rect(rect, color, radius);
        return;
    }
    const int r = fitted_radius(rect, radius);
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
    const Corner& kept = corner(r, width);
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) { return kept[corner_index(rect, r, px, py)]; });
    }
}

void SurfaceCanvas::draw_text(const Font& font, std::string_view text, Color color, int x, int y) {
    if (SDL_Surface* rendered = text_rendering(font, text, color)) {
        plain_fill_.reset();
        blit_text(rendered, surface_, x, y);
    }
}

void SurfaceCanvas::veil(Color color, std::uint8_t alpha) {
    // A veil right over a fill leaves one colour: blending it pixel by pixel would cost more than
    // the rest of the frame.
    if (plain_fill_) {
        if (const auto pixel = veiled_fill(*plain_fill_, color, alpha)) {
            fill_span(surface_, {0, 0, surface_->w, surface_->h}, *pixel);
            plain_fill_.reset();
            return;
        }
    }
    plain_fill_.reset();
    if (SurfacePtr layer = veil_layer(width(), height(), color, alpha)) {
        SDL_BlitSurface(layer.get(), nullptr, surface_, nullptr);
    }
}

SDL_Surface* SurfaceCanvas::text_rendering(const Font& font, std::string_view text, Color color) {
    const TextKeyView key{font.identity(), packed(color), text};
    if (const SurfacePtr* kept = texts_.find(key)) {
        return kept->get();
    }
    SurfacePtr rendered = font.render(text, color);
    if (!rendered) {
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(rendered->pitch) * rendered->h;
    if (bytes > KEPT_TEXT_BYTES) {
        // Too large to keep: held until the next such text.
        unkept_text_ = std::move(rendered);
        return unkept_text_.get();
    }
    SDL_Surface* kept = rendered.get();
    texts_.insert({key.font, key.color, std::string(text)}, std::move(rendered), bytes);
    return kept;
}

const SurfaceCanvas::Corner& SurfaceCanvas::corner(int radius, int width) {
    const CornerKey key{radius, width};
    if (const Corner* kept = corners_.find(key)) {
        return *kept;
    }
    corners_.insert(key, corner_coverage(radius, width));
    return *corners_.find(key);
}

std::optional<std::uint32_t> SurfaceCanvas::veiled_fill(Color fill, Color veil,
                                                        std::uint8_t alpha) {
    if (!veiled_fill_ || !(veiled_fill_->fill == fill) || !(veiled_fill_->veil == veil) ||
        veiled_fill_->alpha != alpha) {
        veiled_fill_ = VeiledFill{fill, veil, alpha, veiled_pixel(surface_, fill, veil, alpha)};
    }
    return veiled_fill_->pixel;
}
