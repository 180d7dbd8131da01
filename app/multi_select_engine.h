// The engine of the family's games in which the player presses, among the cards on the screen,
// the ones an instruction names. It owns the window and every component, runs the state machine,
// turns keys, clicks and touches into presses, times the feedback, lays out and draws the board,
// and starts and ends the play session in the session log.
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
#include "language.h"
#include "levels.h"
#include "platform_utils.h"
#include "shared_session_logger.h"
#include "ui.h"

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SdlRendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct SdlTextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// The frame summary lines, composed with numbers.
inline constexpr std::string_view LEVEL_SUMMARY_TEXT = "이번 단계에서 찾은 낱말";
inline constexpr std::string_view GAME_SUMMARY_TEXT = "전체 찾은 낱말";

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

// Limits the loop to a number of frames a second by sleeping, never by spinning.
class FrameClock {
public:
    void tick(int fps);
    bool pacing = true;

private:
    Uint64 next_frame_ = 0;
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

    void _ensure_session_started();
    void _finish_session(const std::string& status);
    void _add_web_content_block(const Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style);
    std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }
    void _layout(int cell_count);
    void start_level(int level_index);
    void _prepare_trial();
    void _set_feedback(std::string_view message_key, Color color);
    void _handle_cell(int cell_index);
    void _advance_after_feedback();
    void _start_new_game();
    void _go_next_level();
    void _pointer_pressed(Point pointer_pos);
    bool handle_events();
    void _draw_board();
    void run();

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

    std::unique_ptr<SDL_Window, SdlWindowDeleter> window;
    std::unique_ptr<SDL_Renderer, SdlRendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, SdlTextureDeleter> frame_texture;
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
    void fit_prompt_font();
    UIRenderer::FontLoader font_loader_;
    std::map<int, std::unique_ptr<Font>> _prompt_fonts;
};
