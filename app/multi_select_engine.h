// The engine of the family's games in which the player presses, among the cards on the screen,
// the ones an instruction names. It owns the window and every component, runs the state machine,
// asks the current state's screen (app/screens/) what a key, click or touch means and carries it
// out, times the feedback, lays out the board, has the screen paint it, and starts and ends the
// play session in the session log.
//
// Every driver (the desktop loop, the browser's animation frames, the tests, the benchmark, the
// soak and the fuzzers) runs the game through `run_frame()`. Every change of screen goes through
// one of the transitions (`_go_menu`, `_start_new_game`, `_go_next_level`, `_open_guide`), whatever
// input asked for it: a key, a press, the feedback timer or a page action.
#pragma once

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <future>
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
#include "records/progress.h"
#include "records/records.h"
#include "screens/screen.h"
#include "screens/screen_model.h"
#include "shared_session_logger.h"
#include "ui.h"
#include "window/frame_pacing.h"
#include "window/game_window.h"

// How far the focus ring lies outside its card.
inline constexpr int FOCUS_RING_REACH = 6;

// A style value of a content block: an integer, a real or a text.
using StyleValue = std::variant<int, double, std::string>;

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
    // Whether the desktop loop waits between frames; tests and the benchmark run frames at once.
    bool pacing = true;
    // The wall clock of the session log.
    std::function<LocalTime()> log_clock;
    // Told the rows the session log has just written (the browser keeps them in its storage).
    std::function<void(const std::string& rows)> on_log_rows_written;
    // Where the progress and the options are kept; without one the game remembers nothing.
    ProgressStorage progress_storage;
    // The same for the rows of the levels file.
    std::function<void(const std::string& rows)> on_level_rows_written;
    // The clock that says which days the records screen shows.
    std::function<LocalTime()> records_clock = local_now;
    // Times the levels: a steady clock, so that a level's seconds hold while frames do not run (a
    // browser page at rest or hidden) and whatever the wall clock is set to meanwhile.
    std::function<std::chrono::steady_clock::time_point()> level_clock =
        std::chrono::steady_clock::now;
    // Shows the printable report in the default browser (open_with_desktop by default).
    std::function<OpenRequest(const std::filesystem::path& file)> open_file;
};

class MultiSelectGame {
public:
    static constexpr std::string_view CAPTION = "인지 훈련";
    static constexpr std::string_view SESSION_NAME = "multi_select_game";
    static constexpr std::string_view LEVELS_FILE = "multi_select_game_levels.csv";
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
    // Whether the coming frames have work of their own: an event waiting or a message counting
    // down. The browser stops asking for frames while they have none.
    bool is_anything_running() const;
    // The desktop loop: frames until the window closes, or until `stop_requested` says the
    // desktop asked the game to end (a signal, say) after a frame.
    void run(const std::function<bool()>& stop_requested = {});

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
    // The last game again, from the level it reached, when there is one to continue; a new
    // session, like any game.
    void _continue_game();
    // Turns the option "메시지를 천천히" on or off, and remembers it.
    void _toggle_slow_messages();
    // The records screen (desktop only: the page shows its own), from the records as last read:
    // ahead, while the menu first shows, and again whenever a session's rows are written; read
    // afresh only when a file has changed since or the day has.
    void _open_records();
    // The records read as they stand for `today`, kept for the screen.
    void _keep_records(RecordsRead read);
    // Writes the printable report beside the logs and opens it in the default browser.
    void _open_report();
    // The note about the report once the desktop has answered.
    void _follow_report_opening();
    // The report written anew beside the logs, so that whoever opens the file finds every
    // session in it.
    void _rewrite_report();
    // The next instruction, the level's summary or the game's end, once the feedback has run.
    void _advance_after_feedback();
    void start_level(int level_index);
    void _handle_cell(int cell_index);
    void _pointer_pressed(Point pointer_pos);

    void _ensure_session_started();
    void _finish_session(const std::string& status);
    // The rows the log would get if the running session stopped now: its row and its levels'
    // rows, the level being played among them. The browser keeps them while its page is hidden,
    // where it may be killed without a word; the session's real end writes over them.
    struct StoppedRows {
        std::string session_row;
        std::string level_rows;
    };
    std::optional<StoppedRows> rows_if_stopped_now() const;
    // A text block for the page; an RGB colour of the style (`color`, `bgColor`, `borderColor`)
    // becomes its CSS colour text.
    void _add_web_content_block(const Rect& rect, const std::string& text, const BlockStyle& style);
    std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }
    bool handle_events();

    // The frame's timing and drawing; the browser overlay wraps both.
    std::function<void()> update;
    std::function<void()> draw;

    // Whether the last draw painted a new frame; a draw whose screen equals the one shown leaves
    // the window as it is.
    bool last_draw_painted() const { return last_draw_painted_; }

    // What the game shows and holds, for the overlay, the page entry and the tests to read.
    const std::string& state() const { return state_; }
    const std::vector<Rect>& cell_rects() const { return cell_rects_; }
    const Rect& prompt_rect() const { return prompt_rect_; }
    int prompt_font_size() const { return prompt_font_size_; }
    int keyboard_focus_index() const { return keyboard_focus_index_; }
    int feedback_timer() const { return feedback_timer_; }
    const std::string& feedback_text() const { return feedback_text_; }
    Color feedback_color() const { return feedback_color_; }
    bool pending_advance() const { return pending_advance_; }
    const std::vector<std::string>& summary_lines() const { return summary_lines_; }
    int license_scroll_offset() const { return license_scroll_offset_; }
    int total_found() const { return presses_.correct; }
    bool session_active() const { return session_active_; }
    // The level the default player's last game can be continued from, as last read or written.
    std::optional<int> level_to_continue() const {
        return progress_.level_to_continue(DEFAULT_PLAYER);
    }
    bool slow_messages() const { return progress_.slow_messages; }
    const RecordsSummary& records() const { return records_; }
    const std::vector<PlayerOverview>& records_players() const { return records_players_; }
    const RecordsPlace& records_place() const { return records_place_; }
    const std::string& records_note() const { return records_note_; }
    // Where the records screen and the report read the logs from.
    RecordFiles record_files() const;
    const LanguageManager& language_manager() const { return language_manager_; }
    const LevelManager& level_manager() const { return level_manager_; }
    const DisplaySettings& settings() const { return settings_; }
    const SessionLogger& session_logger() const { return session_logger_; }
    UIRenderer& ui_renderer() { return *ui_renderer_; }
    FrameClock& clock() { return clock_; }
    SDL_Window* window() const { return window_.get(); }
    // How frames reach the window, for the benchmark's baseline of a bare frame.
    GameWindow& game_window() { return window_; }
    // The frame as last drawn, at the start-up size.
    const SDL_Surface* screen() const { return window_.frame(); }
    bool web_build() const { return web_build_; }

protected:
    struct Identity {
        std::string_view caption;
        std::string_view session_name;
        int grid_columns;
        std::string_view levels_file;
    };
    MultiSelectGame(Identity identity, const DisplaySettings& settings, GameSetup setup);

private:
    // The page's actions reset what the page's dialogs show from the start.
    friend void _reset_start_fields(MultiSelectGame& game);
    friend void _go_menu(MultiSelectGame& game);
    // Tests put a game in the states that play never reaches: the game-over state of the
    // family's other games, and a level's summary after the last level.
    friend struct GameTestAccess;

    void _layout(int cell_count);
    void _prepare_trial();
    void _set_feedback(std::string_view message_key, Color color);
    void _clear_feedback();
    // Moves the guide by `lines` lines, kept between its top and the offset at which its last
    // line is fully on the screen.
    void _scroll_guide(long long lines);
    // One event, as handle_events takes it; false when the window is to close.
    bool _handle_event(const SDL_Event& event);
    void _update();
    void _draw();
    // Paints a screen whole into the frame.
    void paint(const ScreenModel& model);
    ElementPlaces element_places() const;
    // What a screen's press, key or wheel asked for.
    void carry_out(const ScreenAction& action);
    // The instruction font of a size, made on first use on the face the UI fonts share.
    const Font& prompt_font(int size);
    // A session that cannot be written must not keep a transition from happening.
    void finish_session_quietly(const std::string& status);
    // The game's end: its summary, the session "completed", nothing left to continue.
    void finish_game();
    // The record as stored now (another game on this device may have written it meanwhile), with
    // this run's changes that could not be stored applied on top.
    void reload_progress();
    // Applies a change to the record as stored now and stores it when it changed; a change that
    // cannot be stored is kept for this run and tried again with the next one.
    void remember(const std::function<void(Progress&)>& change);
    // The running level's row for the levels file, once it ends, finished or not.
    void end_level_play(bool finished);
    // The running level's fields as they stand at this moment.
    std::vector<std::string> level_row_now(LevelPlay play, bool finished) const;
    // A new game's presses count from nothing.
    void _count_presses_anew();
    // The session's counters, as the presses give them.
    void _log_presses();

    DisplaySettings settings_;
    std::string caption_;
    std::string session_name_;
    int grid_columns_;
    bool web_build_;
    MetricsSource canvas_metrics_ = page_canvas_metrics();

    GameWindow window_;
    SurfaceCanvas canvas_;
    FrameClock clock_;
    LanguageManager language_manager_;
    LevelManager level_manager_;
    UIRenderer::FontLoader font_loader_;
    std::unique_ptr<UIRenderer> ui_renderer_;
    std::string state_{GAME_STATES.MENU};
    std::vector<Rect> cell_rects_;
    int keyboard_focus_index_ = 0;
    int feedback_timer_ = 0;
    std::string feedback_text_;
    Color feedback_color_ = COLORS.SUCCESS;
    bool pending_advance_ = false;
    std::vector<std::string> summary_lines_;
    // Every press on a card is counted here, once; the session's counters, the score, the
    // levels rows and the screen take theirs from these and from where they stood when the
    // session and the level being played began.
    struct Presses {
        int correct = 0;
        int wrong = 0;
    };
    Presses presses_;
    Presses presses_at_session_start_;
    Presses presses_at_level_start_;
    SessionLogger session_logger_;
    bool session_active_ = false;
    // The level being played, and when it started.
    std::optional<LevelPlay> level_play_;
    std::chrono::steady_clock::time_point level_started_;
    std::function<std::chrono::steady_clock::time_point()> level_clock_;
    std::function<LocalTime()> records_clock_;
    std::function<OpenRequest(const std::filesystem::path& file)> open_file_;
    // The report being shown, until the desktop has said whether it was.
    OpenRequest report_opening_;
    std::filesystem::path report_file_;
    RecordsSummary records_;
    std::vector<PlayerOverview> records_players_;
    // The day and the files' stamps `records_` was read for, and the reading started when the
    // game did, until it is taken.
    std::string records_today_;
    std::vector<FileStamp> records_stamps_;
    std::future<RecordsRead> records_ahead_;
    RecordsPlace records_place_;
    std::string records_note_;
    std::vector<ContentBlock> _web_content_blocks;
    Rect prompt_rect_;
    int prompt_font_size_ = 0;
    int license_scroll_offset_ = 0;
    std::map<int, std::unique_ptr<Font>> prompt_fonts_;
    ProgressStorage progress_storage_;
    Progress progress_;
    // The changes of this run not stored yet, oldest first; each gives the same record however
    // often it is applied.
    std::vector<std::function<void(Progress&)>> unsaved_progress_;

    // The screen on the window, and whether the window lost it (uncovered or resized).
    std::optional<ScreenModel> shown_;
    bool window_lost_frame_ = false;
    bool last_draw_painted_ = false;
};
