/* Loaded into the installed game by bench/game_in_xvfb.sh (LD_PRELOAD); the game itself is not
 * changed. It writes to the file named by DALVO_PROBE_OUT the moment of the first present
 * ("first", nanoseconds of CLOCK_REALTIME; a present of the renderer or of the window surface)
 * with the CPU time of all the process's threads by then (nanoseconds, from its start) and,
 * for every frame that presented, the CPU time of the game's thread from the end of one frame's
 * wait to the start of the next ("frame", microseconds): the events, the update, the drawing and
 * the present of that frame. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect SDL_Rect;

static FILE* out;
static int64_t wait_ended_cpu_ns = -1;
static int presented;
static int presents;

static int64_t now_ns(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static FILE* output(void) {
    if (out == NULL) {
        const char* path = getenv("DALVO_PROBE_OUT");
        out = fopen(path != NULL ? path : "/dev/null", "w");
    }
    return out;
}

static void note_present(void) {
    presented = 1;
    if (presents++ == 0 && output() != NULL) {
        fprintf(out, "first %lld %lld\n", (long long)now_ns(CLOCK_REALTIME),
                (long long)now_ns(CLOCK_PROCESS_CPUTIME_ID));
        fflush(out);
    }
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    }
    real(renderer);
    note_present();
}

/* The game shows its frames in the window surface itself where SDL's software renderer draws. */
int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    }
    const int result = real(window);
    note_present();
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static int (*real)(SDL_Window*, const SDL_Rect*, int);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    }
    const int result = real(window, rects, count);
    note_present();
    return result;
}

void SDL_Delay(uint32_t ms) {
    static void (*real)(uint32_t);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_Delay");
    }
    if (wait_ended_cpu_ns >= 0 && presented && output() != NULL) {
        fprintf(out, "frame %lld\n",
                (long long)((now_ns(CLOCK_THREAD_CPUTIME_ID) - wait_ended_cpu_ns) / 1000));
        fflush(out);
    }
    presented = 0;
    real(ms);
    wait_ended_cpu_ns = now_ns(CLOCK_THREAD_CPUTIME_ID);
}
