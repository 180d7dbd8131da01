/*
 * Builds a level's instructions at random and judges presses against them. `start_level` resets
 * the counters and draws the trials; `select_cell` then moves the current trial forward one named
 * card at a time, and `next_trial` goes on to the following one. The counters run over the whole
 * level, while step and remaining belong to a single trial.
 */
#include "levels.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

constexpr std::string_view RESULT_TARGET = "target";
constexpr std::string_view RESULT_WRONG = "wrong";
constexpr std::string_view RESULT_ALREADY = "already";
constexpr std::string_view RESULT_TRIAL_COMPLETE = "trial_complete";

// Joins order word and card text in sequence order: cards "파란 컵" and "노란 책" give "먼저 파란 컵, 그다음 노란
// 책 눌러 주세요."
std::string build_prompt(const std::vector<Cell>& cells, const std::vector<int>& sequence) {
    std::string prompt;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        // Instructions longer than the order words keep saying "next".
        const std::string_view order = i < ORDER_WORDS.size() ? ORDER_WORDS[i] : "그다음";
        if (i > 0) {
            prompt += ", ";
        }
        prompt += order;
        prompt += ' ';
        prompt += cells[static_cast<std::size_t>(sequence[i])].text;
    }
    prompt += " 눌러 주세요.";
    return prompt;
}

}  // namespace

// Members are initialised in the order the class declares them, so `cells` and `sequence` must
// stay declared before `remaining` and `prompt`, which read them.
Trial::Trial(std::vector<Cell> cells_, std::vector<int> sequence_)
    : cells(std::move(cells_)),
      sequence(std::move(sequence_)),
      remaining(static_cast<int>(sequence.size())),
      prompt(build_prompt(cells, sequence)) {}

LevelManager::LevelManager(std::mt19937 engine) : engine_(engine) {}

// Needs steps <= cell_count <= 24, the number of colour and thing pairs; nothing here checks it.
// The pairs are all different, so a card's text names just one card.
Trial LevelManager::_make_trial(const LevelConfig& config, std::mt19937& engine) {
    std::vector<std::string> pairs;
    pairs.reserve(COLOR_WORDS.size() * THING_WORDS.size());
    for (const std::string_view colour : COLOR_WORDS) {
        for (const std::string_view thing : THING_WORDS) {
            pairs.push_back(std::string(colour) + ' ' + std::string(thing));
        }
    }
    std::shuffle(pairs.begin(), pairs.end(), engine);

    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(config.cell_count));
    for (int i = 0; i < config.cell_count; ++i) {
        cells.push_back({pairs[static_cast<std::size_t>(i)], false, false});
    }

    // The order of drawing is the order the instruction names, so the sample must not come back
    // sorted: a shuffled index list's prefix is a uniform ordered sample.
    std::vector<int> indices(static_cast<std::size_t>(config.cell_count));
    std::iota(indices.begin(), indices.end(), 0);
    std::shuffle(indices.begin(), indices.end(), engine);
    // With indices 5, 2, 7 and so on and two steps, card 5 must be pressed first, then card 2.
    std::vector<int> sequence(indices.begin(), indices.begin() + config.steps);
    for (const int index : sequence) {
        cells[static_cast<std::size_t>(index)].is_target = true;
    }
    return Trial(std::move(cells), std::move(sequence));
}

void LevelManager::start_level(int level_index) {
    current_level = level_index;
    current_trial_index = 0;
    found = 0;
    targets = 0;
    misses = 0;
    const LevelConfig config = get_level_config(level_index);
    // Pointers from `get_current_trial` end here, as the old trials are destroyed.
    trials.clear();
    for (int i = 0; i < TRIALS_PER_LEVEL; ++i) {
        trials.push_back(_make_trial(config, engine_));
    }
    // The first level has four trials of two steps, so 8 targets.
    for (const Trial& trial : trials) {
        targets += static_cast<int>(trial.sequence.size());
    }
    current_trial = 0;
}

const Trial* LevelManager::get_current_trial() const {
    return current_trial ? &trials[*current_trial] : nullptr;
}

SelectResult LevelManager::select_cell(int cell_index) {
    if (!current_trial) {
        return std::nullopt;
    }
    Trial& trial = trials[*current_trial];
    if (cell_index < 0 || cell_index >= static_cast<int>(trial.cells.size())) {
        return std::nullopt;
    }
    Cell& cell = trial.cells[static_cast<std::size_t>(cell_index)];
    // Tested before the order, so pressing a found card again costs no miss.
    if (cell.found) {
        return RESULT_ALREADY;
    }
    // A completed trial takes no further press as correct (the controller stops judging anyway).
    if (trial.step >= static_cast<int>(trial.sequence.size()) ||
        cell_index != trial.sequence[static_cast<std::size_t>(trial.step)]) {
        misses += 1;
        return RESULT_WRONG;
    }
    cell.found = true;
    // Step and remaining change together; their sum stays the length of the sequence.
    trial.step += 1;
    trial.remaining -= 1;
    found += 1;
    return trial.remaining <= 0 ? RESULT_TRIAL_COMPLETE : RESULT_TARGET;
}

bool LevelManager::next_trial() {
    current_trial_index += 1;
    if (current_trial_index < static_cast<int>(trials.size())) {
        current_trial = static_cast<std::size_t>(current_trial_index);
        return true;
    }
    // After the last trial `current_trial` stays on it, so `get_current_trial` still returns a
    // board.
    return false;
}

LevelInfo LevelManager::get_level_info() const {
    return {current_level + 1,
            current_trial_index + 1,
            static_cast<int>(trials.size()),
            found,
            targets,
            misses};
}
