// Golden images: screens of the real game at 1440 x 900 (a few at 1100 x 740), drawn with the
// shipped font and a fixed seed, compared with the images in tests/golden/. Every channel of every
// pixel may differ by at most GOLDEN_TOLERANCE (rounding in the antialiasing of another build);
// anything more is a drawing change. On a failure the actual image is written beside the expected
// one, with a .actual.png suffix. `make golden` writes the images anew from the current drawing
// code.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_driver.h"
#include "recording_voice.h"
#include "records_fixture.h"

namespace {

constexpr int GOLDEN_TOLERANCE = 2;

std::filesystem::path golden_dir() {
    return std::filesystem::path(DALVO_SOURCE_DIR) / "tests" / "golden";
}

// The frame surface as tightly packed RGB bytes.
std::vector<unsigned char> rgb_of(const SDL_Surface* surface) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(surface->w) * surface->h * 3);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(row[x], surface->format, &r, &g, &b);
            unsigned char* out = &rgb[(static_cast<std::size_t>(y) * surface->w + x) * 3];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    return rgb;
}

bool write_png(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int w,
               int h) {
    return stbi_write_png(path.string().c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

struct StbImageDeleter {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

void expect_golden(const std::string& name, const SDL_Surface* frame) {
    const std::vector<unsigned char> actual = rgb_of(frame);
    const std::filesystem::path expected_path = golden_dir() / (name + ".png");
    const std::filesystem::path actual_path = golden_dir() / (name + ".actual.png");
    if (std::getenv("DALVO_GOLDEN_UPDATE") != nullptr) {
        ASSERT_TRUE(write_png(expected_path, actual, frame->w, frame->h)) << expected_path;
        std::filesystem::remove(actual_path);
        return;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    const std::unique_ptr<unsigned char, StbImageDeleter> expected(
        stbi_load(expected_path.string().c_str(), &w, &h, &channels, 3));
    ASSERT_TRUE(expected) << "no golden image " << expected_path << "; run make golden";
    ASSERT_EQ(w, frame->w);
    ASSERT_EQ(h, frame->h);
    std::size_t differing = 0;
    int worst = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const int difference = std::abs(int{actual[i]} - int{expected.get()[i]});
        if (difference > GOLDEN_TOLERANCE) {
            first = differing == 0 ? i : first;
            ++differing;
        }
        worst = std::max(worst, difference);
    }
    if (differing > 0) {
        write_png(actual_path, actual, frame->w, frame->h);
        const std::size_t pixel = first / 3;
        ADD_FAILURE() << name << ": " << differing << " channel values differ by more than "
                      << GOLDEN_TOLERANCE << " (at most " << worst << "), the first at ("
                      << pixel % static_cast<std::size_t>(w) << ", "
                      << pixel / static_cast<std::size_t>(w) << "); the actual image is "
                      << actual_path;
    } else {
        std::filesystem::remove(actual_path);
    }
}

// The game as every machine draws it: the shipped font, not an installed one.
GameSetup golden_setup() {
    GameSetup setup;
    setup.seed = 41;
    setup.font_loader = [](int size) -> std::unique_ptr<Font> {
        return load_ui_font_from(size, FontSources{DALVO_TEST_FONT, {}, DALVO_TEST_FONT});
    };
    return setup;
}

}  // namespace

TEST(Golden, Menu) {
    GameDriver driver(golden_setup());
    driver.frame();
    expect_golden("menu", driver.game->screen());
}

// A game stopped at level 7 to continue, and the option "메시지를 천천히" turned on.
TEST(Golden, MenuWithAGameToContinue) {
    const std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    {
        std::ofstream(file, std::ios::binary)
            << R"({"players":{"기본":{"level":7,"finished":false}},"options":{"slow_messages":true}})";
    }
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup));
    driver.frame();
    expect_golden("menu_continue", driver.game->screen());
}

TEST(Golden, BoardWithTheFocusRing) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_SPACE);
    driver.key(SDLK_RIGHT);
    driver.key(SDLK_DOWN);
    driver.frame();
    ASSERT_EQ(focus_index(driver.view()), 5);
    expect_golden("board", driver.game->screen());
}

TEST(Golden, LevelSummaryOverTheVeil) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_SPACE);
    driver.frame();
    for (int trial = 0; trial < TRIALS_PER_LEVEL; ++trial) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    driver.frame();
    ASSERT_EQ(driver.view().screen, "level_complete");
    expect_golden("level_complete", driver.game->screen());
}

TEST(Golden, Guide) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_i);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "license");
    expect_golden("guide", driver.game->screen());
}

TEST(Golden, ToastOfAWrongPress) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_SPACE);
    driver.frame();
    const int wrong = driver.wrong_card();
    driver.move_focus_to(wrong);
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_TRUE(driver.view().toast.has_value());
    expect_golden("toast_wrong", driver.game->screen());
}

TEST(Golden, FoundCardOnceItsMessageRanOut) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_SPACE);
    driver.frame();
    const Trial& trial = *driver.game->level_manager().get_current_trial();
    driver.move_focus_to(trial.sequence[0]);
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.let_feedback_run_out();
    driver.frame();
    ASSERT_EQ(driver.view().screen, "playing");
    ASSERT_FALSE(driver.view().toast.has_value());
    expect_golden("found_card", driver.game->screen());
}

TEST(Golden, BoardOfTwelveCards) {
    GameDriver driver(golden_setup());
    driver.game->start_level(TOTAL_LEVELS - 1);
    driver.frame();
    ASSERT_EQ(card_rects(driver.view()).size(), 12u);
    expect_golden("board_12", driver.game->screen());
}

// The first three-step level, and the four-step board in the smallest window: the instructions
// that take two lines.
TEST(Golden, LongerInstructionBoards) {
    struct Board {
        const char* name;
        DisplayMode screen;
        int level_index;
    };
    for (const Board board :
         {Board{"board_3_steps", {1440, 900}, 7}, Board{"board_3_steps_1100x740", {1100, 740}, 7},
          Board{"board_12_1100x740", {1100, 740}, TOTAL_LEVELS - 1}}) {
        SCOPED_TRACE(board.name);
        GameDriver driver(golden_setup(), board.screen);
        driver.game->start_level(board.level_index);
        driver.frame();
        ASSERT_EQ(driver.view().board->cards.size(), 12u);
        expect_golden(board.name, driver.game->screen());
    }
}

TEST(Golden, GameCompleteSummary) {
    GameDriver driver(golden_setup());
    driver.game->start_level(TOTAL_LEVELS - 1);
    driver.frame();
    for (int trial = 0; trial < TRIALS_PER_LEVEL; ++trial) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    driver.frame();
    ASSERT_EQ(driver.view().screen, "game_complete");
    expect_golden("game_complete", driver.game->screen());
}

TEST(Golden, GuideScrolledToItsEnd) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_i);
    driver.key(SDLK_END);
    driver.frame();
    ASSERT_GT(driver.view().guide_offset, 0);
    expect_golden("guide_end", driver.game->screen());
}

TEST(Golden, BoardAtTheSmallestWindow) {
    GameDriver driver(golden_setup(), DisplayMode{1100, 740});
    driver.key(SDLK_SPACE);
    driver.key(SDLK_RIGHT);
    driver.frame();
    ASSERT_EQ(focus_index(driver.view()), 1);
    expect_golden("board_1100x740", driver.game->screen());
}

TEST(Golden, RecordsOfAWeek) {
    const std::filesystem::path root = fresh_test_dir("golden");
    records_fixture::write_week(root / "logs", root / "fallback");
    GameDriver driver(records_fixture::records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "records");
    expect_golden("records", driver.game->screen());
}

TEST(Golden, RecordsWithNoneYet) {
    const std::filesystem::path root = fresh_test_dir("golden_none");
    GameDriver driver(records_fixture::records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    expect_golden("records_empty", driver.game->screen());
}

// The records screen's other views, each reached by its key: the month's calendar, the weeks,
// the sessions' first page and every player.
TEST(Golden, RecordsViews) {
    const std::filesystem::path root = fresh_test_dir("golden_views");
    records_fixture::write_week(root / "logs", root / "fallback");
    records_fixture::write_other_players(root / "logs");
    for (const auto& [key, name] :
         std::vector<std::pair<SDL_Keycode, std::string>>{{SDLK_2, "records_month"},
                                                          {SDLK_3, "records_weeks"},
                                                          {SDLK_4, "records_sessions"},
                                                          {SDLK_5, "records_everyone"}}) {
        GameDriver driver(records_fixture::records_setup(root));
        driver.key(SDLK_r);
        driver.key(key);
        driver.frame();
        ASSERT_EQ(driver.view().screen, "records");
        expect_golden(name, driver.game->screen());
    }
}

// The smallest window keeps every part of the records on the screen, with fewer sessions listed.
TEST(Golden, RecordsOfAWeekInTheSmallestWindow) {
    const std::filesystem::path root = fresh_test_dir("golden_small");
    records_fixture::write_week(root / "logs", root / "fallback");
    GameDriver driver(records_fixture::records_setup(root), {1100, 740});
    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "records");
    expect_golden("records_1100x740", driver.game->screen());
}

namespace {

// Twelve players of a day centre, the third of them chosen, kept in `file`.
void write_twelve_players(const std::filesystem::path& file) {
    Progress progress;
    const char* names[] = {"기본",   "김순자", "이영희", "박정숙", "최옥순", "정말순",
                           "강춘자", "조영자", "윤복순", "장미숙", "임정희", "한길동 할아버지"};
    for (int i = 1; i < 12; ++i) {
        progress.people.add(names[i], i, "p0000000000" + std::to_string(10 + i));
    }
    progress.people.chosen = progress.people.players[2].id;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << progress_json(progress);
}

}  // namespace

// Twelve players fit the smallest window, each card whole, and "새 사람" after them.
TEST(Golden, TwelvePlayersInTheSmallestWindow) {
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_twelve_players(file);
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup), {1100, 740});
    driver.key(SDLK_n);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "players");
    expect_golden("players_1100x740", driver.game->screen());
}

// The menu of a device with several players says who is playing.
TEST(Golden, MenuOfOneOfSeveralPlayers) {
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    write_twelve_players(file);
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup));
    driver.frame();
    expect_golden("menu_players", driver.game->screen());
}

// A new player's name half typed: "김순" typed, "자" still being composed.
TEST(Golden, NameEntryWithASyllableComposed) {
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup));
    driver.key(SDLK_n);
    driver.frame();
    // The focus starts on the one player there is: "새 사람" is the next card.
    driver.key(SDLK_RIGHT);
    driver.key(SDLK_RETURN);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "player_name");
    driver.text("김순");
    driver.editing("자");
    driver.key(SDLK_RIGHT);
    driver.frame();
    expect_golden("name_entry", driver.game->screen());
}

// The carers' settings, opened by S pressed twice: every option at its default, the focus ring
// on the first row; and in the smallest window with choices made, the ring on the last row.
TEST(Golden, SettingsAtTheirDefaults) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_s);
    driver.key(SDLK_s);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "settings");
    expect_golden("settings", driver.game->screen());
}

TEST(Golden, SettingsChosenInTheSmallestWindow) {
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    {
        std::ofstream(file, std::ios::binary)
            << R"({"options":{"slow_messages":false,"messages_until_press":true,)"
               R"("session_minutes":15,"start_level":9,"adapt_levels":true}})";
    }
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup), {1100, 740});
    driver.key(SDLK_s);
    driver.key(SDLK_s);
    for (int i = 0; i < 3; ++i) {
        driver.key(SDLK_DOWN);
    }
    driver.frame();
    ASSERT_EQ(driver.view().screen, "settings");
    expect_golden("settings_1100x740", driver.game->screen());
}

// The menu while its settings button waits for the confirming press.
TEST(Golden, MenuAskingToConfirmTheSettings) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_s);
    driver.frame();
    expect_golden("menu_settings_armed", driver.game->screen());
}

// The calm end of a game whose ten minutes are up, after its first level.
TEST(Golden, DoneForToday) {
    std::filesystem::path file = fresh_test_dir("today") / PROGRESS_FILE_NAME;
    {
        std::ofstream(file, std::ios::binary)
            << R"({"options":{"slow_messages":false,"session_minutes":10}})";
    }
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    GameSetup setup = golden_setup();
    setup.progress_storage = progress_file_storage([file] { return file; });
    setup.level_clock = [now] { return *now; };
    GameDriver driver(std::move(setup));
    driver.key(SDLK_SPACE);
    driver.frame();
    *now += std::chrono::minutes(11);
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    driver.frame();
    ASSERT_EQ(driver.view().screen, "done_for_today");
    expect_golden("done_for_today", driver.game->screen());
}

// Where the computer has a voice service: the menu's switch "소리로 듣기" (off), and the line the
// menu shows once it was asked for on a computer without a Korean voice.
TEST(Golden, MenuWithTheVoiceSwitch) {
    RecordingVoice voice;
    GameSetup setup = golden_setup();
    setup.voice = voice.engine();
    GameDriver driver(std::move(setup));
    driver.frame();
    expect_golden("menu_voice", driver.game->screen());
}

TEST(Golden, MenuWithoutAKoreanVoice) {
    RecordingVoice voice;
    voice.korean = false;
    GameSetup setup = golden_setup();
    setup.voice = voice.engine();
    GameDriver driver(std::move(setup), {1100, 740});
    driver.key(SDLK_v);
    driver.frame();
    expect_golden("menu_no_voice_1100x740", driver.game->screen());
}

// The board read aloud: "다시 듣기" in the top bar, beside the task's line at both sizes.
TEST(Golden, BoardReadAloud) {
    for (const auto& [screen, name] :
         {std::pair{DisplayMode{1440, 900}, "board_read_aloud"},
          std::pair{DisplayMode{1100, 740}, "board_read_aloud_1100x740"}}) {
        RecordingVoice voice;
        GameSetup setup = golden_setup();
        setup.voice = voice.engine();
        GameDriver driver(std::move(setup), screen);
        driver.key(SDLK_v);
        driver.key(SDLK_SPACE);
        driver.frame();
        ASSERT_EQ(voice.readings.size(), 1U);
        expect_golden(name, driver.game->screen());
    }
}

namespace {

// A settings file and a status of the test's own, without any network behind them.
struct FakeReplication {
    ReplicationForm form;
    std::optional<ReplicationStatus> status;
    ReplicationControl control() {
        ReplicationControl control;
        control.read = [this] { return form; };
        control.apply = [this](const ReplicationForm& changed) {
            form = changed;
            return std::string();
        };
        control.status = [this] { return form.enabled ? status : std::nullopt; };
        control.sync_now = [] {};
        return control;
    }
};

FakeReplication centre_settings() {
    FakeReplication fake;
    fake.form = {true,
                 {"https://couch.centre.example:6984", "centre", "tablet-1", "a secret word"}};
    fake.status = ReplicationStatus{"2026-03-02T10:20:41", 12, 30, 2,
                                    "사용자 이름이나 비밀번호가 맞지 않습니다."};
    return fake;
}

}  // namespace

// Where the game can send, the settings show the way to the centre's server under their rows,
// in the smallest window too.
TEST(Golden, SettingsWithTheWayToTheCentresServer) {
    for (const DisplayMode mode : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        FakeReplication fake = centre_settings();
        GameSetup setup = golden_setup();
        setup.replication = fake.control();
        GameDriver driver(std::move(setup), mode);
        driver.key(SDLK_s);
        driver.key(SDLK_s);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "settings");
        expect_golden(mode.w == 1440 ? "settings_replication" : "settings_replication_1100x740",
                      driver.game->screen());
    }
}

// The page on, with a status that names an error; the password only as dots; the address field
// being typed into, in the smallest window too.
TEST(Golden, ReplicationPage) {
    for (const DisplayMode mode : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        FakeReplication fake = centre_settings();
        GameSetup setup = golden_setup();
        setup.replication = fake.control();
        GameDriver driver(std::move(setup), mode);
        driver.key(SDLK_s);
        driver.key(SDLK_s);
        driver.key(SDLK_c);
        driver.key(SDLK_DOWN);
        driver.key(SDLK_RETURN);
        driver.text("-2");
        driver.frame();
        ASSERT_EQ(driver.game->state(), "replication");
        expect_golden(mode.w == 1440 ? "replication" : "replication_1100x740",
                      driver.game->screen());
    }
}

// Turning it on first says what is sent where.
TEST(Golden, ReplicationNoticeBeforeTurningOn) {
    FakeReplication fake = centre_settings();
    fake.form.enabled = false;
    GameSetup setup = golden_setup();
    setup.replication = fake.control();
    GameDriver driver(std::move(setup));
    driver.key(SDLK_s);
    driver.key(SDLK_s);
    driver.key(SDLK_c);
    for (int i = 0; i < REPLICATION_SWITCH_ROW; ++i) {
        driver.key(SDLK_DOWN);
    }
    driver.key(SDLK_SPACE);
    driver.frame();
    expect_golden("replication_notice", driver.game->screen());
}

// "모두 보기" read from the centre's server: the line that says so beside the day, and the way
// back to the device's own records at the tabs' right.
TEST(Golden, RecordsEveryoneFromTheCentre) {
    const std::filesystem::path root = fresh_test_dir("golden_centre");
    records_fixture::write_week(root / "logs", root / "fallback");
    records_fixture::write_other_players(root / "logs");
    GameSetup setup = records_fixture::records_setup(root);
    std::vector<PlayerOverview> centre;
    {
        GameDriver device(records_fixture::records_setup(root));
        device.key(SDLK_r);
        device.key(SDLK_5);
        device.frame();
        centre = device.view().records->players;
    }
    ASSERT_FALSE(centre.empty());
    // A member of another device's, after this one's.
    PlayerOverview other = centre.front();
    other.id = "p0000000000b2";
    other.name = "이영희";
    centre.push_back(other);
    setup.read_centre = [centre](const std::string&, const std::function<bool()>&) {
        return CentreRead{centre, "기관 서버 · 기기 2대의 기록", true};
    };
    GameDriver driver(std::move(setup));
    driver.key(SDLK_r);
    driver.key(SDLK_5);
    driver.key(SDLK_d);
    driver.frame();
    for (int i = 0; i < 500 && !driver.view().records->centre->shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        driver.frame();
    }
    ASSERT_TRUE(driver.view().records->centre->shown);
    expect_golden("records_everyone_centre", driver.game->screen());
}
