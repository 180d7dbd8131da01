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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_driver.h"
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
    ASSERT_EQ(driver.game->keyboard_focus_index(), 5);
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
    ASSERT_EQ(driver.game->state(), "level_complete");
    expect_golden("level_complete", driver.game->screen());
}

TEST(Golden, Guide) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_i);
    driver.frame();
    ASSERT_EQ(driver.game->state(), "license");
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
    ASSERT_GT(driver.game->feedback_timer(), 0);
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
    ASSERT_EQ(driver.game->state(), "playing");
    ASSERT_EQ(driver.game->feedback_timer(), 0);
    expect_golden("found_card", driver.game->screen());
}

TEST(Golden, BoardOfTwelveCards) {
    GameDriver driver(golden_setup());
    driver.game->start_level(TOTAL_LEVELS - 1);
    driver.frame();
    ASSERT_EQ(driver.game->cell_rects().size(), 12u);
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
        ASSERT_EQ(describe(*driver.game).board->cards.size(), 12u);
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
    ASSERT_EQ(driver.game->state(), "game_complete");
    expect_golden("game_complete", driver.game->screen());
}

TEST(Golden, GuideScrolledToItsEnd) {
    GameDriver driver(golden_setup());
    driver.key(SDLK_i);
    driver.key(SDLK_END);
    driver.frame();
    ASSERT_GT(driver.game->license_scroll_offset(), 0);
    expect_golden("guide_end", driver.game->screen());
}

TEST(Golden, BoardAtTheSmallestWindow) {
    GameDriver driver(golden_setup(), DisplayMode{1100, 740});
    driver.key(SDLK_SPACE);
    driver.key(SDLK_RIGHT);
    driver.frame();
    ASSERT_EQ(driver.game->keyboard_focus_index(), 1);
    expect_golden("board_1100x740", driver.game->screen());
}

TEST(Golden, RecordsOfAWeek) {
    const std::filesystem::path root = fresh_test_dir("golden");
    records_fixture::write_week(root / "logs", root / "fallback");
    GameDriver driver(records_fixture::records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    ASSERT_EQ(driver.game->state(), "records");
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
        ASSERT_EQ(driver.game->state(), "records");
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
    ASSERT_EQ(driver.game->state(), "records");
    expect_golden("records_1100x740", driver.game->screen());
}
