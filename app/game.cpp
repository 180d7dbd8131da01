/*
 * Passes this game's identity, the settings and the setup to the engine.
 */
#include "game.h"

Game::Game(const DisplaySettings& settings, GameSetup setup)
    : MultiSelectGame(Identity{CAPTION, SESSION_NAME, GRID_COLUMNS, LEVELS_FILE}, settings,
                      std::move(setup)) {}
