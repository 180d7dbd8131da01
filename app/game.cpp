#include "game.h"

Game::Game(const DisplaySettings& settings, GameSetup setup)
    : MultiSelectGame(Identity{CAPTION, SESSION_NAME, GRID_COLUMNS}, settings, std::move(setup)) {}
