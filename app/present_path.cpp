#include "present_path.h"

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
