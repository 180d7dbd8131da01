// The progress kept between games ("이어서 하기") and the option "메시지를 천천히": the record's
// text, its file, and whole games that leave it behind and pick it up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fake_page.h"
#include "game_driver.h"
#include "records/progress.h"
#include "screens/records_screen.h"
#include "screens/settings_screen.h"

namespace {

namespace fs = std::filesystem;

// Makes the missing parent directories first, because tests write into directories that do not
// exist yet. The stream is a temporary that closes at the end of its statement, so the text is in
// the file before the caller's next line opens it. Binary mode keeps the bytes as given.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A game whose progress is kept in `file`.
GameSetup keeping_progress_in(const fs::path& file, bool web_build = false) {
    GameSetup setup;
    // The lambda holds its own copy of the path, so the storage stays usable after this function
    // and its argument are gone.
    setup.progress_storage = progress_file_storage([file] { return file; });
    setup.web_build = web_build;
    return setup;
}

// Plays every trial of the level the game is in and leaves the game on the screen that follows,
// which is the level's summary or, after level 20, the end of the game. It needs a game that is
// already playing.
void finish_level(GameDriver& driver) {
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        driver.play_trial_by_keys();
        // Waits for the message itself to go instead of counting a fixed number of updates, so the
        // helper works with normal and with slow messages.
        while (driver.view().toast.has_value()) {
            driver.game->update();
        }
    }
    driver.frame();
}

// From the menu, plays levels 1 to `level` - 1 and stops in level `level`, as a player who
// leaves with Escape.
void play_to_level_and_stop(GameDriver& driver, int level) {
    driver.key(SDLK_SPACE);
    driver.frame();
    // Finishes one level less than asked for: for level 7 the loop runs six times, and the last
    // Space opens level 7 itself. For level 1 it does not run at all.
    for (int done = 1; done < level; ++done) {
        finish_level(driver);
        ASSERT_EQ(driver.view().screen, "level_complete");
        driver.key(SDLK_SPACE);
        driver.frame();
    }
    // The manager counts levels from 0, so level 7 is index 6. A failed ASSERT returns from this
    // helper only, and the calling test goes on from there.
    ASSERT_EQ(driver.game->level_manager().current_level, level - 1);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
}

// Takes the second field of a session row. A row with fewer than two fields throws from at()
// instead of reading past the end.
std::string status_of(const std::string& row) {
    return csv_fields(row).at(1);
}

}  // namespace

// Reads one record text per case and checks the two things the menu takes from it: the level to
// continue and the slow option. A text that is refused must give the same result as an empty one,
// without throwing.
TEST(ProgressRecord, WhatATextHolds) {
    struct Case {
        std::string text;
        // Empty when there is nothing to continue: no usable level, a finished game, or level 1,
        // where a new game starts anyway.
        std::optional<int> to_continue;
        bool slow;
    };
    // Levels 2 to 20 can be continued, so 20 is kept and 21 is not. The number must be written as
    // a plain integer: 6e0 has the value six and is still not taken. The case with "6." also sets
    // slow_messages to true but expects false, which shows that one malformed number drops the
    // whole text and not just its own member.
    const Case cases[] = {
        {R"({"players":{"기본":{"level":7,"finished":false}},"options":{"slow_messages":false}})",
         7, false},
        {R"({"players":{"기본":{"level":7,"finished":true}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":1,"finished":false}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":"7"}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":0}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":7.5}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":20}}})", 20, false},
        {R"({"players":{"기본":{"level":21}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":-6}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":1e400}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":6e0}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":99999999999999999999}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":[6]}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":{"level":6}}}})", std::nullopt, false},
        // Not JSON's numbers: the whole text is refused.
        {R"({"players":{"기본":{"level":06}}})", std::nullopt, false},
        {R"({"players":{"기본":{"level":6.}},"options":{"slow_messages":true}})", std::nullopt,
         false},
        {R"({"players":{"기본":{"level":+6}}})", std::nullopt, false},
        {R"({"players":{"다른 사람":{"level":9}}})", std::nullopt, false},
        {R"({"options":{"slow_messages":true}})", std::nullopt, true},
        {R"({"options":{"slow_messages":1}})", std::nullopt, false},
        // A later build's members are read over.
        {R"( {"v":[1,{"a":null},"x\"y"],"players":{"\uae30\ubcf8":{"level":12,"finished":false,"at":"x"}},"options":{"slow_messages":true,"z":-2e3}} )",
         12, true},
        // Cut short, or not JSON at all: taken as nothing saved.
        {R"({"players":{"기본":{"level":7,"fini)", std::nullopt, false},
        {"", std::nullopt, false},
        {"garbage", std::nullopt, false},
        {R"({"players":{"기본":{"level":7}}} trailing)", std::nullopt, false},
        {std::string(100, '{'), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Progress progress = parse_progress(c.text);
        EXPECT_EQ(progress.level_to_continue(DEFAULT_PLAYER), c.to_continue);
        EXPECT_EQ(progress.options.messages == MessageTime::slow, c.slow);
    }
}

// Writing and then parsing must give an equal Progress, for names that need escaping as well as
// for an empty record.
TEST(ProgressRecord, ReadsBackWhatItWrites) {
    Progress progress;
    progress.reach(DEFAULT_PLAYER, 7, false);
    // The comma, the quotes and the line break would each damage the text if the name were written
    // unescaped, and the comparison below would fail.
    progress.reach("쉼표,와 \"따옴표\"\n", 3, true);
    progress.options.messages = MessageTime::slow;
    const std::string text = progress_json(progress);
    EXPECT_EQ(parse_progress(text), progress);
    // Comparing a round trip alone would miss a change made to the writer and the parser together.
    // This pins the spelling that files already on a device have.
    EXPECT_NE(text.find(R"("기본":{"level":7,"finished":false})"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    // A game that got no further than level 1 keeps the record of the one before it.
    Progress unchanged = progress;
    unchanged.reach(DEFAULT_PLAYER, 1, false);
    EXPECT_EQ(unchanged, progress);
    EXPECT_EQ(parse_progress(progress_json(Progress{})), Progress{});
}

// Follows one storage through its states: no file yet, a first write, a write over an existing
// file, and paths where no record can be kept. Failures come back as false or as an empty
// optional.
TEST(ProgressFile, WrittenAsideAndRenamedIntoPlace) {
    const fs::path dir = fresh_test_dir("data");
    // Neither of the two directories in between exists yet. Reading must leave it so, and the
    // first write must make both.
    const fs::path file = dir / "dalvo" / "dalvo_41" / PROGRESS_FILE_NAME;
    const ProgressStorage storage = progress_file_storage([file] { return file; });
    EXPECT_EQ(storage.read(), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "dalvo")) << "reading makes no directory";
    ASSERT_TRUE(storage.write("first\n"));
    // The second write goes over an existing file and must replace its content, not add to it.
    ASSERT_TRUE(storage.write("second\n"));
    EXPECT_EQ(storage.read(), "second\n");
    // Lists the whole directory, so a temporary file left by either write shows up whatever its
    // name is.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename());
    }
    EXPECT_EQ(names, std::vector<fs::path>{PROGRESS_FILE_NAME}) << "no file left aside";

    // A directory that cannot be made: the write fails and leaves nothing behind.
    write_text(dir / "blocker", "a file where the directory would go");
    // "blocker" is a plain file, so no directory can be made below it, whatever rights the test
    // runs with.
    const ProgressStorage blocked =
        progress_file_storage([dir] { return dir / "blocker" / "sub" / "x.json"; });
    EXPECT_FALSE(blocked.write("x"));
    EXPECT_EQ(blocked.read(), std::nullopt);
    // A directory in the file's place is no record.
    fs::create_directories(dir / "as_dir.json");
    EXPECT_EQ(progress_file_storage([dir] { return dir / "as_dir.json"; }).read(), std::nullopt);
}

// The record and the session logs must share one parent directory. If either path were built
// differently, a player's data would be split over two places.
TEST(ProgressFile, UserDataDirectoryBesideTheSessionLogs) {
    const std::string_view key = Game::SESSION_NAME;
    const fs::path file = progress_file_in(user_data_dir(key));
    EXPECT_EQ(file.filename(), PROGRESS_FILE_NAME);
    EXPECT_EQ(file.parent_path(), user_log_dir(key).parent_path());
    EXPECT_EQ(file.parent_path().filename(), "dalvo_41");
    // No data directory, no file: the storage then keeps nothing rather than writing beside the
    // working directory.
    EXPECT_TRUE(progress_file_in({}).empty());
}

// Covers the two ways to have nothing to continue: a device without a file, and a game that is
// left before it finishes level 1.
TEST(ProgressKept, NothingSavedLeavesNoFileAndTheSpecMenu) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    const ScreenModel menu = driver.view();
    EXPECT_EQ(menu.continue_level, std::nullopt);
    EXPECT_FALSE(menu.slow_messages);
    // A game left in level 1, and C with nothing to continue.
    driver.key(SDLK_SPACE);
    driver.frame();
    finish_level(driver);
    ASSERT_EQ(driver.view().screen, "level_complete");
    // The record is written when the summary appears, before Space starts level 2, so a game
    // closed at this point still counts as having reached level 2.
    ASSERT_TRUE(fs::exists(file)) << "level 2 is something to continue";
    // Takes away what the first game stored, so the second driver begins with no record and a file
    // found at the end can only come from a later write.
    fs::remove(file);
    GameDriver again(keeping_progress_in(file));
    again.key(SDLK_SPACE);
    again.frame();
    again.key(SDLK_ESCAPE);
    // Escape has to come first: it leads back to the menu, the one place where C could continue a
    // game. With nothing saved, C must leave the menu as it is.
    again.key(SDLK_c);
    again.frame();
    EXPECT_EQ(describe(*again.game).screen, "menu");
    EXPECT_FALSE(fs::exists(file)) << "a game stopped in level 1 leaves nothing to save";
}

// One run stores level 7, then three separate runs continue from the same file. Each of them
// leaves again in level 7, so the record still says 7 when the next one starts.
TEST(ProgressKept, AGameStoppedAtLevel7ContinuesThere) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    {
        GameDriver first(keeping_progress_in(file));
        play_to_level_and_stop(first, 7);
        EXPECT_EQ(describe(*first.game).continue_level, 7);
    }
    EXPECT_EQ(parse_progress(read_file(file)).level_to_continue(DEFAULT_PLAYER), 7);

    // The next run, by the key C, by a press on the button, or by touch.
    for (const std::string way : {"key", "click", "touch"}) {
        SCOPED_TRACE(way);
        GameDriver driver(keeping_progress_in(file));
        driver.frame();
        ASSERT_EQ(driver.view().continue_level, 7);
        // The area is asked for with the level because the button's label contains it. The test
        // presses where the renderer says the button is, so a change of layout does not break it.
        const Rect button = driver.game->ui_renderer().continue_button_area(7);
        if (way == "key") {
            driver.key(SDLK_c);
        } else if (way == "click") {
            driver.click(button.centerx(), button.centery());
        } else {
            // SDL gives touch positions as fractions of the window from 0 to 1, hence the division
            // by 1440 and 900. The point is 4 pixels inside the lower left corner, so the edge of
            // the button is tried as well as its centre.
            driver.finger(static_cast<float>(button.x + 4) / 1440.0F,
                          static_cast<float>(button.bottom() - 4) / 900.0F);
        }
        driver.frame();
        ASSERT_EQ(driver.view().screen, "playing");
        // This level counts from 1, unlike current_level, which would be 6 here.
        EXPECT_EQ(driver.game->level_manager().get_level_info().level, 7);
        EXPECT_EQ(driver.view().board->top_bar.left_lines.at(0), "단계 7");
        EXPECT_EQ(score_so_far(*driver.game), 0);
        EXPECT_TRUE(session_running(*driver.game)) << "a continued game is a session of its own";
        driver.key(SDLK_ESCAPE);
        driver.frame();
        const std::vector<std::string> rows = driver.session_rows();
        // Two rows are the header and one session. The continued game has a row of its own, and
        // Escape gives it the status "stopped".
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(status_of(rows[1]), "stopped");
    }
}

// A saved level must not change what the ordinary ways to start do: Space, Return and a press
// outside the menu's buttons all begin at level 1.
TEST(ProgressKept, SpaceAndAPressElsewhereStillStartAtLevel1) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_text(file, R"({"players":{"기본":{"level":7,"finished":false}}})");
    for (const std::string way : {"space", "return", "press"}) {
        SCOPED_TRACE(way);
        GameDriver driver(keeping_progress_in(file));
        driver.frame();
        ASSERT_EQ(driver.view().continue_level, 7);
        if (way == "press") {
            // A point near the upper left corner, clear of the continue button, so it counts as a
            // press to start.
            driver.click(30, 30);
        } else {
            driver.key(way == "space" ? SDLK_SPACE : SDLK_RETURN);
        }
        driver.frame();
        ASSERT_EQ(driver.view().screen, "playing");
        EXPECT_EQ(driver.game->level_manager().current_level, 0);
        driver.key(SDLK_ESCAPE);
        driver.frame();
        EXPECT_EQ(driver.view().continue_level, 7)
            << "a game left in level 1 keeps the one before it";
    }
}

// The game is closed on the summary of level 2 and never enters level 3, but the next run must
// offer level 3 because level 2 was finished.
TEST(ProgressKept, AGameLeftAtALevelsSummaryGoesOnFromTheNextLevel) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    {
        GameDriver driver(keeping_progress_in(file));
        driver.key(SDLK_SPACE);
        driver.frame();
        finish_level(driver);
        driver.key(SDLK_SPACE);
        driver.frame();
        finish_level(driver);
        ASSERT_EQ(driver.view().screen, "level_complete");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        // frame() returns false once the game has been told to quit. The driver then goes out of
        // scope, and the next one has only the file to go by.
        EXPECT_FALSE(driver.frame());
    }
    GameDriver next(keeping_progress_in(file));
    next.frame();
    EXPECT_EQ(describe(*next.game).continue_level, 3);
}

// Starts from a record at level 20, so the last level is reached with one key instead of playing
// nineteen levels first.
TEST(ProgressKept, AFinishedGameLeavesNothingToContinue) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_text(file, R"({"players":{"기본":{"level":20,"finished":false}}})");
    GameDriver driver(keeping_progress_in(file));
    driver.key(SDLK_c);
    driver.frame();
    ASSERT_EQ(driver.game->level_manager().get_level_info().level, 20);
    // After the last level the game goes straight to its own end screen, with no level summary
    // between.
    finish_level(driver);
    ASSERT_EQ(driver.view().screen, "game_complete");
    EXPECT_EQ(status_of(driver.session_rows().at(1)), "completed");
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.view().continue_level, std::nullopt);
    const Progress kept = parse_progress(read_file(file));
    // The entry stays in the record with level 20 and the finished flag. It is the flag, not a
    // missing entry, that leaves the menu with nothing to continue.
    EXPECT_EQ(kept.players.at(std::string(DEFAULT_PLAYER)), (PlayerProgress{20, true}));
}

// The record is read again on each return to the menu, so what another window stored shows up
// there. A change is then applied to the stored text and not to this game's memory, so that it
// cannot undo the other window's level.
TEST(ProgressKept, AnotherGameOnTheDeviceIsSeenOnTheWayBackToTheMenu) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.key(SDLK_o);
    driver.frame();
    // Leaves the menu for another screen, so that the Escape further down is a return to the menu
    // and causes the record to be read again.
    driver.key(SDLK_i);
    driver.frame();
    // Written meanwhile by a game in another window: its level, and the option as it was.
    write_text(
        file,
        R"({"players":{"기본":{"level":5,"finished":false}},"options":{"slow_messages":true}})");
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(driver.view().continue_level, 5);
    // A change applies to the record as it is stored now, not to this game's older copy.
    driver.key(SDLK_o);
    driver.frame();
    const Progress kept = parse_progress(read_file(file));
    EXPECT_EQ(kept.options.messages, MessageTime::normal);
    EXPECT_EQ(kept.level_to_continue(DEFAULT_PLAYER), 5);
    // The file deleted: both forgotten.
    fs::remove(file);
    driver.key(SDLK_i);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(driver.view().continue_level, std::nullopt);
    // Returning to the menu only reads. If it also wrote, the deleted file would come back with
    // the old values.
    EXPECT_FALSE(fs::exists(file));
}

// With a plain file where the directory should be, every write fails. The option and the level
// must still work from memory until the game is closed.
TEST(ProgressKept, AnUnwritableRecordNeverStopsTheGame) {
    const fs::path dir = fresh_test_dir("data");
    write_text(dir / "blocker", "x");
    GameDriver driver(keeping_progress_in(dir / "blocker" / PROGRESS_FILE_NAME));
    driver.key(SDLK_o);
    driver.frame();
    EXPECT_TRUE(driver.view().slow_messages) << "kept for this run";
    play_to_level_and_stop(driver, 2);
    EXPECT_EQ(driver.view().continue_level, 2);
}

// The level kept only goes up until a game is played to its end ---------------------------

TEST(ProgressRule, TheLevelKeptOnlyGoesUpUntilAGameIsFinished) {
    struct Case {
        std::string name;
        // Empty means that the player has no entry at all, which differs from an entry at level 1.
        std::optional<PlayerProgress> kept;
        int level;
        bool finished;
        std::optional<PlayerProgress> after;
    };
    // An unfinished entry takes the higher of the two levels: 6 kept and 2 reached stays 6, 6 kept
    // and 7 reached becomes 7. A finished entry gives way to the first new level above 1, so 20
    // finished and 2 reached becomes 2, unfinished. Level 1 changes nothing in either state.
    const Case cases[] = {
        {"nothing kept, level 1", std::nullopt, 1, false, std::nullopt},
        {"nothing kept, level 2", std::nullopt, 2, false, PlayerProgress{2, false}},
        {"6 kept, a new game in level 1", PlayerProgress{6, false}, 1, false,
         PlayerProgress{6, false}},
        {"6 kept, a new game reaches 2", PlayerProgress{6, false}, 2, false,
         PlayerProgress{6, false}},
        {"6 kept, a new game reaches 6", PlayerProgress{6, false}, 6, false,
         PlayerProgress{6, false}},
        {"6 kept, a new game gets past it", PlayerProgress{6, false}, 7, false,
         PlayerProgress{7, false}},
        {"6 kept, a game played to its end", PlayerProgress{6, false}, 20, true,
         PlayerProgress{20, true}},
        {"finished, a new game in level 1", PlayerProgress{20, true}, 1, false,
         PlayerProgress{20, true}},
        {"finished, a new game reaches 2", PlayerProgress{20, true}, 2, false,
         PlayerProgress{2, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress progress;
        if (c.kept) {
            // The starting entry is put into the map directly. Setting it through reach() would
            // pass it through the very rule under test.
            progress.players.emplace(DEFAULT_PLAYER, *c.kept);
        }
        progress.reach(DEFAULT_PLAYER, c.level, c.finished);
        const auto found = progress.players.find(DEFAULT_PLAYER);
        // Turns a missing entry into an empty optional, so that "no entry" and "this entry" can be
        // checked by one comparison.
        EXPECT_EQ(found == progress.players.end() ? std::nullopt
                                                  : std::optional<PlayerProgress>(found->second),
                  c.after);
    }
}

// A game started at 단계 1 by a press beside "이어서 하기 (단계 3)" leaves 3 kept through levels 1
// and 2, and keeps 4 once it gets there.
TEST(ProgressKept, AGameStartedAgainKeepsTheHigherLevelUntilItGetsPastIt) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_text(file, R"({"players":{"기본":{"level":3,"finished":false}}})");
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    ASSERT_EQ(driver.view().continue_level, 3);
    driver.click(30, 30);
    driver.frame();
    ASSERT_EQ(driver.game->level_manager().current_level, 0);
    // Finishing levels 1, 2 and 3 reaches levels 2, 3 and 4. Against the 3 already kept, this
    // leaves 3, 3 and then 4.
    const std::optional<int> expected[] = {3, 3, 4};
    for (const std::optional<int>& kept : expected) {
        finish_level(driver);
        ASSERT_EQ(driver.view().screen, "level_complete");
        // Read from the file while the summary is showing, so the check sees what was stored at
        // that moment, before Space goes on.
        EXPECT_EQ(parse_progress(read_file(file)).level_to_continue(DEFAULT_PLAYER), kept)
            << "after level " << driver.game->level_manager().current_level + 1;
        driver.key(SDLK_SPACE);
        driver.frame();
    }
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(driver.view().continue_level, 4);
}

// Two windows on one file: one continued at 단계 20, one started again at 단계 1.
TEST(ProgressKept, TwoGamesWritingInTurnNeverTakeTheLevelBack) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_text(file, R"({"players":{"기본":{"level":20,"finished":false}}})");
    // Both games are open before either one plays, so each begins with level 20 in memory and can
    // learn of the other's progress only through the file.
    GameDriver ahead(keeping_progress_in(file));
    GameDriver again(keeping_progress_in(file));
    ahead.key(SDLK_c);
    ahead.frame();
    again.key(SDLK_SPACE);
    again.frame();
    ASSERT_EQ(ahead.game->level_manager().get_level_info().level, 20);
    ASSERT_EQ(again.game->level_manager().get_level_info().level, 1);
    finish_level(again);
    ASSERT_EQ(describe(*again.game).screen, "level_complete");
    EXPECT_EQ(parse_progress(read_file(file)).level_to_continue(DEFAULT_PLAYER), 20)
        << "the game started again reached only 2";
    // The one at 단계 20 plays to the end: every level passed, nothing to continue ...
    finish_level(ahead);
    ASSERT_EQ(describe(*ahead.game).screen, "game_complete");
    // Finishing replaces the unfinished 20, so there is nothing to continue although the level
    // number itself is not lower.
    EXPECT_EQ(parse_progress(read_file(file)).level_to_continue(DEFAULT_PLAYER), std::nullopt);
    // ... until the other goes on: the latest game's level.
    again.key(SDLK_SPACE);
    again.frame();
    finish_level(again);
    // The second game finishes level 2 and so reaches 3. The stored entry is a finished one by
    // now, so 3 replaces it, where the unfinished 20 had held against 2 before.
    EXPECT_EQ(parse_progress(read_file(file)).level_to_continue(DEFAULT_PLAYER), 3);
    again.key(SDLK_SPACE);
    again.frame();
    again.key(SDLK_ESCAPE);
    again.frame();
    // This game stored "finished" itself. On its way back to the menu it reads the file again and
    // must show the other game's 3.
    ahead.key(SDLK_SPACE);
    ahead.frame();
    ASSERT_EQ(describe(*ahead.game).screen, "menu");
    EXPECT_EQ(describe(*ahead.game).continue_level, 3);
    EXPECT_EQ(describe(*again.game).continue_level, 3);
}

// A data directory the game can read but not write: what this run changed holds for the run,
// through the guide and back, however often the record is read again.
TEST(ProgressKept, ChangesThatCannotBeStoredAreNotReadOver) {
    const std::string stored = R"({"players":{"기본":{"level":2,"finished":false}}})";
    int writes = 0;
    GameSetup setup;
    // Each read returns the same old text, as a read-only file would: level 2 and normal messages.
    // The lambdas refer to the local variables above, which therefore have to outlive the driver.
    setup.progress_storage.read = [&stored] { return std::optional<std::string>(stored); };
    setup.progress_storage.write = [&writes](const std::string&) {
        // Counts the attempt and reports failure, so the game knows that its change was not
        // stored.
        ++writes;
        return false;
    };
    GameDriver driver(std::move(setup));
    driver.frame();
    driver.key(SDLK_o);
    driver.frame();
    ASSERT_TRUE(driver.view().slow_messages);
    // Continues at the stored level 2. Finishing that level makes 3 the level this run has to
    // remember without the file.
    driver.key(SDLK_c);
    driver.frame();
    finish_level(driver);
    ASSERT_EQ(driver.view().screen, "level_complete");
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
    // Each return to the menu reads the old record again. The second visit shows that the unsaved
    // changes are still held after they have been laid over it once.
    for (int visit = 0; visit < 2; ++visit) {
        driver.key(SDLK_i);
        driver.frame();
        ASSERT_EQ(driver.view().screen, "license");
        driver.key(SDLK_ESCAPE);
        driver.frame();
        ASSERT_EQ(driver.view().screen, "menu");
        EXPECT_TRUE(driver.view().slow_messages);
        EXPECT_EQ(driver.view().continue_level, 3);
    }
    // One attempt for the option and one for the level reached. More are allowed, since a game may
    // try again.
    EXPECT_GE(writes, 2) << "each change is tried";
    // The switch turned back: the stored record's value again.
    driver.key(SDLK_o);
    driver.frame();
    driver.key(SDLK_i);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_FALSE(driver.view().slow_messages);
}

// Files that are not a record of ours: refused without waiting, and taken as nothing kept.
TEST(ProgressFile, RefusesWhatIsNotARegularFileOfARecordsSize) {
    const fs::path dir = fresh_test_dir("data");
    const std::string record = R"({"players":{"기본":{"level":7,"finished":false}}})";
    write_text(dir / "elsewhere.json", record);
    struct Case {
        std::string name;
        // Puts the thing to be refused at the given path. The parent directory exists by then, but
        // the path itself is still free.
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a link to a record",
         [&dir](const fs::path& file) { fs::create_symlink(dir / "elsewhere.json", file); }},
        {"a link to /dev/zero",
         [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a named pipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a directory", [](const fs::path& file) { fs::create_directories(file); }},
        {"a huge file",
         [&record](const fs::path& file) {
             // JSON allows spaces before a value, so the record after these two mebibytes would
             // parse. The size is the only reason to refuse this file.
             write_text(file, std::string(std::size_t{2} * 1024 * 1024, ' ') + record);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a directory of its own. The name with "/dev/zero" in it contains slashes
        // and becomes nested directories below the test's own, because it does not begin with a
        // slash.
        const fs::path file = dir / c.name / PROGRESS_FILE_NAME;
        fs::create_directories(file.parent_path());
        c.make(file);
        const ProgressStorage storage = progress_file_storage([file] { return file; });
        // The time is measured because two of the cases can hold a reader up: a pipe with no
        // writer blocks a plain open, and /dev/zero never comes to an end.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(storage.read(), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        GameDriver driver(keeping_progress_in(file));
        driver.frame();
        EXPECT_EQ(driver.view().continue_level, std::nullopt);
    }
    // The same record in a plain file of its own is read.
    write_text(dir / "plain" / PROGRESS_FILE_NAME, record);
    // The counterpart to the refusals: the same text in a regular file is returned unchanged, so
    // the cases above failed because of the kind or size of file and not because of the record.
    EXPECT_EQ(progress_file_storage([&dir] { return dir / "plain" / PROGRESS_FILE_NAME; }).read(),
              record);
    EXPECT_EQ(read_file(dir / "elsewhere.json"), record) << "the link's target is left alone";
}

// Writes killed between writing aside and renaming leave files that no later run may keep.
TEST(ProgressFile, StaleTemporaryFilesOfOursGoAtStart) {
    const fs::path dir = fresh_test_dir("data");
    const fs::path file = dir / PROGRESS_FILE_NAME;
    const std::string name(PROGRESS_FILE_NAME);
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        std::string name;
        // Whether the file's time is set back an hour. Age is what tells a file left behind from
        // one that is being written now.
        bool old;
        bool removed;
    };
    // A file goes only if both conditions hold: its name is the record's name followed by ".tmp"
    // and digits, and it is old. The cases break one condition at a time.
    const Case cases[] = {
        {name + ".tmp1234567", true, true},
        {name + ".tmp42", true, true},
        // A write going on in another game right now.
        {name + ".tmp999", false, false},
        // Not ours.
        {name + ".tmp", true, false},
        {name + ".tmpx1", true, false},
        {name + ".bak", true, false},
        {"other.json.tmp123", true, false},
    };
    for (const Case& c : cases) {
        write_text(dir / c.name, "{}");
        if (c.old) {
            fs::last_write_time(dir / c.name, an_hour_ago);
        }
    }
    fs::create_directories(dir / "linked");
    // The link's name matches the pattern of a temporary file, but it points to a directory.
    // Cleaning up must not reach through it.
    fs::create_symlink(dir / "linked", dir / (name + ".tmp77"));
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / "linked")) << "a link is never followed";
}

// Slow messages ---------------------------------------------------------------------------

TEST(SlowMessages, TheOptionHoldsMessagesAndThePauseThreeSeconds) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    struct Case {
        std::string way;
        int frames;
    };
    for (const Case& c : {Case{"off", FEEDBACK_DURATION}, Case{"key", 180}, Case{"press", 180}}) {
        SCOPED_TRACE(c.way);
        // Without this, the option stored by the "key" case would already be on when the "press"
        // case starts, and the press would turn it off.
        fs::remove(file);
        GameDriver driver(keeping_progress_in(file));
        driver.frame();
        if (c.way == "key") {
            driver.key(SDLK_o);
        } else if (c.way == "press") {
            const Rect area = driver.game->ui_renderer().slow_switch_area();
            driver.click(area.centerx(), area.centery());
        }
        driver.frame();
        ASSERT_EQ(driver.view().screen, "menu") << "the switch is no press to start";
        EXPECT_EQ(driver.view().slow_messages, c.frames == 180);
        // With the option left alone nothing has changed, so no file is written.
        EXPECT_EQ(fs::exists(file), c.frames == 180) << "the option is remembered when set";

        driver.key(SDLK_SPACE);
        driver.frame();
        driver.move_focus_to(driver.wrong_card());
        driver.key(SDLK_SPACE);
        driver.frame();
        EXPECT_EQ(toast_text(driver.view()), "차례가 다릅니다. 지시를 다시 읽어 보세요.");
        // The frame that handled the key has already used one of the message's frames, so 179 of
        // 180 are left.
        EXPECT_EQ(driver.message_frames_left(), c.frames - 1);
        // The pause after the instruction's last card: the next one comes after the same time.
        driver.play_trial_by_keys();
        ASSERT_EQ(driver.view().screen, "feedback");
        int frames = 0;
        while (driver.view().screen == "feedback") {
            driver.frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames - 1);
        // One trial has been completed, so the index is 1. The wrong card before it did not use up
        // a trial.
        EXPECT_EQ(driver.game->level_manager().current_trial_index, 1);
    }
    // Remembered for the next run, and turned off again by a second press.
    GameDriver next(keeping_progress_in(file));
    EXPECT_TRUE(describe(*next.game).slow_messages);
    next.key(SDLK_o);
    next.frame();
    EXPECT_EQ(parse_progress(read_file(file)).options.messages, MessageTime::normal);
}

// The menu's additions -------------------------------------------------------------------

// The game's own menu as the browser build paints it natively (its own menu additions are the
// page's), and the desktop menu with a game to continue: the same pixels outside the additions,
// and only background where they go.
TEST(MenuAdditions, OnlyWhereTheMenuIsEmpty) {
    for (const DisplayMode screen : {DisplayMode{1440, 900}, DisplayMode{1100, 740},
                                     DisplayMode{1306, 740}, DisplayMode{1440, 740}}) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
        write_text(file, R"({"players":{"기본":{"level":17,"finished":false}}})");
        // Draws its frame before the desktop game turns the option on, which stores it in the file
        // they share.
        GameDriver plain(keeping_progress_in(file, true), screen);
        plain.frame();
        GameDriver desktop(keeping_progress_in(file), screen);
        desktop.key(SDLK_o);
        desktop.frame();
        ASSERT_EQ(describe(*desktop.game).continue_level, 17);
        const std::vector<Rect> added = {desktop.game->ui_renderer().continue_button_area(17),
                                         desktop.game->ui_renderer().slow_switch_area(),
                                         records_menu_button(desktop.game->ui_renderer()),
                                         settings_menu_button(desktop.game->ui_renderer(), false)};
        const SDL_Surface* a = plain.game->screen();
        const SDL_Surface* b = desktop.game->screen();
        const Uint32 background =
            SDL_MapRGB(a->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b);
        int differing_outside = 0;
        int covered = 0;
        int changed_inside = 0;
        for (int y = 0; y < a->h; ++y) {
            // Rows are found by the surface's pitch, in bytes, because a row in memory may be
            // longer than its visible pixels.
            const auto* row_a = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch);
            const auto* row_b = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch);
            for (int x = 0; x < a->w; ++x) {
                bool inside = false;
                for (const Rect& r : added) {
                    // A margin of 8 pixels keeps the additions clear of the menu's own ink.
                    inside = inside || r.inflate(16, 16).contains(x, y);
                }
                if (!inside) {
                    // The mask drops the top byte of the pixel, which holds no colour, so only
                    // visible differences count.
                    differing_outside += (row_a[x] & 0xFFFFFF) != (row_b[x] & 0xFFFFFF);
                } else {
                    // Looks at the menu without additions: anything but background here means that
                    // an addition would cover part of the menu.
                    covered += (row_a[x] & 0xFFFFFF) != (background & 0xFFFFFF);
                    changed_inside += (row_a[x] & 0xFFFFFF) != (row_b[x] & 0xFFFFFF);
                }
            }
        }
        EXPECT_EQ(differing_outside, 0);
        EXPECT_EQ(covered, 0) << "an addition lies on one of the menu's elements";
        // If nothing were added at all, both counts above would be 0 as well. This one makes sure
        // that there was something to compare.
        EXPECT_GT(changed_inside, 2000) << "the additions are drawn";
    }
}

// The page -------------------------------------------------------------------------------

TEST(ProgressKept, ThePageContinuesWithItsActionInTheMenuOnly) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_text(
        file,
        R"({"players":{"기본":{"level":7,"finished":false}},"options":{"slow_messages":true}})");
    GameDriver driver(keeping_progress_in(file, true));
    auto page = std::make_shared<FakePage>();
    const auto overlay = install_web_dom_overlay(*driver.game, "dalvo_41", page);
    driver.frame();
    ASSERT_EQ(page->states.size(), 1u);
    // The menu's payload is the one of a device with nothing saved.
    GameSetup nothing_saved;
    nothing_saved.web_build = true;
    GameDriver plain(std::move(nothing_saved));
    auto plain_page = std::make_shared<FakePage>();
    const auto plain_overlay = install_web_dom_overlay(*plain.game, "dalvo_41", plain_page);
    plain.frame();
    // The payload must not depend on the saved record: a device with level 7 and slow messages
    // gives the same menu as one with no storage.
    EXPECT_EQ(page->states[0], plain_page->states.at(0));

    driver.key(SDLK_SPACE);
    driver.frame();
    page->actions.push_back(PageValue::text("continue"));
    driver.frame();
    EXPECT_EQ(driver.game->level_manager().current_level, 0) << "no continuing during a game";
    // The action is taken off the queue even though it is ignored. Left there, it would start
    // level 7 as soon as the player came back to the menu.
    EXPECT_TRUE(page->actions.empty());
    // The option holds the game's own message on the page too, not only the page's toast.
    driver.move_focus_to(driver.wrong_card());
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(driver.message_frames_left(), SLOW_FEEDBACK_DURATION - 1);
    driver.key(SDLK_ESCAPE);
    driver.frame();

    page->actions.push_back(PageValue::text("continue"));
    driver.frame();
    ASSERT_EQ(driver.view().screen, "playing");
    // The game just left was in level 1, so the kept level is still 7 and the same action now has
    // something to continue.
    EXPECT_EQ(driver.game->level_manager().get_level_info().level, 7);
    EXPECT_GE(page->focus_calls, 1);
}
