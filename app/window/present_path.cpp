#include "window/present_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

PresentPath present_path_for(std::string_view platform_id, bool web_build) {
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
    const int last_column = columns.back().second;
    std::vector<std::uint32_t> mixed(static_cast<std::size_t>(last_column - first_column + 1));
    for (int y = y0; y < y1; ++y) {
        const Tap row = tap_for(y - dest.y, dest.h, frame->h);
        const std::uint32_t* upper = row_of(frame, row.first);
        const std::uint32_t* lower = row_of(frame, row.second);
        for (int x = first_column; x <= last_column; ++x) {
            mixed[static_cast<std::size_t>(x - first_column)] =
                mix_pixels(upper[x], lower[x], row.weight);
        }
        const std::uint32_t* line = mixed.data() - first_column;
        std::uint32_t* out = row_of(window, y) + x0;
        for (const Tap& column : columns) {
            *out++ = mix_pixels(line[column.first], line[column.second], column.weight) | opaque;
        }
    }
}
