#include "window/present_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PresentPath present_path_for(std::string_view platform_id, bool web_build) {
    if (web_build && platform_id == "emscripten") {
        return PresentPath::page_canvas;
    }
    // Measured under X11 without a GPU (make bench): 40 MB and 2 threads against 138 MB and 35,
    // the same idle CPU, a present at the start-up size in a third of the time, and a present
    // scaled to 2560 by 1440 somewhat slower but within a frame at 60 Hz.
    if (!web_build && platform_id.starts_with("linux")) {
        return PresentPath::window_surface;
    }
    return PresentPath::sdl_default;
}

SDL_Renderer* create_frame_renderer(SDL_Window* window, PresentPath path) {
    if (path == PresentPath::window_surface) {
        // At normal priority: a value the player set in the environment wins.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // Otherwise SDL would show the window surface itself through an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0)) {
            return renderer;
        }
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0)) {
        return renderer;
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

std::string_view renderer_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) {
        return "none";
    }
    return info.name;
}

Rect fitted_frame_rect(int frame_w, int frame_h, int window_w, int window_h) {
    if (frame_w <= 0 || frame_h <= 0 || window_w <= 0 || window_h <= 0) {
        return {0, 0, std::max(window_w, 0), std::max(window_h, 0)};
    }
    const float want_aspect = static_cast<float>(frame_w) / static_cast<float>(frame_h);
    const float real_aspect = static_cast<float>(window_w) / static_cast<float>(window_h);
    if (std::fabs(want_aspect - real_aspect) < 0.0001F) {
        return {0, 0, window_w, window_h};
    }
    if (want_aspect > real_aspect) {
        const float scale = static_cast<float>(window_w) / static_cast<float>(frame_w);
        const int h = static_cast<int>(std::floor(static_cast<float>(frame_h) * scale));
        return {0, (window_h - h) / 2, window_w, h};
    }
    const float scale = static_cast<float>(window_h) / static_cast<float>(frame_h);
    const int w = static_cast<int>(std::floor(static_cast<float>(frame_w) * scale));
    return {(window_w - w) / 2, 0, w, window_h};
}

namespace {

// For each window pixel along one axis of `dest`: the two frame pixels around its centre and the
// weight of the second, in 256ths.
struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
};

Tap tap_for(int window_pixel, int dest_size, int frame_size) {
    // (p + 1/2) * frame / dest - 1/2, in 256ths, in 64-bit arithmetic.
    const std::int64_t at =
        ((2 * static_cast<std::int64_t>(window_pixel) + 1) * frame_size * 128) / dest_size - 128;
    const std::int64_t first = at >= 0 ? at / 256 : -((-at + 255) / 256);
    const auto weight = static_cast<std::uint32_t>(at - first * 256);
    const auto clamp = [frame_size](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, frame_size - 1));
    };
    return {clamp(first), clamp(first + 1), first < 0 ? 0 : weight};
}

// Red and blue, and green, mixed two at a time.
std::uint32_t mix_pixels(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t red_blue =
        (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    const std::uint32_t green = (((a & 0xFF00) * keep + (b & 0xFF00) * weight) >> 8) & 0xFF00;
    return red_blue | green;
}

const std::uint32_t* row_of(const SDL_Surface* surface, int y) {
    return reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface->pixels) +
        static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

std::uint32_t* row_of(SDL_Surface* surface, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

// The frame rows `upper` and `lower` mixed into `out`, `count` pixels, `weight` of the lower.
// Each channel comes out as mix_pixels makes it, to the bit; with SSE2 four pixels at a time,
// every channel in 16 bits (a channel times its weight is at most 255 * 256, so nothing spills).
void mix_rows(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int count,
              std::uint32_t weight) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep16 = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i weight16 = _mm_set1_epi16(static_cast<short>(weight));
    const auto mix_half = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(a, keep16), _mm_mullo_epi16(b, weight16)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = mix_half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = mix_half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x) {
        out[x] = mix_pixels(upper[x], lower[x], weight);
    }
}

// The window pixels of one run of columns, made from a mixed frame row at a time.
class RowScaler {
public:
    explicit RowScaler(std::vector<Tap> columns) : columns_(std::move(columns)) {
#if defined(__SSE2__)
        // Each column's two weights, for the four channels of each of its two pixels.
        lanes_.reserve(columns_.size() * 8);
        for (const Tap& column : columns_) {
            lanes_.insert(lanes_.end(), 4, static_cast<std::int16_t>(256 - column.weight));
            lanes_.insert(lanes_.end(), 4, static_cast<std::int16_t>(column.weight));
        }
#endif
    }

    // One window row from `line`, a mixed frame row that holds one pixel more after the last
    // column read (a copy of it), the byte above the colours set to `opaque`.
    void scale(const std::uint32_t* line, std::uint32_t* out, std::uint32_t opaque) const {
        std::size_t i = 0;
#if defined(__SSE2__)
        // Two window pixels at a time, each from the two frame pixels at its column's first:
        // the second is the one after it but where the row's edge repeats a pixel, which the
        // copy after the last column and a weight of 0 before the first give alike.
        const __m128i zero = _mm_setzero_si128();
        const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(opaque));
        const auto weighed = [&](std::size_t at) {
            const __m128i pair =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + columns_[at].first));
            const __m128i lanes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_.data() + at * 8));
            return _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), lanes);
        };
        for (; i + 2 <= columns_.size(); i += 2) {
            const __m128i one = weighed(i);
            const __m128i two = weighed(i + 1);
            const __m128i sums = _mm_srli_epi16(
                _mm_add_epi16(_mm_unpacklo_epi64(one, two), _mm_unpackhi_epi64(one, two)), 8);
            const __m128i pixels =
                _mm_or_si128(_mm_and_si128(_mm_packus_epi16(sums, zero), colours), alpha);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), pixels);
        }
#endif
        for (; i < columns_.size(); ++i) {
            const Tap& column = columns_[i];
            out[i] = mix_pixels(line[column.first], line[column.second], column.weight) | opaque;
        }
    }

private:
    std::vector<Tap> columns_;
#if defined(__SSE2__)
    // Per column: the weight of its first pixel four times, then that of its second.
    std::vector<std::int16_t> lanes_;
#endif
};

}  // namespace

void scale_frame_area(const SDL_Surface* frame, SDL_Surface* window, const Rect& dest,
                      const Rect& area) {
    const int x0 = std::max({area.x, dest.x, 0});
    const int y0 = std::max({area.y, dest.y, 0});
    const int x1 = std::min({area.right(), dest.right(), window->w});
    const int y1 = std::min({area.bottom(), dest.bottom(), window->h});
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const std::uint32_t opaque = window->format->Amask;
    if (dest.w == frame->w && dest.h == frame->h) {
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* in = row_of(frame, y - dest.y) + (x0 - dest.x);
            std::uint32_t* out = row_of(window, y) + x0;
            if (opaque == 0) {
                std::copy(in, in + (x1 - x0), out);
            } else {
                std::transform(in, in + (x1 - x0), out,
                               [opaque](std::uint32_t pixel) { return pixel | opaque; });
            }
        }
        return;
    }
    std::vector<Tap> columns;
    columns.reserve(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        columns.push_back(tap_for(x - dest.x, dest.w, frame->w));
    }
    // Each window row mixes two frame rows first, over the columns it reads, then along the row.
    const int first_column = columns.front().first;
    const int count = columns.back().second - first_column + 1;
    for (Tap& column : columns) {
        column.first -= first_column;
        column.second -= first_column;
    }
    const RowScaler scaler(std::move(columns));
    std::vector<std::uint32_t> mixed(static_cast<std::size_t>(count) + 1);
    std::vector<std::uint32_t> mixed_before(mixed.size());
    for (int y = y0; y < y1; ++y) {
        const Tap row = tap_for(y - dest.y, dest.h, frame->h);
        mix_rows(row_of(frame, row.first) + first_column, row_of(frame, row.second) + first_column,
                 mixed.data(), count, row.weight);
        mixed[static_cast<std::size_t>(count)] = mixed[static_cast<std::size_t>(count) - 1];
        std::uint32_t* out = row_of(window, y) + x0;
        // Most window rows of a screen of plain panels mix to the row above them: scaling along
        // the row would give its pixels again, so they are copied.
        if (y > y0 && mixed == mixed_before) {
            const std::uint32_t* above = row_of(window, y - 1) + x0;
            std::copy(above, above + (x1 - x0), out);
            continue;
        }
        scaler.scale(mixed.data(), out, opaque);
        mixed.swap(mixed_before);
    }
}
