// This game's specialisation of the engine: its caption, session key and grid width.
#pragma once

#include "multi_select_engine.h"

class Game : public MultiSelectGame {
public:
    static constexpr std::string_view CAPTION = "지시 따르기";
    static constexpr std::string_view SESSION_NAME = "dalvo_41_instruction_following";
    static constexpr int GRID_COLUMNS = 4;
    static constexpr std::string_view LEVELS_FILE = "dalvo_41_levels.csv";

    explicit Game(const DisplaySettings& settings, GameSetup setup = {});
};
