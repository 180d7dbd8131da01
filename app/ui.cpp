/*
 * Draws the game's screens on a Canvas and works out where their parts lie. The constructor loads
 * three fonts, reads their line heights and fills the replaceable draw_* functions, which by
 * default forward to the paint_* methods or to the overlay summary. Geometry is kept in const
 * functions computed from the line heights and the screen size, and painters ask the same
 * functions as outside callers, so a reported rectangle and the painted one agree. No painter
 * clears the canvas: the menu's button and switches go on after the menu, and a panel goes on
 * before its text. The wrapped guide text is the one cached result, shared by scrolling and
 * painting.
 */
#include "ui.h"

#include <algorithm>
#include <climits>

#include "platform_utils.h"

namespace {

// A fixed ASCII set, independent of the locale. Bytes of Korean UTF-8 text may be negative as
// char, which std::isspace must not be given without a cast; plain comparisons have no such limit.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Pieces between single spaces: doubled, leading and trailing spaces give empty words.
std::vector<std::string_view> split_at_spaces(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            words.push_back(line.substr(start));
            return words;
        }
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

// Appends at least one display line for one source line. A blank line becomes an empty string, and
// a line that fits is kept exactly, inner and leading spaces included. A longer one is filled word
// by word, which drops leading spaces and reduces runs of spaces to one. Words are never cut, so a
// single word wider than max_width stands alone on a line that is too wide.
void wrap_guide_line(std::string_view line, const Font& font, int max_width,
                     std::vector<std::string>& out) {
    if (trim_left(line).empty()) {
        out.emplace_back();
        return;
    }
    if (font.text_size(line).w <= max_width) {
        out.emplace_back(line);
        return;
    }
    // Only continuation lines get this indent. It is measured along with the words that follow,
    // because it becomes part of `current`.
    const std::string indent = trim_left(line).starts_with('-') ? "  " : "";
    std::string current;
    for (std::string_view word : split_at_spaces(line)) {
        // Takes the first word without a width check. The empty words from leading spaces also
        // pass through here and leave `current` empty, so the first real word starts the line.
        if (current.empty()) {
            current = word;
            continue;
        }
        if (word.empty()) {
            continue;
        }
        std::string candidate = current + " ";
        candidate += word;
        // The trimmed view points into `candidate`, so it is copied into a new string before the
        // assignment replaces the characters it views.
        candidate = std::string(trim_right(candidate));
        if (font.text_size(candidate).w > max_width) {
            out.push_back(current);
            current = indent + std::string(word);
        } else {
            current = std::move(candidate);
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
}

}  // namespace

// Empty text gives no lines, and a final line break adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> wrap_guide_lines(std::string_view text, const Font& font, int max_width) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        wrap_guide_line(text.substr(0, end), font, max_width, lines);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

UIRenderer::UIRenderer(Canvas& screen, const LanguageManager& language_manager,
                       const DisplaySettings& settings, const FontLoader& load_font)
    : screen(screen),
      lang(language_manager),
      settings(settings),
      font_large(load_font(settings.FONT_SIZE_LARGE)),
      font_medium(load_font(settings.FONT_SIZE_MEDIUM)),
      font_small(load_font(settings.FONT_SIZE_SMALL)),
      large_line(font_large->line_height()),
      medium_line(font_medium->line_height()),
      small_line(font_small->line_height()) {
    draw_menu = [this] { paint_menu(); };
    draw_top_bar = [this](const Lines& left, const std::optional<std::string>& center,
                          const std::optional<Lines>& right) {
        paint_top_bar(left, center, right);
    };
    draw_feedback = [this](const std::string& text, Color color) { paint_feedback(text, color); };
    draw_level_complete = [this](const Lines& lines, bool is_last_level) {
        _draw_overlay_summary(lang.get_text("complete"), COLORS.SUCCESS, lines,
                              is_last_level ? "press_space" : "next_level");
    };
    draw_game_complete = [this](const Lines& lines) {
        _draw_overlay_summary(lang.get_text("all_complete"), COLORS.SUCCESS, lines, "menu");
    };
    draw_license = [this](int scroll_offset) { paint_license(scroll_offset); };
}

Rect UIRenderer::_center_text(const Font& font, std::string_view text, int center_y, Color color) {
    const TextSize size = font.text_size(text);
    const Rect rect = Rect::centered_at(size.w, size.h, middle(), center_y);
    screen.draw_text(font, text, color, rect.x, rect.y);
    return rect;
}

// Holds a single entry, keyed by text, font identity and width. The returned reference points into
// that entry, so a later call with other arguments replaces the lines it refers to.
const std::vector<std::string>& UIRenderer::_guide_lines(std::string_view text, const Font& font,
                                                         int max_width) {
    if (!guide_lines_ || guide_lines_->text != text || guide_lines_->font != font.identity() ||
        guide_lines_->max_width != max_width) {
        guide_lines_ = GuideLines{std::string(text), font.identity(), max_width,
                                  wrap_guide_lines(text, font, max_width)};
    }
    return guide_lines_->lines;
}

// Title and subtitle are stacked down from the top, the other lines up from the bottom; each y is
// a line's centre, hence the half line heights. With heights 60, 36 and 24 on a screen 800 high,
// the gap is 14, the title lies at 120, the subtitle at 182, press_i at 748, controls at 710,
// press_space at 666 and the basis at 608.
UIRenderer::MenuPlaces UIRenderer::menu_places() const {
    MenuPlaces places;
    places.gap = std::max(14, small_line / 2);
    places.title_y = 90 + large_line / 2;
    places.subtitle_y = places.title_y + large_line / 2 + places.gap + medium_line / 2;
    places.press_i_y = settings.SCREEN_HEIGHT - 40 - small_line / 2;
    places.controls_y = places.press_i_y - small_line - places.gap;
    places.press_space_y = places.controls_y - small_line / 2 - places.gap - medium_line / 2;
    places.basis_y = places.press_space_y - medium_line / 2 - 2 * places.gap - small_line / 2;
    return places;
}

void UIRenderer::paint_menu() {
    const MenuPlaces places = menu_places();
    _center_text(*font_large, lang.get_title(), places.title_y, COLORS.BLACK);
    _center_text(*font_medium, lang.get_subtitle(), places.subtitle_y, COLORS.DARK_GRAY);
    _center_text(*font_small, lang.get_text("press_i"), places.press_i_y, COLORS.DARK_GRAY);
    _center_text(*font_small, lang.get_text("controls"), places.controls_y, COLORS.DARK_GRAY);
    _center_text(*font_medium, lang.get_text("press_space"), places.press_space_y, COLORS.BLACK);

    // A text table without the research-basis entry shows no panel at all.
    const std::string basis = lang.get_text("paper_basis");
    // Returning here means that whatever is drawn further down is skipped together with the panel,
    // so lines the menu always needs belong above.
    if (basis.empty() || basis == "paper_basis") {
        return;
    }
    const TextSize size = font_small->text_size(basis);
    const Rect text_rect = Rect::centered_at(size.w, size.h, middle(), places.basis_y);
    const Rect panel = text_rect.inflate(48, 26);
    screen.panel(panel, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    screen.draw_text(*font_small, basis, COLORS.HEADER, text_rect.x, text_rect.y);
}

std::string continue_label(const LanguageManager& lang, int level) {
    return std::string(CONTINUE_TEXT) + " (" + lang.get_text("level") + " " +
           std::to_string(level) + ")";
}

// The band is reckoned as if the basis panel were shown, so the button keeps its place when the
// panel is absent. With line heights 36 and 24, a subtitle at 182 and the basis at 608, the band
// runs from 200 to 583 and the button's centre is 391.
Rect UIRenderer::continue_button_area(int level) const {
    const MenuPlaces places = menu_places();
    // Centred in the empty band from the subtitle's line to the top of the research-basis panel.
    const int band_top = places.subtitle_y + medium_line / 2;
    // 13 is half of the 26 by which paint_menu inflates the basis text's height; the two have to
    // change together.
    const int band_bottom = places.basis_y - small_line / 2 - 13;
    const TextSize size = font_medium->text_size(continue_label(lang, level));
    return Rect::centered_at(size.w + 120, medium_line + 44, middle(),
                             (band_top + band_bottom) / 2);
}

void UIRenderer::paint_continue_button(int level) {
    const Rect button = continue_button_area(level);
    screen.panel(button, COLORS.SOFT_BLUE, COLORS.HEADER, 20, 3);
    const std::string label = continue_label(lang, level);
    const TextSize size = font_medium->text_size(label);
    const Rect text_rect = Rect::centered_at(size.w, size.h, button.centerx(), button.centery());
    screen.draw_text(*font_medium, label, COLORS.BLACK, text_rect.x, text_rect.y);
}

// Lays the parts out from left to right and anchors the panel 24 pixels from the right and bottom
// edges. On a screen 1100 wide with small_line 24, a label of 100 and a state word of 40, the
// panel is 234 wide and starts at 842, the track runs from 974 to 1010 and the word starts at
// 1020. Rows are h + 12 apart: at height 800, row 0 starts at 732 and row 1 at 676.
UIRenderer::SwitchPlaces UIRenderer::switch_places(std::string_view label_text, int row) const {
    const TextSize label = font_small->text_size(label_text);
    // Room for the wider of the two words, so the panel neither changes size nor moves when the
    // switch is flipped.
    const int state_width =
        std::max(font_small->text_size(SWITCH_ON_TEXT).w, font_small->text_size(SWITCH_OFF_TEXT).w);
    const int pad = 16;
    const int track_w = small_line * 3 / 2;
    const int track_h = small_line * 3 / 4;
    const int w = pad + label.w + pad + track_w + 10 + state_width + pad;
    const int h = small_line + 20;
    SwitchPlaces places;
    places.area = {settings.SCREEN_WIDTH - 24 - w, settings.SCREEN_HEIGHT - 24 - h - row * (h + 12),
                   w, h};
    places.label = {places.area.x + pad, places.area.centery() - label.h / 2, label.w, label.h};
    places.track = {places.label.right() + pad, places.area.centery() - track_h / 2, track_w,
                    track_h};
    places.state_x = places.track.right() + 10;
    return places;
}

Rect UIRenderer::slow_switch_area() const {
    return switch_places(SLOW_MESSAGES_TEXT, 0).area;
}

void UIRenderer::paint_slow_switch(bool on) {
    paint_switch(SLOW_MESSAGES_TEXT, 0, on);
}

// Moving the top up and adding the same amount to the height keeps the bottom edge in place, so
// the switch's own row does not shift. With small_line 24, an area at 676 of height 44 becomes one
// at 648 of height 72.
Rect UIRenderer::voice_switch_area(bool no_korean_voice) const {
    Rect area = switch_places(READ_ALOUD_TEXT, 1).area;
    if (no_korean_voice) {
        const int grown = small_line + 4;
        area = {area.x, area.y - grown, area.w, area.h + grown};
    }
    return area;
}

void UIRenderer::paint_voice_switch(bool on, bool no_korean_voice) {
    // The enlarged panel is painted first and paint_switch is then told to leave out its own;
    // drawn afterwards, the panel would cover the label and the knob.
    if (no_korean_voice) {
        const Rect area = voice_switch_area(true);
        screen.panel(area, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 2);
        screen.draw_text(*font_small, NO_KOREAN_VOICE_TEXT, COLORS.BLACK, area.x + 16, area.y + 12);
    }
    paint_switch(READ_ALOUD_TEXT, 1, on, !no_korean_voice);
}

// The button's right edge follows the widest right line, so a longer count pushes it left. On a
// screen 1100 wide, a count 60 wide starts at 996, the button ends at 976, and with a caption 80
// wide it starts at 864. Only the bar's y is used, which does not depend on the line counts, so
// the left count may be given as 0.
Rect UIRenderer::replay_button_area(const Lines& right_lines) const {
    const Rect bar = top_bar_area(0, static_cast<int>(right_lines.size()));
    const TextSize size = font_small->text_size(REPLAY_TEXT);
    const int h = size.h + 16;
    // Narrow enough to stay clear of the task's line at 1100 pixels with a count of "16 / 16".
    const int right = top_bar_right_area(right_lines).x - 20;
    return {right - size.w - 32, bar.y + 10, size.w + 32, h};
}

void UIRenderer::paint_replay_button(const Lines& right_lines) {
    const Rect button = replay_button_area(right_lines);
    screen.panel(button, COLORS.SOFT_BLUE, COLORS.HEADER, 14, 2);
    const TextSize size = font_small->text_size(REPLAY_TEXT);
    const Rect text_rect = Rect::centered_at(size.w, size.h, button.centerx(), button.centery());
    screen.draw_text(*font_small, REPLAY_TEXT, COLORS.BLACK, text_rect.x, text_rect.y);
}

void UIRenderer::paint_switch(std::string_view label, int row, bool on, bool own_panel) {
    const SwitchPlaces places = switch_places(label, row);
    if (own_panel) {
        screen.panel(places.area, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 2);
    }
    screen.draw_text(*font_small, label, COLORS.BLACK, places.label.x, places.label.y);
    const Rect& track = places.track;
    const int radius = track.h / 2;
    screen.panel(track, on ? COLORS.SUCCESS : COLORS.LIGHT_GRAY,
                 on ? COLORS.SUCCESS : COLORS.PANEL_BORDER, radius, 2);
    // The knob keeps 4 pixels from the track's edge on each side: a track 18 high has a knob of
    // 10, which starts at x + 4 when off and ends at right - 4 when on.
    const int knob = track.h - 8;
    const int knob_x = on ? track.right() - 4 - knob : track.x + 4;
    screen.fill_rounded_rect({knob_x, track.y + 4, knob, knob}, COLORS.WHITE, knob / 2);
    // The position in words too, so the switch does not speak by colour alone.
    const std::string_view state = on ? SWITCH_ON_TEXT : SWITCH_OFF_TEXT;
    const TextSize size = font_small->text_size(state);
    screen.draw_text(*font_small, state, on ? COLORS.SUCCESS : COLORS.DARK_GRAY, places.state_x,
                     places.area.centery() - size.h / 2);
}

// Left and right lines start at the same height and advance by the same step, so their rows align.
// The bar is sized for the longer list before anything is written on it.
void UIRenderer::paint_top_bar(const Lines& left_lines,
                               const std::optional<std::string>& center_line,
                               const std::optional<Lines>& right_lines) {
    const int line_step = small_line + 6;
    const int right_count = right_lines ? static_cast<int>(right_lines->size()) : 0;
    const Rect bar = top_bar_area(static_cast<int>(left_lines.size()), right_count);
    screen.panel(bar, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 2);

    int y = bar.y + 13;
    for (const std::string& line : left_lines) {
        screen.draw_text(*font_small, line, COLORS.BLACK, 44, y);
        y += line_step;
    }
    if (right_lines) {
        y = bar.y + 13;
        for (const std::string& line : *right_lines) {
            const TextSize size = font_small->text_size(line);
            const Rect rect = Rect::top_right_at(size.w, size.h, settings.SCREEN_WIDTH - 44, y);
            screen.draw_text(*font_small, line, COLORS.BLACK, rect.x, rect.y);
            y += line_step;
        }
    }
    if (center_line && !center_line->empty()) {
        const Font* font = font_medium.get();
        // A centre line too wide for the space between the side texts falls back to the small
        // font; on a screen 1100 wide the limit is 680 pixels.
        if (font->text_size(*center_line).w > settings.SCREEN_WIDTH - 420) {
            font = font_small.get();
        }
        _center_text(*font, *center_line, bar.centery(), COLORS.HEADER);
    }
}

// Only the height depends on the counts. The 26 is the 13 pixel inset above and below the rows.
// With medium_line 36 and small_line 24, one row gives max(70, 56) = 70 and two rows give 86, so
// the medium centre line has room even beside a single row.
Rect UIRenderer::top_bar_area(int left_count, int right_count) const {
    const int line_step = small_line + 6;
    const int rows = std::max({left_count, right_count, 1});
    const int header_height = std::max(medium_line + 34, line_step * rows + 26);
    return {20, 16, settings.SCREEN_WIDTH - 40, header_height};
}

// Repeats the right column's placement from paint_top_bar, so the step, the inset of 13 and the
// margin of 44 must stay equal in both. The width is that of the widest line; an empty list gives
// a rectangle of no width or height at the right margin.
Rect UIRenderer::top_bar_right_area(const Lines& right_lines) const {
    const int line_step = small_line + 6;
    int y = top_bar_area(0, 0).y + 13;
    int left = settings.SCREEN_WIDTH - 44;
    int bottom = y;
    for (const std::string& line : right_lines) {
        const TextSize size = font_small->text_size(line);
        const Rect rect = Rect::top_right_at(size.w, size.h, settings.SCREEN_WIDTH - 44, y);
        left = std::min(left, rect.x);
        bottom = std::max(bottom, rect.bottom());
        y += line_step;
    }
    const int top = top_bar_area(0, 0).y + 13;
    return {left, top, settings.SCREEN_WIDTH - 44 - left, bottom - top};
}

Rect UIRenderer::feedback_text_area(const std::string& text) const {
    const TextSize size = font_medium->text_size(text);
    return Rect::centered_at(size.w, size.h, middle(),
                             settings.SCREEN_HEIGHT - medium_line / 2 - 24);
}

// The margins of 40 and 24 must match those in paint_feedback, or the reported toast differs from
// the painted one.
Rect UIRenderer::feedback_area(const std::string& text) const {
    return feedback_text_area(text).inflate(40, 24);
}

// Uses the same font as paint_feedback; if that one changes, this has to follow, or the text
// prepared ahead is not the text drawn.
void UIRenderer::keep_feedback_text(const std::string& text, Color color) {
    screen.keep_text(*font_medium, text, color);
}

void UIRenderer::paint_feedback(const std::string& text, Color color) {
    const Rect text_rect = feedback_text_area(text);
    screen.panel(text_rect.inflate(40, 24), COLORS.WHITE, color, 14, 3);
    screen.draw_text(*font_medium, text, color, text_rect.x, text_rect.y);
}

// Veils whatever the canvas already shows, then centres the title and lines as one block. With
// line heights 60, 36 and 24, a height of 800 and two lines, the block is 176 high, the title's
// centre lies at 342 and the lines at 410 and 458. The footer is not counted in the block and
// hangs below it, here at 530.
void UIRenderer::_draw_overlay_summary(std::string_view title, Color title_color,
                                       const Lines& summary_lines, std::string_view footer_key) {
    screen.veil(COLORS.WHITE, 222);
    const int step = medium_line + 12;
    const int block_height = large_line + 20 + step * static_cast<int>(summary_lines.size());
    int y = settings.SCREEN_HEIGHT / 2 - block_height / 2 + large_line / 2;
    _center_text(*font_large, title, y, title_color);
    y += large_line / 2 + 20 + medium_line / 2;
    for (const std::string& line : summary_lines) {
        _center_text(*font_medium, line, y, COLORS.BLACK);
        y += step;
    }
    y += small_line;
    _center_text(*font_small, lang.get_text(footer_key), y, COLORS.DARK_GRAY);
}

UIRenderer::GuideLayout UIRenderer::guide_layout() const {
    // The title's bottom, as _center_text places it.
    const int title_bottom =
        Rect::centered_at(0, font_large->text_size(lang.get_text("license_title")).h, 0,
                          30 + large_line / 2)
            .bottom();
    const int left = 48;
    return {title_bottom + 20, settings.SCREEN_HEIGHT - 2 * small_line - 20, small_line + 6, left,
            settings.SCREEN_WIDTH - 2 * left};
}

// The + 1 counts the line at the very top, since the division counts only the steps below it. With
// top 110, bottom_limit 732 and a step of 30, 622 / 30 is 20, so 21 lines show, the last at 710. A
// screen too low for the layout still reports one line.
int UIRenderer::guide_page_lines() const {
    const GuideLayout layout = guide_layout();
    return std::max(1, (layout.bottom_limit - layout.top) / layout.line_step + 1);
}

// Wraps with the same text, font and width as paint_license, so both use the one cached result;
// filling that cache is why this is not const. With 50 lines and 21 to a page the limit is 29, and
// a guide that fits on one page gives 0.
int UIRenderer::guide_scroll_limit() {
    const GuideLayout layout = guide_layout();
    const auto count = static_cast<int>(
        _guide_lines(lang.get_license_text(), *font_small, layout.max_width).size());
    return std::max(0, count - guide_page_lines());
}

void UIRenderer::paint_license(int scroll_offset) {
    _center_text(*font_large, lang.get_text("license_title"), 30 + large_line / 2, COLORS.BLACK);
    const GuideLayout layout = guide_layout();
    // Wide arithmetic: an offset from a replaced caller may lie anywhere.
    long long y = layout.top - static_cast<long long>(scroll_offset) * layout.line_step;
    for (const std::string& line :
         _guide_lines(lang.get_license_text(), *font_small, layout.max_width)) {
        // Lines are shown whole or not at all, by the position of their top. The check also makes
        // the cast to int below harmless, since y then lies between two int values.
        if (layout.top <= y && y <= layout.bottom_limit) {
            // An empty line is passed on as one space, so the canvas is not asked to draw empty
            // text.
            screen.draw_text(*font_small, line.empty() ? " " : line, COLORS.BLACK, layout.left,
                             static_cast<int>(y));
        }
        y += layout.line_step;
    }
    _center_text(*font_small, lang.get_text("press_esc"),
                 settings.SCREEN_HEIGHT - small_line / 2 - 16, COLORS.DARK_GRAY);
}
