// Drawing helpers shared by the family of games: rounded panels and buttons, greedy word wrapping
// by measured width, wrapped text in a rectangle and grids of equal rectangles. No state, no game
// knowledge: colours, fonts and rectangles come in as arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"

void draw_panel(Canvas& screen, const Rect& rect, Color fill_color, Color border_color,
                int radius = 20, int border_width = 2);

void draw_button(Canvas& screen, const Rect& rect, std::string_view label, const Font& font,
                 Color fill_color, Color border_color, Color text_color);

// Never empty: a text without words gives one empty line. A word wider than `max_width` stands
// alone on its line.
std::vector<std::string> wrap_text(std::string_view text, const Font& font, int max_width);

// `align` "left" puts lines at the rectangle's left edge; any other value centres them.
void draw_wrapped_text(Canvas& screen, std::string_view text, const Font& font, Color color,
                       const Rect& rect, int line_gap = 8, std::string_view align = "center");

// `count` rectangles in row-major order; a partial last row is left-aligned.
std::vector<Rect> get_grid_rects(const Rect& area_rect, int count, int columns,
                                 std::optional<int> item_height = std::nullopt, int gap = 16);
