// The carers' options in play, through the real game: the settings screen and the two presses
// that open it, how long a game lasts, where it starts, the levels following the player, and how
// long a message stays. Each option off shows the game as it has always played.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fake_page.h"
#include "game_driver.h"
#include "screens/settings_screen.h"
#include "web/web_dom_overlay.h"

namespace fs = std::filesystem;

namespace {

constexpr auto SKIP = MultiSelectGame::Drawing::skip;

struct TestClock {
    std::chrono::steady_clock::time_point now{};
};

// A game whose progress and options are kept in `file`, which starts with `options` (the options
// object's JSON), and whose level clock is `clock` when there is one.
GameSetup with_options(const fs::path& file, const std::string& options, TestClock* clock = nullptr,
                       bool web_build = false) {
    std::ofstream(file, std::ios::binary) << R"({"players":{},"options":)" << options << "}";
    GameSetup setup;
    setup.progress_storage = progress_file_storage([file] { return file; });
    setup.web_build = web_build;
    if (clock != nullptr) {
        setup.level_clock = [clock] { return clock->now; };
    }
    return setup;
}

void press_card(GameDriver& driver, int index) {
    const ScreenModel model = describe(*driver.game);
    const Rect rect = model.board.value().cards.at(static_cast<std::size_t>(index)).rect;
    driver.click(rect.centerx(), rect.centery());
    driver.game->run_frame(SKIP);
}

// Presses the instruction's cards, a wrong one first when `troubled`, and runs its last message
// out.
void play_instruction(GameDriver& driver, bool troubled) {
    if (troubled) {
        press_card(driver, driver.wrong_card());
    }
    const std::vector<int> sequence = driver.game->level_manager().get_current_trial()->sequence;
    for (const int target : sequence) {
        press_card(driver, target);
    }
    driver.let_feedback_run_out();
    driver.game->run_frame(SKIP);
}

std::vector<std::vector<std::string>> level_rows(const GameDriver& driver) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines =
        split_crlf(read_file(driver.log_dir / Game::LEVELS_FILE));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        rows.push_back(csv_fields(lines[i]));
    }
    return rows;
}

std::string session_status(const std::string& row) {
    return csv_fields(row).at(1);
}

int shown_level(const GameDriver& driver) {
    const ScreenModel model = describe(*driver.game);
    const std::string& line = model.board.value().top_bar.left_lines.at(0);
    return std::stoi(line.substr(line.rfind(' ') + 1));
}

}  // namespace

// The settings screen ---------------------------------------------------------------------

// One press of S or of the corner button only asks for another; the second within three seconds
// opens the settings, one after them asks again. Nothing else of the menu changes meanwhile.
TEST(Settings, OpenOnlyByASecondPressWithinThreeSeconds) {
    GameDriver driver;
    driver.frame();
    driver.key(SDLK_s);
    driver.frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_TRUE(describe(*driver.game).settings_armed);
    for (int i = 1; i < SETTINGS_CONFIRM_FRAMES; ++i) {
        driver.frame();
    }
    EXPECT_FALSE(describe(*driver.game).settings_armed) << "three seconds later it asks anew";
    driver.key(SDLK_s);
    driver.frame();
    EXPECT_EQ(driver.view().screen, "menu");
    driver.key(SDLK_s);
    driver.frame();
    EXPECT_EQ(driver.view().screen, "settings");
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");

    // The corner button, where it is drawn, waiting and then confirmed.
    for (const bool armed : {false, true}) {
        const Rect button = settings_menu_button(driver.game->ui_renderer(), armed);
        driver.click(button.centerx(), button.centery());
        driver.frame();
    }
    EXPECT_EQ(driver.view().screen, "settings");
    EXPECT_TRUE(driver.session_rows().empty()) << "no game was started on the way";
}

// The rows change by the arrows' presses and by the keys, stop at their ends, and are kept in
// the progress file at once, for the next start of the game.
TEST(Settings, ChoicesByPressAndKeyAreKept) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(with_options(file, R"({"slow_messages":false})"));
    driver.key(SDLK_s);
    driver.key(SDLK_s);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "settings");
    EXPECT_EQ(describe(*driver.game).settings->choices,
              (std::vector<std::string>{"끝까지", "이어서", "끔", "보통"}));

    const SettingsScreenLayout layout = settings_screen_layout(driver.game->ui_renderer());
    const auto click = [&driver](const Rect& rect, int times) {
        for (int i = 0; i < times; ++i) {
            driver.click(rect.centerx(), rect.centery());
        }
        driver.frame();
    };
    click(layout.rows[0].next, 2);      // 15분
    click(layout.rows[1].next, 5);      // 5단계
    click(layout.rows[1].previous, 1);  // 4단계
    click(layout.rows[2].next, 1);      // 켬
    click(layout.rows[3].previous, 1);  // stays 보통 at its end
    EXPECT_EQ(describe(*driver.game).settings->choices,
              (std::vector<std::string>{"15분", "4단계", "켬", "보통"}));
    // By keys: the focus to the last row, two steps on and a third past its end.
    driver.key(SDLK_DOWN);
    driver.key(SDLK_DOWN);
    driver.key(SDLK_DOWN);
    driver.key(SDLK_DOWN);
    driver.key(SDLK_RIGHT);
    driver.key(SDLK_RIGHT);
    driver.key(SDLK_RIGHT);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).settings->focus, 3);
    EXPECT_EQ(describe(*driver.game).settings->choices.back(), "누를 때까지");
    EXPECT_EQ(parse_progress(read_file(file)).options,
              (PlayerOptions{MessageTime::until_press, 15, 4, true}));

    GameDriver next(with_options(fs::path(file.string() + ".copy"), options_json({})));
    EXPECT_NE(read_file(file).find(R"("session_minutes":15)"), std::string::npos);
    // The menu's switch shows 천천히 only, and turning it on sets the message time to it.
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_FALSE(describe(*driver.game).slow_messages);
    driver.key(SDLK_o);
    driver.frame();
    EXPECT_EQ(parse_progress(read_file(file)).options.messages, MessageTime::slow);
}

// How long to play -------------------------------------------------------------------------

// With 10 minutes the level in progress when they pass is finished, then the summary for today
// leads back to the menu; the session is written as a game left there, and 이어서 하기 offers
// the next level. Off, the same minutes lead to the next level's summary as always.
TEST(SessionLength, TheLevelInProgressIsFinishedThenASummaryForToday) {
    for (const bool limited : {true, false}) {
        SCOPED_TRACE(limited ? "10 minutes" : "to the end");
        const fs::path file = fresh_test_dir(limited ? "limited" : "open") / PROGRESS_FILE_NAME;
        TestClock clock;
        GameDriver driver(with_options(file,
                                       limited ? R"({"slow_messages":false,"session_minutes":10})"
                                               : R"({"slow_messages":false})",
                                       &clock));
        driver.key(SDLK_SPACE);
        driver.frame();
        // Level 1 in four minutes, level 2 in four more; the ten minutes pass during level 3.
        for (int level = 1; level <= 3; ++level) {
            for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
                clock.now += std::chrono::minutes(1);
                ASSERT_EQ(driver.view().screen, "playing");
                play_instruction(driver, t == 0);
            }
            if (level < 3) {
                ASSERT_EQ(driver.view().screen, "level_complete");
                driver.key(SDLK_SPACE);
                driver.frame();
            }
        }
        if (!limited) {
            EXPECT_EQ(driver.view().screen, "level_complete");
            EXPECT_TRUE(driver.session_rows().empty());
            continue;
        }
        ASSERT_EQ(driver.view().screen, "done_for_today");
        const ScreenModel done = describe(*driver.game);
        EXPECT_EQ(done.dialog, DialogKind::done_for_today);
        EXPECT_EQ(done.summary_lines,
                  (std::vector<std::string>{"12분 동안 지시 12개를 하셨습니다.",
                                            "이어서 하기로 다음 단계부터 하실 수 있습니다."}));
        EXPECT_TRUE(driver.session_rows().empty()) << "written when it is left";
        driver.key(SDLK_SPACE);
        driver.frame();
        EXPECT_EQ(driver.view().screen, "menu");
        const std::vector<std::string> rows = driver.session_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(session_status(rows[1]), "stopped");
        EXPECT_EQ(describe(*driver.game).continue_level, 4);
        // The three levels played, each finished, and none after the summary.
        const auto levels = level_rows(driver);
        ASSERT_EQ(levels.size(), 3u);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].at(2), std::to_string(i + 1));
            EXPECT_EQ(levels[i].at(7), "예");
        }
    }
}

// Where to start ---------------------------------------------------------------------------

TEST(StartLevel, ANewGameStartsAtTheChosenLevelAndContinuingStillContinues) {
    struct Case {
        std::string options;
        int first_level;
    };
    const Case cases[] = {
        {R"({"slow_messages":false})", 1},
        {R"({"slow_messages":false,"start_level":9})", 9},
        {R"({"slow_messages":false,"start_level":20})", 20},
        // With the levels following the player, a new game starts where they stand.
        {R"({"slow_messages":false,"adapt_levels":true})", 12},
        {R"({"slow_messages":false,"start_level":3,"adapt_levels":true})", 3},
        {R"({"slow_messages":false,"start_level":0})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path file = fresh_test_dir("start") / PROGRESS_FILE_NAME;
        GameSetup setup = with_options(file, c.options);
        std::ofstream(file, std::ios::binary)
            << R"({"players":{"기본":{"level":12,"finished":false}},"options":)" << c.options
            << "}";
        GameDriver driver(std::move(setup));
        driver.key(SDLK_SPACE);
        driver.frame();
        EXPECT_EQ(shown_level(driver), c.first_level);
        EXPECT_EQ(get_level_config(c.first_level - 1).cell_count,
                  static_cast<int>(describe(*driver.game).board->cards.size()));
    }
    // A game kept at level 12 continues there, whatever the start level.
    fs::path file = fresh_test_dir("continue") / PROGRESS_FILE_NAME;
    std::ofstream(file, std::ios::binary)
        << R"({"players":{"기본":{"level":12,"finished":false}},"options":{"slow_messages":false,"start_level":3}})";
    GameSetup setup;
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup));
    driver.key(SDLK_c);
    driver.frame();
    EXPECT_EQ(shown_level(driver), 12);
}

// The ladder ---------------------------------------------------------------------------------

namespace {

// Whether a simulated player has a wrong press on an instruction of so many steps.
using Skill = std::function<bool(int steps, std::mt19937& rng)>;

struct Sessions {
    // The levels played in each session, as the levels file has them.
    std::vector<std::vector<int>> levels;
    int instructions = 0;
    int troubled = 0;
};

// Twenty sittings of ten minutes, an instruction taking half a minute: each continues the last
// game when there is one to continue, is played until the game ends for today or is won, and is
// left at its summary.
Sessions play_sessions(const Skill& skill, bool adapt) {
    const fs::path file = fresh_test_dir(adapt ? "adapt" : "plain") / PROGRESS_FILE_NAME;
    TestClock clock;
    GameDriver driver(with_options(file,
                                   std::string(R"({"slow_messages":false,"session_minutes":10)") +
                                       (adapt ? R"(,"adapt_levels":true})" : "}"),
                                   &clock));
    std::mt19937 rng(2026);
    Sessions sessions;
    std::size_t rows_before = 0;
    for (int session = 0; session < 20; ++session) {
        driver.game->run_frame(SKIP);
        driver.key(describe(*driver.game).continue_level ? SDLK_c : SDLK_SPACE);
        driver.game->run_frame(SKIP);
        while (driver.view().screen == "playing") {
            const int steps =
                static_cast<int>(driver.game->level_manager().get_current_trial()->sequence.size());
            const bool troubled = skill(steps, rng);
            sessions.instructions += 1;
            sessions.troubled += troubled;
            clock.now += std::chrono::seconds(30);
            play_instruction(driver, troubled);
            if (driver.view().screen == "level_complete") {
                driver.key(SDLK_SPACE);
                driver.game->run_frame(SKIP);
            }
        }
        EXPECT_TRUE(driver.view().screen == "done_for_today" ||
                    driver.view().screen == "game_complete")
            << driver.view().screen;
        driver.key(SDLK_SPACE);
        driver.game->run_frame(SKIP);
        const auto rows = level_rows(driver);
        std::vector<int> played;
        for (std::size_t i = rows_before; i < rows.size(); ++i) {
            played.push_back(std::stoi(rows[i].at(2)));
        }
        rows_before = rows.size();
        sessions.levels.push_back(played);
    }
    return sessions;
}

std::vector<int> from_session(const Sessions& sessions, std::size_t first) {
    std::vector<int> levels;
    for (std::size_t s = first; s < sessions.levels.size(); ++s) {
        levels.insert(levels.end(), sessions.levels[s].begin(), sessions.levels[s].end());
    }
    return levels;
}

double mean(const std::vector<int>& levels) {
    return std::accumulate(levels.begin(), levels.end(), 0.0) / static_cast<double>(levels.size());
}

void print_table(const std::string& name, const Sessions& sessions) {
    if (std::getenv("DALVO_PRINT_LADDER") == nullptr) {
        return;
    }
    std::cout << name << ":";
    for (const auto& session : sessions.levels) {
        std::cout << " |";
        for (const int level : session) {
            std::cout << ' ' << level;
        }
    }
    std::cout << " | clean "
              << 100 * (sessions.instructions - sessions.troubled) /
                     std::max(1, sessions.instructions)
              << "%\n";
}

}  // namespace

// Simulated players of fixed skill over twenty sessions, the levels read from the levels file.
// One who never misses climbs exactly as the game climbs without the option.
TEST(Ladder, APlayerWhoNeverMissesClimbsAsWithoutIt) {
    const Skill never_misses = [](int, std::mt19937&) { return false; };
    const Sessions sure = play_sessions(never_misses, true);
    print_table("never misses", sure);
    EXPECT_EQ(sure.levels, play_sessions(never_misses, false).levels);
    EXPECT_EQ(sure.levels.front(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sure.levels.at(3), (std::vector<int>{16, 17, 18, 19, 20}));
}

// One who always goes wrong on four-step instructions settles on the top three-step level,
// trying the first four-step one between and never twice in a row, from sitting to sitting too.
TEST(Ladder, APlayerWhoFailsFourStepsSettlesOnTheThreeStepLevels) {
    const Skill fails_four_steps = [](int steps, std::mt19937&) { return steps == 4; };
    const Sessions stuck = play_sessions(fails_four_steps, true);
    print_table("fails four steps", stuck);
    const std::vector<int> settled = from_session(stuck, 3);
    ASSERT_FALSE(settled.empty());
    for (std::size_t i = 0; i < settled.size(); ++i) {
        EXPECT_TRUE(settled[i] == 14 || settled[i] == 15) << settled[i];
        if (i > 0) {
            EXPECT_FALSE(settled[i] == 15 && settled[i - 1] == 15) << "a failed level is left";
        }
    }
    // Without the option the same player is taken on to level 20.
    const Sessions plain = play_sessions(fails_four_steps, false);
    EXPECT_EQ(plain.levels.at(3), (std::vector<int>{16, 17, 18, 19, 20}));
}

// One who goes wrong on one four-step instruction in four settles among the four-step levels,
// above the one who always fails them and below the top, near three clean instructions in four.
TEST(Ladder, APlayerInBetweenSettlesBetween) {
    const Skill in_between = [](int steps, std::mt19937& rng) {
        return steps == 4 && rng() % 4 == 0;
    };
    const Sessions between = play_sessions(in_between, true);
    print_table("in between", between);
    const std::vector<int> later = from_session(between, 4);
    ASSERT_FALSE(later.empty());
    EXPECT_GT(mean(later), 15.5);
    EXPECT_LT(mean(later), 19.0);
    EXPECT_GE(*std::min_element(later.begin(), later.end()), 14);
    for (const int level : later) {
        EXPECT_TRUE(level >= 1 && level <= TOTAL_LEVELS);
    }
}

// Time to read -------------------------------------------------------------------------------

// Frame by frame: how long a wrong press's message and an instruction's last one stay, and when
// the next instruction comes, on the desktop and on the page, for each message time.
TEST(MessageTime, HowLongAMessageAndThePauseAfterTheLastCardLast) {
    struct Case {
        std::string options;
        bool web_build;
        int frames;  // 0: until the next press or key
    };
    const Case cases[] = {
        {R"({"slow_messages":false})", false, FEEDBACK_DURATION},
        {R"({"slow_messages":false})", true, FPS / 2},
        {R"({"slow_messages":true})", false, SLOW_FEEDBACK_DURATION},
        {R"({"slow_messages":true})", true, SLOW_FEEDBACK_DURATION},
        {R"({"slow_messages":false,"messages_until_press":true})", false, 0},
        {R"({"slow_messages":false,"messages_until_press":true})", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + (c.web_build ? " on the page" : " on the desktop"));
        const fs::path file = fresh_test_dir("messages") / PROGRESS_FILE_NAME;
        GameDriver driver(with_options(file, c.options, nullptr, c.web_build));
        driver.key(SDLK_SPACE);
        driver.frame();
        // The frame of the press counts its first frame down too.
        const int held_for = c.frames == 0 ? 20 * FPS : c.frames - 1;

        // A wrong press: its message for its time; the board takes presses all the while.
        press_card(driver, driver.wrong_card());
        for (int i = 1; i < held_for; ++i) {
            driver.game->run_frame(SKIP);
            ASSERT_TRUE(describe(*driver.game).toast) << "frame " << i;
        }
        driver.game->run_frame(SKIP);
        EXPECT_EQ(describe(*driver.game).toast.has_value(), c.frames == 0);
        // A key lets a held message go and does what it does.
        driver.key(SDLK_RIGHT);
        driver.game->run_frame(SKIP);
        EXPECT_FALSE(describe(*driver.game).toast);
        EXPECT_EQ(describe(*driver.game).board->focus_index, 1);

        // The instruction's last card: the next instruction comes when the message goes.
        const std::string prompt = describe(*driver.game).board->prompt;
        for (const int target : driver.game->level_manager().get_current_trial()->sequence) {
            press_card(driver, target);
        }
        ASSERT_EQ(driver.view().screen, "feedback");
        for (int i = 1; i < held_for; ++i) {
            driver.game->run_frame(SKIP);
            ASSERT_EQ(describe(*driver.game).board->prompt, prompt) << "frame " << i;
        }
        driver.game->run_frame(SKIP);
        if (c.frames != 0) {
            EXPECT_NE(describe(*driver.game).board->prompt, prompt);
            continue;
        }
        EXPECT_EQ(describe(*driver.game).board->prompt, prompt);
        EXPECT_FALSE(driver.game->is_anything_running()) << "a page at rest while it waits";
        // The press that lets it go moves on and presses nothing on the new board.
        driver.click(10, 10);
        driver.game->run_frame(SKIP);
        EXPECT_NE(describe(*driver.game).board->prompt, prompt);
        EXPECT_EQ(driver.view().screen, "playing");
        EXPECT_EQ(describe(*driver.game).board->top_bar.right_lines,
                  (std::vector<std::string>{
                      std::to_string(static_cast<int>(
                          driver.game->level_manager().trials[0].sequence.size())) +
                      " / " + std::to_string(driver.game->level_manager().targets)}));
    }
}

// The page: the summary for today is a dialog of its own, left by its menu button, and the
// session it ends is written as left.
TEST(SessionLength, ThePageShowsTheSummaryForTodayAsItsDialog) {
    const fs::path file = fresh_test_dir("page") / PROGRESS_FILE_NAME;
    TestClock clock;
    GameDriver driver(
        with_options(file, R"({"slow_messages":false,"session_minutes":10})", &clock, true));
    auto page = std::make_shared<FakePage>();
    const auto overlay = install_web_dom_overlay(*driver.game, "dalvo_41", page);
    page->actions.push_back(PageValue::text("start"));
    driver.frame();
    clock.now += std::chrono::minutes(11);
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        play_instruction(driver, false);
    }
    driver.frame();
    ASSERT_EQ(driver.view().screen, "done_for_today");
    const std::string& payload = page->states.back();
    EXPECT_NE(payload.find(R"("modalVisible": true)"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("hudVisible": false)"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("modalKicker": "TODAY")"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("primaryAction": "menu")"), std::string::npos) << payload;
    page->actions.push_back(PageValue::text("menu"));
    driver.frame();
    EXPECT_EQ(driver.view().screen, "menu");
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(session_status(driver.session_rows()[1]), "stopped");
}

// The page's dialog is drawn from the same rows: their labels, explanations and choices for the
// options it keeps, and each step as the screen's arrows take it, an unreadable text counting as
// the defaults.
TEST(Settings, ThePageGetsTheScreensRowsAndSteps) {
    const std::string rows = settings_rows_json(
        R"({"slow_messages":false,"session_minutes":20,"start_level":7,"adapt_levels":true})");
    for (const SettingRow& row : setting_rows()) {
        EXPECT_NE(rows.find("\"label\":\"" + std::string(row.label) + "\""), std::string::npos)
            << row.label;
        EXPECT_NE(rows.find("\"explanation\":\"" + std::string(row.explanation) + "\""),
                  std::string::npos);
    }
    for (const std::string_view choice : {"20분", "7단계", "켬", "보통"}) {
        EXPECT_NE(rows.find("\"choice\":\"" + std::string(choice) + "\""), std::string::npos)
            << choice;
    }
    struct Case {
        std::string options;
        int row;
        int direction;
        std::string stepped;
    };
    const Case cases[] = {
        {R"({"slow_messages":false})", 0, 1, R"({"slow_messages":false,"session_minutes":10})"},
        {R"({"slow_messages":false,"session_minutes":30})", 0, 1,
         R"({"slow_messages":false,"session_minutes":30})"},
        {R"({"slow_messages":false,"session_minutes":10})", 0, -1, R"({"slow_messages":false})"},
        {R"({"slow_messages":false,"start_level":20})", 1, 1,
         R"({"slow_messages":false,"start_level":20})"},
        {R"({"slow_messages":false})", 2, 1, R"({"slow_messages":false,"adapt_levels":true})"},
        {R"({"slow_messages":false})", 3, 1, R"({"slow_messages":true})"},
        {R"({"slow_messages":true})", 3, 1,
         R"({"slow_messages":false,"messages_until_press":true})"},
        {R"({"slow_messages":true})", 3, -1, R"({"slow_messages":false})"},
        {R"({"slow_messages":true})", 9, 1, R"({"slow_messages":true})"},
        {"not json", 1, 1, R"({"slow_messages":false,"start_level":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " row " + std::to_string(c.row));
        EXPECT_EQ(stepped_options_json(c.options, c.row, c.direction), c.stepped);
    }
}

// With the levels following the player, a level's summary says which level comes next, and a
// game without a time set ends after as many levels as a whole game has, calmly, as a game left.
TEST(Ladder, TheSummaryNamesTheNextLevelAndAGameEndsAfterTwentyLevels) {
    const fs::path file = fresh_test_dir("twenty") / PROGRESS_FILE_NAME;
    GameDriver driver(with_options(file, R"({"slow_messages":false,"adapt_levels":true})"));
    driver.key(SDLK_SPACE);
    driver.frame();
    // Two troubled instructions: level 1 again, as low as it goes.
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        play_instruction(driver, t < 2);
    }
    ASSERT_EQ(driver.view().screen, "level_complete");
    EXPECT_EQ(describe(*driver.game).summary_lines.back(), "다음은 1단계입니다.");
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(shown_level(driver), 1);
    int played = 1;
    while (driver.view().screen == "playing") {
        for (int t = 0; t < TRIALS_PER_LEVEL && driver.view().screen == "playing"; ++t) {
            // One slip in each level: it is played again and again.
            play_instruction(driver, t == 0);
        }
        played += 1;
        if (driver.view().screen == "level_complete") {
            EXPECT_EQ(describe(*driver.game).summary_lines.back(), "다음은 1단계입니다.");
            driver.key(SDLK_SPACE);
            driver.frame();
        }
    }
    EXPECT_EQ(played, TOTAL_LEVELS);
    ASSERT_EQ(driver.view().screen, "done_for_today");
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(session_status(driver.session_rows()[1]), "stopped");
    EXPECT_EQ(level_rows(driver).size(), static_cast<std::size_t>(TOTAL_LEVELS));
}
