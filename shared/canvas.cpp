#include "canvas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

std::uint64_t Font::next_identity() {
    // Fonts may be opened on any thread.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

int TtfFont::line_height() const {
    return TTF_FontLineSkip(font_.get());
}

TextSize TtfFont::text_size(std::string_view text) const {
    const int height = TTF_FontHeight(font_.get());
    if (text.empty()) {
        return {0, height};
    }
    if (const TextSize* kept = sizes_.find(text)) {
        return *kept;
    }
    std::string terminated(text);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font_.get(), terminated.c_str(), &w, &h) != 0) {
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
        auto* row = static_cast<Uint8*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(y) * surface->pitch +
                    static_cast<std::ptrdiff_t>(area.x) * 4;
        std::fill_n(reinterpret_cast<Uint32*>(row), area.w, value);
    }
}

void fill_surface(SDL_Surface* surface, Uint32 value) {
    fill_span(surface, {0, 0, surface->w, surface->h}, value);
}

// Fills the surface but for the `left_out` rectangles, band by band: between two consecutive
// top or bottom edges every rectangle either covers a band's whole height or misses it.
void fill_surface_except(SDL_Surface* surface, Uint32 value, const std::vector<Rect>& left_out) {
    if (left_out.empty()) {
        fill_surface(surface, value);
        return;
    }
    std::vector<int> edges{0, surface->h};
    for (const Rect& r : left_out) {
        edges.push_back(std::clamp(r.y, 0, surface->h));
        edges.push_back(std::clamp(r.bottom(), 0, surface->h));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int top = edges[i];
        const int height = edges[i + 1] - top;
        spans.clear();
        for (const Rect& r : left_out) {
            if (r.y <= top && top < r.bottom()) {
                spans.emplace_back(r.x, r.right());
            }
        }
        std::sort(spans.begin(), spans.end());
        int x = 0;
        for (const auto& [from, to] : spans) {
            fill_span(surface, {x, top, from - x, height}, value);
            x = std::max(x, to);
        }
        fill_span(surface, {x, top, surface->w - x, height}, value);
    }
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

Color unpacked(std::uint32_t color) {
    return {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
            static_cast<std::uint8_t>(color)};
}

void blit_text(SDL_Surface* rendered, SDL_Surface* target, int x, int y) {
    SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_BLEND);
    SDL_Rect place{x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, target, &place);
}

bool plain_32_bit(const SDL_Surface* surface) {
    return surface->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface);
}

Rect rect_of(const SDL_Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.right(), b.right());
    const int y1 = std::min(a.bottom(), b.bottom());
    if (x0 >= x1 || y0 >= y1) {
        return std::nullopt;
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect bounds(const Rect& a, const Rect& b) {
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

bool holds(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// Two rectangles inside a panel that hold nothing but its fill: the band between the left and
// right corner squares, and the band between the top and bottom ones, each within the outline.
std::pair<Rect, Rect> panel_inside(const Rect& rect, int radius, int width) {
    if (2 * width >= rect.w || 2 * width >= rect.h) {
        return {};
    }
    const int w = std::max(width, 0);
    const int edge = std::max(std::clamp(radius, 0, std::min(rect.w, rect.h) / 2), w);
    return {Rect{rect.x + edge, rect.y + w, rect.w - 2 * edge, rect.h - 2 * w},
            Rect{rect.x + w, rect.y + edge, rect.w - 2 * w, rect.h - 2 * edge}};
}

// Joins overlapping areas until none overlap. Past a dozen areas one repaint of their bounds
// costs less than going over the frame's calls once for each.
void merge_areas(std::vector<Rect>& areas) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < areas.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                if (intersection(areas[i], areas[j])) {
                    areas[i] = bounds(areas[i], areas[j]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    constexpr std::size_t most_areas = 12;
    if (areas.size() > most_areas) {
        Rect all = areas.front();
        for (const Rect& area : areas) {
            all = bounds(all, area);
        }
        areas = {all};
    }
}

}  // namespace

SurfaceCanvas::SurfaceCanvas(SDL_Surface* surface, Caching caching)
    : surface_(surface), caching_(caching) {}

void SurfaceCanvas::fill(Color color) {
    record_or_draw({.op = Op::fill, .color = color});
}

void SurfaceCanvas::fill_rounded_rect(const Rect& rect, Color color, int radius) {
    record_or_draw({.op = Op::fill_rounded_rect, .rect = rect, .color = color, .radius = radius});
}

void SurfaceCanvas::outline_rounded_rect(const Rect& rect, Color color, int radius, int width) {
    record_or_draw({.op = Op::outline_rounded_rect,
                    .rect = rect,
                    .color = color,
                    .radius = radius,
                    .width = width});
}

void SurfaceCanvas::panel(const Rect& rect, Color fill_color, Color border_color, int radius,
                          int border_width) {
    record_or_draw({.op = Op::panel,
                    .rect = rect,
                    .color = fill_color,
                    .border = border_color,
                    .radius = radius,
                    .width = border_width});
}

void SurfaceCanvas::draw_text(const Font& font, std::string_view text, Color color, int x, int y) {
    record_or_draw({.op = Op::text,
                    .rect = {x, y, 0, 0},
                    .color = color,
                    .font = &font,
                    .font_identity = font.identity(),
                    .text = std::string(text)});
}

void SurfaceCanvas::veil(Color color, std::uint8_t alpha) {
    record_or_draw({.op = Op::veil, .color = color, .alpha = alpha});
}

void SurfaceCanvas::begin_frame() {
    if (caching_ == Caching::off) {
        return;
    }
    recording_ = true;
    frame_.calls.clear();
    frame_.clip = surface_->clip_rect;
}

bool SurfaceCanvas::end_frame() {
    const SDL_Rect clip = recording_ ? frame_.clip : surface_->clip_rect;
    const Rect whole = rect_of(clip);
    if (!recording_) {
        damage_ = {whole};
        return true;
    }
    recording_ = false;
    const bool stale = std::exchange(shown_stale_, false);
    const std::optional<std::vector<Rect>> areas = changed_areas();
    if (areas && areas->empty()) {
        // The same calls: the surface holds this frame already, and there is time to spare.
        if (!stale) {
            make_pending_images();
            return false;
        }
        damage_ = {whole};
        return true;
    }
    // Images still waiting from the frame before find no frame that changes nothing: they are
    // made now rather than never.
    if (pending_waited_) {
        make_pending_images();
    }
    grounds_ = grounds_of(frame_.calls);
    if (areas) {
        for (const Rect& area : *areas) {
            const SDL_Rect part{area.x, area.y, area.w, area.h};
            SDL_SetClipRect(surface_, &part);
            replay(frame_.calls, area);
        }
        SDL_SetClipRect(surface_, &clip);
        damage_ = stale ? std::vector<Rect>{whole} : *areas;
    } else {
        replay(frame_.calls, std::nullopt);
        damage_ = {whole};
    }
    pending_waited_ = !pending_panels_.empty() || !pending_texts_.empty();
    std::swap(frame_, shown_);
    // Only a frame that starts by filling the surface gives pixels that its calls alone decide.
    shown_valid_ = !shown_.calls.empty() && shown_.calls.front().op == Op::fill;
    return true;
}

std::optional<std::vector<Rect>> SurfaceCanvas::changed_areas() {
    const auto same_clip = [](const SDL_Rect& a, const SDL_Rect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };
    std::vector<Call>& before = shown_.calls;
    std::vector<Call>& after = frame_.calls;
    if (!shown_valid_ || !same_clip(frame_.clip, shown_.clip) || after.empty() ||
        after.front().op != Op::fill) {
        return std::nullopt;
    }
    // The calls both frames share, in order: a common beginning and end, and between them the
    // longest common subsequence. A pixel that no other call reaches is painted by the same calls
    // in the same order in both frames, so it keeps its value.
    std::vector<bool> kept_before(before.size(), false);
    std::vector<bool> kept_after(after.size(), false);
    const auto keep = [&](std::size_t i, std::size_t j) {
        kept_before[i] = true;
        kept_after[j] = true;
        after[j].box = before[i].box;
    };
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        keep(head, head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        keep(before.size() - 1 - tail, after.size() - 1 - tail);
        ++tail;
    }
    const std::size_t n = before.size() - head - tail;
    const std::size_t m = after.size() - head - tail;
    constexpr std::size_t largest_table = std::size_t{1} << 16;
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= largest_table) {
        // lengths[i][j]: the longest common subsequence of the middles from i and j on.
        std::vector<std::uint16_t> lengths((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
            return lengths[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = before[head + i] == after[head + j]
                               ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                               : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (before[head + i] == after[head + j]) {
                keep(head + i, head + j);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    const Rect whole = rect_of(frame_.clip);
    std::vector<Rect> areas;
    const auto add = [&](const Call& call, const Rect& box) {
        if (const auto area = intersection(box, whole)) {
            areas.push_back(*area);
        }
        return call.op != Op::fill && call.op != Op::veil;
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Every call of the shown frame was drawn or took the box of its twin.
        if (!kept_before[i] && !add(before[i], before[i].box.value_or(whole))) {
            return std::nullopt;
        }
    }
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!kept_after[j] && !add(after[j], box_of(after[j]))) {
            return std::nullopt;
        }
    }
    merge_areas(areas);
    return areas;
}

std::vector<std::optional<std::uint32_t>> SurfaceCanvas::grounds_of(std::vector<Call>& calls) {
    std::vector<std::optional<std::uint32_t>> grounds(calls.size());
    if (caching_ == Caching::off || calls.empty() || calls.front().op != Op::fill ||
        !plain_32_bit(surface_)) {
        return grounds;
    }
    const Color fill = calls.front().color;
    std::uint32_t ground = SDL_MapRGB(surface_->format, fill.r, fill.g, fill.b);
    std::size_t first = 1;
    if (calls.size() > 1 && calls[1].op == Op::veil) {
        const auto veiled = veiled_fill(fill, calls[1].color, calls[1].alpha);
        if (!veiled) {
            return grounds;
        }
        ground = *veiled;
        first = 2;
    }
    for (std::size_t i = first; i < calls.size(); ++i) {
        Call& call = calls[i];
        if (call.op == Op::fill || call.op == Op::veil) {
            break;
        }
        if (call.op != Op::panel && call.op != Op::text) {
            continue;
        }
        const Rect box = box_of(call);
        // The last call before this one that reaches its box decides what lies under it.
        std::size_t below = i;
        while (below > first && !intersection(box_of(calls[below - 1]), box)) {
            --below;
        }
        if (below == first) {
            grounds[i] = ground;
        } else if (call.op == Op::text && calls[below - 1].op == Op::panel) {
            const Call& panel = calls[below - 1];
            if (const auto inside = panel_inside(panel.rect, panel.radius, panel.width);
                holds(inside.first, box) || holds(inside.second, box)) {
                grounds[i] =
                    SDL_MapRGB(surface_->format, panel.color.r, panel.color.g, panel.color.b);
            }
        }
    }
    return grounds;
}

Rect SurfaceCanvas::box_of(Call& call) {
    if (!call.box) {
        switch (call.op) {
            case Op::fill:
            case Op::veil:
                call.box = Rect{0, 0, width(), height()};
                break;
            case Op::text:
                if (const SDL_Surface* rendered =
                        text_rendering(*call.font, call.text, call.color)) {
                    call.box = Rect{call.rect.x, call.rect.y, rendered->w, rendered->h};
                } else {
                    call.box = Rect{call.rect.x, call.rect.y, 0, 0};
                }
                break;
            default:
                call.box = call.rect;
                break;
        }
    }
    return *call.box;
}

void SurfaceCanvas::set_caching(Caching caching) {
    caching_ = caching;
    if (caching == Caching::off) {
        texts_.clear();
        corners_.clear();
        panels_.clear();
        grounded_texts_.clear();
        pending_panels_.clear();
        pending_texts_.clear();
        veiled_fill_.reset();
        shown_valid_ = false;
    }
}

SurfaceCanvas::KeptSizes SurfaceCanvas::kept() const {
    return {texts_.size(),  texts_.cost(),          corners_.size(),       panels_.size(),
            panels_.cost(), grounded_texts_.size(), grounded_texts_.cost()};
}

void SurfaceCanvas::record_or_draw(Call call) {
    if (recording_) {
        frame_.calls.push_back(std::move(call));
        return;
    }
    // Drawn outside a frame: the surface no longer holds a recorded frame alone.
    shown_valid_ = false;
    draw(call, std::nullopt);
}

void SurfaceCanvas::replay(std::vector<Call>& calls, const std::optional<Rect>& area) {
    // A panel with a known ground replaces every pixel of its rectangle: the first fill leaves
    // those alone.
    std::vector<Rect> covered;
    for (std::size_t i = 0; i < calls.size() && i < grounds_.size(); ++i) {
        if (grounds_[i] && calls[i].op == Op::panel) {
            covered.push_back(calls[i].rect);
        }
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Call& call = calls[i];
        if (area && !intersection(box_of(call), *area)) {
            continue;
        }
        if (i == 0 && call.op == Op::fill) {
            std::uint32_t pixel =
                SDL_MapRGB(surface_->format, call.color.r, call.color.g, call.color.b);
            // A veil right over a fill leaves one colour: blending it pixel by pixel would cost
            // more than the rest of the frame.
            if (calls.size() > 1 && calls[1].op == Op::veil) {
                const auto veiled = veiled_fill(call.color, calls[1].color, calls[1].alpha);
                if (!veiled) {
                    draw(call, std::nullopt);
                    continue;
                }
                pixel = *veiled;
                box_of(calls[1]);
                ++i;
            }
            fill_surface_except(surface_, pixel,
                                plain_32_bit(surface_) ? covered : std::vector<Rect>{});
            box_of(call);
            continue;
        }
        draw(call, i < grounds_.size() ? grounds_[i] : std::nullopt);
    }
}

void SurfaceCanvas::draw(Call& call, std::optional<std::uint32_t> under) {
    switch (call.op) {
        case Op::fill:
            fill_surface(surface_,
                         SDL_MapRGB(surface_->format, call.color.r, call.color.g, call.color.b));
            break;
        case Op::fill_rounded_rect:
            paint_rounded_rect(surface_, call.rect, call.color, call.radius);
            break;
        case Op::outline_rounded_rect:
            paint_outline(surface_, call.rect, call.color, call.radius, call.width);
            break;
        case Op::panel:
            paint_panel(call, under);
            break;
        case Op::text:
            if (under && caching_ == Caching::on && call.box) {
                paint_grounded_text(call, *under);
            } else {
                call.box = paint_text(*call.font, call.text, call.color, call.rect.x, call.rect.y);
            }
            break;
        case Op::veil:
            paint_veil(call.color, call.alpha);
            break;
    }
    box_of(call);
}

void SurfaceCanvas::paint_panel(const Call& call, std::optional<std::uint32_t> under) {
    const Rect& rect = call.rect;
    const auto bytes = static_cast<std::size_t>(std::max(rect.w, 0)) *
                       static_cast<std::size_t>(std::max(rect.h, 0)) * 4;
    if (under && caching_ == Caching::on && rect.w > 0 && rect.h > 0 && bytes <= KEPT_PANEL_BYTES &&
        plain_32_bit(surface_)) {
        const PanelKey key{rect.w,     rect.h, packed(call.color), packed(call.border), call.radius,
                           call.width, *under};
        const std::optional<PixelRuns>* kept = panels_.find(key);
        if (kept && *kept) {
            copy_runs(**kept, rect.x, rect.y);
            return;
        }
        // An image pays off from its second use on: the first is noted, the second has it made
        // in the next frame that changes nothing.
        if (!kept) {
            panels_.insert(key, std::nullopt);
        } else if (pending_panels_.size() < MOST_PENDING &&
                   std::find(pending_panels_.begin(), pending_panels_.end(), key) ==
                       pending_panels_.end()) {
            pending_panels_.push_back(key);
        }
    }
    // The first fill leaves out the rectangle of a panel with a ground: it is laid here.
    if (under) {
        fill_span(surface_, rect, *under);
    }
    paint_rounded_rect(surface_, rect, call.color, call.radius);
    paint_outline(surface_, rect, call.border, call.radius, call.width);
}

void SurfaceCanvas::make_pending_images() {
    for (const PanelKey& key : pending_panels_) {
        const auto [w, h, fill, border, radius, width, under] = key;
        SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surface_->format->format));
        if (!image || !plain_32_bit(image.get())) {
            continue;
        }
        // Drawn on the colour it lies on, the panel gives the same pixels as drawn in place.
        const Rect local{0, 0, w, h};
        fill_span(image.get(), local, under);
        paint_rounded_rect(image.get(), local, unpacked(fill), radius);
        paint_outline(image.get(), local, unpacked(border), radius, width);
        PixelRuns panel = runs_of(image.get(), std::nullopt);
        const std::size_t cost = panel.bytes();
        panels_.insert(key, std::move(panel), cost);
    }
    pending_panels_.clear();
    for (const TextImageKey& key : pending_texts_) {
        const auto& [font, color, ground, text] = key;
        const SurfacePtr* rendered = texts_.find(TextKeyView{font, color, text});
        if (!rendered) {
            continue;
        }
        SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, (*rendered)->w, (*rendered)->h, 32,
                                                        surface_->format->format));
        if (!image || !plain_32_bit(image.get())) {
            continue;
        }
        // Blended once onto its ground, the text gives the pixels it gives in place; the pixels
        // that keep the ground's colour need not be written at all.
        fill_span(image.get(), {0, 0, image->w, image->h}, ground);
        blit_text(rendered->get(), image.get(), 0, 0);
        PixelRuns runs = runs_of(image.get(), ground);
        const std::size_t cost = runs.bytes();
        grounded_texts_.insert(key, std::move(runs), cost);
    }
    pending_texts_.clear();
    pending_waited_ = false;
}

SurfaceCanvas::PixelRuns SurfaceCanvas::runs_of(const SDL_Surface* image,
                                                std::optional<std::uint32_t> ground) {
    // Filling a run of one pixel costs a fraction of copying it, so long runs are filled; runs of
    // the ground are not written at all.
    constexpr int shortest_filled = 16;
    constexpr int shortest_skipped = 8;
    PixelRuns result;
    result.w = image->w;
    result.h = image->h;
    result.row_starts.push_back(0);
    for (int y = 0; y < image->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(image->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * image->pitch);
        const std::size_t first_run = result.runs.size();
        for (int x = 0; x < image->w;) {
            int end = x + 1;
            while (end < image->w && row[end] == row[x]) {
                ++end;
            }
            const int length = end - x;
            if (ground && row[x] == *ground && length >= shortest_skipped) {
                // Left as it is.
            } else if (!ground && length >= shortest_filled) {
                result.runs.push_back({x, length, row[x], PixelRuns::FILLED});
            } else if (result.runs.size() > first_run &&
                       result.runs.back().offset != PixelRuns::FILLED &&
                       result.runs.back().x + result.runs.back().length == x) {
                result.runs.back().length += length;
                result.pixels.insert(result.pixels.end(), row + x, row + end);
            } else {
                result.runs.push_back(
                    {x, length, 0, static_cast<std::uint32_t>(result.pixels.size())});
                result.pixels.insert(result.pixels.end(), row + x, row + end);
            }
            x = end;
        }
        result.row_starts.push_back(result.runs.size());
    }
    result.runs.shrink_to_fit();
    result.pixels.shrink_to_fit();
    return result;
}

void SurfaceCanvas::copy_runs(const PixelRuns& image, int x, int y) {
    const SDL_Rect wanted{x, y, image.w, image.h};
    SDL_Rect area;
    if (SDL_IntersectRect(&wanted, &surface_->clip_rect, &area) == SDL_FALSE) {
        return;
    }
    for (int row = area.y; row < area.y + area.h; ++row) {
        auto* to =
            reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(surface_->pixels) +
                                             static_cast<std::ptrdiff_t>(row) * surface_->pitch) +
            x;
        const auto index = static_cast<std::size_t>(row - y);
        for (std::size_t r = image.row_starts[index]; r < image.row_starts[index + 1]; ++r) {
            const PixelRuns::Run& run = image.runs[r];
            const int start = std::max(run.x, area.x - x);
            const int end = std::min(run.x + run.length, area.x + area.w - x);
            if (start >= end) {
                continue;
            }
            if (run.offset == PixelRuns::FILLED) {
                std::fill(to + start, to + end, run.pixel);
            } else {
                std::memcpy(to + start, image.pixels.data() + run.offset + (start - run.x),
                            static_cast<std::size_t>(end - start) * 4);
            }
        }
    }
}

void SurfaceCanvas::paint_grounded_text(const Call& call, std::uint32_t ground) {
    TextImageKey key{call.font_identity, packed(call.color), ground, call.text};
    const std::optional<PixelRuns>* kept = grounded_texts_.find(key);
    if (kept && *kept) {
        copy_runs(**kept, call.rect.x, call.rect.y);
        return;
    }
    if (SDL_Surface* rendered = text_rendering(*call.font, call.text, call.color)) {
        blit_text(rendered, surface_, call.rect.x, call.rect.y);
    }
    if (!kept) {
        grounded_texts_.insert(std::move(key), std::nullopt);
    } else if (pending_texts_.size() < MOST_PENDING &&
               std::find(pending_texts_.begin(), pending_texts_.end(), key) ==
                   pending_texts_.end()) {
        pending_texts_.push_back(std::move(key));
    }
}

void SurfaceCanvas::paint_rounded_rect(SDL_Surface* target, const Rect& rect, Color color,
                                       int radius) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    const RoundedShape shape{rect, fitted_radius(rect, radius)};
    const int r = shape.radius;
    const Uint32 value = SDL_MapRGB(target->format, color.r, color.g, color.b);
    // Everything but the corner squares is covered whole: a cross of two spans.
    fill_span(target, {rect.x, rect.y + r, rect.w, rect.h - 2 * r}, value);
    fill_span(target, {rect.x + r, rect.y, rect.w - 2 * r, r}, value);
    fill_span(target, {rect.x + r, rect.bottom() - r, rect.w - 2 * r, r}, value);
    if (r == 0) {
        return;
    }
    PixelPainter painter(target, color);
    if (caching_ == Caching::on) {
        const Corner& kept = corner(r, 0);
        for (const Rect& square : corner_squares(rect, r)) {
            painter.paint(square,
                          [&](int px, int py) { return kept[corner_index(rect, r, px, py)]; });
        }
        return;
    }
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) { return coverage(shape, px, py); });
    }
}

void SurfaceCanvas::paint_outline(SDL_Surface* target, const Rect& rect, Color color, int radius,
                                  int width) {
    if (rect.w <= 0 || rect.h <= 0 || width <= 0) {
        return;
    }
    if (2 * width >= rect.w || 2 * width >= rect.h) {
        // The band meets itself in the middle: nothing of the inside is left open.
        paint_rounded_rect(target, rect, color, radius);
        return;
    }
    const RoundedShape outer{rect, fitted_radius(rect, radius)};
    const RoundedShape inner{
        {rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width},
        std::max(outer.radius - width, 0)};
    const int r = outer.radius;
    const Uint32 value = SDL_MapRGB(target->format, color.r, color.g, color.b);
    // Between the corner squares the band is straight and covered whole.
    fill_span(target, {rect.x + r, rect.y, rect.w - 2 * r, width}, value);
    fill_span(target, {rect.x + r, rect.bottom() - width, rect.w - 2 * r, width}, value);
    fill_span(target, {rect.x, rect.y + r, width, rect.h - 2 * r}, value);
    fill_span(target, {rect.right() - width, rect.y + r, width, rect.h - 2 * r}, value);
    if (r == 0) {
        return;
    }
    PixelPainter painter(target, color);
    if (caching_ == Caching::on) {
        const Corner& kept = corner(r, width);
        for (const Rect& square : corner_squares(rect, r)) {
            painter.paint(square,
                          [&](int px, int py) { return kept[corner_index(rect, r, px, py)]; });
        }
        return;
    }
    for (const Rect& square : corner_squares(rect, r)) {
        painter.paint(square, [&](int px, int py) {
            return coverage(outer, px, py) - coverage(inner, px, py);
        });
    }
}

Rect SurfaceCanvas::paint_text(const Font& font, std::string_view text, Color color, int x, int y) {
    if (caching_ == Caching::off) {
        const SurfacePtr rendered = font.render(text, color);
        if (!rendered) {
            return {x, y, 0, 0};
        }
        blit_text(rendered.get(), surface_, x, y);
        return {x, y, rendered->w, rendered->h};
    }
    SDL_Surface* rendered = text_rendering(font, text, color);
    if (!rendered) {
        return {x, y, 0, 0};
    }
    blit_text(rendered, surface_, x, y);
    return {x, y, rendered->w, rendered->h};
}

void SurfaceCanvas::prepare_text(const Font& font, std::string_view text, Color color) {
    if (caching_ == Caching::on) {
        text_rendering(font, text, color);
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

void SurfaceCanvas::paint_veil(Color color, std::uint8_t alpha) {
    if (SurfacePtr layer = veil_layer(width(), height(), color, alpha)) {
        SDL_BlitSurface(layer.get(), nullptr, surface_, nullptr);
    }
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
    if (caching_ == Caching::off) {
        return std::nullopt;
    }
    if (!veiled_fill_ || !(veiled_fill_->fill == fill) || !(veiled_fill_->veil == veil) ||
        veiled_fill_->alpha != alpha) {
        veiled_fill_ = VeiledFill{fill, veil, alpha, veiled_pixel(surface_, fill, veil, alpha)};
    }
    return veiled_fill_->pixel;
}
