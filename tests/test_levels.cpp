/*
 * Checks the level rules: how many steps and cards a level has, how random trials are built and
 * worded, how presses are judged, and how play moves through trials and levels. A trial holds its
 * cards, the order in which some must be pressed and the prompt naming them in that order. The
 * manager makes the trials in start_level, judges presses on the current one in select_cell and
 * moves on with next_trial. Rules about presses are tested on hand-made trials put in place of a
 * generated one, and rules about generation on fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "levels.h"

namespace {

// Cuts a prompt into one piece per named card. The closing request to press has no comma before
// it, so it stays attached to the last piece, and a prompt without a comma comes back whole.
std::vector<std::string> split_parts(const std::string& prompt) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = prompt.find(", ", begin);
        if (comma == std::string::npos) {
            parts.push_back(prompt.substr(begin));
            return parts;
        }
        parts.push_back(prompt.substr(begin, comma - begin));
        begin = comma + 2;
    }
}

// The length is compared first because the unsigned subtraction after it would wrap for a text
// shorter than the suffix.
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A trial with cards named after their index, for judging presses against a known order.
Trial make_known_trial(int card_count, std::vector<int> sequence) {
    std::vector<Cell> cells;
    cells.reserve(card_count);
    for (int i = 0; i < card_count; ++i) {
        cells.push_back({"card " + std::to_string(i), false, false});
    }
    // Each index in sequence must be below card_count, since the access is unchecked.
    for (const int index : sequence) {
        cells[static_cast<std::size_t>(index)].is_target = true;
    }
    return Trial(std::move(cells), std::move(sequence));
}

// A manager whose current trial is replaced by a known one.
LevelManager manager_with(Trial trial) {
    // start_level has to come first: it creates the trials and makes number 0 current, so the
    // replacement lands in an existing slot. Only that slot changes; the level's target total
    // still belongs to the generated trials.
    LevelManager manager{std::mt19937{7}};
    manager.start_level(0);
    manager.trials[0] = std::move(trial);
    return manager;
}

}  // namespace

TEST(Trial, PromptNamesCardsWithOrderWords) {
    const Trial two = make_known_trial(8, {3, 1});
    EXPECT_EQ(two.prompt, "먼저 card 3, 그다음 card 1 눌러 주세요.");
    EXPECT_EQ(two.step, 0);
    EXPECT_EQ(two.remaining, 2);

    // Cards are named in the order of the sequence, not of the grid: {2, 0, 1} starts with the
    // third card. The order word depends on the position alone, so the word for last appears only
    // once a fourth card is named.
    std::vector<Cell> cells{{"빨간 꽃"}, {"초록 우산"}, {"파란 컵"}, {"노란 책"}};
    EXPECT_EQ(Trial(cells, {0, 1}).prompt, "먼저 빨간 꽃, 그다음 초록 우산 눌러 주세요.");
    EXPECT_EQ(Trial(cells, {2, 0, 1}).prompt,
              "먼저 파란 컵, 그다음 빨간 꽃, 세 번째로 초록 우산 눌러 주세요.");
    EXPECT_EQ(Trial(cells, {3, 2, 1, 0}).prompt,
              "먼저 노란 책, 그다음 파란 컵, 세 번째로 초록 우산, 마지막으로 빨간 꽃 눌러 주세요.");
}

TEST(Trial, PositionsBeyondTheOrderWordsSayNext) {
    // There are four order words, so the fifth card reuses the second one, meaning "next", and the
    // word for last then stands before a card that isn't the last.
    const Trial five = make_known_trial(6, {0, 1, 2, 3, 4});
    EXPECT_EQ(five.prompt,
              "먼저 card 0, 그다음 card 1, 세 번째로 card 2, 마지막으로 card 3, 그다음 card 4 "
              "눌러 주세요.");
    EXPECT_EQ(five.remaining, 5);
}

TEST(LevelManager, LevelBandsSetStepsCardsAndTargets) {
    struct Case {
        int level;
        int steps;
        int cells;
        int targets;
    };
    // Both ends of each band are tried: levels 0 to 6, 7 to 13 and 14 to 19. Targets are the steps
    // summed over the level's four trials, so 3 steps give 12 and 4 steps give 16.
    const Case cases[] = {{0, 2, 8, 8},    {6, 2, 8, 8},    {7, 3, 12, 12},
                          {13, 3, 12, 12}, {14, 4, 12, 16}, {19, 4, 12, 16}};
    LevelManager manager{std::mt19937{1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        manager.start_level(c.level);
        EXPECT_EQ(manager.current_level, c.level);
        EXPECT_EQ(manager.targets, c.targets);
        ASSERT_EQ(manager.trials.size(), 4u);
        for (const Trial& trial : manager.trials) {
            EXPECT_EQ(static_cast<int>(trial.sequence.size()), c.steps);
            EXPECT_EQ(static_cast<int>(trial.cells.size()), c.cells);
        }
        ASSERT_NE(manager.get_current_trial(), nullptr);
        // Compares addresses: the current trial is the element inside trials, not a copy, so
        // progress made through one shows in the other.
        EXPECT_EQ(manager.get_current_trial(), &manager.trials[0]);
    }
}

TEST(LevelManager, LastLevelFromIndexNineteen) {
    LevelManager manager{std::mt19937{1}};
    // Level indices count from 0, so 19 is the last of 20. An index past it still counts as last.
    const std::pair<int, bool> cases[] = {{0, false}, {18, false}, {19, true}, {20, true}};
    for (const auto& [level, last] : cases) {
        manager.current_level = level;
        EXPECT_EQ(manager.is_last_level(), last) << level;
    }
    manager.current_level = 18;
    manager.next_level();
    EXPECT_EQ(manager.current_level, 19);
    EXPECT_TRUE(manager.trials.empty());  // next_level only counts; start_level makes trials
    EXPECT_EQ(manager.get_total_levels(), 20);
}

TEST(LevelManager, NoTrialBeforeTheFirstLevel) {
    LevelManager manager{std::mt19937{1}};
    EXPECT_EQ(manager.get_current_trial(), nullptr);
    EXPECT_FALSE(manager.current_trial.has_value());
    // Without a trial a press yields no verdict and is not counted as a miss.
    EXPECT_FALSE(manager.select_cell(0).has_value());
    EXPECT_EQ(manager.misses, 0);
}

TEST(LevelManager, GeneratedTrialsAreWellFormed) {
    LevelManager manager{std::mt19937{2024}};
    for (int level = 0; level < 20; ++level) {
        manager.start_level(level);
        const LevelConfig config = get_level_config(level);
        for (const Trial& trial : manager.trials) {
            // Collects the card texts so that a duplicate shows up as a set smaller than the grid.
            // Two equal cards would make the prompt ambiguous.
            std::set<std::string> texts;
            for (const Cell& cell : trial.cells) {
                texts.insert(cell.text);
                EXPECT_FALSE(cell.found);
                // The text is split at its first space: what comes before must be a colour word,
                // and the whole remainder a thing word.
                const std::size_t space = cell.text.find(' ');
                ASSERT_NE(space, std::string::npos) << cell.text;
                EXPECT_NE(
                    std::find(COLOR_WORDS.begin(), COLOR_WORDS.end(), cell.text.substr(0, space)),
                    COLOR_WORDS.end())
                    << cell.text;
                EXPECT_NE(
                    std::find(THING_WORDS.begin(), THING_WORDS.end(), cell.text.substr(space + 1)),
                    THING_WORDS.end())
                    << cell.text;
            }
            EXPECT_EQ(texts.size(), trial.cells.size());

            // Checks that no card is named twice and that is_target is set on exactly the named
            // cards. The set is sorted, so its first and last elements are enough to check the
            // range.
            const std::set<int> named(trial.sequence.begin(), trial.sequence.end());
            EXPECT_EQ(named.size(), trial.sequence.size());
            for (int i = 0; i < static_cast<int>(trial.cells.size()); ++i) {
                EXPECT_EQ(trial.cells[static_cast<std::size_t>(i)].is_target, named.count(i) == 1);
            }
            EXPECT_GE(*named.begin(), 0);
            EXPECT_LT(*named.rbegin(), config.cell_count);

            EXPECT_TRUE(ends_with(trial.prompt, " 눌러 주세요.")) << trial.prompt;
            const std::vector<std::string> parts = split_parts(trial.prompt);
            ASSERT_EQ(static_cast<int>(parts.size()), config.steps) << trial.prompt;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // Only the beginning of each piece is compared, because the last one also carries
                // the closing request. The card text is looked up through the sequence, which ties
                // the wording to the order that presses are judged by.
                const std::string expected =
                    std::string(ORDER_WORDS[i]) + " " + trial.cells[trial.sequence[i]].text;
                EXPECT_EQ(parts[i].substr(0, expected.size()), expected);
            }
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix.
            EXPECT_EQ(trial.prompt.rfind("먼저 ", 0), 0u);
            const bool has_last = trial.prompt.find("마지막으로") != std::string::npos;
            EXPECT_EQ(has_last, config.steps == 4) << trial.prompt;
            EXPECT_NE(trial.prompt.find("그다음"), std::string::npos);
        }
    }
}

TEST(LevelManager, SequenceOrderIsTheOrderOfDrawing) {
    // Two steps on 8 cards: every ordered pair must occur, not only ascending ones.
    std::mt19937 engine{12345};
    std::set<std::pair<int, int>> pairs;
    int descending = 0;
    // With 56 possible pairs, 4000 draws give each about 71 chances to appear. About half should
    // be descending, so the bounds of 1600 and 2400 lie far from the expected 2000, yet a sequence
    // sorted by card index would give 0 and fail.
    for (int i = 0; i < 4000; ++i) {
        const Trial trial = LevelManager::_make_trial({2, 8}, engine);
        pairs.insert({trial.sequence[0], trial.sequence[1]});
        descending += trial.sequence[0] > trial.sequence[1] ? 1 : 0;
    }
    EXPECT_EQ(pairs.size(), 56u);  // 8 * 7 ordered pairs
    EXPECT_GT(descending, 1600);
    EXPECT_LT(descending, 2400);

    // Three steps on 12 cards: all six relative orders appear.
    std::set<std::vector<int>> orders;
    for (int i = 0; i < 2000; ++i) {
        const Trial trial = LevelManager::_make_trial({3, 12}, engine);
        std::vector<int> ranks{0, 1, 2};
        // Sorts the three positions by the card index they hold: the sequence {7, 2, 9} becomes
        // {1, 0, 2}. That drops the actual cards and keeps only their relative order, which has 3
        // * 2 * 1 = 6 forms.
        std::sort(ranks.begin(), ranks.end(),
                  [&](int a, int b) { return trial.sequence[a] < trial.sequence[b]; });
        orders.insert(ranks);
    }
    EXPECT_EQ(orders.size(), 6u);
}

TEST(LevelManager, CardsAreDrawnFromAllTwentyFourPairs) {
    std::mt19937 engine{99};
    std::set<std::string> seen;
    std::set<std::string> first_cards;
    // Each trial shows 8 of the 24 cards. The card in the first place is recorded separately: 500
    // trials give each of the 24 about 20 turns there, which fails if cards are picked at random
    // but laid out in a fixed order.
    for (int i = 0; i < 500; ++i) {
        const Trial trial = LevelManager::_make_trial({2, 8}, engine);
        first_cards.insert(trial.cells[0].text);
        for (const Cell& cell : trial.cells) {
            seen.insert(cell.text);
        }
    }
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(first_cards.size(), 24u);  // the grid order is shuffled too
}

TEST(LevelManager, PressesFollowTheNamedOrder) {
    // Card 5 first, then card 2.
    LevelManager manager = manager_with(make_known_trial(8, {5, 2}));
    // A named card pressed too early costs a miss just like an unnamed one, and neither moves the
    // step or undoes progress.
    EXPECT_EQ(manager.select_cell(2), "wrong");  // second named card before its turn
    EXPECT_EQ(manager.misses, 1);
    EXPECT_EQ(manager.select_cell(0), "wrong");  // a card not named
    EXPECT_EQ(manager.misses, 2);
    EXPECT_EQ(manager.get_current_trial()->step, 0);

    EXPECT_EQ(manager.select_cell(5), "target");
    EXPECT_TRUE(manager.trials[0].cells[5].found);
    EXPECT_EQ(manager.trials[0].step, 1);
    EXPECT_EQ(manager.trials[0].remaining, 1);
    EXPECT_EQ(manager.found, 1);

    // Pressing a card already found has its own answer and leaves the counters and the step alone,
    // so a double tap is not punished.
    EXPECT_EQ(manager.select_cell(5), "already");
    EXPECT_EQ(manager.misses, 2);
    EXPECT_EQ(manager.found, 1);
    EXPECT_EQ(manager.trials[0].step, 1);

    // The last card of the sequence answers trial_complete instead of target, but still counts as
    // found.
    EXPECT_EQ(manager.select_cell(2), "trial_complete");
    EXPECT_EQ(manager.trials[0].remaining, 0);
    EXPECT_EQ(manager.found, 2);
    EXPECT_EQ(manager.misses, 2);
}

TEST(LevelManager, OneMatchingWordIsStillWrong) {
    // The cards combine two colours with two objects, so each wrong card tried here shares exactly
    // one word with the expected card 0.
    std::vector<Cell> cells{{"파란 컵"}, {"파란 책"}, {"노란 컵"}, {"노란 책"}};
    LevelManager manager = manager_with(Trial(cells, {0, 3}));
    EXPECT_EQ(manager.select_cell(1), "wrong");  // same colour
    EXPECT_EQ(manager.select_cell(2), "wrong");  // same object
    EXPECT_EQ(manager.misses, 2);
    EXPECT_EQ(manager.select_cell(0), "target");
}

TEST(LevelManager, IndexOffTheCardsChangesNothing) {
    LevelManager manager = manager_with(make_known_trial(8, {1, 0}));
    // Index 8 is the first one past the 8 cards. The answer is empty rather than wrong, so a press
    // that hits no card costs nothing.
    for (const int index : {-1, 8, 100}) {
        EXPECT_FALSE(manager.select_cell(index).has_value()) << index;
    }
    EXPECT_EQ(manager.misses, 0);
    EXPECT_EQ(manager.found, 0);
    EXPECT_EQ(manager.trials[0].step, 0);
    EXPECT_EQ(manager.trials[0].remaining, 2);
}

TEST(LevelManager, PlayingThroughALevel) {
    LevelManager manager{std::mt19937{3}};
    // Index 8 lies in the three-step band and is reported as level 9, because the level info
    // counts from 1.
    manager.start_level(8);
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        const LevelInfo info = manager.get_level_info();
        EXPECT_EQ(info.level, 9);
        EXPECT_EQ(info.question, t + 1);
        EXPECT_EQ(info.total_questions, 4);
        const Trial* trial = manager.get_current_trial();
        ASSERT_EQ(trial, &manager.trials[static_cast<std::size_t>(t)]);
        // A copy, so the order being played stays fixed while the presses change the trial.
        const std::vector<int> sequence = trial->sequence;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            EXPECT_EQ(manager.select_cell(sequence[i]),
                      i + 1 == sequence.size() ? "trial_complete" : "target");
        }
        // next_trial returns true while another trial follows and false after the fourth, which is
        // how a caller learns that the level is over.
        EXPECT_EQ(manager.next_trial(), t + 1 < TRIALS_PER_LEVEL);
    }
    const LevelInfo info = manager.get_level_info();
    // The index has moved one past the last trial, to 4, so the question number reads 5 while the
    // total stays 4. The current trial doesn't follow it and remains the fourth. Found is 4 trials
    // of 3 cards.
    EXPECT_EQ(info.question, 5);
    EXPECT_EQ(info.found, 12);
    EXPECT_EQ(info.targets, 12);
    EXPECT_EQ(info.misses, 0);
    EXPECT_EQ(manager.current_trial_index, 4);
    EXPECT_EQ(manager.get_current_trial(), &manager.trials[3]);  // stays on the last trial

    // A new level discards the old trials and counters.
    manager.misses = 3;
    manager.start_level(9);
    EXPECT_EQ(manager.get_level_info().level, 10);
    EXPECT_EQ(manager.current_trial_index, 0);
    EXPECT_EQ(manager.found, 0);
    EXPECT_EQ(manager.misses, 0);
    EXPECT_EQ(manager.get_current_trial(), &manager.trials[0]);
    EXPECT_EQ(manager.trials[0].step, 0);
}

TEST(LevelManager, FixedEngineRepeatsItsTrials) {
    // Equal seeds and equal calls must give equal trials; the other tests with fixed seeds rely on
    // this to give the same result on each run.
    LevelManager a{std::mt19937{42}};
    LevelManager b{std::mt19937{42}};
    a.start_level(15);
    b.start_level(15);
    for (std::size_t t = 0; t < a.trials.size(); ++t) {
        EXPECT_EQ(a.trials[t].prompt, b.trials[t].prompt);
        EXPECT_EQ(a.trials[t].sequence, b.trials[t].sequence);
    }
    // The four trials of a level are made independently, not as copies of each other.
    std::set<std::string> prompts;
    for (const Trial& trial : a.trials) {
        prompts.insert(trial.prompt);
    }
    // Asks only for two different prompts among the four, since independent draws may by chance
    // repeat one.
    EXPECT_GT(prompts.size(), 1u);
}
