/*
 * Builds the game's window and parts, runs levels from card press to message, and keeps the
 * session log and the players' progress up to date. A level starts by making sure a session is
 * open, and each instruction is then laid out and put in the playing state. A press is judged by
 * the level manager, counted once in shared totals, logged and answered with a message; finishing
 * an instruction blocks further card presses until the game moves on. Session and level counts are
 * differences between those totals and snapshots taken at each start, so a snapshot must be taken
 * before its presses. Progress changes are applied to a freshly read record, and those that fail
 * to store are queued and replayed.
 */
#include "multi_select_engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "ladder.h"
#include "screens/board_layout.h"
#include "screens/records_screen.h"
#include "screens/settings_screen.h"
#include "senior_helpers.h"
#include "utf8_path.h"

std::string _css_color(Color color) {
    // Room for "#", six hexadecimal digits and the terminator. Red 255, green 0, blue 16 gives
    // "#ff0010".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

void FrameClock::tick() {
    // Without pacing neither the counter nor the pacer is consulted, so frames follow one another
    // at once.
    if (!pacing) {
        return;
    }
    // Multiplying as doubles keeps the fraction of a millisecond: a counter of 25,000 at
    // 10,000,000 ticks a second reads 2.5 ms.
    const auto now_ms = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
               static_cast<double>(SDL_GetPerformanceFrequency());
    };
    // Whole milliseconds of sleep; the accumulating deadlines even out what they lose.
    SDL_Delay(static_cast<Uint32>(pacer_.wait_after_frame(now_ms())));
}

namespace {

// The board's messages, each in its colour.
struct BoardMessage {
    // The key looked up in the language manager when the message is shown, not the text itself.
    std::string_view key;
    Color color;
};
constexpr BoardMessage WRONG_MESSAGE{"wrong", COLORS.ERROR};
constexpr BoardMessage TRIAL_DONE_MESSAGE{"trial_done", COLORS.SUCCESS};
constexpr BoardMessage CORRECT_MESSAGE{"correct", COLORS.SUCCESS};

// The display environment is set and SDL started before the window opens.
GameWindow open_game_window(std::string_view caption, const DisplaySettings& settings,
                            bool web_build) {
    setup_display_environment();
    // This runs while the constructor initialises window_, so a failed start abandons the whole
    // construction with SDL's own error text.
    if (!start_sdl()) {
        throw std::runtime_error(SDL_GetError());
    }
    return GameWindow(std::string(caption), settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT,
                      web_build);
}

}  // namespace

// Passes on this game's own caption, log name, columns and levels file; a derived game gives its
// own through the protected constructor.
MultiSelectGame::MultiSelectGame(const DisplaySettings& settings, GameSetup setup)
    : MultiSelectGame(Identity{CAPTION, SESSION_NAME, GRID_COLUMNS, LEVELS_FILE}, settings,
                      std::move(setup)) {}

// Members are initialised in the order the class declares them, whatever the order of this list.
// window_ needs caption_ and web_build_, canvas_ needs window_, and the renderer needs the canvas,
// languages, settings and font loader. setup.voice is tested and copied before voice_reader_ takes
// it by move, so those three must keep their order too.
MultiSelectGame::MultiSelectGame(Identity identity, const DisplaySettings& settings,
                                 GameSetup setup)
    : settings_(settings),
      caption_(identity.caption),
      session_name_(identity.session_name),
      grid_columns_(identity.grid_columns),
      web_build_(setup.web_build),
      window_(open_game_window(caption_, settings, web_build_)),
      canvas_(window_.frame()),
      level_manager_(setup.seed ? std::mt19937(*setup.seed) : std::mt19937(std::random_device{}())),
      font_loader_(std::move(setup.font_loader)),
      ui_renderer_(
          std::make_unique<UIRenderer>(canvas_, language_manager_, settings_, font_loader_)),
      session_logger_(session_name_, setup.log_dir),
      voice_offered_(setup.voice.exists()),
      voice_engine_(setup.voice),
      voice_reader_(std::move(setup.voice)) {
    clock_.pacing = setup.pacing;
    if (setup.canvas_metrics) {
        canvas_metrics_ = std::move(setup.canvas_metrics);
    }
    if (setup.fallback_log_dir) {
        session_logger_.fallback_dir = *setup.fallback_log_dir;
    }
    if (setup.log_clock) {
        session_logger_.clock = std::move(setup.log_clock);
    }
    session_logger_.on_rows_written = std::move(setup.on_log_rows_written);
    progress_storage_ = std::move(setup.progress_storage);
    on_players_changed_ = std::move(setup.on_players_changed);
    replication_control_ = std::move(setup.replication);
    read_centre_ = std::move(setup.read_centre);
    // Relies on progress_storage_ and on_players_changed_ being set above, since it reads through
    // the one and reports through the other.
    reload_progress();
    // reload_progress returns before reporting when there is no storage or the reading fails, so
    // the first report is made here. If it has already been made, the unchanged list is not sent
    // twice.
    note_players();
    player_ = progress_.people.chosen_id();
    // The desktop takes text only while a name is typed: elsewhere a key is a key, and no input
    // method's window opens over the game.
    if (!web_build_) {
        SDL_StopTextInput();
    }
    session_logger_.detail_log =
        SessionLogger::DetailLog{std::string(identity.levels_file), LEVELS_HEADER};
    session_logger_.on_detail_rows_written = std::move(setup.on_level_rows_written);
    records_clock_ = std::move(setup.records_clock);
    level_clock_ = std::move(setup.level_clock);
    open_file_ = setup.open_file ? std::move(setup.open_file) : open_with_desktop;
    update = [this] { _update(); };
    draw = [this] { _draw(); };
    // Years of records take a while to read: the reading starts now, beside the menu, so that the
    // records screen opens at once. Not on Windows: there a game that has run a thread of its own
    // is ended by force at the end of the user's session before it can exit (Wine's test of it),
    // so the screen reads the records as it opens.
#if !defined(_WIN32)
    if (!_browser()) {
        // The files and the day are worked out here, on the game's thread, and the reading gets
        // its own copies. The future comes from std::async, so destroying it before it is taken
        // waits for the reading to end.
        records_ahead_ =
            std::async(std::launch::async, read_records_and_players, record_files(),
                       format_local_time(records_clock_()).substr(0, 10), RECORDS_READ_CAP);
    }
#endif
}

// Does nothing while a session runs, so the levels played one after another share one session. The
// snapshot of presses_ is what the session's own counts are later measured from.
void MultiSelectGame::_ensure_session_started() {
    if (!session_active_) {
        session_logger_.start(language_manager_.get_current_language());
        session_active_ = true;
        presses_at_session_start_ = presses_;
        session_started_ = level_clock_();
        instructions_done_ = 0;
        levels_in_session_ = 0;
    }
}

// The level's row goes in first, because end_level_play drops it once the session is inactive. If
// the logger throws, the session stays active but the level is already closed, so a second call
// cannot add its row twice. With no session running the call has no effect.
void MultiSelectGame::_finish_session(const std::string& status) {
    if (session_active_) {
        end_level_play(false);
        session_logger_.finish(status);
        session_active_ = false;
        _rewrite_report();
    }
}

void MultiSelectGame::_add_web_content_block(const Rect& rect, const std::string& text,
                                             const BlockStyle& style) {
    if (!web_build_ || text.empty()) {
        return;
    }
    ContentBlock block{rect, text, {}};
    for (const auto& entry : style) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // StyleValue has no colour alternative, so the choice is made at compile time: a
                // Color becomes text and other values pass through as they are.
                if constexpr (std::is_same_v<V, Color>) {
                    block.style.emplace_back(entry.first, _css_color(v));
                } else {
                    block.style.emplace_back(entry.first, v);
                }
            },
            entry.second);
    }
    _web_content_blocks.push_back(std::move(block));
}

// Takes the prompt's place, its font size and the cards' places from one layout pass, so that they
// agree. With no current trial the prompt is empty.
void MultiSelectGame::_layout(int cell_count) {
    const Trial* trial = level_manager_.get_current_trial();
    BoardLayout layout =
        board_layout(settings_, cell_count, grid_columns_, trial ? trial->prompt : std::string(),
                     [this](int size) -> const Font& { return prompt_font(size); });
    prompt_rect_ = layout.prompt_rect;
    cell_rects_ = std::move(layout.cell_rects);
    prompt_font_size_ = layout.prompt_font_size;
}

const Font& MultiSelectGame::prompt_font(int size) {
    // Most instructions keep the medium size: the renderer's own font serves them.
    if (size == settings_.FONT_SIZE_MEDIUM && ui_renderer_ && ui_renderer_->font_medium) {
        return *ui_renderer_->font_medium;
    }
    // A missing size gets an empty entry first, so if the loader throws, the next call simply
    // tries again. Fonts stay in the map as long as the game does, which keeps the returned
    // references valid while other sizes are added.
    auto& font = prompt_fonts_[size];
    if (!font) {
        font = font_loader_(size);
    }
    return *font;
}

void MultiSelectGame::reload_progress() {
    // With no storage to read, the record held in memory stands.
    if (!progress_storage_.read) {
        return;
    }
    try {
        const std::optional<std::string> text = progress_storage_.read();
        // None: deleted meanwhile, so forgotten here too but for what this run could not store.
        progress_ = text ? parse_progress(*text) : Progress{};
    } catch (const std::exception&) {
        // Unreadable for now: the copy held here stands.
        return;
    }
    // A record just read lacks these changes, while the copy kept after a failed reading already
    // has them, which is why the return above may skip this loop.
    for (const auto& change : unsaved_progress_) {
        change(progress_);
    }
    note_players();
    // Turned on in an earlier run or another window: the voice is looked for now, so that the
    // switch shows what the player will hear.
    if (options().read_aloud) {
        look_for_korean_voice();
    }
}

// An empty korean_voice_ means the voice does not know yet, and the next call asks again. True or
// false is kept and not asked again here; an exception counts as false.
std::optional<bool> MultiSelectGame::look_for_korean_voice() {
    if (!voice_offered_) {
        return false;
    }
    if (!korean_voice_) {
        try {
            korean_voice_ = voice_engine_.korean_voice();
        } catch (const std::exception&) {
            korean_voice_ = false;
        }
    }
    return korean_voice_;
}

void MultiSelectGame::read_board_instruction() {
    const Trial* trial = level_manager_.get_current_trial();
    if (reading_aloud() && trial != nullptr &&
        (state_ == GAME_STATES.PLAYING || state_ == GAME_STATES.FEEDBACK)) {
        voice_reader_.instruction(trial->prompt);
    }
}

bool MultiSelectGame::read_aloud_switch_on() const {
    // An unknown voice is not equal to false, so the switch shows on while the answer is awaited.
    // reading_aloud needs a definite true, so in that time the switch is on but nothing is read.
    return voice_offered_ && options().read_aloud && korean_voice_ != false;
}

bool MultiSelectGame::reading_aloud() const {
    return voice_offered_ && options().read_aloud && korean_voice_.value_or(false);
}

bool MultiSelectGame::no_korean_voice_noted() const {
    return voice_offered_ && korean_voice_ == false &&
           (options().read_aloud || asked_without_korean_voice_);
}

// players_noted_ starts without a value, which differs even from an empty list, so the first call
// always reports. It is updated after the callback, so a list whose callback threw counts as not
// told.
void MultiSelectGame::note_players() {
    if (!on_players_changed_) {
        return;
    }
    std::vector<Player> players = progress_.people.everyone();
    if (players != players_noted_) {
        on_players_changed_(players);
        players_noted_ = std::move(players);
    }
}

// Reads the record again before changing it, so that what another window stored meanwhile is not
// overwritten by an old copy. The comparison with the state before the change spares a write when
// nothing is new, such as reaching a level already reached.
void MultiSelectGame::remember(const std::function<void(Progress&)>& change) {
    reload_progress();
    const Progress stored = progress_;
    change(progress_);
    note_players();
    if (progress_ == stored || !progress_storage_.write) {
        return;
    }
    bool saved = false;
    try {
        saved = progress_storage_.write(progress_json(progress_));
    } catch (const std::exception&) {
        saved = false;
    }
    if (saved) {
        // The record just written had every queued change applied to it, so the whole queue is
        // settled at once.
        unsaved_progress_.clear();
    } else {
        // The change is kept past this call and may run much later, so it must capture what it
        // needs by value, as start_level's does.
        unsaved_progress_.push_back(change);
    }
}

// Takes a level counted from 0, while progress and the levels file count from 1: index 0 is
// recorded as level 1. A level still in play is replaced here without a row, so end_level_play has
// to come first.
void MultiSelectGame::start_level(int level_index) {
    _ensure_session_started();
    level_manager_.start_level(level_index);
    const int level = level_manager_.current_level + 1;
    remember(
        [level, player = player_](Progress& progress) { progress.reach(player, level, false); });
    const LevelConfig config = get_level_config(level_index);
    level_play_ = LevelPlay{level_index + 1, config.steps, config.cell_count};
    presses_at_level_start_ = presses_;
    level_started_ = level_clock_();
    clean_in_level_ = 0;
    levels_in_session_ += 1;
    _prepare_trial();
}

void MultiSelectGame::end_level_play(bool finished) {
    if (!level_play_) {
        return;
    }
    LevelPlay play = *level_play_;
    // Closed before the checks below, so a level is dropped even when it cannot be logged, and a
    // second call finds nothing to end.
    level_play_.reset();
    const std::optional<LocalTime>& started = session_logger_.started_at;
    // level_row_now dereferences the session's start time, so it must not be reached without one.
    if (!session_active_ || !started) {
        return;
    }
    session_logger_.add_detail_row(level_row_now(play, finished));
}

// Works on a copy of the play, so the row can be taken while the level goes on. With 12 correct
// presses at the level's start and 17 now, the row says 5; 59.9 seconds become 59.
std::vector<std::string> MultiSelectGame::level_row_now(LevelPlay play, bool finished) const {
    play.finished = finished;
    play.correct = presses_.correct - presses_at_level_start_.correct;
    play.wrong = presses_.wrong - presses_at_level_start_.wrong;
    // Truncated, as the session's duration is.
    play.seconds =
        std::chrono::duration_cast<std::chrono::seconds>(level_clock_() - level_started_).count();
    return level_row_fields(format_local_time(*session_logger_.started_at), player(), play);
}

std::optional<MultiSelectGame::StoppedRows> MultiSelectGame::rows_if_stopped_now() const {
    if (!session_active_ || !session_logger_.active || !session_logger_.started_at) {
        return std::nullopt;
    }
    StoppedRows rows{session_logger_.session_row("stopped", session_logger_.clock()),
                     session_logger_.detail_rows};
    if (level_play_) {
        // Added to the copied rows and not to the logger's, so the level's real row is still
        // written once when it ends.
        rows.level_rows += csv_row(level_row_now(*level_play_, false));
    }
    return rows;
}

void MultiSelectGame::_prepare_trial() {
    const Trial* trial = level_manager_.get_current_trial();
    _layout(trial ? static_cast<int>(trial->cells.size()) : 0);
    keyboard_focus_index_ = 0;
    pending_advance_ = false;
    trial_had_wrong_ = false;
    // Set before the reading below, which stays silent unless the board is showing.
    state_ = GAME_STATES.PLAYING;
    read_board_instruction();
}

void MultiSelectGame::_set_feedback(std::string_view message_key, Color color) {
    feedback_text_ = language_manager_.get_text(message_key);
    feedback_color_ = color;
    feedback_held_ = false;
    switch (options().messages) {
        // The timer counts frames, so the page's limit of FPS / 2 is half a second.
        case MessageTime::normal:
            // The page holds its own toast for as long as it needs to be read.
            feedback_timer_ = web_build_ ? std::min(FEEDBACK_DURATION, FPS / 2) : FEEDBACK_DURATION;
            break;
        case MessageTime::slow:
            // On the page too: the next instruction waits as long as the message stays.
            feedback_timer_ = SLOW_FEEDBACK_DURATION;
            break;
        case MessageTime::until_press:
            // With the timer at 0 no countdown can end the message; the flag alone keeps it
            // showing until a press lets it go.
            feedback_timer_ = 0;
            feedback_held_ = true;
            break;
    }
    if (reading_aloud()) {
        voice_reader_.message(feedback_text_);
    }
}

void MultiSelectGame::_clear_feedback() {
    feedback_text_.clear();
    feedback_timer_ = 0;
    feedback_held_ = false;
    pending_advance_ = false;
}

// During play the hold is dropped and the press keeps its own meaning, so a card pressed under a
// message still counts. After a finished instruction the press moves the game on and is used up,
// unless the player is leaving, when the game must not advance first.
bool MultiSelectGame::release_held_message(bool leaving) {
    if (!feedback_held_) {
        return false;
    }
    feedback_held_ = false;
    if (state_ != GAME_STATES.FEEDBACK || leaving) {
        return false;
    }
    _advance_after_feedback();
    return true;
}

void MultiSelectGame::_handle_cell(int cell_index) {
    if (state_ != GAME_STATES.PLAYING) {
        return;
    }
    const SelectResult result = level_manager_.select_cell(cell_index);
    // A press on a card already found, or one that gives no result, changes no count and leaves
    // the message as it is.
    if (!result || *result == "already") {
        return;
    }
    if (*result == "wrong") {
        // The state stays at playing, so the player can try again, but this instruction no longer
        // counts as clean.
        trial_had_wrong_ = true;
        presses_.wrong += 1;
        _log_presses();
        _set_feedback(WRONG_MESSAGE.key, WRONG_MESSAGE.color);
        return;
    }
    presses_.correct += 1;
    _log_presses();
    // The score is the running total, while correct_actions starts from the session's snapshot: a
    // total of 30 with 12 at the session's start logs a score of 30 and 18 correct actions.
    session_logger_.set_metric("score", presses_.correct);
    if (*result == "trial_complete") {
        instructions_done_ += 1;
        if (!trial_had_wrong_) {
            clean_in_level_ += 1;
        }
        _set_feedback(TRIAL_DONE_MESSAGE.key, TRIAL_DONE_MESSAGE.color);
        pending_advance_ = true;
        // From here _handle_cell ignores presses until the next instruction is prepared.
        state_ = GAME_STATES.FEEDBACK;
    } else {
        _set_feedback(CORRECT_MESSAGE.key, CORRECT_MESSAGE.color);
    }
}

void MultiSelectGame::_log_presses() {
    session_logger_.set_metric("correct_actions",
                               presses_.correct - presses_at_session_start_.correct);
    session_logger_.set_metric("wrong_actions", presses_.wrong - presses_at_session_start_.wrong);
}

// Lowers the session's snapshot by the same amount as the totals, so their difference holds: a
// total of 30 over a snapshot of 12 becomes 0 over -18, still 18. The totals must be cleared last,
// as the subtractions read them.
void MultiSelectGame::_count_presses_anew() {
    // A session still running goes on counting from where it stands.
    presses_at_session_start_.correct -= presses_.correct;
    presses_at_session_start_.wrong -= presses_.wrong;
    presses_ = {};
}

// Catches standard exceptions from the log and the report, so the caller's change of screen goes
// through.
void MultiSelectGame::finish_session_quietly(const std::string& status) {
    try {
        _finish_session(status);
    } catch (const std::exception&) {
        return;
    }
}

void MultiSelectGame::_go_menu() {
    // After the game-complete summary the session has already ended as "completed".
    finish_session_quietly("stopped");
    _clear_feedback();
    summary_lines_.clear();
    settings_confirm_frames_ = 0;
    state_ = GAME_STATES.MENU;
    voice_reader_.stop();
    reload_progress();
    // Must follow the reload, which may bring a list from which another window has removed this
    // player.
    _keep_player_known();
}

void MultiSelectGame::keep_texts_ahead() {
    const std::optional<std::size_t> index = level_manager_.current_trial;
    const bool on_board = state_ == GAME_STATES.PLAYING || state_ == GAME_STATES.FEEDBACK;
    // The page draws the board's texts itself.
    if (web_build_ || !on_board || !index) {
        return;
    }
    const std::pair<int, std::size_t> trial{level_manager_.current_level, *index};
    // This may be asked again for the same instruction, so the pair of level and instruction lets
    // the rendering below run once for it.
    if (texts_kept_for_ == trial) {
        return;
    }
    texts_kept_for_ = trial;
    for (const BoardMessage& message : {WRONG_MESSAGE, TRIAL_DONE_MESSAGE, CORRECT_MESSAGE}) {
        ui_renderer_->keep_feedback_text(language_manager_.get_text(message.key), message.color);
    }
    ScreenPainter screen_painter = painter();
    // The cards the instruction names, as they look once found.
    const Trial& current = level_manager_.trials[*index];
    BoardModel named;
    // The sequence holds indexes into the trial's cells. The cards get an empty place, since their
    // text and found look are given here and not their position.
    for (const int card : current.sequence) {
        named.cards.push_back({{}, current.cells[static_cast<std::size_t>(card)].text, true});
    }
    keep_board_texts(screen_painter, named);
    // The level's next instruction, laid out as it will be.
    if (*index + 1 >= level_manager_.trials.size()) {
        // The level's last instruction has no successor to prepare.
        return;
    }
    const Trial& next = level_manager_.trials[*index + 1];
    // Kept in a local layout and not made through _layout, which would move the cards of the board
    // now on the screen.
    BoardLayout layout =
        board_layout(settings_, static_cast<int>(next.cells.size()), grid_columns_, next.prompt,
                     [this](int size) -> const Font& { return prompt_font(size); });
    BoardModel board;
    board.prompt = next.prompt;
    board.prompt_rect = layout.prompt_rect;
    board.prompt_font_size = layout.prompt_font_size;
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t i = 0; i < layout.cell_rects.size() && i < next.cells.size(); ++i) {
        board.cards.push_back({layout.cell_rects[i], next.cells[i].text, false});
    }
    keep_board_texts(screen_painter, board);
}
