/*
 * Works out where the instruction panel and the cards lie on the board and how large the
 * instruction is written. board_layout wraps the text with prompt_lines at a trial font size,
 * derives the panel's height from the lines, and checks what height that leaves the cards. It
 * repeats this at smaller sizes until both fit or the small size is reached, then places the panel
 * and hands the area below it to get_grid_rects.
 */
#include "screens/board_layout.h"

#include <algorithm>

#include "canvas.h"
#include "screens/screen_model.h"
#include "senior_helpers.h"

namespace {

constexpr int BOARD_TOP = 126;
constexpr int GAP_BELOW_PROMPT = 16;
// Free below the cards.
constexpr int BOTTOM_MARGIN = 64;
constexpr int CARD_GAP = 14;
// The line gap of draw_wrapped_text's default, with which the instruction is drawn.
constexpr int PROMPT_LINE_GAP = 8;

struct PromptLines {
    int block_height = 0;
    bool narrow_enough = true;
};

PromptLines prompt_lines(const std::string& prompt, const Font& font, int width) {
    const std::vector<std::string> lines = wrap_text(prompt, font, width);
    PromptLines set;
    // The last line has no gap below it: three lines of 40 with a gap of 8 make 3 * 48 - 8 = 136.
    set.block_height =
        static_cast<int>(lines.size()) * (font.line_height() + PROMPT_LINE_GAP) - PROMPT_LINE_GAP;
    // A single word wider than the panel cannot be wrapped.
    set.narrow_enough = std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return font.text_size(line).w <= width;
    });
    return set;
}

}  // namespace

BoardLayout board_layout(const DisplaySettings& settings, int cell_count, int columns,
                         const std::string& prompt,
                         const std::function<const Font&(int size)>& font_at) {
    const int board_width = std::min(1160, settings.SCREEN_WIDTH - 60);
    const int board_x = (settings.SCREEN_WIDTH - board_width) / 2;
    const int one_line_panel = static_cast<int>(settings.FONT_SIZE_MEDIUM * 1.9);
    const int text_width = board_width - 2 * PROMPT_PADDING_X;
    // A grown panel keeps the room around its lines that the one-line panel gives its line.
    const int room_around_lines = std::max(
        2 * PROMPT_PADDING_Y, one_line_panel - font_at(settings.FONT_SIZE_MEDIUM).line_height());
    // Rounds up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. Without cells or columns there
    // are 0 rows, and card_height then returns the whole area instead of dividing by zero.
    const int rows = columns > 0 && cell_count > 0 ? (cell_count + columns - 1) / columns : 0;
    const auto card_height = [&](int panel_height) {
        const int area_height =
            settings.SCREEN_HEIGHT - BOARD_TOP - panel_height - GAP_BELOW_PROMPT - BOTTOM_MARGIN;
        return rows > 0 ? (area_height - CARD_GAP * (rows - 1)) / rows : area_height;
    };

    int size = settings.FONT_SIZE_MEDIUM;
    int panel_height = one_line_panel;
    for (;; --size) {
        const PromptLines lines = prompt_lines(prompt, font_at(size), text_width);
        panel_height = std::max(one_line_panel, lines.block_height + room_around_lines);
        const bool fits = lines.narrow_enough && card_height(panel_height) >= one_line_panel;
        // At the small size the loop ends even if the text does not fit; size and panel_height
        // still belong to the same pass.
        if (fits || size <= settings.FONT_SIZE_SMALL) {
            break;
        }
    }

    BoardLayout layout;
    layout.prompt_font_size = size;
    layout.prompt_rect = {board_x, BOARD_TOP, board_width, panel_height};
    const Rect area{
        board_x, layout.prompt_rect.bottom() + GAP_BELOW_PROMPT, board_width,
        settings.SCREEN_HEIGHT - layout.prompt_rect.bottom() - BOTTOM_MARGIN - GAP_BELOW_PROMPT};
    layout.cell_rects = get_grid_rects(area, cell_count, columns, std::nullopt, CARD_GAP);
    return layout;
}
