#include "window/window_icon.h"

#if defined(__EMSCRIPTEN__)

void set_window_icon(SDL_Window* /*window*/) {}

#else

#include <SDL.h>

#include <cstddef>
#include <cstring>

#include "canvas.h"
#include "window_icon_pixels.h"

void set_window_icon(SDL_Window* window) {
    // RGBA32 is the bytes R, G, B, A in memory order on any machine, as the pixels are stored.
    const SurfacePtr icon(SDL_CreateRGBSurfaceWithFormat(0, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
                                                         SDL_PIXELFORMAT_RGBA32));
    if (!icon) {
        return;
    }
    const std::size_t row_bytes = std::size_t{WINDOW_ICON_SIZE} * 4;
    auto* rows = static_cast<unsigned char*>(icon->pixels);
    for (std::size_t y = 0; y < std::size_t{WINDOW_ICON_SIZE}; ++y) {
        std::memcpy(rows + y * static_cast<std::size_t>(icon->pitch),
                    WINDOW_ICON_RGBA.data() + y * row_bytes, row_bytes);
    }
    SDL_SetWindowIcon(window, icon.get());
}

#endif
