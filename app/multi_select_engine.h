// The engine of the family's games in which the player presses, among the cards on the screen,
// the ones an instruction names. It owns the window and every component, runs the state machine,
// turns keys, clicks and touches into presses, times the feedback, lays out and draws the board,
// and starts and ends the play session in the session log.
//
// Every driver (the desktop loop, the browser's animation frames, the tests, the benchmark, the
// soak and the fuzzers) runs the game through `run_frame()`. Every change of screen goes through
// one of the transitions (`_go_menu`, `_start_new_game`, `_go_next_level`, `_open_guide`), whatever
// input asked for it: a key, a press, the feedback timer or a page action.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "canvas.h"
#include "constants.h"
#include "frame_pacing.h"
#include "language.h"
#include "levels.h"
#include "platform_utils.h"
#include "present_path.h"
#include "shared_session_logger.h"
#include "ui.h"

// Room kept between the instruction and its panel's edges.
inline constexpr int PROMPT_PADDING_X = 18;
inline constexpr int PROMPT_PADDING_Y = 8;

// A style value of a content block: an integer, a real or a text.
using StyleValue = std::variant<int, double, std::string>;
// A style value as the board gives it: an RGB colour (for `color`, `bgColor`, `borderColor`)
// becomes its CSS colour text.
using StyleInput = std::variant<int, double, std::string, Color>;

// One text block that the host page draws over the canvas in the browser build.
struct ContentBlock {
    Rect rect;
    std::string text;
    std::vector<std::pair<std::string, StyleValue>> style;
};

// "#rrggbb" in lower-case hexadecimal.
std::string _css_color(Color color);

// Keeps the game to FPS frames a second: the desktop loop sleeps until the next deadline (never
// spinning), the browser asks whether an animation frame is due. Tests and the benchmark turn the
// waiting off.
class FrameClock {
public:
    void tick();
    bool due(double now_ms) { return pacer_.due(now_ms); }
    bool pacing = true;

private:
    FramePacer pacer_{FPS};
};

// What the tests, the benchmark and the browser entry may set apart from the defaults.
struct GameSetup {
    std::optional<std::filesystem::path> log_dir;
    std::optional<std::filesystem::path> fallback_log_dir;
    UIRenderer::FontLoader font_loader = ui_font_loader();
    std::optional<unsigned> seed;
    // The browser build's behaviour: a fixed window, content blocks for the page, shorter
    // feedback and presses mapped through the page's canvas metrics. Tests turn it on natively.
    bool web_build = IS_WEB_PLATFORM;
    MetricsSource canvas_metrics;
};

class MultiSelectGame {
public:
    static constexpr std::string_view CAPTION = "인지 훈련";
    static constexpr std::string_view SESSION_NAME = "multi_select_game";
    static constexpr int GRID_COLUMNS = 4;

    explicit MultiSelectGame(const DisplaySettings& settings, GameSetup setup = {});
    MultiSelectGame(const MultiSelectGame&) = delete;
    MultiSelectGame& operator=(const MultiSelectGame&) = delete;
    virtual ~MultiSelectGame() = default;

    // One frame, the same for every driver: all pending events, the update, the draw (which
    // presents), then the wait that keeps to FPS frames a second. The browser overlay wraps the
    // update (one page action first) and the draw (the payload after it). False once the window
    // is to close; that frame has still run to its end. Long fuzzing and soak runs may skip the
    // draw of a frame, the costly part, and so the payload of that frame too.
    enum class Drawing { draw, skip };
    bool run_frame(Drawing drawing = Drawing::draw);

    // Transitions ---------------------------------------------------------------------------
    // Back to the menu from anywhere: a running session ends as "stopped", and no message or
    // summary is left over. Leaving the guide is this too.
    void _go_menu();
    // A new game from its first level, with no message showing.
    void _start_new_game();
    // From a level's summary to the next level, or to the game's end after the last.
    void _go_next_level();
    // The guide keeps its scroll position when it is left and opened again.
    void _open_guide();
    // The next instruction, the level's summary or the game's end, once the feedback has run.
    void _advance_after_feedback();

    void _ensure_session_started();
    void _finish_session(const std::string& status);
    void _add_web_content_block(const Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style);
    std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }
    void _layout(int cell_count);
    void start_level(int level_index);
    void _prepare_trial();
    void _set_feedback(std::string_view message_key, Color color);
    void _clear_feedback();
    void _handle_cell(int cell_index);
    void _pointer_pressed(Point pointer_pos);
    // Moves the guide by `lines` lines, kept between its top and the offset at which its last
    // line is fully on the screen.
    void _scroll_guide(long long lines);
    bool handle_events();
    void _draw_board();

    // The frame's timing and drawing; the browser overlay wraps both.
    std::function<void()> update;
    std::function<void()> draw;
    void _update();
    void _draw();

    // One event, as handle_events takes it; false when the window is to close.
    bool _handle_event(const SDL_Event& event);
    // The font the instruction is drawn in: the largest size, from the medium one down, at which
    // its wrapped lines fit inside the instruction panel.
    const Font& _prompt_font() const { return *_prompt_fonts.at(_prompt_font_size); }
    int _prompt_font_size = 0;

    DisplaySettings settings;
    std::string caption;
    std::string session_name;
    int grid_columns;
    bool web_build;
    MetricsSource canvas_metrics = page_canvas_metrics();

    WindowPtr window;
    RendererPtr renderer;
    TexturePtr frame_texture;
    // Every frame is laid out and drawn here at the start-up size, then scaled to the window.
    SurfacePtr screen;
    std::unique_ptr<SurfaceCanvas> canvas;
    FrameClock clock;
    LanguageManager language_manager;
    LevelManager level_manager;
    std::unique_ptr<UIRenderer> ui_renderer;
    std::string state{GAME_STATES.MENU};
    std::vector<Rect> cell_rects;
    int keyboard_focus_index = 0;
    int feedback_timer = 0;
    std::string feedback_text;
    Color feedback_color = COLORS.SUCCESS;
    bool pending_advance = false;
    std::vector<std::string> summary_lines;
    int license_scroll_offset = 0;
    int total_found = 0;
    SessionLogger session_logger;
    bool session_active = false;
    std::vector<ContentBlock> _web_content_blocks;
    Rect prompt_rect;

protected:
    struct Identity {
        std::string_view caption;
        std::string_view session_name;
        int grid_columns;
    };
    MultiSelectGame(Identity identity, const DisplaySettings& settings, GameSetup setup);

private:
    void present();
    void press_focused_card();
    // The largest size, from the medium one down, at which `prompt` fits inside the instruction
    // panel, and the instruction font of a size, made on first use.
    int fitted_prompt_size(const std::string& prompt);
    const Font& prompt_font(int size);
    void queue_texts_to_warm();
    void warm_one_text();
    // A session that cannot be written must not keep a transition from happening.
    void finish_session_quietly(const std::string& status);
    void fit_prompt_font();
    UIRenderer::FontLoader font_loader_;
    std::map<int, std::unique_ptr<Font>> _prompt_fonts;
    // Texts the coming frames will draw, rendered one per unchanged frame; the last goes first.
    // An entry without a font is an instruction still to be fitted and wrapped into its lines.
    struct TextToWarm {
        const Font* font;
        std::string text;
        Color color;
    };
    std::vector<TextToWarm> texts_to_warm_;
};
