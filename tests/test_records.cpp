// The carers' records: the levels file a played game leaves beside the session log, the
// "지난 기록" screen read back from a week of files (one session diverted to the fallback folder),
// its way in from the menu and out again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "game_driver.h"
#include "records_fixture.h"
#include "screens/records_screen.h"
#include "screens/settings_screen.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

using namespace records_fixture;

namespace {

void click_at(GameDriver& driver, const Rect& rect) {
    driver.click(rect.centerx(), rect.centery());
    driver.frame();
}

RecordsModel shown_records(const GameDriver& driver) {
    return driver.view().records.value_or(RecordsModel{});
}

}  // namespace

TEST(Records, TheScreenShowsTheWeekFromBothFolders) {
    const fs::path root = fresh_test_dir("week");
    write_week(root / "logs", root / "fallback");
    GameDriver driver(records_setup(root));
    driver.frame();
    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "records");
    const RecordsSummary summary = shown_records(driver).summary;

    ASSERT_EQ(summary.days.size(), 14u);
    EXPECT_EQ(summary.days.front().date, "2026-12-06");
    EXPECT_EQ(summary.days.back().date, "2026-12-19");
    const std::map<std::string, int> expected_days = {
        {"2026-12-13", 10}, {"2026-12-15", 20}, {"2026-12-17", 1}, {"2026-12-19", 14}};
    for (const DayCount& day : summary.days) {
        const auto it = expected_days.find(day.date);
        EXPECT_EQ(day.instructions, it == expected_days.end() ? 0 : it->second) << day.date;
    }
    // Level 9 of 1 December lies before the fortnight, level 12 is another player's.
    EXPECT_EQ(summary.highest_level, 9);
    ASSERT_EQ(summary.accuracy.size(), 3u);
    // Of 2-step instructions 39 were done; the 9 wrong presses spoiled at most 9 of them, each
    // within its own level.
    EXPECT_EQ(summary.accuracy[0], (StepAccuracy{2, 79, 9, 39, 30}));
    EXPECT_EQ(summary.accuracy[0].percent(), 89);
    EXPECT_EQ(summary.accuracy[0].clean_percent(), 76);
    EXPECT_EQ(summary.accuracy[1], (StepAccuracy{3, 20, 3, 6, 3}));
    EXPECT_EQ(summary.accuracy[1].percent(), 86);
    EXPECT_EQ(summary.accuracy[2].percent(), std::nullopt);
    EXPECT_EQ(summary.accuracy[2].clean_percent(), std::nullopt);
    EXPECT_EQ(summary.overall, (StepAccuracy{0, 99, 12, 45, 33}));
    EXPECT_EQ(percent_text(summary.overall.clean_percent()), "73%");
    EXPECT_EQ(percent_text(summary.accuracy[2].clean_percent()), "아직 없음");
    EXPECT_EQ(summary.player_name, "기본");
    EXPECT_EQ(korean_period(summary), "2026년 12월 6일(일) – 12월 19일(토)");
    // Time played each day, from the sessions that began on it.
    const std::map<std::string, long long> expected_seconds = {
        {"2026-12-13", 750}, {"2026-12-15", 1500}, {"2026-12-17", 45}, {"2026-12-19", 1200}};
    for (const DayCount& day : summary.days) {
        const auto it = expected_seconds.find(day.date);
        EXPECT_EQ(day.seconds, it == expected_seconds.end() ? 0 : it->second) << day.date;
    }
    // Eight weeks from Monday 26 October to this one, the last three played.
    ASSERT_EQ(summary.weeks.size(), 8u);
    EXPECT_EQ(summary.weeks.front().monday, "2026-10-26");
    EXPECT_EQ(korean_week(summary.weeks.back().monday), "12월 14일 주");
    const std::vector<std::tuple<long long, long long, std::optional<int>>> weeks = {
        {8, 600, 100}, {10, 750, 80}, {35, 2745, 71}};
    for (std::size_t i = 0; i < weeks.size(); ++i) {
        const WeekLine& week = summary.weeks[5 + i];
        EXPECT_EQ(std::tuple(week.accuracy.done, week.seconds, week.accuracy.clean_percent()),
                  weeks[i])
            << week.monday;
    }
    EXPECT_EQ(summary.weeks[4].accuracy.clean_percent(), std::nullopt);
    // Every session, the one before the fortnight too, for the table's pages.
    const std::vector<SessionLine> sessions = {
        {"2026-12-19 09:05:07", 1200, 9, 36, 4, false},
        {"2026-12-17 14:00:00", 45, 1, 3, 1, false},
        {"2026-12-15 09:30:00", 1500, 5, 40, 5, false},
        {"2026-12-13 10:00:00", 750, 3, 20, 2, false},
        {"2026-12-01 10:00:00", 600, 9, 24, 0, false},
    };
    EXPECT_EQ(summary.sessions, sessions);
    EXPECT_EQ(korean_time(sessions[0].started), "12월 19일 09:05");
    EXPECT_EQ(korean_day("2026-12-19"), "12월 19일 (토)");
    EXPECT_EQ(korean_duration(45), "45초");
    EXPECT_EQ(korean_duration(1500), "25분");
}

TEST(Records, WithNoRecordsTheScreenSaysSoInOneLine) {
    const fs::path root = fresh_test_dir("none");
    GameDriver driver(records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "records");
    EXPECT_FALSE(shown_records(driver).summary.has_records());
    // Reading creates nothing.
    EXPECT_FALSE(fs::exists(root / "logs"));
    EXPECT_FALSE(fs::exists(root / "fallback"));
}

// In by R or the corner button, out by Escape or "처음으로"; a press elsewhere on the records does
// nothing, and a press elsewhere on the menu still starts a game.
TEST(Records, ReachedFromTheMenuAndLeftAgain) {
    const fs::path root = fresh_test_dir("ways");
    GameDriver driver(records_setup(root));
    Game& game = *driver.game;
    driver.frame();
    const Rect corner = records_menu_button(game.ui_renderer());
    const RecordsScreenLayout layout = records_screen_layout(game.ui_renderer());

    click_at(driver, corner);
    ASSERT_EQ(describe(game).screen, "records");
    driver.click(720, layout.chart.y + 10);
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "records");
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");

    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "records");
    click_at(driver, layout.back_button);
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_FALSE(session_running(game));

    // Just beside the button the menu's own press starts a game, and R does nothing while playing.
    driver.click(corner.right() + 4, corner.centery());
    driver.key(SDLK_r);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
}

// The page shows records of its own; the game's canvas and its R key stay as they were.
TEST(Records, TheBrowserBuildHasNoRecordsScreen) {
    const fs::path root = fresh_test_dir("web");
    GameSetup setup = records_setup(root);
    setup.web_build = true;
    GameDriver driver(std::move(setup));
    driver.frame();
    driver.key(SDLK_r);
    driver.frame();
    EXPECT_EQ(driver.view().screen, "menu");
    const Rect corner = records_menu_button(driver.game->ui_renderer());
    click_at(driver, corner);
    EXPECT_EQ(driver.view().screen, "playing");
}

// The menu's corner button is drawn only where the menu is empty: every other pixel but the other
// corner's switch is the menu's own, as its renderer alone paints it.
TEST(Records, TheMenuIsUnchangedOutsideTheCornerButton) {
    for (const DisplayMode screen : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        GameDriver driver(records_setup(fresh_test_dir(std::to_string(screen.w))), screen);
        driver.frame();
        const SDL_Surface* frame = driver.game->screen();
        const SurfacePtr plain(
            SDL_CreateRGBSurfaceWithFormat(0, frame->w, frame->h, 32, frame->format->format));
        SurfaceCanvas canvas(plain.get());
        const DisplaySettings settings = driver.settings;
        const FontLoader loader = [](int size) -> std::unique_ptr<Font> {
            return load_ui_font_from(size, FontSources{DALVO_TEST_FONT, {}, DALVO_TEST_FONT});
        };
        UIRenderer menu_alone(canvas, driver.language, settings, loader);
        canvas.fill(COLORS.BACKGROUND);
        menu_alone.draw_menu();

        const Rect button = records_menu_button(driver.game->ui_renderer());
        std::size_t outside = 0;
        std::size_t inside = 0;
        std::size_t switch_pixels = 0;
        for (int y = 0; y < frame->h; ++y) {
            const auto* a = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(frame->pixels) + std::ptrdiff_t{y} * frame->pitch);
            const auto* b = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(plain->pixels) + std::ptrdiff_t{y} * plain->pitch);
            for (int x = 0; x < frame->w; ++x) {
                if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) {
                    // The other corners hold the switch of the slow messages and the settings.
                    const bool switch_area =
                        driver.game->ui_renderer().slow_switch_area().contains(x, y) ||
                        settings_menu_button(driver.game->ui_renderer(), false).contains(x, y);
                    ++(button.contains(x, y) ? inside : switch_area ? switch_pixels : outside);
                }
            }
        }
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 0u);
        // Where the button lies, the menu alone shows nothing but its background.
        Rect clear = button;
        SDL_Rect area{clear.x, clear.y, clear.w, clear.h};
        const SurfacePtr part(
            SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, frame->format->format));
        SDL_BlitSurface(plain.get(), &area, part.get(), nullptr);
        EXPECT_TRUE(only_background(part.get()));
    }
}

// The levels file -------------------------------------------------------------------------------

namespace {

std::vector<std::vector<std::string>> level_rows(const fs::path& dir) {
    const std::string text = read_file(dir / LEVELS);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : split_crlf(text)) {
        rows.push_back(csv_fields(line));
    }
    if (!rows.empty()) {
        rows.erase(rows.begin());
    }
    return rows;
}

void play_level_by_keys(GameDriver& driver) {
    for (int trial = 0; trial < TRIALS_PER_LEVEL; ++trial) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        driver.frame();
    }
}

// A steady clock the test moves by hand; frames do not move it.
struct MovedClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours{1000}};
    void pass(std::chrono::milliseconds time) { now += time; }
};

GameSetup with_level_clock(MovedClock& clock) {
    GameSetup setup;
    setup.level_clock = [&clock] { return clock.now; };
    return setup;
}

}  // namespace

// A mixed game: level 1 played through with one wrong press in 31.4 seconds of which few ran as
// frames (a page at rest runs none), level 2 left after one instruction and 5.9 seconds, then a
// second game stopped at once. The seconds are the clock's, truncated as the session's are.
TEST(LevelsFile, HoldsOneRowPerLevelPlayed) {
    MovedClock clock;
    GameDriver driver(with_level_clock(clock));
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    const Rect wrong = card_rects(describe(game)).at(static_cast<std::size_t>(driver.wrong_card()));
    driver.click(wrong.centerx(), wrong.centery());
    driver.frame();
    clock.pass(std::chrono::milliseconds{31400});
    play_level_by_keys(driver);
    ASSERT_EQ(describe(game).screen, "level_complete");
    // The summary is not the level's time.
    clock.pass(std::chrono::minutes{3});
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    driver.play_trial_by_keys();
    clock.pass(std::chrono::milliseconds{5900});
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_FALSE(session_running(game));
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.key(SDLK_ESCAPE);
    driver.frame();

    const std::string text = read_file(driver.log_dir / LEVELS);
    ASSERT_TRUE(
        text.starts_with("\xEF\xBB\xBF시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,"
                         "잘못 누름,단계 마침,걸린 시간(초),사용자 ID\r\n"))
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4);

    const std::vector<std::string> sessions = driver.session_rows();
    ASSERT_EQ(sessions.size(), 3u);
    std::string first_start = csv_fields(sessions[1])[2];
    std::string second_start = csv_fields(sessions[2])[2];
    first_start[10] = ' ';
    second_start[10] = ' ';
    const std::vector<std::vector<std::string>> rows = level_rows(driver.log_dir);
    ASSERT_EQ(rows.size(), 3u);
    const auto expect = [](const std::vector<std::string>& row,
                           const std::vector<std::string>& fields) {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row, fields);
    };
    expect(rows[0], {first_start, "기본", "1", "2", "8", "8", "1", "예", "31"});
    expect(rows[1], {first_start, "기본", "2", "2", "8", "2", "0", "아니요", "5"});
    expect(rows[2], {second_start, "기본", "1", "2", "8", "0", "0", "아니요", "0"});
    // The session file is as it always was.
    EXPECT_EQ(csv_fields(sessions[1]).size(), 12u);
    EXPECT_EQ(csv_fields(sessions[1])[7], "10");
}

// A page that is hidden may be killed without a word: the rows the session would leave if it
// stopped then are handed over, the level being played among them, and they are what the real
// stop then writes, when nothing happened in between.
TEST(LevelsFile, RowsIfStoppedNowAreTheRowsAStopWrites) {
    MovedClock clock;
    GameSetup setup = with_level_clock(clock);
    const LocalTime start = local_now();
    LocalTime wall = start;
    setup.log_clock = [&wall] { return wall; };
    GameDriver driver(std::move(setup));
    Game& game = *driver.game;
    EXPECT_FALSE(game.rows_if_stopped_now()) << "no session on the menu";

    driver.key(SDLK_SPACE);
    driver.frame();
    play_level_by_keys(driver);
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    driver.play_trial_by_keys();
    clock.pass(std::chrono::milliseconds{12500});
    wall += std::chrono::seconds{75};

    const auto kept = game.rows_if_stopped_now();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(driver.session_rows().empty()) << "nothing is written by asking";
    const std::vector<std::string> session = csv_fields(kept->session_row);
    ASSERT_EQ(session.size(), 12u);
    EXPECT_EQ(session[1], "stopped");
    EXPECT_EQ(session[4], "75");
    EXPECT_EQ(session[7], "10");
    const std::vector<std::string> levels = split_crlf(kept->level_rows);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(csv_fields(levels[1]).at(2), "2");
    EXPECT_EQ(csv_fields(levels[1]).at(7), "아니요");
    EXPECT_EQ(csv_fields(levels[1]).at(8), "12");

    // Asking again changes nothing, and the stop writes the very rows.
    EXPECT_EQ(game.rows_if_stopped_now()->level_rows, kept->level_rows);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_FALSE(session_running(game));
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(driver.session_rows()[1] + "\r\n", kept->session_row);
    EXPECT_TRUE(read_file(driver.log_dir / LEVELS).ends_with(kept->level_rows));
    EXPECT_FALSE(game.rows_if_stopped_now());
}

// A whole game: twenty rows, all finished, through the three lengths of instruction.
TEST(LevelsFile, AWholeGameHasTwentyFinishedLevels) {
    GameDriver driver;
    driver.key(SDLK_SPACE);
    driver.frame();
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        play_level_by_keys(driver);
        if (level + 1 < TOTAL_LEVELS) {
            ASSERT_EQ(driver.view().screen, "level_complete");
            driver.key(SDLK_SPACE);
            driver.frame();
        }
    }
    ASSERT_EQ(driver.view().screen, "game_complete");
    const std::vector<std::vector<std::string>> rows = level_rows(driver.log_dir);
    ASSERT_EQ(rows.size(), 20u);
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(level)];
        const std::string steps = level < 7 ? "2" : level < 14 ? "3" : "4";
        EXPECT_EQ(row[2], std::to_string(level + 1));
        EXPECT_EQ(row[3], steps);
        EXPECT_EQ(row[4], level < 7 ? "8" : "12");
        EXPECT_EQ(row[5], std::to_string(std::stoi(steps) * TRIALS_PER_LEVEL));
        EXPECT_EQ(row[6], "0");
        EXPECT_EQ(row[7], "예");
    }
    EXPECT_EQ(csv_fields(driver.session_rows().back())[1], "completed");
}

// A session can end while its game goes on (a page closed, then shown again from the browser's
// cache), and the next level starts another. Each session's row counts its own presses, each
// level's row its own, and the score the whole game's.
TEST(LevelsFile, ASessionEndedMidGameCountsOnlyItsOwnPresses) {
    GameDriver driver;
    Game& game = *driver.game;
    const auto press_wrong = [&] {
        const Rect wrong =
            card_rects(describe(game)).at(static_cast<std::size_t>(driver.wrong_card()));
        driver.click(wrong.centerx(), wrong.centery());
        driver.frame();
    };
    driver.key(SDLK_SPACE);
    driver.frame();
    press_wrong();
    driver.play_trial_by_keys();
    driver.close_window();
    // The rest of level 1 belongs to no session.
    driver.let_feedback_run_out();
    driver.frame();
    for (int trial = 1; trial < TRIALS_PER_LEVEL; ++trial) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        driver.frame();
    }
    ASSERT_EQ(describe(game).screen, "level_complete");
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_TRUE(session_running(game));
    press_wrong();
    press_wrong();
    driver.play_trial_by_keys();
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_FALSE(session_running(game));

    const std::vector<std::string> sessions = driver.session_rows();
    ASSERT_EQ(sessions.size(), 3u);
    const auto counters = [](const std::string& row) {
        const std::vector<std::string> fields = csv_fields(row);
        return std::vector<std::string>{fields.at(7), fields.at(8), fields.at(11)};
    };
    EXPECT_EQ(counters(sessions[1]), (std::vector<std::string>{"2", "1", "2"}));
    EXPECT_EQ(counters(sessions[2]), (std::vector<std::string>{"2", "2", "10"}));
    const std::vector<std::vector<std::string>> rows = level_rows(driver.log_dir);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 2, rows[0].end() - 1),
              (std::vector<std::string>{"1", "2", "8", "2", "1", "아니요"}));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 2, rows[1].end() - 1),
              (std::vector<std::string>{"2", "2", "8", "2", "2", "아니요"}));
    EXPECT_EQ(csv_fields(sessions[2]).at(11), "10") << "the score is the whole game's";
}
