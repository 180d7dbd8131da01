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

#include <atomic>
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
#include "screens/game_view.h"
#include "screens/screen.h"
#include "screens/screen_model.h"
#include "shared_session_logger.h"
#include "speech/voice_reader.h"
#include "sync/centre_records.h"
#include "sync/replication_control.h"
#include "ui.h"
#include "window/frame_pacing.h"
#include "window/game_window.h"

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
    // Told the players whenever they are not the ones told last, and once as the game starts (the
    // centre's database keeps every version of a name).
    std::function<void(const std::vector<Player>& players)> on_players_changed;
    // The settings of sending to a centre's server, for the carers' page of them; none where the
    // game cannot send, and then the page is not offered.
    ReplicationControl replication;
    // Reads "모두 보기" from the centre's database, on a thread of its own; none where the game
    // cannot, and then the records screen offers none.
    std::function<CentreRead(const std::string& today, const std::function<bool()>& cancelled)>
        read_centre;
    // The computer's voice for "소리로 듣기"; none by default (the page reads with the browser's
    // own), and then the option is not offered.
    VoiceEngine voice;
};

class MultiSelectGame : public GameView {
public:
    static constexpr std::string_view CAPTION = "인지 훈련";
    static constexpr std::string_view SESSION_NAME = "multi_select_game";
    static constexpr std::string_view LEVELS_FILE = "multi_select_game_levels.csv";
    static constexpr int GRID_COLUMNS = 4;

    explicit MultiSelectGame(const DisplaySettings& settings, GameSetup setup = {});
    MultiSelectGame(const MultiSelectGame&) = delete;
    MultiSelectGame& operator=(const MultiSelectGame&) = delete;
    ~MultiSelectGame() override = default;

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
    // The players' changes, for the players screen and the page's dialog alike. Adding and
    // renaming say what is wrong with the name typed, and change nothing then; choosing is for
    // the menu, where no game runs.
    std::optional<std::string> add_player(std::string_view typed, int sign);
    std::optional<std::string> rename_player(const std::string& id, std::string_view typed,
                                             int sign);
    void remove_player(const std::string& id);
    void choose_player(const std::string& id);
    // The players screen, from the menu; back to the menu by `_go_menu`.
    void _open_players();
    // A press on a player's card, or on "새 사람" after them: chooses the player and goes back to
    // the menu, or, for the carers, renames the player or asks whether to remove it.
    void _press_player(int index);
    void _open_name_entry(const std::string& renaming);
    void _new_player();
    // The name entry's "저장": the player added or renamed when its name passes, and back to the
    // players screen; otherwise the entry says what is wrong.
    void _save_name();
    void _erase_letter();
    // Back from the name entry, or from a mode or the question of the players screen.
    void _players_back();
    void _toggle_renaming();
    void _toggle_removing();
    void _remove_player();
    // The settings are for the carer: the first press of their button or key only asks for a
    // second one, and a second within SETTINGS_CONFIRM_FRAMES opens them.
    void _ask_for_settings();
    void _open_settings();
    // The page of sending to a centre's server, from the settings, and its rows: a field edited
    // (its text input on only meanwhile) and kept when its editing ends, the switch (turning it
    // on asks first, with the notice of what is sent where), "지금 맞추기". Every change is
    // written to the settings file and takes effect at once.
    void _open_replication();
    void _press_replication_row(int row);
    void _focus_replication_row(int row);
    void _confirm_replication();
    // Ends the editing of a field (its text as it was), the notice, or the page.
    void _replication_back();
    void _erase_replication_letter();
    void _type_into_field(std::string_view letters);
    // Moves the settings' focus to a row, and steps a row's option to its next or previous
    // choice, remembering it.
    void _focus_setting(int row);
    void _step_setting(int row, int direction);
    // The game's end for today, once its time is up (or, with the levels following the player,
    // once a whole game's worth of levels is played): a calm summary, and the session as a game
    // left at the menu.
    void _end_for_today();
    // Turns the option "소리로 듣기" on or off and remembers it; without a Korean voice it stays
    // off and the menu says why.
    void _toggle_read_aloud();
    // "다시 듣기": the instruction read again.
    void _replay_instruction();
    // The records screen (desktop only: the page shows its own), from the records as last read:
    // ahead, while the menu first shows, and again whenever a session's rows are written; read
    // afresh only when a file has changed since or the day has.
    void _open_records();
    // The records read as they stand for `today`, kept for the screen.
    void _keep_records(RecordsRead read);
    // Writes the printable report beside the logs and opens it in the default browser.
    void _open_report();
    // "모두 보기" from the centre's database, read beside the frames; again, back to the device's.
    void _toggle_centre();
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

    // The game as its screens read it (GameView).
    const std::string& state() const override { return state_; }
    bool web_build() const override { return web_build_; }
    const LanguageManager& language_manager() const override { return language_manager_; }
    const LevelManager& level_manager() const override { return level_manager_; }
    const std::vector<Rect>& cell_rects() const override { return cell_rects_; }
    const Rect& prompt_rect() const override { return prompt_rect_; }
    int prompt_font_size() const override { return prompt_font_size_; }
    int keyboard_focus_index() const override { return keyboard_focus_index_; }
    int feedback_timer() const override { return feedback_timer_; }
    const std::string& feedback_text() const override { return feedback_text_; }
    Color feedback_color() const override { return feedback_color_; }
    const std::vector<std::string>& summary_lines() const override { return summary_lines_; }
    int total_found() const override { return presses_.correct; }
    int license_scroll_offset() const override { return license_scroll_offset_; }
    std::optional<int> level_to_continue() const override {
        return progress_.level_to_continue(player_);
    }
    bool slow_messages() const override { return options().messages == MessageTime::slow; }
    PlayerOptions options() const override { return progress_.options_of(player_); }
    bool feedback_showing() const override { return feedback_timer_ > 0 || feedback_held_; }
    bool settings_armed() const override { return settings_confirm_frames_ > 0; }
    int settings_focus() const override { return settings_focus_; }
    const ReplicationDesk* replication_desk() const override {
        return replication_control_ && !web_build_ ? &replication_desk_ : nullptr;
    }
    const PlayerList& people() const override { return progress_.people; }
    Player player() const override;
    const PlayersDesk& players_desk() const override { return players_desk_; }
    bool voice_offered() const override { return voice_offered_; }
    bool read_aloud_switch_on() const override;
    bool reading_aloud() const override;
    bool no_korean_voice_noted() const override;
    const RecordsSummary& records() const override { return records_; }
    const std::vector<PlayerOverview>& records_players() const override {
        return centre_source_.shown ? centre_players_ : records_players_;
    }
    const CentreSource* centre_source() const override {
        return read_centre_ && !web_build_ ? &centre_source_ : nullptr;
    }
    const RecordsPlace& records_place() const override { return records_place_; }
    const std::string& records_note() const override { return records_note_; }

    // What the overlay, the page entry, the benchmark and the tests reach beside (the tests' few
    // are listed in tests/game_driver.h).
    bool session_active() const { return session_active_; }
    // Where the records screen and the report read the logs from.
    RecordFiles record_files() const;
    UIRenderer& ui_renderer() { return *ui_renderer_; }
    FrameClock& clock() { return clock_; }
    SDL_Window* window() const { return window_.get(); }
    // How frames reach the window, for the benchmark's baseline of a bare frame.
    GameWindow& game_window() { return window_; }
    // The frame as last drawn, at the start-up size.
    const SDL_Surface* screen() const { return window_.frame(); }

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
    // Whether the voice has a Korean voice, asked of it until it knows.
    std::optional<bool> look_for_korean_voice();
    // Reads the instruction on the board, if one shows.
    void read_board_instruction();
    // Moves the guide by `lines` lines, kept between its top and the offset at which its last
    // line is fully on the screen.
    void _scroll_guide(long long lines);
    // One event, as handle_events takes it; false when the window is to close.
    bool _handle_event(const SDL_Event& event);
    void _update();
    void _draw();
    ScreenPainter painter();
    // Paints a screen whole into the frame.
    void paint(const ScreenModel& model);
    // Renders ahead, once per instruction, the messages of the board and the level's next
    // instruction, so that the frames showing them do not pay for their texts.
    void keep_texts_ahead();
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
    // Tells `on_players_changed` of the players when they are not the ones it was told last.
    void note_players();
    // The running level's row for the levels file, once it ends, finished or not.
    void end_level_play(bool finished);
    // The running level's fields as they stand at this moment.
    std::vector<std::string> level_row_now(LevelPlay play, bool finished) const;
    // The name entry's text input: letters typed, and the syllable the input method composes.
    void _type_letters(std::string_view letters);
    // The player chosen stays unless it is gone from the list (removed in another window).
    void _keep_player_known();
    // A new game's presses count from nothing.
    void _count_presses_anew();
    // The level, from 1, that follows the level just finished, or TOTAL_LEVELS + 1 after the last.
    int next_level() const;
    // Whether the carer's time for a game has passed.
    bool time_is_up() const;
    // A message held until a press is let go; true when that press is taken by it (it moved the
    // game on from a finished instruction) and means nothing else.
    bool release_held_message(bool leaving);
    // The session's counters, as the presses give them.
    void _log_presses();
    // In the browser the page shows the records and prints them: the records read ahead and the
    // report are the desktop's. Known as the game is compiled for the browser, so that their
    // code stays out of the browser's download.
    bool _browser() const { return IS_WEB_PLATFORM || web_build_; }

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
    bool feedback_held_ = false;
    int settings_confirm_frames_ = 0;
    int settings_focus_ = 0;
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
    // When the session began on the level clock, and what it has done: the instructions finished,
    // the levels started; and in the level being played, the instructions done without a wrong
    // press and whether the current one has had one.
    std::chrono::steady_clock::time_point session_started_;
    int instructions_done_ = 0;
    int levels_in_session_ = 0;
    int clean_in_level_ = 0;
    bool trial_had_wrong_ = false;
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
    // The player and the players' names the records were read for.
    std::string records_player_;
    std::vector<std::pair<std::string, std::string>> records_names_;
    std::future<RecordsRead> records_ahead_;
    std::function<CentreRead(const std::string& today, const std::function<bool()>& cancelled)>
        read_centre_;
    CentreSource centre_source_;
    std::vector<PlayerOverview> centre_players_;
    std::future<CentreRead> centre_ahead_;
    // Set as the game ends, before the reading above is waited for, so that it gives up at once.
    struct EndsReading {
        std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);
        EndsReading() = default;
        EndsReading(const EndsReading&) = delete;
        EndsReading& operator=(const EndsReading&) = delete;
        ~EndsReading() { *ending = true; }
    };
    EndsReading centre_reading_;
    RecordsPlace records_place_;
    std::string records_note_;
    std::vector<ContentBlock> _web_content_blocks;
    Rect prompt_rect_;
    int prompt_font_size_ = 0;
    int license_scroll_offset_ = 0;
    std::map<int, std::unique_ptr<Font>> prompt_fonts_;
    ProgressStorage progress_storage_;
    Progress progress_;
    // The id of the player playing in this window; a game keeps its player to its end, whatever
    // another window chooses meanwhile.
    std::string player_{DEFAULT_PLAYER};
    PlayersDesk players_desk_;
    std::mt19937_64 player_ids_{std::random_device{}()};
    // The changes of this run not stored yet, oldest first; each gives the same record however
    // often it is applied.
    std::vector<std::function<void(Progress&)>> unsaved_progress_;
    std::function<void(const std::vector<Player>& players)> on_players_changed_;
    ReplicationControl replication_control_;
    ReplicationDesk replication_desk_;
    // Keeps the field edited: the form written and the replication started anew to match.
    void save_replication();
    void stop_editing_field();
    std::optional<std::vector<Player>> players_noted_;

    bool voice_offered_ = false;
    VoiceEngine voice_engine_;
    VoiceReader voice_reader_;
    std::optional<bool> korean_voice_;
    bool asked_without_korean_voice_ = false;

    // The screen on the window, and whether the window lost it (uncovered or resized).
    std::optional<ScreenModel> shown_;
    bool window_lost_frame_ = false;
    bool last_draw_painted_ = false;
    // The level and instruction whose coming texts are rendered already.
    std::optional<std::pair<int, std::size_t>> texts_kept_for_;
};
