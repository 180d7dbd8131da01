#include <SDL.h>

#include "constants.h"
#include "platform_utils.h"

int main(int, char**) {
    const DisplaySettings settings = load_display_settings();
    SDL_Window* window = SDL_CreateWindow("지시 따르기", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, settings.SCREEN_WIDTH,
                                          settings.SCREEN_HEIGHT, SDL_WINDOW_RESIZABLE);
    bool running = window != nullptr;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            running = running && event.type != SDL_QUIT;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g,
                                COLORS.BACKGROUND.b));
        SDL_UpdateWindowSurface(window);
        SDL_Delay(16);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
