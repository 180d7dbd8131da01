// The next instruction of a level takes a board laid out as the one before it: the game repaints
// and shows its panel, the cards and the top bar, not the whole window, and what the window shows
// then is the board drawn whole. The instruction's size is still the largest at which it fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "screens/screen_model.h"
#include "senior_helpers.h"
#include "window/present_path.h"

namespace {

Uint32& window_pixel(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch)[x];
}

std::vector<Uint32> colours_of(const SDL_Surface* surface) {
    std::vector<Uint32> colours;
    colours.reserve(static_cast<std::size_t>(surface->w) * surface->h);
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            colours.push_back(reinterpret_cast<const Uint32*>(
                                  static_cast<const Uint8*>(surface->pixels) +
                                  static_cast<std::ptrdiff_t>(y) * surface->pitch)[x] &
                              0xFFFFFF);
        }
    }
    return colours;
}

std::size_t differing(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i];
    }
    return count;
}

std::size_t trial_index(const Game& game) {
    return game.level_manager().current_trial.value_or(0);
}

}  // namespace

// On boards of 8 and 12 cards, with short and long instructions, in windows of the start-up size
// and scaled: a mark in the window's margin beside the cards, where no element lies, outlives the
// next instruction (a whole present would cover it), while the frame equals the board drawn whole
// and the window shows it.
TEST(NextInstruction, RepaintsOnlyWhatChangedAndShowsTheBoardDrawnWhole) {
    constexpr Uint32 kMark = 0xFF00FF;
    struct Case {
        DisplayMode screen;
        int window_w;
        int window_h;
    };
    for (const Case c : {Case{{1440, 900}, 1440, 900}, Case{{1100, 740}, 1100, 740},
                         Case{{1440, 900}, 2000, 1100}}) {
        GameDriver driver(c.screen);
        Game& game = *driver.game;
        SDL_SetWindowSize(game.window(), c.window_w, c.window_h);
        // Whether the last frame painted: the board paints through its top bar, and a frame left
        // as it was calls no screen operation. Each frame's update starts the count anew.
        int painted = 0;
        game.update = [&painted, update = game.update] {
            painted = 0;
            update();
        };
        UIRenderer& ui = game.ui_renderer();
        ui.draw_top_bar = [&painted, top_bar = ui.draw_top_bar](
                              const UIRenderer::Lines& left,
                              const std::optional<std::string>& center,
                              const std::optional<UIRenderer::Lines>& right) {
            ++painted;
            top_bar(left, center, right);
        };
        driver.key(SDLK_SPACE);
        driver.frame();
        int next_instructions = 0;
        for (const int level : {0, 7, 15, 19}) {
            game.start_level(level);
            driver.frame();
            const std::size_t trials = game.level_manager().trials.size();
            while (trial_index(game) + 1 < trials) {
                const std::string where = std::to_string(c.window_w) + "x" +
                                          std::to_string(c.window_h) + ", level " +
                                          std::to_string(level + 1) + ", instruction " +
                                          std::to_string(trial_index(game) + 2);
                const std::size_t was = trial_index(game);
                SDL_Surface* window = SDL_GetWindowSurface(game.window());
                ASSERT_NE(window, nullptr);
                ASSERT_EQ(window->w, c.window_w);
                const Rect dest = fitted_frame_rect(c.screen.w, c.screen.h, window->w, window->h);
                const Rect first_card = describe(game).board->cards.front().rect;
                const int mark_y = dest.y + first_card.centery() * dest.h / c.screen.h;
                window_pixel(window, dest.x + 2, mark_y) = kMark;

                driver.play_trial_by_keys();
                while (trial_index(game) == was &&
                       describe(game).screen != GAME_STATES.LEVEL_COMPLETE) {
                    driver.frame();
                }
                ASSERT_EQ(describe(game).screen, GAME_STATES.PLAYING) << where;
                ASSERT_GT(painted, 0) << where << ": the next instruction was not painted";
                ++next_instructions;
                EXPECT_EQ(window_pixel(window, dest.x + 2, mark_y) & 0xFFFFFF, kMark)
                    << where << ": the whole window was shown anew";

                window_pixel(window, dest.x + 2, mark_y) = window_pixel(window, dest.x + 3, mark_y);
                const std::vector<Uint32> frame = colours_of(game.screen());
                const std::vector<Uint32> shown = colours_of(window);
                driver.expose();
                driver.frame();
                EXPECT_EQ(differing(colours_of(game.screen()), frame), 0u)
                    << where << ": the frame differs from the board drawn whole";
                EXPECT_EQ(differing(colours_of(window), shown), 0u)
                    << where << ": the window differs from the board drawn whole";
            }
        }
        EXPECT_GT(next_instructions, 8);
    }
}

namespace {

// The shipped font, noting every text it renders.
class NotingFont final : public Font {
public:
    NotingFont(std::unique_ptr<TtfFont> font, std::shared_ptr<std::vector<std::string>> rendered)
        : font_(std::move(font)), rendered_(std::move(rendered)) {}
    int line_height() const override { return font_->line_height(); }
    TextSize text_size(std::string_view text) const override { return font_->text_size(text); }
    SurfacePtr render(std::string_view text, Color color) const override {
        rendered_->emplace_back(text);
        return font_->render(text, color);
    }

private:
    std::unique_ptr<TtfFont> font_;
    std::shared_ptr<std::vector<std::string>> rendered_;
};

bool rendered_any(const std::vector<std::string>& rendered, const std::vector<std::string>& texts) {
    return std::any_of(rendered.begin(), rendered.end(), [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    });
}

}  // namespace

// What a press brings that is known before it (the messages, the cards found, the level's next
// instruction and its cards) is rendered on the quiet frames before it: the frame that shows it
// only blends.
TEST(NextInstruction, ItsTextsAndTheMessagesAreRenderedOnTheQuietFramesBefore) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    auto rendered = std::make_shared<std::vector<std::string>>();
    GameSetup setup;
    setup.font_loader = [rendered](int size) -> std::unique_ptr<Font> {
        return std::make_unique<NotingFont>(open_test_font(size), rendered);
    };
    GameDriver driver(std::move(setup));
    Game& game = *driver.game;
    const std::vector<std::string> messages = {driver.language.get_text("wrong"),
                                               driver.language.get_text("correct"),
                                               driver.language.get_text("trial_done")};
    driver.key(SDLK_SPACE);
    driver.frame();
    int instructions = 0;
    for (const int level : {0, 7, 19}) {
        game.start_level(level);
        driver.frame();
        driver.frame();
        const std::size_t trials = game.level_manager().trials.size();
        while (trial_index(game) + 1 < trials) {
            const std::string where = "level " + std::to_string(level + 1) + ", instruction " +
                                      std::to_string(trial_index(game) + 2);
            driver.move_focus_to(driver.wrong_card());
            rendered->clear();
            driver.key(SDLK_SPACE);
            driver.frame();
            ASSERT_TRUE(driver.view().toast) << where;
            EXPECT_FALSE(rendered_any(*rendered, messages)) << where << ": a wrong press";
            driver.let_feedback_run_out();
            driver.frame();
            driver.frame();

            const std::size_t was = trial_index(game);
            const Trial& current = *game.level_manager().get_current_trial();
            std::vector<std::string> named;
            for (const int card : current.sequence) {
                named.push_back(current.cells[static_cast<std::size_t>(card)].text);
            }
            rendered->clear();
            driver.play_trial_by_keys();
            while (trial_index(game) == was) {
                driver.frame();
            }
            ASSERT_EQ(game.state(), GAME_STATES.PLAYING) << where;
            // The texts of the board now shown: its cards and the instruction's lines.
            const ScreenModel shown = driver.view();
            const BoardModel& board = *shown.board;
            std::vector<std::string> next_texts;
            for (const CardModel& card : board.cards) {
                next_texts.push_back(card.text);
            }
            const auto prompt_font = open_test_font(board.prompt_font_size);
            for (const std::string& line :
                 wrap_text(board.prompt, *prompt_font,
                           board.prompt_rect.inflate(-2 * PROMPT_PADDING_X, 0).w)) {
                next_texts.push_back(line);
            }
            ASSERT_GE(next_texts.size(), 9u);
            EXPECT_FALSE(rendered_any(*rendered, messages)) << where << ": the right presses";
            EXPECT_FALSE(rendered_any(*rendered, named)) << where << ": the cards found";
            EXPECT_FALSE(rendered_any(*rendered, next_texts))
                << where << ": the next instruction rendered its texts as it showed";
            ++instructions;
            driver.frame();
        }
    }
    EXPECT_GE(instructions, 9);
}
