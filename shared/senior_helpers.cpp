/*
 * Draws panels, buttons and wrapped text on a canvas and computes grid cells. Wrapped text passes
 * through three steps: split_words cuts the UTF-8 input at Unicode white space, wrap_text joins
 * the words into lines by measured width, and draw_wrapped_text places those lines in the
 * rectangle. The grid function only does arithmetic and draws nothing. Sizes come from the font at
 * each call, so wrapping and drawing must use the same font for lines to fit.
 */
#include "senior_helpers.h"

#include <algorithm>
#include <cstddef>

namespace {

// The range stops at 0x200A, so the zero-width space 0x200B counts as part of a word.
bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The byte length of the white-space character that starts at `pos`, or 0 when none does. Every
// white-space character has at most three bytes in UTF-8; a byte that starts no valid sequence is
// part of a word.
std::size_t space_length_at(std::string_view text, std::size_t pos) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test below
    // without this cast.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return is_unicode_space(lead) ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The lowest code point that needs this many bytes; anything below it is an overlong form.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        smallest = 0x800;
    } else {
        // Four-byte leads and stray continuation bytes end here, so both count as word bytes.
        return 0;
    }
    // A sequence cut off by the end of the text must not be read past it.
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(byte)) {
            return 0;
        }
        // Each continuation byte adds six bits: E3 80 80 starts as 0x3, becomes 0xC0, then 0x3000,
        // the ideographic space.
        cp = cp << 6 | (byte & 0x3F);
    }
    // An overlong form is no character at all, so it cannot be white space.
    return cp >= smallest && is_unicode_space(cp) ? length : 0;
}

// The words are views into `text`, so its characters must outlive the result.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t space = space_length_at(text, pos);
        if (space == 0) {
            // One byte at a time is enough: a continuation byte is never taken for white space, so
            // no character is split.
            ++pos;
            continue;
        }
        // Leading white space and runs of it leave `start` equal to `pos`, and so add no empty
        // word.
        if (pos > start) {
            words.push_back(text.substr(start, pos - start));
        }
        pos += space;
        start = pos;
    }
    if (pos > start) {
        words.push_back(text.substr(start, pos - start));
    }
    return words;
}

}  // namespace

void draw_panel(Canvas& screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width) {
    screen.panel(rect, fill_color, border_color, radius, border_width);
}

void draw_button(Canvas& screen, const Rect& rect, std::string_view label, const Font& font,
                 Color fill_color, Color border_color, Color text_color) {
    draw_panel(screen, rect, fill_color, border_color, 18, 3);
    const TextSize size = font.text_size(label);
    const Rect placed = Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
    screen.draw_text(font, label, text_color, placed.x, placed.y);
}

std::vector<std::string> wrap_text(std::string_view text, const Font& font, int max_width) {
    const std::vector<std::string_view> words = split_words(text);
    if (words.empty()) {
        return {std::string()};
    }
    std::vector<std::string> lines;
    std::string current(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        // The whole candidate line is measured, not a sum of word widths. Runs of white space and
        // line breaks in the input become a single space here or a line end.
        std::string candidate = current;
        candidate += ' ';
        candidate += words[i];
        if (font.text_size(candidate).w <= max_width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            // Taken without a width check, which is how an overlong word gets its own line; it
            // also refills `current` after the move.
            current = std::string(words[i]);
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

void draw_wrapped_text(Canvas& screen, std::string_view text, const Font& font, Color color,
                       const Rect& rect, int line_gap, std::string_view align) {
    const std::vector<std::string> lines = wrap_text(text, font, rect.w);
    const int line_height = font.line_height() + line_gap;
    // There is one gap fewer than lines: three lines of height 30 with a gap of 8 take 3 * 38 - 8
    // = 106.
    const int total_height = static_cast<int>(lines.size()) * line_height - line_gap;
    // Centred vertically, so 106 in a height of 150 starts 22 down. Text taller than the rectangle
    // starts at its top and runs on below it.
    int y = rect.y + std::max(0, rect.h - total_height) / 2;
    const bool left = align == "left";
    for (const std::string& line : lines) {
        // An empty line shows nothing; it still takes its place.
        if (!line.empty()) {
            const int x = left ? rect.x : rect.centerx() - Rect::floor_half(font.text_size(line).w);
            screen.draw_text(font, line, color, x, y);
        }
        y += line_height;
    }
}

std::vector<Rect> get_grid_rects(const Rect& area_rect, int count, int columns,
                                 std::optional<int> item_height, int gap) {
    // Also keeps a zero column count away from the divisions below.
    if (count <= 0 || columns < 1) {
        return {};
    }
    // Rounded up so that a partial row counts: 7 items in 3 columns give 9 / 3 = 3 rows.
    const int rows = std::max(1, (count + columns - 1) / columns);
    // Integer division truncates toward zero, as the layout wants for negative widths too.
    const int width = (area_rect.w - gap * (columns - 1)) / columns;
    // A given height is used as it is, so the grid may then end above or below the area's bottom
    // edge.
    const int height = item_height ? *item_height : (area_rect.h - gap * (rows - 1)) / rows;
    std::vector<Rect> rects;
    rects.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const int row = index / columns;
        const int col = index % columns;
        // Cells step by size plus gap: a width of 500 with 3 columns and a gap of 16 gives cells
        // 156 wide, 172 apart. Pixels lost to the division stay unused at the right and bottom.
        rects.push_back(
            {area_rect.x + col * (width + gap), area_rect.y + row * (height + gap), width, height});
    }
    return rects;
}
