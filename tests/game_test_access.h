// Puts a game in a state that play never reaches, for the page actions that other games of the
// family need: their game-over state, and a level's summary after the last level.
#pragma once

#include <string_view>

#include "multi_select_engine.h"

struct GameTestAccess {
    static void enter_state(MultiSelectGame& game, std::string_view state) { game.state_ = state; }
    static void enter_last_level_summary(MultiSelectGame& game) {
        game.level_manager_.current_level = TOTAL_LEVELS - 1;
        game.state_ = GAME_STATES.LEVEL_COMPLETE;
    }
};
