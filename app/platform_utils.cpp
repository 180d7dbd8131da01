#include "platform_utils.h"

bool start_sdl() {
    // SDL_Init with every flag fails as a whole when one subsystem fails (no sound device, an
    // SDL_AUDIODRIVER naming a missing driver), so each is started on its own and only what the
    // game uses is required.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        return false;
    }
    for (Uint32 optional : {SDL_INIT_AUDIO, SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC,
                            SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR}) {
        if (SDL_WasInit(optional) == 0) {
            SDL_InitSubSystem(optional);
        }
    }
    return true;
}
