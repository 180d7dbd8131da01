// The game's screens and screen furniture: menu, top bar, feedback toast, the two summaries and
// the scrolling guide screen. Every vertical distance comes from the measured line heights of the
// three UI fonts, so larger fonts push rows apart instead of making them overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "constants.h"
#include "language.h"
#include "platform_utils.h"

// The guide text split at its line breaks and wrapped into display lines of at most `max_width`
// pixels; a list item continues on lines indented by two spaces.
std::vector<std::string> wrap_guide_lines(std::string_view text, const Font& font, int max_width);

// "이어서 하기 (단계 7)": the continue button's caption for a level.
std::string continue_label(const LanguageManager& lang, int level);

// Draws on the controller's canvas and owns the three UI fonts. The six screen operations are
// held per instance and may be replaced after construction (the browser build records instead of
// painting); the instance captures itself in them, so it is neither copied nor moved.
class UIRenderer {
public:
    using FontLoader = ::FontLoader;
    using Lines = std::vector<std::string>;

    UIRenderer(Canvas& screen, const LanguageManager& language_manager,
               const DisplaySettings& settings, const FontLoader& load_font);
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    // Draws one line centred on the screen's middle at `center_y`; returns where it lies.
    Rect _center_text(const Font& font, std::string_view text, int center_y, Color color);
    // wrap_guide_lines(text, font, max_width), wrapped again only when one of them changes.
    const std::vector<std::string>& _guide_lines(std::string_view text, const Font& font,
                                                 int max_width);
    void _draw_overlay_summary(std::string_view title, Color title_color,
                               const Lines& summary_lines, std::string_view footer_key);

    std::function<void()> draw_menu;
    std::function<void(const Lines& left_lines, const std::optional<std::string>& center_line,
                       const std::optional<Lines>& right_lines)>
        draw_top_bar;
    std::function<void(const std::string& text, Color color)> draw_feedback;
    // Renders a message's text ahead of its first showing (the desktop's own drawing).
    void keep_feedback_text(const std::string& text, Color color);
    std::function<void(const Lines& summary_lines, bool is_last_level)> draw_level_complete;
    std::function<void(const Lines& summary_lines)> draw_game_complete;
    std::function<void(int scroll_offset)> draw_license;

    // Where the top bar with that many left and right lines lies, and the toast of a message.
    Rect top_bar_area(int left_count, int right_count) const;
    // Where the top bar's right lines lie, as one rectangle.
    Rect top_bar_right_area(const Lines& right_lines) const;
    Rect feedback_area(const std::string& text) const;

    // The menu's additions, painted over the menu where it is empty: the button that continues
    // the last game at its level, in the band below the subtitle, and the switch of the option
    // "메시지를 천천히" in the bottom-right corner.
    Rect continue_button_area(int level) const;
    void paint_continue_button(int level);
    Rect slow_switch_area() const;
    void paint_slow_switch(bool on);
    // Reading aloud on the desktop: the switch "소리로 듣기" just above the one of the messages,
    // grown upwards by a line that says the computer has no Korean voice when it has none (the
    // corner keeps clear of the menu's lines and of the continue button), and "다시 듣기" in the
    // board's top bar, left of the count on its right.
    Rect voice_switch_area(bool no_korean_voice) const;
    void paint_voice_switch(bool on, bool no_korean_voice);
    Rect replay_button_area(const Lines& right_lines) const;
    void paint_replay_button(const Lines& right_lines);

    // The guide's scrolling, in lines: how many lines one screen shows, and the largest offset,
    // the one at which its last line is the lowest line shown in full.
    int guide_page_lines() const;
    int guide_scroll_limit();

    Canvas& screen;
    const LanguageManager& lang;
    DisplaySettings settings;
    std::unique_ptr<Font> font_large;
    std::unique_ptr<Font> font_medium;
    std::unique_ptr<Font> font_small;
    int large_line = 0;
    int medium_line = 0;
    int small_line = 0;

private:
    // The centres of the menu's lines, from the top and from the bottom, and the gap between them.
    struct MenuPlaces {
        int gap = 0;
        int title_y = 0;
        int subtitle_y = 0;
        int press_i_y = 0;
        int controls_y = 0;
        int press_space_y = 0;
        int basis_y = 0;
    };
    MenuPlaces menu_places() const;
    // The switch's panel, its label, the track of its knob and where the word of its position
    // starts.
    struct SwitchPlaces {
        Rect area;
        Rect label;
        Rect track;
        int state_x = 0;
    };
    // A switch in the bottom-right corner, `row` switches up from the lowest.
    SwitchPlaces switch_places(std::string_view label, int row) const;
    // Inside a larger panel already drawn when `own_panel` is false.
    void paint_switch(std::string_view label, int row, bool on, bool own_panel = true);
    void paint_menu();
    void paint_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                       const std::optional<Lines>& right_lines);
    void paint_feedback(const std::string& text, Color color);
    Rect feedback_text_area(const std::string& text) const;
    void paint_license(int scroll_offset);
    int middle() const { return settings.SCREEN_WIDTH / 2; }

    // Where the guide's lines go: the first line's top at offset 0, the lowest top a line may
    // have and still be drawn whole above the footer, the distance between lines, the left edge
    // and the width they wrap to.
    struct GuideLayout {
        int top = 0;
        int bottom_limit = 0;
        int line_step = 0;
        int left = 0;
        int max_width = 0;
    };
    GuideLayout guide_layout() const;

    // The one guide text the screen shows, as last wrapped.
    struct GuideLines {
        std::string text;
        std::uint64_t font = 0;
        int max_width = 0;
        std::vector<std::string> lines;
    };
    std::optional<GuideLines> guide_lines_;
};
