// The instruction legible on every board: kept in the medium font and wrapped inside its panel,
// the panel grown to hold its lines and the cards below it shorter, pressed where they are drawn,
// in the window and on the page alike.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_page.h"
#include "game_driver.h"
#include "recording_canvas.h"
#include "screens/board_layout.h"
#include "screens/screen.h"

namespace {

// What the game's board painter drew, recorded.
struct PaintedBoard {
    std::vector<DrawCall> instruction_lines;
};

class BoardPainter {
public:
    explicit BoardPainter(const GameDriver& driver)
        : canvas_(driver.settings.SCREEN_WIDTH, driver.settings.SCREEN_HEIGHT),
          ui_(canvas_, driver.language, driver.settings, ui_font_loader()),
          settings_(driver.settings) {}

    PaintedBoard paint(const ScreenModel& model) {
        canvas_.calls.clear();
        ScreenPainter painter{ui_,
                              canvas_,
                              settings_,
                              false,
                              [this](int size) -> const Font& { return prompt_font(size); },
                              [](const Rect&, const std::string&, const BlockStyle&) {}};
        screen_for(GAME_STATES.PLAYING)->paint(painter, model);
        PaintedBoard painted;
        for (const DrawCall& text : canvas_.texts()) {
            for (const auto& [size, font] : prompt_fonts_) {
                if (text.font == font.get()) {
                    painted.instruction_lines.push_back(text);
                }
            }
        }
        return painted;
    }

private:
    const Font& prompt_font(int size) {
        std::unique_ptr<Font>& font = prompt_fonts_[size];
        if (!font) {
            font = ui_font_loader()(size);
        }
        return *font;
    }

    RecordingCanvas canvas_;
    UIRenderer ui_;
    DisplaySettings settings_;
    std::map<int, std::unique_ptr<Font>> prompt_fonts_;
};

std::string joined(const std::vector<DrawCall>& lines) {
    std::string text;
    for (const DrawCall& line : lines) {
        text += (text.empty() ? "" : " ") + line.text;
    }
    return text;
}

// The panel and the cards as the layout gives them for an instruction of one or two lines: one
// line keeps the panel and the cards of the first layout; two lines grow the panel by a line and
// its gap, and the twelve cards lose a third of that each.
struct BoardShape {
    DisplayMode screen;
    int lines;
    int cards;
    Rect panel;
    int card_w;
    int card_h;
};

const BoardShape BOARD_SHAPES[] = {
    {{1440, 900}, 1, 8, {140, 126, 1160, 93}, 279, 293},
    {{1440, 900}, 2, 12, {140, 126, 1160, 172}, 279, 164},
    {{1100, 740}, 1, 8, {30, 126, 1040, 76}, 249, 222},
    {{1100, 740}, 1, 12, {30, 126, 1040, 76}, 249, 143},
    {{1100, 740}, 2, 12, {30, 126, 1040, 142}, 249, 121},
};

const BoardShape* shape_for(DisplayMode screen, int lines, int cards) {
    for (const BoardShape& shape : BOARD_SHAPES) {
        if (shape.screen.w == screen.w && shape.lines == lines && shape.cards == cards) {
            return &shape;
        }
    }
    return nullptr;
}

}  // namespace

// Every instruction of every level, at both ends of the window sizes: drawn in the medium font,
// whole, inside the panel's padding, on one line or two; the panel as tall as its lines need and
// the cards below it, as wide as before, in rows 14 apart and clear of the bottom margin.
TEST(InstructionLayout, EveryInstructionInTheMediumFontInsideItsPanel) {
    for (const DisplayMode screen : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        GameDriver driver(screen, 11);
        Game& game = *driver.game;
        BoardPainter painter(driver);
        const int medium = driver.settings.FONT_SIZE_MEDIUM;
        std::map<const BoardShape*, int> boards_of_shape;
        for (int level = 0; level < TOTAL_LEVELS; ++level) {
            game.start_level(level);
            for (int trial = 0; trial < TRIALS_PER_LEVEL; ++trial) {
                driver.frame();
                const ScreenModel model = describe(game);
                ASSERT_TRUE(model.board);
                const BoardModel& board = *model.board;
                SCOPED_TRACE(board.prompt + " at " + std::to_string(screen.w));
                EXPECT_EQ(board.prompt_font_size, medium);

                const PaintedBoard painted = painter.paint(model);
                const std::vector<DrawCall>& lines = painted.instruction_lines;
                EXPECT_EQ(joined(lines), board.prompt);
                const Rect inside =
                    board.prompt_rect.inflate(-2 * PROMPT_PADDING_X, -2 * PROMPT_PADDING_Y);
                for (const DrawCall& line : lines) {
                    EXPECT_TRUE(inside.contains(line.rect.x, line.rect.y) &&
                                inside.contains(line.rect.right() - 1, line.rect.bottom() - 1))
                        << line;
                }
                const int line_count = static_cast<int>(lines.size());
                const int cards = static_cast<int>(board.cards.size());
                const BoardShape* shape = shape_for(screen, line_count, cards);
                ASSERT_NE(shape, nullptr) << line_count << " lines, " << cards << " cards";
                ++boards_of_shape[shape];
                EXPECT_EQ(board.prompt_rect, shape->panel);

                const int rows = cards / Game::GRID_COLUMNS;
                const Rect& first = board.cards.front().rect;
                const Rect& last = board.cards.back().rect;
                EXPECT_EQ(first.y, board.prompt_rect.bottom() + 16);
                EXPECT_LE(last.bottom(), screen.h - 64);
                for (const CardModel& card : board.cards) {
                    EXPECT_EQ(card.rect.w, shape->card_w);
                    EXPECT_EQ(card.rect.h, shape->card_h);
                }
                EXPECT_EQ(last.y, first.y + (rows - 1) * (first.h + 14));
                driver.play_trial_by_keys();
                driver.let_feedback_run_out();
            }
        }
        // Every shape of board this size has occurs.
        for (const BoardShape& shape : BOARD_SHAPES) {
            if (shape.screen.w == screen.w) {
                EXPECT_GT(boards_of_shape[&shape], 0) << shape.lines << " lines, " << shape.cards;
            }
        }
    }
}

// A press lands on the card drawn at that place: the strip that the grown panel took from the
// first row presses nothing, and the edges of the shorter cards press the card they belong to.
TEST(InstructionLayout, PressesFollowTheShorterCards) {
    for (const DisplayMode screen : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        GameDriver driver(screen);
        Game& game = *driver.game;
        game.start_level(TOTAL_LEVELS - 1);
        driver.frame();
        const BoardModel board = *describe(game).board;
        ASSERT_GT(board.prompt_rect.h, static_cast<int>(driver.settings.FONT_SIZE_MEDIUM * 1.9));
        const Trial& trial = *game.level_manager().get_current_trial();
        const auto found = [&] {
            int count = 0;
            const ScreenModel now = describe(game);
            for (const CardModel& card : now.board->cards) {
                count += card.found;
            }
            return count;
        };

        // Inside the panel, where the first layout had its first row of cards.
        driver.click(board.cards[0].rect.centerx(), board.prompt_rect.bottom() - 4);
        // Between the panel and the cards, and below the last row.
        driver.click(board.cards[0].rect.centerx(), board.prompt_rect.bottom() + 8);
        driver.click(board.cards.back().rect.centerx(), board.cards.back().rect.bottom() + 2);
        driver.frame();
        EXPECT_EQ(found(), 0);
        EXPECT_FALSE(describe(game).toast) << "a press on no card shows no message";

        // The first named card by its top edge, the second by its bottom edge.
        const Rect& first = board.cards[static_cast<std::size_t>(trial.sequence[0])].rect;
        const Rect& second = board.cards[static_cast<std::size_t>(trial.sequence[1])].rect;
        driver.click(first.x + 1, first.y);
        driver.frame();
        EXPECT_EQ(found(), 1);
        driver.click(second.right() - 2, second.bottom() - 1);
        driver.frame();
        EXPECT_EQ(found(), 2);
        const ScreenModel after = describe(game);
        EXPECT_TRUE(after.board->cards[static_cast<std::size_t>(trial.sequence[0])].found);
        EXPECT_TRUE(after.board->cards[static_cast<std::size_t>(trial.sequence[1])].found);
    }
}

// The page draws the board from the same layout: the instruction's block is the grown panel, at
// the medium size, and every card's block is the card as the window draws it.
TEST(InstructionLayout, ThePageGetsTheGrownPanelAndTheShorterCards) {
    GameSetup setup;
    setup.web_build = true;
    GameDriver driver(std::move(setup));
    auto page = std::make_shared<FakePage>();
    const auto overlay = install_web_dom_overlay(*driver.game, "dalvo_41", page);
    driver.game->start_level(TOTAL_LEVELS - 1);
    driver.frame();
    ASSERT_FALSE(page->states.empty());
    const std::string& payload = page->states.back();
    const BoardModel board = *driver.view().board;
    const auto block_start = [](const Rect& rect, const std::string& text) {
        return R"({"x": )" + std::to_string(rect.x) + R"(, "y": )" + std::to_string(rect.y) +
               R"(, "w": )" + std::to_string(rect.w) + R"(, "h": )" + std::to_string(rect.h) +
               R"(, "text": )" + _json_string(text) + R"(, "fontSize": 49,)";
    };
    EXPECT_EQ(board.prompt_rect, (Rect{140, 126, 1160, 172}));
    EXPECT_NE(payload.find(block_start(board.prompt_rect, board.prompt)), std::string::npos)
        << payload;
    ASSERT_EQ(board.cards.size(), 12u);
    for (const CardModel& card : board.cards) {
        EXPECT_EQ(card.rect.h, 164);
        EXPECT_NE(payload.find(block_start(card.rect, card.text)), std::string::npos) << card.text;
    }
}

// Instructions longer than the game's own: the font shrinks only when the grown panel would leave
// the cards lower than a one-line panel, a size at a time and never below the small size; the
// panel still holds every line. Measured with a font of 1 pixel per size and code point and lines
// one and a half sizes high, at 1440 x 900 (medium 49, small 34; one-line panel 93).
TEST(InstructionLayout, TheFontShrinksOnlyWhenTheCardsWouldGetTooLow) {
    std::map<int, std::unique_ptr<FakeFont>> fonts;
    const auto font_at = [&](int size) -> const Font& {
        std::unique_ptr<FakeFont>& font = fonts[size];
        if (!font) {
            font = std::make_unique<FakeFont>(size * 3 / 2, size);
        }
        return *font;
    };
    const DisplaySettings settings = settings_for_screen({1440, 900});
    ASSERT_EQ(settings.FONT_SIZE_MEDIUM, 49);
    ASSERT_EQ(settings.FONT_SIZE_SMALL, 34);
    // 22 words of 1 code point: at 49 a line of 1124 holds 11 of them ("가 가 ..." is 21 code
    // points, 1029 wide), so 22 take two lines.
    const auto words = [](int count) {
        std::string text = "가";
        for (int i = 1; i < count; ++i) {
            text += " 가";
        }
        return text;
    };
    struct Case {
        int words;
        int font_size;
        int panel_h;
        int card_h;
    };
    // At 49 a line is 73 high, 81 with its gap; the one-line panel keeps 93 - 73 = 20 around its
    // line. 12 cards keep at least 93 each while the panel is at most 900 - 126 - 80 - 28 - 3 * 93
    // = 387 high, that is 4 lines at 49 (4 * 81 - 8 + 20 = 336). 55 words take 5 lines at 49
    // (417 high) and still at 48 to 46 (at 46, 12 words a line of 69 + 8: 397); at 45 a line is
    // 67 + 8 and 5 * 75 - 8 + 20 = 387 just leaves the cards their 93.
    const Case cases[] = {
        {1, 49, 93, 191},
        {22, 49, 174, 164},
        {44, 49, 336, 110},
        {55, 45, 387, 93},
    };
    for (const Case& c : cases) {
        const BoardLayout layout = board_layout(settings, 12, 4, words(c.words), font_at);
        EXPECT_EQ(layout.prompt_font_size, c.font_size) << c.words << " words";
        EXPECT_EQ(layout.prompt_rect, (Rect{140, 126, 1160, c.panel_h})) << c.words << " words";
        ASSERT_EQ(layout.cell_rects.size(), 12u);
        EXPECT_EQ(layout.cell_rects[0].y, 126 + c.panel_h + 16);
        EXPECT_EQ(layout.cell_rects[0].h, c.card_h) << c.words << " words";
        EXPECT_EQ(layout.cell_rects[0].w, 279);
    }
    // Far too long for any size: the small size, and a panel that holds all its lines (at 34, 17
    // words a line of 51 + 8: 24 lines, 24 * 59 - 8 + 20 = 1428), the cards left what remains.
    const BoardLayout overlong = board_layout(settings, 12, 4, words(400), font_at);
    EXPECT_EQ(overlong.prompt_font_size, 34);
    EXPECT_EQ(overlong.prompt_rect.h, 1428);
}
