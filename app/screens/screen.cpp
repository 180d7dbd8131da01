/*
 * Looks up a state's row by its name and lets that row fill a fresh model; the functions at the
 * end are shared defaults for a row's input pointers.
 */
#include "screens/screen.h"

#include <array>

#include "constants.h"
#include "screens/game_view.h"

namespace {

// Every state's screen; "playing" and "feedback" show the same board.
constexpr std::array<const GameScreen*, 12> SCREENS{
    &MENU_SCREEN,         &PLAYING_SCREEN,  &FEEDBACK_SCREEN,       &LEVEL_SUMMARY_SCREEN,
    &GAME_SUMMARY_SCREEN, &GUIDE_SCREEN,    &RECORDS_SCREEN,        &PLAYERS_SCREEN,
    &NAME_ENTRY_SCREEN,   &SETTINGS_SCREEN, &DONE_FOR_TODAY_SCREEN, &REPLICATION_SCREEN,
};

}  // namespace

const GameScreen* screen_for(std::string_view state) {
    for (const GameScreen* screen : SCREENS) {
        // Every slot must be filled: an array size larger than its list leaves null pointers,
        // dereferenced here.
        if (screen->state == state) {
            return screen;
        }
    }
    return nullptr;
}

ScreenModel describe(const GameView& game) {
    ScreenModel model;
    model.screen = game.state();
    // A state with no row still gives a model, with its name set and the rest at defaults.
    if (const GameScreen* screen = screen_for(model.screen)) {
        screen->describe(game, model);
    }
    return model;
}

ScreenAction press_nothing(const ScreenInput& /*input*/, Point /*pos*/) {
    return {};
}

ScreenAction press_taps(const ScreenInput& /*input*/, Point /*pos*/) {
    return {Command::tap};
}

// An empty optional, unlike an action holding `Command::none`, leaves the key its common meaning.
std::optional<ScreenAction> no_own_keys(const ScreenInput& /*input*/, SDL_Keycode /*key*/) {
    return std::nullopt;
}

ScreenAction wheel_nothing(const ScreenInput& /*input*/, int /*lines*/) {
    return {};
}
