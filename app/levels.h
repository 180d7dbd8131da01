// The rules: generation of a level's instructions (trials) and judging of every press against
// the order the instruction names.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "constants.h"

struct Cell {
    std::string text;
    bool is_target = false;
    bool found = false;
};

// One instruction with its cards. `sequence` lists the named cards in the order the instruction
// names them, which is the order in which they were drawn.
class Trial {
public:
    Trial(std::vector<Cell> cells, std::vector<int> sequence);

    std::vector<Cell> cells;
    std::vector<int> sequence;
    int step = 0;
    int remaining = 0;
    std::string prompt;
};

struct LevelInfo {
    int level = 0;
    int question = 0;
    int total_questions = 0;
    int found = 0;
    int targets = 0;
    int misses = 0;
};

// "target", "trial_complete", "wrong", "already"; no result for an index off the cards.
using SelectResult = std::optional<std::string_view>;

// Owns the trials of the current level and its counters. The random engine is injectable so
// tests can fix it; by default it is seeded from std::random_device, so every run differs.
class LevelManager {
public:
    explicit LevelManager(std::mt19937 engine = std::mt19937{std::random_device{}()});

    int get_total_levels() const { return TOTAL_LEVELS; }
    void start_level(int level_index);
    static Trial _make_trial(const LevelConfig& config, std::mt19937& engine);
    const Trial* get_current_trial() const;
    SelectResult select_cell(int cell_index);
    bool next_trial();
    bool is_last_level() const { return current_level >= TOTAL_LEVELS - 1; }
    void next_level() { current_level += 1; }
    LevelInfo get_level_info() const;

    int current_level = 0;
    int current_trial_index = 0;
    int found = 0;
    int targets = 0;
    int misses = 0;
    std::vector<Trial> trials;
    // Index into `trials`, absent before the first level starts.
    std::optional<std::size_t> current_trial;

private:
    std::mt19937 engine_;
};
