// Faults from outside the game: a session log that cannot be written where it should be, fonts
// that are missing or broken, floods of presses and presses far outside the window, a window
// resized or minimised while playing, and a hostile page. The game keeps running, its state stays
// consistent, and every session that started ends in exactly one row.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_page.h"
#include "game_driver.h"
#include "keyboard_nav.h"
#include "platform_utils.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string CSV_NAME = session_log_file_name(Game::SESSION_NAME);
const std::string LEVELS_NAME{Game::LEVELS_FILE};

void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// The rows of the session file in `dir`, without its header; none when there is no file.
std::vector<std::string> rows_in(const fs::path& dir) {
    std::error_code error;
    if (!fs::is_regular_file(dir / CSV_NAME, error)) {
        return {};
    }
    std::vector<std::string> lines = split_crlf(read_file(dir / CSV_NAME));
    if (!lines.empty() && lines.front().starts_with("game,")) {
        lines.erase(lines.begin());
    }
    return lines;
}

// What one played session counted.
struct Counts {
    int correct = 0;
    int wrong = 0;
};

void expect_row(const std::string& row, const std::string& status, Counts counts) {
    const std::vector<std::string> fields = csv_fields(row);
    ASSERT_EQ(fields.size(), 12u) << row;
    EXPECT_EQ(fields[1], status) << row;
    EXPECT_EQ(fields[7], std::to_string(counts.correct)) << row;
    EXPECT_EQ(fields[8], std::to_string(counts.wrong)) << row;
    EXPECT_EQ(fields[11], std::to_string(counts.correct)) << row;
}

// A driver whose game writes its log where the test says.
std::unique_ptr<GameDriver> driver_logging_to(const fs::path& log_dir, const fs::path& fallback) {
    GameSetup setup;
    setup.log_dir = log_dir;
    setup.fallback_log_dir = fallback;
    setup.seed = 11;
    return std::make_unique<GameDriver>(std::move(setup));
}

void press_card(GameDriver& driver, int card) {
    const Rect rect = card_rects(driver.view()).at(static_cast<std::size_t>(card));
    driver.click(rect.centerx(), rect.centery());
    driver.frame();
}

// One session: a game started, one wrong press, the first instruction played, then Escape.
Counts play_session(GameDriver& driver) {
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
    press_card(driver, driver.wrong_card());
    const int steps = static_cast<int>(game.level_manager().get_current_trial()->sequence.size());
    driver.play_trial_by_keys();
    EXPECT_EQ(describe(game).screen, "feedback");
    driver.key(SDLK_ESCAPE);
    EXPECT_TRUE(driver.frame());
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_FALSE(session_running(game));
    return {steps, 1};
}

template <typename Step>
std::chrono::duration<double> timed(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
}

// A file size limit for this process, which stops a write partway as a full disk would; the old
// limit comes back however the test ends.
class FileSizeLimit {
public:
    FileSizeLimit() : old_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_signal_);
    }
    bool set(rlim_t bytes) {
        const struct rlimit limit { bytes, saved_.rlim_max };
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }

private:
    struct rlimit saved_ {};
    void (*old_signal_)(int);
};

}  // namespace

// Session log -------------------------------------------------------------------------------------

struct LogFault {
    std::string name;
    // Sets the fault up under `root` before the game starts; the log directory to give the game.
    std::function<fs::path(const fs::path& root)> before;
    // Where the rows of the two sessions land: the log directory itself, or the fallback.
    bool first_in_log_dir = false;
    bool second_in_log_dir = false;
    // Run while the first session plays, after its first press.
    std::function<void(const fs::path& log_dir)> during = {};
};

TEST(SessionLogFaults, EveryRowLandsOnceAndTheGameGoesOn) {
    const bool root_user = geteuid() == 0;
    const std::vector<LogFault> faults = {
        {"log directory missing",
         [](const fs::path& root) { return root / "not" / "yet" / "made"; }, true, true},
        // The next session's start makes the directory again.
        {"log directory removed while playing", [](const fs::path& root) { return root / "logs"; },
         false, true, [](const fs::path& log_dir) { fs::remove_all(log_dir); }},
        {"a file in place of the log directory",
         [](const fs::path& root) {
             write_text(root / "logs", "not a directory");
             return root / "logs";
         }},
        {"a directory in place of the log file",
         [](const fs::path& root) {
             fs::create_directories(root / "logs" / CSV_NAME);
             return root / "logs";
         }},
        {"the log file a link to the full device",
         [](const fs::path& root) {
             fs::create_directories(root / "logs");
             fs::create_symlink("/dev/full", root / "logs" / CSV_NAME);
             return root / "logs";
         }},
        {"the log file a link to /dev/null",
         [](const fs::path& root) {
             fs::create_directories(root / "logs");
             fs::create_symlink("/dev/null", root / "logs" / CSV_NAME);
             return root / "logs";
         }},
        // Permissions do not stop root, as CI runs; the other cases cover the same refusal.
        {"read-only log directory",
         [](const fs::path& root) {
             fs::create_directories(root / "logs");
             fs::permissions(root / "logs", fs::perms::owner_read | fs::perms::owner_exec);
             return root / "logs";
         }},
    };
    for (const LogFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (fault.name == "the log file a link to the full device" && !fs::exists("/dev/full")) {
            continue;
        }
        if (fault.name == "read-only log directory" && root_user) {
            continue;
        }
        const fs::path root = fresh_test_dir(std::to_string(&fault - faults.data()));
        const fs::path log_dir = fault.before(root);
        const fs::path fallback = root / "fallback";
        std::unique_ptr<GameDriver> driver = driver_logging_to(log_dir, fallback);
        Game& game = *driver->game;

        driver->key(SDLK_SPACE);
        driver->frame();
        press_card(*driver, driver->wrong_card());
        if (fault.during) {
            fault.during(log_dir);
        }
        driver->play_trial_by_keys();
        driver->key(SDLK_ESCAPE);
        driver->frame();
        const Counts first{
            static_cast<int>(game.level_manager().get_current_trial()->sequence.size()), 1};
        // The game goes on: another session, and more frames.
        const Counts second = play_session(*driver);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(driver->frame());
        }

        const std::vector<std::string> in_log_dir = rows_in(log_dir);
        const std::vector<std::string> in_fallback = rows_in(fallback);
        ASSERT_EQ(in_log_dir.size() + in_fallback.size(), 2u);
        const std::size_t first_at = fault.first_in_log_dir ? 0 : in_log_dir.size();
        std::vector<std::string> rows = in_log_dir;
        rows.insert(rows.end(), in_fallback.begin(), in_fallback.end());
        ASSERT_EQ(in_log_dir.size(), std::size_t{fault.first_in_log_dir} + fault.second_in_log_dir);
        expect_row(rows[first_at], "stopped", first);
        expect_row(rows[1 - first_at], "stopped", second);
        // The levels file meets the same fault, or none: each session's level row lands once.
        std::vector<std::string> level_rows;
        for (const fs::path& dir : {log_dir, fallback}) {
            std::error_code missing;
            if (fs::is_regular_file(dir / LEVELS_NAME, missing)) {
                const std::vector<std::string> lines = split_crlf(read_file(dir / LEVELS_NAME));
                level_rows.insert(level_rows.end(), lines.begin() + 1, lines.end());
            }
        }
        ASSERT_EQ(level_rows.size(), 2u);
        for (const std::string& row : level_rows) {
            const std::vector<std::string> fields = csv_fields(row);
            ASSERT_EQ(fields.size(), 9u) << row;
            EXPECT_EQ(fields[2], "1") << row;
            EXPECT_EQ(fields[5], std::to_string(first.correct)) << row;
            EXPECT_EQ(fields[6], "1") << row;
            EXPECT_EQ(fields[7], "아니요") << row;
        }
        std::error_code error;
        fs::permissions(root / "logs", fs::perms::owner_all, error);
    }
}

// A named pipe in place of the log file would hold the game until something read from it. A
// reader opens it after a while in case the game is stuck there; the game must not have waited.
TEST(SessionLogFaults, ANamedPipeInPlaceOfTheLogFileDoesNotHoldTheGame) {
    const fs::path root = fresh_test_dir("root");
    fs::create_directories(root / "logs");
    ASSERT_EQ(mkfifo((root / "logs" / CSV_NAME).c_str(), 0644), 0);
    std::unique_ptr<GameDriver> driver = driver_logging_to(root / "logs", root / "fallback");

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread rescuer([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, 3s, [&] { return done; })) {
            return;
        }
        std::ifstream drain(root / "logs" / CSV_NAME, std::ios::binary);
        std::string ignored;
        std::getline(drain, ignored, '\0');
    });
    Counts counts;
    const auto spent = timed([&] { counts = play_session(*driver); });
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    rescuer.join();
    EXPECT_LT(spent, 2s) << "the game waited for a reader of the pipe";
    const std::vector<std::string> rows = rows_in(root / "fallback");
    ASSERT_EQ(rows.size(), 1u);
    expect_row(rows[0], "stopped", counts);
}

TEST(SessionLogFaults, AWriteCutShortLeavesNoHalfRowAndTheRowGoesToTheFallback) {
    const fs::path root = fresh_test_dir("root");
    const std::string earlier(1000, 'x');
    write_text(root / "logs" / CSV_NAME, earlier);
    std::unique_ptr<GameDriver> driver = driver_logging_to(root / "logs", root / "fallback");
    FileSizeLimit limit;
    ASSERT_TRUE(limit.set(1010));
    const Counts first = play_session(*driver);
    const Counts second = play_session(*driver);
    EXPECT_EQ(read_file(root / "logs" / CSV_NAME), earlier);
    const std::vector<std::string> rows = rows_in(root / "fallback");
    ASSERT_EQ(rows.size(), 2u);
    expect_row(rows[0], "stopped", first);
    expect_row(rows[1], "stopped", second);
}

// Neither directory takes the row when the session ends. Once the fault is gone, the row is
// written at the next chance, once, ahead of the rows of later sessions.
TEST(SessionLogFaults, ARowNoDirectoryTookIsWrittenOnceAtTheNextChance) {
    enum class Chance { next_session, program_end };
    for (const Chance chance : {Chance::next_session, Chance::program_end}) {
        SCOPED_TRACE(chance == Chance::next_session ? "next session" : "program end");
        const fs::path root =
            fresh_test_dir(chance == Chance::next_session ? "next_session" : "program_end");
        fs::create_directories(root / "logs" / CSV_NAME);
        fs::create_directories(root / "fallback" / CSV_NAME);
        std::unique_ptr<GameDriver> driver = driver_logging_to(root / "logs", root / "fallback");

        const Counts first = play_session(*driver);
        EXPECT_TRUE(driver->frame());
        EXPECT_TRUE(rows_in(root / "logs").empty());
        EXPECT_TRUE(rows_in(root / "fallback").empty());

        fs::remove(root / "logs" / CSV_NAME);
        std::vector<std::string> rows;
        if (chance == Chance::next_session) {
            const Counts second = play_session(*driver);
            rows = rows_in(root / "logs");
            ASSERT_EQ(rows.size(), 2u);
            expect_row(rows[1], "stopped", second);
        } else {
            driver->game.reset();
            rows = rows_in(root / "logs");
            ASSERT_EQ(rows.size(), 1u);
        }
        expect_row(rows[0], "stopped", first);
        EXPECT_TRUE(rows_in(root / "fallback").empty());
    }
}

// A session whose row no directory took is over once the next one starts, even when that start
// finds no directory either: its row stays waiting, is never written twice, and goes out with the
// next write or, at the latest, when the logger goes away.
TEST(SessionLogFaults, AnUnwrittenRowOutlivesAStartThatFindsNoDirectory) {
    const fs::path root = fresh_test_dir("root");
    const fs::path log_dir = root / "logs";
    const fs::path fallback = root / "fallback";
    long long seconds = 0;
    {
        SessionLogger logger("dalvo_41_instruction_following", log_dir);
        logger.fallback_dir = fallback;
        logger.clock = [&] { return LocalTime{} + std::chrono::seconds(++seconds); };
        fs::create_directories(log_dir / CSV_NAME);
        fs::create_directories(fallback / CSV_NAME);
        logger.start();
        logger.increment("correct_actions", 2);
        logger.finish("completed");
        ASSERT_TRUE(logger.active);

        // Both directories gone and blocked by files: the next session cannot start.
        fs::remove_all(log_dir);
        fs::remove_all(fallback);
        write_text(log_dir, "blocked");
        write_text(fallback, "blocked");
        logger.start();
        EXPECT_FALSE(logger.active);
        EXPECT_EQ(logger.pending_rows.size(), 1u);
        logger.finish("stopped");  // idle: nothing to finish, nothing written twice

        fs::remove(log_dir);
        fs::remove(fallback);
    }
    // The log directory is not made again outside a start, so the row went to the fallback.
    EXPECT_FALSE(fs::exists(log_dir));
    const std::vector<std::string> rows = rows_in(fallback);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              "dalvo_41_instruction_following,completed,1970-01-01T00:00:01,"
              "1970-01-01T00:00:02,1,ko,0,2,0,0,0,0");
}

// Fonts ------------------------------------------------------------------------------------------

namespace {

// Goes through every screen: menu, guide, a level with a wrong press, feedback and summary.
void visit_every_screen(GameDriver& driver) {
    Game& game = *driver.game;
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_FALSE(only_background(game.screen())) << "the menu shows its title";
    driver.key(SDLK_i);
    driver.frame();
    driver.wheel(-3);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "license");
    driver.key(SDLK_ESCAPE);
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    press_card(driver, driver.wrong_card());
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        driver.frame();
    }
    EXPECT_EQ(describe(game).screen, "level_complete");
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(game.level_manager().current_level, 1);
}

}  // namespace

TEST(FontFaults, TheGameStartsAndDrawsWhateverFontsAreMissingOrBroken) {
    const fs::path dir = fresh_test_dir("fonts");
    write_text(dir / "not_a_font.ttf", "this is not a font\n");
    const std::string shipped = read_file(DALVO_TEST_FONT);
    write_text(dir / "truncated.otf", shipped.substr(0, 4000));
    write_text(dir / "empty.ttf", "");
    fs::create_directories(dir / "a_directory.ttf");
    const auto none = []() -> std::optional<FontFace> { return std::nullopt; };
    struct Case {
        std::string name;
        FontSources sources;
    };
    const Case cases[] = {
        {"every candidate missing, no system family", {std::nullopt, none, DALVO_TEST_FONT}},
        {"a candidate that is not a font", {dir / "not_a_font.ttf", none, DALVO_TEST_FONT}},
        {"a candidate cut short", {dir / "truncated.otf", none, DALVO_TEST_FONT}},
        {"an empty candidate", {dir / "empty.ttf", none, DALVO_TEST_FONT}},
        {"a directory as the candidate", {dir / "a_directory.ttf", none, DALVO_TEST_FONT}},
        {"a family that is not installed",
         {std::nullopt, [] { return find_system_font("nosuchfamilyatall"); }, DALVO_TEST_FONT}},
        {"a broken candidate and a broken system face",
         {dir / "truncated.otf",
          [&] { return std::optional<FontFace>(FontFace{dir / "empty.ttf"}); }, DALVO_TEST_FONT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSetup setup;
        setup.seed = 3;
        setup.font_loader = [sources = c.sources](int size) -> std::unique_ptr<Font> {
            return load_ui_font_from(size, sources);
        };
        GameDriver driver(std::move(setup));
        visit_every_screen(driver);
    }
}

// Events -----------------------------------------------------------------------------------------

namespace {

void push_all(std::vector<SDL_Event>& events) {
    // SDL's queue holds 65535 events; these batches stay well below.
    ASSERT_EQ(SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_ADDEVENT, 0, 0),
              static_cast<int>(events.size()));
}

// A bound no frame comes near on any machine, sanitizers included; a stall goes far past it.
constexpr std::chrono::duration<double> STALL = 10s;

}  // namespace

TEST(EventFaults, TenThousandPressesInOneFrameAreEachJudgedOnce) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    const Trial& trial = *game.level_manager().get_current_trial();
    const Rect wrong = card_rects(describe(game))[driver.wrong_card()];

    // Ten thousand wrong presses, by mouse and by touch.
    std::vector<SDL_Event> flood;
    flood.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        flood.push_back(i % 2 == 0 ? click_event(wrong.centerx(), wrong.centery())
                                   : finger_event((wrong.centerx() + 0.5F) / 1440.0F,
                                                  (wrong.centery() + 0.5F) / 900.0F));
    }
    push_all(flood);
    EXPECT_LT(timed([&] { driver.frame(); }), STALL);
    EXPECT_EQ(game.level_manager().misses, 10000);
    EXPECT_EQ(session_so_far(game).at(8), "10000");
    EXPECT_EQ(describe(game).screen, "playing");
    ASSERT_EQ(toast_text(describe(game)), driver.language.get_text("wrong"));
    EXPECT_EQ(driver.message_frames_left(), FEEDBACK_DURATION - 1)
        << "the last press started the message, and the frame ran one update";

    // The named cards in order, then ten thousand more presses that the feedback state ignores.
    flood.clear();
    for (const int card : trial.sequence) {
        const Rect rect = card_rects(describe(game))[card];
        flood.push_back(click_event(rect.centerx(), rect.centery()));
    }
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.keysym.sym = SDLK_SPACE;
    while (flood.size() < 10000) {
        flood.push_back(flood.size() % 2 == 0 ? click_event(wrong.centerx(), wrong.centery())
                                              : space);
    }
    push_all(flood);
    EXPECT_LT(timed([&] { driver.frame(); }), STALL);
    EXPECT_EQ(describe(game).screen, "feedback");
    EXPECT_EQ(score_so_far(game), static_cast<int>(trial.sequence.size()));
    EXPECT_EQ(game.level_manager().misses, 10000);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);

    driver.key(SDLK_ESCAPE);
    driver.frame();
    const std::vector<std::string> rows = driver.session_rows();
    ASSERT_EQ(rows.size(), 2u);
    expect_row(rows[1], "stopped", {static_cast<int>(trial.sequence.size()), 10000});
}

TEST(EventFaults, PressesOutsideTheWindowLandOnNoCard) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<SDL_Event> presses;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, -1},
                                                               {-5, 300},
                                                               {1440, 900},
                                                               {100000, 450},
                                                               {INT_MIN, INT_MIN},
                                                               {INT_MAX, INT_MAX},
                                                               {INT_MIN, INT_MAX}}) {
        presses.push_back(click_event(x, y));
    }
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{-0.5F, -0.5F},
                                                                   {1.0F, 1.0F},
                                                                   {1.5F, 0.5F},
                                                                   {nan, 0.5F},
                                                                   {0.5F, nan},
                                                                   {inf, -inf},
                                                                   {-inf, inf},
                                                                   {1e30F, -1e30F},
                                                                   {FLT_MAX, FLT_MAX}}) {
        presses.push_back(finger_event(x, y));
    }
    push_all(presses);
    EXPECT_TRUE(driver.frame());
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(game.level_manager().misses, 0);
    EXPECT_EQ(score_so_far(game), 0);
    EXPECT_FALSE(describe(game).toast.has_value());
    // The board still takes a real press.
    press_card(driver, game.level_manager().get_current_trial()->sequence[0]);
    EXPECT_EQ(score_so_far(game), 1);
}

TEST(EventFaults, ResizingOrMinimisingWhilePlayingNeitherStallsNorLosesPresses) {
    GameDriver driver;
    Game& game = *driver.game;
    SDL_Window* window = game.window();
    driver.key(SDLK_SPACE);
    driver.frame();
    const std::vector<std::function<void()>> changes = {
        [&] { SDL_SetWindowSize(window, 1, 1); },
        [&] { SDL_SetWindowSize(window, 320, 200); },
        [&] { SDL_MinimizeWindow(window); },
        [&] { SDL_RestoreWindow(window); },
        [&] { SDL_MaximizeWindow(window); },
        [&] { SDL_SetWindowSize(window, 7680, 4320); },
        [&] { SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP); },
        [&] { SDL_SetWindowFullscreen(window, 0); },
        [&] { SDL_HideWindow(window); },
        [&] { SDL_ShowWindow(window); },
        [&] {
            // What a window manager may report: a size of nothing, or less.
            for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {-1, -1}}) {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.windowID = driver.window_id();
                event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
                event.window.data1 = w;
                event.window.data2 = h;
                SDL_PushEvent(&event);
            }
        },
        [&] { SDL_SetWindowSize(window, 1440, 900); },
    };
    const Trial& trial = *game.level_manager().get_current_trial();
    for (const auto& change : changes) {
        change();
        EXPECT_LT(timed([&] {
                      for (int i = 0; i < 5; ++i) {
                          EXPECT_TRUE(driver.frame());
                      }
                  }),
                  STALL);
        EXPECT_EQ(describe(game).screen, "playing");
        EXPECT_EQ(trial.step, 0);
        EXPECT_EQ(focus_index(describe(game)), 0);
    }
    // At its size again, the window takes presses as before.
    driver.play_trial_by_keys();
    EXPECT_EQ(describe(game).screen, "feedback");
    EXPECT_EQ(score_so_far(game), static_cast<int>(trial.sequence.size()));
    EXPECT_EQ(game.level_manager().misses, 0);
}

// An input method (Korean in 한글 mode, say) composes text from the keys it gets while text input
// is on, and may keep them; the game reads no text, so it turns text input off, and its keys still
// arrive.
TEST(EventFaults, TextInputIsOffAndKeysStillArrive) {
    GameDriver driver;
    Game& game = *driver.game;
    EXPECT_FALSE(SDL_IsTextInputActive());
    const std::pair<SDL_Keycode, std::string> steps[] = {
        {SDLK_i, "license"}, {SDLK_ESCAPE, "menu"}, {SDLK_SPACE, "playing"}};
    for (const auto& [key, state] : steps) {
        driver.key(key);
        driver.frame();
        EXPECT_EQ(describe(game).screen, state) << SDL_GetKeyName(key);
    }
}

// Page boundary (the native side) -------------------------------------------------------------

namespace {

// A browser game on a fake page whose canvas metrics the test sets.
struct HostileWebGame {
    HostileWebGame() : driver(setup()) {
        overlay = install_web_dom_overlay(*driver.game, "dalvo_41", page);
    }

    GameSetup setup() {
        GameSetup setup;
        setup.seed = 5;
        setup.web_build = true;
        setup.canvas_metrics = [this] { return metrics; };
        return setup;
    }

    GameDriver driver;
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<WebOverlay> overlay;
    std::optional<CanvasMetrics> metrics;
};

}  // namespace

TEST(PageFaults, HostileActionValuesAreDroppedAndTheGameRunsOn) {
    HostileWebGame web;
    Game& game = *web.driver.game;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PageValue> hostile = {
        PageValue::number(nan),
        PageValue::number(inf),
        PageValue::number(-inf),
        PageValue::number(1),
        PageValue::number(-0.0),
        PageValue::number(1e308),
        PageValue::number(5e-324),
        PageValue::boolean(true),
        PageValue::null(),
        PageValue::thrown(),
        PageValue::object("[object Object]"),
        PageValue::object("start"),
        PageValue::object(std::string(1 << 20, '{')),
        PageValue::text(std::string(8 << 20, 's')),
        PageValue::text("start" + std::string(1 << 20, '\0')),
        PageValue::text("start\n"),
        PageValue::text(std::string("\xff\xfe\x00", 3)),
    };
    for (const PageValue& value : hostile) {
        web.page->actions.push_back(value);
        EXPECT_TRUE(game.run_frame());
        EXPECT_EQ(describe(game).screen, "menu");
    }
    EXPECT_EQ(web.page->focus_calls, 0);
    EXPECT_FALSE(session_running(game));
    EXPECT_TRUE(web.page->actions.empty());
    EXPECT_EQ(web.page->states.size(), 1u) << "the menu payload was handed over once";

    // A real action still works after all of that.
    web.page->actions.push_back(PageValue::text("start"));
    game.run_frame();
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(web.page->focus_calls, 1);
}

TEST(PageFaults, BrokenCanvasMetricsGiveNoPressOffTheCanvas) {
    HostileWebGame web;
    Game& game = *web.driver.game;
    web.driver.key(SDLK_SPACE);
    game.run_frame();
    ASSERT_EQ(describe(game).screen, "playing");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<CanvasMetrics> broken = {
        {},
        {nan, nan, nan, nan, nan, nan, nan, nan},
        {0, 0, 0, 0, 10, 10, 0, 0},
        {0, 0, -720, -450, 100, 100, -800, -600},
        {inf, -inf, inf, inf, inf, inf, inf, inf},
        {1e308, 1e308, 1e-308, 1e-308, -1e308, 1e308, 1e-308, 1e308},
        {std::nullopt, std::nullopt, 720, 450, 360, 225, std::nullopt, std::nullopt},
        {0, 0, 1440, 900, std::nullopt, 450, 1440, 900},
        {-2147483649.0, 2147483648.0, 1, 1, 0, 0, 0, 0},
    };
    for (const CanvasMetrics& metrics : broken) {
        web.metrics = metrics;
        for (const float x : {0.0F, 0.5F, 1.0F, -3.0F, std::numeric_limits<float>::quiet_NaN()}) {
            web.driver.finger(x, 0.5F);
        }
        EXPECT_TRUE(game.run_frame());
        for (const SDL_Event& press : {finger_event(0.3F, 0.7F), click_event(5, 5)}) {
            SDL_Event copy = press;
            const std::optional<Point> pos = get_touch_pos(
                copy, 1440, 900, true, [&] { return std::optional<CanvasMetrics>(metrics); });
            if (pos) {
                EXPECT_TRUE(pos->x >= 0 && pos->x <= 1440 && pos->y >= 0 && pos->y <= 900);
            }
        }
    }
    // Whatever the presses hit was judged and counted consistently.
    EXPECT_TRUE(describe(game).screen == "playing" || describe(game).screen == "feedback");
    const std::vector<std::string> session = session_so_far(game);
    EXPECT_EQ(session.at(7), session.at(11)) << "every press found is in the score";
    EXPECT_EQ(session.at(8), std::to_string(game.level_manager().misses));
}

// Focus ----------------------------------------------------------------------------------------

// Rectangles at the ends of the int range have centres and distances beyond it; the focus still
// follows the arrows.
TEST(FocusFaults, RectanglesAtTheEndsOfTheIntRangeStillFollowTheArrows) {
    struct Case {
        std::vector<Rect> rects;
        int from;
        SDL_Keycode key;
        int to;
    };
    const std::vector<Rect> wide_apart = {{INT_MIN, 0, INT_MIN, 10}, {INT_MAX, 0, INT_MAX, 10}};
    const std::vector<Rect> corners = {
        {INT_MAX, INT_MAX, 2, 2}, {INT_MIN, INT_MIN, 2, 2}, {INT_MIN, INT_MAX, 2, 2}};
    const Case cases[] = {
        {wide_apart, 0, SDLK_RIGHT, 1}, {wide_apart, 1, SDLK_LEFT, 0},
        {wide_apart, 1, SDLK_RIGHT, 1}, {wide_apart, 0, SDLK_LEFT, 0},
        {corners, 0, SDLK_LEFT, 2},     {corners, 0, SDLK_UP, 1},
        {corners, 1, SDLK_DOWN, 2},     {corners, 2, SDLK_RIGHT, 0},
        {corners, 1, SDLK_RIGHT, 0},    {corners, 2, SDLK_UP, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(move_rect_focus(c.rects, c.from, c.key), c.to)
            << "from " << c.from << " key " << c.key;
    }
    EXPECT_EQ(_rect_center({INT_MAX, INT_MIN, INT_MAX, INT_MIN}).x, 3221225470LL);
    EXPECT_EQ(_rect_center({INT_MAX, INT_MIN, INT_MAX, INT_MIN}).y, -3221225472LL);
}

// A slow machine ---------------------------------------------------------------------------------

// Frames made slow on purpose, on the real clock: a frame slower than the rate is followed at
// once, so a feedback message lasts its 60 frames and no more, whatever the frames take. Each
// frame is judged against what it was seen to take on this machine, so a busy machine's late
// wake-ups are not taken for the loop's own waiting.
TEST(SlowMachine, AFeedbackMessageLastsItsSixtyFramesOnTheRealClock) {
    using Seconds = std::chrono::duration<double>;
    const Seconds period{1.0 / FPS};
    for (const std::chrono::milliseconds work : {0ms, 18ms}) {
        SCOPED_TRACE(std::to_string(work.count()) + " ms frames");
        GameDriver driver(GameSetup{}, {1440, 900}, true);
        Game& game = *driver.game;
        // When each frame started and how long its own work was seen to take.
        std::vector<std::chrono::steady_clock::time_point> starts;
        std::vector<Seconds> worked;
        const auto update = game.update;
        const auto draw = game.draw;
        game.update = [&, update] {
            starts.push_back(std::chrono::steady_clock::now());
            update();
        };
        game.draw = [&, draw] {
            draw();
            std::this_thread::sleep_until(starts.back() + work);
            worked.push_back(std::chrono::steady_clock::now() - starts.back());
        };
        driver.key(SDLK_SPACE);
        driver.frame();
        const int wrong = driver.wrong_card();
        starts.clear();
        worked.clear();
        int frames = 0;
        // From the frame of the press to the one in which the message has run out.
        const auto shown = timed([&] {
            press_card(driver, wrong);
            for (frames = 1; describe(game).toast.has_value(); ++frames) {
                driver.frame();
            }
        });
        EXPECT_EQ(frames, FEEDBACK_DURATION);
        ASSERT_GE(starts.size(), static_cast<std::size_t>(FEEDBACK_DURATION));
        // Never faster than the rate, nor than the frames themselves: 59 whole gaps.
        const Seconds shortest = (FEEDBACK_DURATION - 1) * std::max(period, Seconds(work));
        EXPECT_GE(shown.count(), shortest.count() - 0.002);
        // What the loop waited beyond a frame's own length or the rate, whichever is longer.
        // A loop that waits a period after a slow frame shows a whole period in most frames; a
        // busy machine's late wake-up shows in a few.
        std::vector<double> waited_beyond;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            const Seconds gap = starts[i + 1] - starts[i];
            waited_beyond.push_back((gap - std::max(period, worked[i])).count());
        }
        std::nth_element(waited_beyond.begin(), waited_beyond.begin() + waited_beyond.size() / 2,
                         waited_beyond.end());
        EXPECT_LT(waited_beyond[waited_beyond.size() / 2], period.count() / 2)
            << "the median frame waited that much beyond its length or the rate";
    }
}
