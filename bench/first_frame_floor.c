/* The floor of a first frame: the least an SDL2 and SDL2_ttf program does to show one line of
 * Korean in the game's window. It starts SDL's video, opens a resizable window of the game's
 * start-up size, shows it by the game's present path (SDL's software renderer into the window's
 * own surface), opens the shipped font at the game's medium size, renders one line and presents
 * it once. The game's first frame is judged against this one, measured in the same run.
 *
 *   dalvo_first_frame_floor FONT [SPAWNED_NS [HOLD_MS]]
 *
 * With SPAWNED_NS (CLOCK_MONOTONIC nanoseconds at the parent's spawn) it prints the microseconds
 * from then to the end of the present. HOLD_MS keeps the window up that long after it (the
 * installed game's measurement times the present from outside and stops the program itself). */
#include <SDL.h>
#include <SDL_ttf.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long monotonic_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dalvo_first_frame_floor FONT [SPAWNED_NS [HOLD_MS]]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        fprintf(stderr, "dalvo_first_frame_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("지시 따르기", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 1440, 900, SDL_WINDOW_RESIZABLE);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = window != NULL ? SDL_CreateRenderer(window, -1, 0) : NULL;
    TTF_Font* font = TTF_OpenFont(argv[1], 49);
    SDL_Surface* line =
        font != NULL ? TTF_RenderUTF8_Blended(font, "지시 따르기", (SDL_Color){48, 52, 60, 255})
                     : NULL;
    SDL_Texture* texture =
        renderer != NULL && line != NULL ? SDL_CreateTextureFromSurface(renderer, line) : NULL;
    if (texture == NULL) {
        fprintf(stderr, "dalvo_first_frame_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 247, 250, 252, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect where = {(1440 - line->w) / 2, (900 - line->h) / 2, line->w, line->h};
    SDL_RenderCopy(renderer, texture, NULL, &where);
    SDL_RenderPresent(renderer);
    if (argc > 2) {
        const long long spawned_ns = strtoll(argv[2], NULL, 10);
        printf("%lld\n", (monotonic_ns() - spawned_ns) / 1000);
        fflush(stdout);
    }
    if (argc > 3) {
        SDL_Delay((Uint32)strtoul(argv[3], NULL, 10));
    }
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(line);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
