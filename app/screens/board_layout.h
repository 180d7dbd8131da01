// Where the board puts its instruction panel and its cards, and the instruction's size: worked
// out once per instruction, and used alike for painting, hit-testing and the page's blocks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "constants.h"
#include "geometry.h"

class Font;

struct BoardLayout {
    Rect prompt_rect;
    std::vector<Rect> cell_rects;
    int prompt_font_size = 0;
};

// The instruction in the medium font, wrapped inside the panel's padding onto as many lines as
// it needs. The panel is one line high for an instruction of one line and grows by a line's
// height for each line more; the cards keep their width and take the height left below it. Only
// when that would leave a card lower than a one-line panel does the font shrink, a size at a
// time, never below the small size.
BoardLayout board_layout(const DisplaySettings& settings, int cell_count, int columns,
                         const std::string& prompt,
                         const std::function<const Font&(int size)>& font_at);
