// SDL events as SDL delivers them, for tests and fuzz targets that feed the game input.
#pragma once

#include <SDL.h>

// Fields not set here stay zero, so the scancode and modifiers are empty; a nonzero `repeat` marks
// the auto-repeat of a held key.
inline SDL_Event key_event(SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    return event;
}

// Passing SDL_TOUCH_MOUSEID as `which` gives the mouse event SDL makes from a touch.
inline SDL_Event click_event(int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.which = which;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not pixels.
inline SDL_Event finger_event(float x, float y, SDL_TouchID touch = 1) {
    SDL_Event event{};
    event.type = SDL_FINGERDOWN;
    event.tfinger.touchId = touch;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}
