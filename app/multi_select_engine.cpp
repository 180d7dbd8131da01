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
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

void FrameClock::tick() {
    if (!pacing) {
        return;
    }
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
    if (!start_sdl()) {
        throw std::runtime_error(SDL_GetError());
    }
    return GameWindow(std::string(caption), settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT,
                      web_build);
}

}  // namespace

MultiSelectGame::MultiSelectGame(const DisplaySettings& settings, GameSetup setup)
    : MultiSelectGame(Identity{CAPTION, SESSION_NAME, GRID_COLUMNS, LEVELS_FILE}, settings,
                      std::move(setup)) {}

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
    reload_progress();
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
        records_ahead_ =
            std::async(std::launch::async, read_records_and_players, record_files(),
                       format_local_time(records_clock_()).substr(0, 10), RECORDS_READ_CAP);
    }
#endif
}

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
    auto& font = prompt_fonts_[size];
    if (!font) {
        font = font_loader_(size);
    }
    return *font;
}

void MultiSelectGame::reload_progress() {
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
    return voice_offered_ && options().read_aloud && korean_voice_ != false;
}

bool MultiSelectGame::reading_aloud() const {
    return voice_offered_ && options().read_aloud && korean_voice_.value_or(false);
}

bool MultiSelectGame::no_korean_voice_noted() const {
    return voice_offered_ && korean_voice_ == false &&
           (options().read_aloud || asked_without_korean_voice_);
}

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
        unsaved_progress_.clear();
    } else {
        unsaved_progress_.push_back(change);
    }
}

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
    level_play_.reset();
    const std::optional<LocalTime>& started = session_logger_.started_at;
    if (!session_active_ || !started) {
        return;
    }
    session_logger_.add_detail_row(level_row_now(play, finished));
}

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
    state_ = GAME_STATES.PLAYING;
    read_board_instruction();
}

void MultiSelectGame::_set_feedback(std::string_view message_key, Color color) {
    feedback_text_ = language_manager_.get_text(message_key);
    feedback_color_ = color;
    feedback_held_ = false;
    switch (options().messages) {
        case MessageTime::normal:
            // The page holds its own toast for as long as it needs to be read.
            feedback_timer_ = web_build_ ? std::min(FEEDBACK_DURATION, FPS / 2) : FEEDBACK_DURATION;
            break;
        case MessageTime::slow:
            // On the page too: the next instruction waits as long as the message stays.
            feedback_timer_ = SLOW_FEEDBACK_DURATION;
            break;
        case MessageTime::until_press:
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
    if (!result || *result == "already") {
        return;
    }
    if (*result == "wrong") {
        trial_had_wrong_ = true;
        presses_.wrong += 1;
        _log_presses();
        _set_feedback(WRONG_MESSAGE.key, WRONG_MESSAGE.color);
        return;
    }
    presses_.correct += 1;
    _log_presses();
    session_logger_.set_metric("score", presses_.correct);
    if (*result == "trial_complete") {
        instructions_done_ += 1;
        if (!trial_had_wrong_) {
            clean_in_level_ += 1;
        }
        _set_feedback(TRIAL_DONE_MESSAGE.key, TRIAL_DONE_MESSAGE.color);
        pending_advance_ = true;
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

void MultiSelectGame::_count_presses_anew() {
    // A session still running goes on counting from where it stands.
    presses_at_session_start_.correct -= presses_.correct;
    presses_at_session_start_.wrong -= presses_.wrong;
    presses_ = {};
}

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
    _keep_player_known();
}

Player MultiSelectGame::player() const {
    if (std::optional<Player> known = progress_.people.find(player_)) {
        return *known;
    }
    // Removed in another window while this one played: its rows still carry its id.
    return Player{player_, player_, 0};
}

void MultiSelectGame::_keep_player_known() {
    if (!progress_.people.find(player_)) {
        player_ = progress_.people.chosen_id();
    }
}

void MultiSelectGame::_open_players() {
    reload_progress();
    _keep_player_known();
    const std::vector<Player> everyone = progress_.people.everyone();
    const auto playing = std::find_if(everyone.begin(), everyone.end(),
                                      [this](const Player& p) { return p.id == player_; });
    players_desk_ = PlayersDesk{};
    players_desk_.focus_index = static_cast<int>(playing - everyone.begin());
    state_ = std::string(PLAYERS_STATE);
}

void MultiSelectGame::_press_player(int index) {
    reload_progress();
    const std::vector<Player> everyone = progress_.people.everyone();
    players_desk_.focus_index = index;
    if (index == static_cast<int>(everyone.size())) {
        _new_player();
        return;
    }
    if (index < 0 || index > static_cast<int>(everyone.size())) {
        return;
    }
    const Player& pressed = everyone[static_cast<std::size_t>(index)];
    switch (players_desk_.mode) {
        case PlayersMode::choose:
            choose_player(pressed.id);
            _go_menu();
            return;
        case PlayersMode::rename:
            _open_name_entry(pressed.id);
            return;
        case PlayersMode::remove:
            // The last player there is stays: there is nobody to ask about.
            if (everyone.size() > 1) {
                players_desk_.removing = pressed.id;
            }
            return;
    }
}

void MultiSelectGame::_open_name_entry(const std::string& renaming) {
    const std::optional<Player> renamed = progress_.people.find(renaming);
    players_desk_.renaming = renamed ? renamed->id : std::string();
    players_desk_.typed = renamed ? renamed->name : std::string();
    players_desk_.composition.clear();
    players_desk_.problem.clear();
    players_desk_.sign = renamed
                             ? renamed->sign
                             : static_cast<int>(progress_.people.everyone().size()) % PLAYER_SIGNS;
    state_ = std::string(NAME_ENTRY_STATE);
    if (!web_build_) {
        const Rect field = name_entry_layout(*ui_renderer_).field;
        SDL_Rect place{field.x, field.y, field.w, field.h};
        SDL_SetTextInputRect(&place);
        SDL_StartTextInput();
    }
}

void MultiSelectGame::_new_player() {
    _open_name_entry({});
}

void MultiSelectGame::_type_letters(std::string_view letters) {
    if (players_desk_.typed.size() + letters.size() <= LONGEST_TYPING) {
        players_desk_.typed += letters;
    }
    players_desk_.composition.clear();
    players_desk_.problem.clear();
}

void MultiSelectGame::_erase_letter() {
    // While a syllable is composed the input method takes the key itself.
    if (players_desk_.composition.empty()) {
        players_desk_.typed = without_last_character(players_desk_.typed);
        players_desk_.problem.clear();
    }
}

std::optional<std::string> MultiSelectGame::add_player(std::string_view typed, int sign) {
    reload_progress();
    const std::string name = trimmed_name(typed);
    if (std::optional<std::string> problem = name_problem(name, progress_.people)) {
        return problem;
    }
    const std::string id = new_player_id(progress_.people, player_ids_());
    remember([name, sign, id, playing = player_](Progress& progress) {
        if (!progress.people.find(id)) {
            if (progress.people.players.empty()) {
                progress.people.chosen = playing;
            }
            progress.people.add(name, sign, id);
        }
    });
    return std::nullopt;
}

std::optional<std::string> MultiSelectGame::rename_player(const std::string& id,
                                                          std::string_view typed, int sign) {
    reload_progress();
    const std::string name = trimmed_name(typed);
    if (std::optional<std::string> problem = name_problem(name, progress_.people, id)) {
        return problem;
    }
    remember([name, sign, id](Progress& progress) { progress.people.rename(id, name, sign); });
    return std::nullopt;
}

void MultiSelectGame::remove_player(const std::string& id) {
    // The player's rows stay in the files; its progress and options stay in the record too, so
    // that nothing of theirs is lost by a press.
    remember([id](Progress& progress) { progress.people.remove(id); });
    _keep_player_known();
}

void MultiSelectGame::choose_player(const std::string& id) {
    reload_progress();
    if (!progress_.people.find(id)) {
        return;
    }
    player_ = id;
    remember([id](Progress& progress) {
        if (!progress.people.players.empty()) {
            progress.people.chosen = id;
        }
    });
}

void MultiSelectGame::_save_name() {
    PlayersDesk& desk = players_desk_;
    const std::string typed = desk.typed + desk.composition;
    const std::optional<std::string> problem = desk.renaming.empty()
                                                   ? add_player(typed, desk.sign)
                                                   : rename_player(desk.renaming, typed, desk.sign);
    if (problem) {
        desk.problem = *problem;
        return;
    }
    if (desk.renaming.empty()) {
        desk.focus_index = static_cast<int>(progress_.people.everyone().size()) - 1;
    }
    _players_back();
}

void MultiSelectGame::_players_back() {
    if (state_ == NAME_ENTRY_STATE) {
        if (!web_build_) {
            SDL_StopTextInput();
        }
        players_desk_.mode = PlayersMode::choose;
        state_ = std::string(PLAYERS_STATE);
        return;
    }
    if (!players_desk_.removing.empty()) {
        players_desk_.removing.clear();
        return;
    }
    if (players_desk_.mode != PlayersMode::choose) {
        players_desk_.mode = PlayersMode::choose;
        return;
    }
    _go_menu();
}

void MultiSelectGame::_toggle_renaming() {
    players_desk_.mode =
        players_desk_.mode == PlayersMode::rename ? PlayersMode::choose : PlayersMode::rename;
}

void MultiSelectGame::_toggle_removing() {
    players_desk_.mode =
        players_desk_.mode == PlayersMode::remove ? PlayersMode::choose : PlayersMode::remove;
}

void MultiSelectGame::_remove_player() {
    const std::string id = players_desk_.removing;
    if (id.empty()) {
        return;
    }
    remove_player(id);
    players_desk_.removing.clear();
    players_desk_.mode = PlayersMode::choose;
    players_desk_.focus_index = 0;
}

void MultiSelectGame::_start_new_game() {
    _clear_feedback();
    summary_lines_.clear();
    _count_presses_anew();
    reload_progress();
    // A level the carer chose, else the first; with the levels following the player, where the
    // staircase stands, so that a game started anew loses nothing of it.
    const PlayerOptions options = this->options();
    int first = std::max(options.start_level, 1);
    if (options.adapt_levels && options.start_level == 0) {
        first = level_to_continue().value_or(first);
    }
    start_level(first - 1);
}

void MultiSelectGame::_continue_game() {
    reload_progress();
    const std::optional<int> level = level_to_continue();
    if (!level) {
        return;
    }
    _clear_feedback();
    summary_lines_.clear();
    _count_presses_anew();
    start_level(std::min(*level, TOTAL_LEVELS) - 1);
}

void MultiSelectGame::_toggle_slow_messages() {
    // The switch turns to the other side of what it shows, which is the record as stored now.
    reload_progress();
    PlayerOptions options = progress_.options_of(player_);
    options.messages =
        options.messages == MessageTime::slow ? MessageTime::normal : MessageTime::slow;
    remember(
        [options, player = player_](Progress& progress) { progress.set_options(player, options); });
}

void MultiSelectGame::_ask_for_settings() {
    if (settings_confirm_frames_ > 0) {
        _open_settings();
        return;
    }
    settings_confirm_frames_ = SETTINGS_CONFIRM_FRAMES;
}

void MultiSelectGame::_open_settings() {
    settings_confirm_frames_ = 0;
    settings_focus_ = 0;
    // What another window may have changed meanwhile.
    reload_progress();
    state_ = std::string(SETTINGS_STATE);
}

void MultiSelectGame::_focus_setting(int row) {
    const int rows = static_cast<int>(setting_rows().size());
    settings_focus_ = std::clamp(row, 0, rows - 1);
}

void MultiSelectGame::_step_setting(int row, int direction) {
    const std::span<const SettingRow> rows = setting_rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    settings_focus_ = row;
    // The whole set as it will stand, so that applying the change again gives the same record.
    reload_progress();
    PlayerOptions options = this->options();
    rows[static_cast<std::size_t>(row)].step(options, direction < 0 ? -1 : 1);
    remember(
        [options, player = player_](Progress& progress) { progress.set_options(player, options); });
}

bool MultiSelectGame::time_is_up() const {
    const int minutes = options().session_minutes;
    return minutes > 0 && level_clock_() - session_started_ >= std::chrono::minutes(minutes);
}

int MultiSelectGame::next_level() const {
    return next_level_after(level_manager_.current_level + 1, clean_in_level_, TRIALS_PER_LEVEL,
                            options().adapt_levels);
}

void MultiSelectGame::_end_for_today() {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
                             level_clock_() - session_started_ + std::chrono::seconds(30))
                             .count();
    summary_lines_ = done_for_today_lines(std::max<long long>(minutes, 1), instructions_done_);
    state_ = std::string(DONE_FOR_TODAY_STATE);
}

void MultiSelectGame::_toggle_read_aloud() {
    if (!voice_offered_) {
        return;
    }
    reload_progress();
    const auto remember_switch = [this](bool on) {
        remember([on, player = player_](Progress& progress) {
            PlayerOptions options = progress.options_of(player);
            options.read_aloud = on;
            progress.set_options(player, options);
        });
    };
    const std::optional<bool> korean = look_for_korean_voice();
    if (read_aloud_switch_on()) {
        voice_reader_.stop();
        remember_switch(false);
        return;
    }
    if (korean == false) {
        asked_without_korean_voice_ = true;
        remember_switch(false);
        return;
    }
    // Found, or still being looked for: on, and read from the moment it is found.
    remember_switch(true);
}

void MultiSelectGame::_replay_instruction() {
    if (reading_aloud()) {
        voice_reader_.replay();
    }
}

void MultiSelectGame::finish_game() {
    state_ = GAME_STATES.GAME_COMPLETE;
    finish_session_quietly("completed");
    remember(
        [player = player_](Progress& progress) { progress.reach(player, TOTAL_LEVELS, true); });
}

void MultiSelectGame::_go_next_level() {
    summary_lines_.clear();
    const int next = next_level();
    if (next > TOTAL_LEVELS) {
        finish_game();
        return;
    }
    start_level(next - 1);
}

void MultiSelectGame::_open_guide() {
    state_ = GAME_STATES.LICENSE;
}

RecordFiles MultiSelectGame::record_files() const {
    RecordFiles files;
    files.dirs = {session_logger_.log_dir, session_logger_.fallback_path()};
    files.session_file = session_log_file_name(session_name_);
    files.game_key = session_name_;
    files.levels_file = session_logger_.detail_log->file_name;
    files.player = player_;
    for (const Player& player : progress_.people.everyone()) {
        files.player_names.emplace_back(player.id, player.name);
    }
    return files;
}

void MultiSelectGame::_open_records() {
    if (web_build_) {
        return;
    }
    if (records_ahead_.valid()) {
        _keep_records(records_ahead_.get());
    }
    const RecordFiles files = record_files();
    const std::string today = format_local_time(records_clock_()).substr(0, 10);
    if (records_today_ != today || records_stamps_ != record_stamps(files) ||
        records_player_ != files.player || records_names_ != files.player_names) {
        _keep_records(read_records_and_players(files, today));
    }
    records_place_ = {};
    records_note_.clear();
    state_ = std::string(RECORDS_STATE);
}

void MultiSelectGame::_open_report() {
    if (_browser()) {
        return;
    }
    const std::optional<std::filesystem::path> file = write_report(
        record_files().dirs, records_place_.view == RecordsView::everyone
                                 ? players_report_html(records_players(), records_.today)
                                 : records_report_html(records_));
    report_opening_ = nullptr;
    if (!file) {
        records_note_ = REPORT_FAILED;
        return;
    }
    report_file_ = *file;
    report_opening_ = open_file_(*file);
    records_note_ = REPORT_OPENING;
    _follow_report_opening();
}

void MultiSelectGame::_follow_report_opening() {
    if (!report_opening_) {
        return;
    }
    const OpenOutcome outcome = report_opening_();
    if (outcome == OpenOutcome::pending) {
        return;
    }
    report_opening_ = nullptr;
    records_note_ = outcome == OpenOutcome::opened ? std::string(REPORT_OPENED)
                                                   : report_saved_note(report_file_.parent_path());
}

void MultiSelectGame::_rewrite_report() {
    if (_browser()) {
        return;
    }
    // Read only from folders whose logs are plain files or absent (a named pipe there would hold
    // the game), and written only into one that holds a session log: ending a session makes no
    // folder of its own.
    RecordFiles files = record_files();
    const auto plain_or_absent = [](const std::filesystem::path& file) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
        return status.type() == std::filesystem::file_type::not_found ||
               status.type() == std::filesystem::file_type::regular;
    };
    std::vector<std::filesystem::path> readable;
    std::vector<std::filesystem::path> dirs;
    for (const std::filesystem::path& dir : files.dirs) {
        if (dir.empty() || !plain_or_absent(dir / files.session_file) ||
            !plain_or_absent(dir / files.levels_file)) {
            continue;
        }
        readable.push_back(dir);
        std::error_code error;
        if (std::filesystem::is_regular_file(dir / files.session_file, error)) {
            dirs.push_back(dir);
        }
    }
    if (!dirs.empty()) {
        // Read as the records screen would read them all (what is left out here it refuses too),
        // and kept for it.
        std::vector<FileStamp> stamps = record_stamps(record_files());
        files.dirs = readable;
        RecordsRead read =
            read_records_and_players(files, format_local_time(records_clock_()).substr(0, 10));
        write_report(dirs, records_report_html(read.summary));
        read.stamps = std::move(stamps);
        _keep_records(std::move(read));
    }
}

void MultiSelectGame::_keep_records(RecordsRead read) {
    // A reading still ahead is older than this one: it is waited for and dropped.
    records_ahead_ = {};
    records_ = std::move(read.summary);
    records_players_ = std::move(read.players);
    records_today_ = std::move(read.today);
    records_stamps_ = std::move(read.stamps);
    records_player_ = std::move(read.player);
    records_names_ = std::move(read.player_names);
}

void MultiSelectGame::_advance_after_feedback() {
    if (!pending_advance_) {
        state_ = GAME_STATES.PLAYING;
        return;
    }
    pending_advance_ = false;
    if (level_manager_.next_trial()) {
        _prepare_trial();
        return;
    }
    end_level_play(true);
    voice_reader_.board_gone();
    const LevelInfo info = level_manager_.get_level_info();
    summary_lines_ = {std::string(LEVEL_SUMMARY_TEXT) + " " + std::to_string(info.found) + " / " +
                      std::to_string(info.targets)};
    const int next = next_level();
    if (next > TOTAL_LEVELS) {
        finish_game();
        return;
    }
    // A game left at this summary, or ended for today, goes on from the next level: with the
    // levels following the player, the one the staircase took them to, lower ones too.
    if (options().adapt_levels) {
        remember([next, player = player_](Progress& progress) { progress.place(player, next); });
    } else {
        remember(
            [next, player = player_](Progress& progress) { progress.reach(player, next, false); });
    }
    // With the levels following the player a game could go on for ever: it ends after as many
    // levels as a whole game has.
    const bool adapted_game_played = options().adapt_levels && levels_in_session_ >= TOTAL_LEVELS;
    if (time_is_up() || adapted_game_played) {
        _end_for_today();
        return;
    }
    state_ = GAME_STATES.LEVEL_COMPLETE;
    if (options().adapt_levels) {
        summary_lines_.push_back(next_level_line(next));
    }
}

void MultiSelectGame::_scroll_guide(long long lines) {
    const long long offset = static_cast<long long>(license_scroll_offset_) + lines;
    license_scroll_offset_ =
        static_cast<int>(std::clamp<long long>(offset, 0, ui_renderer_->guide_scroll_limit()));
}

namespace {

struct Transition {
    Command command;
    std::string_view state;
    void (MultiSelectGame::*apply)();
};

// The state machine's table for keys and presses, tried in order; a command that no row names
// for the current state does nothing. Presses on the board's cards, the arrow keys and the guide's
// scrolling take a position or a distance and are carried out beside it.
constexpr Transition TRANSITIONS[] = {
    {Command::activate, GAME_STATES.MENU, &MultiSelectGame::_start_new_game},
    {Command::activate, GAME_STATES.LEVEL_COMPLETE, &MultiSelectGame::_go_next_level},
    {Command::activate, GAME_STATES.GAME_COMPLETE, &MultiSelectGame::_go_menu},
    {Command::tap, GAME_STATES.MENU, &MultiSelectGame::_start_new_game},
    {Command::tap, GAME_STATES.LEVEL_COMPLETE, &MultiSelectGame::_go_next_level},
    {Command::tap, GAME_STATES.GAME_COMPLETE, &MultiSelectGame::_go_menu},
    {Command::tap, GAME_STATES.LICENSE, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.PLAYING, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.FEEDBACK, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.LICENSE, &MultiSelectGame::_go_menu},
    {Command::back, RECORDS_STATE, &MultiSelectGame::_go_menu},
    {Command::guide, GAME_STATES.MENU, &MultiSelectGame::_open_guide},
    {Command::continue_game, GAME_STATES.MENU, &MultiSelectGame::_continue_game},
    {Command::slow_messages, GAME_STATES.MENU, &MultiSelectGame::_toggle_slow_messages},
    {Command::records, GAME_STATES.MENU, &MultiSelectGame::_open_records},
    {Command::settings, GAME_STATES.MENU, &MultiSelectGame::_ask_for_settings},
    {Command::back, SETTINGS_STATE, &MultiSelectGame::_go_menu},
    {Command::replication, SETTINGS_STATE, &MultiSelectGame::_open_replication},
    {Command::back, REPLICATION_STATE, &MultiSelectGame::_replication_back},
    {Command::confirm, REPLICATION_STATE, &MultiSelectGame::_confirm_replication},
    {Command::erase_letter, REPLICATION_STATE, &MultiSelectGame::_erase_replication_letter},
    {Command::activate, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::tap, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::back, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::read_aloud, GAME_STATES.MENU, &MultiSelectGame::_toggle_read_aloud},
    {Command::replay, GAME_STATES.PLAYING, &MultiSelectGame::_replay_instruction},
    {Command::replay, GAME_STATES.FEEDBACK, &MultiSelectGame::_replay_instruction},
    {Command::report, RECORDS_STATE, &MultiSelectGame::_open_report},
    {Command::centre, RECORDS_STATE, &MultiSelectGame::_toggle_centre},
    {Command::players, GAME_STATES.MENU, &MultiSelectGame::_open_players},
    {Command::back, PLAYERS_STATE, &MultiSelectGame::_players_back},
    {Command::rename_players, PLAYERS_STATE, &MultiSelectGame::_toggle_renaming},
    {Command::remove_players, PLAYERS_STATE, &MultiSelectGame::_toggle_removing},
    {Command::confirm, PLAYERS_STATE, &MultiSelectGame::_remove_player},
    {Command::back, NAME_ENTRY_STATE, &MultiSelectGame::_players_back},
    {Command::save_name, NAME_ENTRY_STATE, &MultiSelectGame::_save_name},
    {Command::erase_letter, NAME_ENTRY_STATE, &MultiSelectGame::_erase_letter},
};

void apply_command(MultiSelectGame& game, Command command) {
    for (const Transition& row : TRANSITIONS) {
        if (row.command == command && game.state() == row.state) {
            (game.*row.apply)();
            return;
        }
    }
}

// What a key means on every screen that gives it no meaning of its own.
Command shared_key_command(SDL_Keycode key, bool web_build) {
    switch (key) {
        case SDLK_i:
            return Command::guide;
        case SDLK_c:
            return Command::continue_game;
        case SDLK_o:
            // The page has its own switch.
            return web_build ? Command::none : Command::slow_messages;
        case SDLK_r:
            return Command::records;
        case SDLK_v:
            // The page has its own switch and button.
            return web_build ? Command::none : Command::read_aloud;
        case SDLK_p:
            return Command::report;
        case SDLK_n:
            // The page has its own button.
            return web_build ? Command::none : Command::players;
        case SDLK_s:
            // The page has its own settings dialog.
            return web_build ? Command::none : Command::settings;
        case SDLK_ESCAPE:
            return Command::back;
        case SDLK_SPACE:
        case SDLK_RETURN:
            return Command::activate;
        default:
            return Command::none;
    }
}

}  // namespace

void MultiSelectGame::carry_out(const ScreenAction& action) {
    switch (action.command) {
        case Command::none:
            return;
        case Command::press_card:
            _handle_cell(static_cast<int>(action.amount));
            return;
        case Command::focus_card:
            keyboard_focus_index_ = static_cast<int>(action.amount);
            return;
        case Command::scroll_guide:
            _scroll_guide(action.amount);
            return;
        case Command::press_player:
            _press_player(static_cast<int>(action.amount));
            return;
        case Command::focus_player:
            players_desk_.focus_index = static_cast<int>(action.amount);
            return;
        case Command::pick_sign:
            players_desk_.sign = static_cast<int>(action.amount);
            return;

        case Command::focus_setting:
            _focus_setting(static_cast<int>(action.amount));
            return;
        case Command::next_choice:
            _step_setting(static_cast<int>(action.amount), 1);
            return;
        case Command::previous_choice:
            _step_setting(static_cast<int>(action.amount), -1);
            return;
        case Command::focus_row:
            _focus_replication_row(static_cast<int>(action.amount));
            return;
        case Command::press_row:
            _press_replication_row(static_cast<int>(action.amount));
            return;
        case Command::records_view:
        case Command::records_step:
            records_place_ = moved_records_place(records_place_, action, records_);
            return;
        default:
            apply_command(*this, action.command);
            return;
    }
}

void MultiSelectGame::_pointer_pressed(Point pointer_pos) {
    if (const GameScreen* screen = screen_for(state_)) {
        carry_out(screen->press(ScreenInput{*this, *ui_renderer_}, pointer_pos));
    }
}

bool MultiSelectGame::handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!_handle_event(event)) {
            return false;
        }
    }
    return true;
}

bool MultiSelectGame::_handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            finish_session_quietly("stopped");
            return false;
        case SDL_KEYDOWN: {
            if (event.key.repeat != 0) {
                break;
            }
            const SDL_Keycode key = event.key.keysym.sym;
            if (release_held_message(key == SDLK_ESCAPE)) {
                break;
            }
            const GameScreen* screen = screen_for(state_);
            const std::optional<ScreenAction> own =
                screen ? screen->key(ScreenInput{*this, *ui_renderer_}, key) : std::nullopt;
            carry_out(own ? *own : ScreenAction{shared_key_command(key, web_build_)});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_FINGERDOWN: {
            // A touch also arrives as a mouse event, and a mouse click as a touch; each press is
            // taken once, from the device that made it.
            const bool own_press = event.type == SDL_MOUSEBUTTONDOWN
                                       ? event.button.button == SDL_BUTTON_LEFT &&
                                             event.button.which != SDL_TOUCH_MOUSEID
                                       : event.tfinger.touchId != SDL_MOUSE_TOUCHID;
            if (!own_press || release_held_message(false)) {
                break;
            }
            if (const auto pos =
                    get_touch_pos(event, settings_.SCREEN_WIDTH, settings_.SCREEN_HEIGHT,
                                  web_build_, canvas_metrics_)) {
                _pointer_pressed(*pos);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            // The window may have been uncovered or resized: the next frame is shown anew.
            window_lost_frame_ = true;
            window_.borders_may_be_known();
            break;
        case SDL_TEXTINPUT:
            if (state_ == NAME_ENTRY_STATE) {
                _type_letters(event.text.text);
            } else if (state_ == REPLICATION_STATE) {
                _type_into_field(event.text.text);
            }
            break;
        case SDL_TEXTEDITING:
            if (state_ == NAME_ENTRY_STATE) {
                players_desk_.composition = event.edit.text;
            } else if (state_ == REPLICATION_STATE && replication_desk_.editing >= 0) {
                replication_desk_.composition = event.edit.text;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (const GameScreen* screen = screen_for(state_)) {
                carry_out(screen->wheel(ScreenInput{*this, *ui_renderer_}, event.wheel.y));
            }
            break;
        default:
            break;
    }
    return true;
}

void MultiSelectGame::_update() {
    _follow_report_opening();
    if (settings_confirm_frames_ > 0) {
        settings_confirm_frames_ -= 1;
    }
    if (centre_ahead_.valid() &&
        centre_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        CentreRead read = centre_ahead_.get();
        centre_source_ = {read.read, std::move(read.line)};
        centre_players_ = std::move(read.players);
    }
    // The status as the sending thread has it now; a new one repaints the page.
    if (state_ == REPLICATION_STATE && replication_control_) {
        replication_desk_.status = replication_control_.status();
    }
    if (voice_offered_) {
        // A voice found while an instruction shows reads it at once.
        if (!korean_voice_ && options().read_aloud && look_for_korean_voice() == true) {
            read_board_instruction();
        }
        voice_reader_.poll();
    }
    // The records read ahead are taken as soon as they are there, and their thread is done with.
    if (records_ahead_.valid() &&
        records_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        _keep_records(records_ahead_.get());
    }
    if (feedback_timer_ > 0) {
        feedback_timer_ -= 1;
        if (feedback_timer_ == 0 && state_ == GAME_STATES.FEEDBACK) {
            _advance_after_feedback();
        }
    }
}

void MultiSelectGame::_draw() {
    ScreenModel model = describe(*this);
    last_draw_painted_ = !shown_ || !(*shown_ == model) || window_lost_frame_;
    if (!last_draw_painted_) {
        // A frame with nothing new to show prepares what the next ones will.
        keep_texts_ahead();
        return;
    }
    if (!shown_ || window_lost_frame_) {
        paint(model);
        window_.present();
    } else {
        // The frame holds the screen shown: only the elements that changed are painted anew. A
        // change that moves no pixel still paints, clipped to nothing, so that a replaced screen
        // operation (the browser's) records the new screen.
        const std::vector<Rect> areas = changed_areas(*shown_, model, element_places());
        for (const Rect& area : areas.empty() ? std::vector<Rect>{Rect{}} : areas) {
            const SDL_Rect clip{area.x, area.y, area.w, area.h};
            SDL_SetClipRect(window_.frame(), &clip);
            paint(model);
        }
        SDL_SetClipRect(window_.frame(), nullptr);
        window_.present(areas);
    }
    shown_ = std::move(model);
    window_lost_frame_ = false;
}

ElementPlaces MultiSelectGame::element_places() const {
    const UIRenderer& ui = *ui_renderer_;
    return {{0, 0, settings_.SCREEN_WIDTH, settings_.SCREEN_HEIGHT},
            [&ui](const TopBarModel& bar) {
                return ui.top_bar_area(static_cast<int>(bar.left_lines.size()),
                                       static_cast<int>(bar.right_lines.size()));
            },
            [&ui](const TopBarModel& bar) { return ui.top_bar_right_area(bar.right_lines); },
            [&ui](const ToastModel& toast) { return ui.feedback_area(toast.text); },
            [&ui](const CardModel& card) { return card_text_rect(*ui.font_medium, card); },
            FOCUS_RING_REACH};
}

ScreenPainter MultiSelectGame::painter() {
    return {*ui_renderer_,
            canvas_,
            settings_,
            web_build_,
            [this](int size) -> const Font& { return prompt_font(size); },
            [this](const Rect& rect, const std::string& text, const BlockStyle& style) {
                _add_web_content_block(rect, text, style);
            }};
}

void MultiSelectGame::paint(const ScreenModel& model) {
    _web_content_blocks.clear();
    canvas_.fill(COLORS.BACKGROUND);
    if (const GameScreen* screen = screen_for(model.screen)) {
        ScreenPainter screen_painter = painter();
        screen->paint(screen_painter, model);
    }
}

void MultiSelectGame::keep_texts_ahead() {
    const std::optional<std::size_t> index = level_manager_.current_trial;
    const bool on_board = state_ == GAME_STATES.PLAYING || state_ == GAME_STATES.FEEDBACK;
    // The page draws the board's texts itself.
    if (web_build_ || !on_board || !index) {
        return;
    }
    const std::pair<int, std::size_t> trial{level_manager_.current_level, *index};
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
    for (const int card : current.sequence) {
        named.cards.push_back({{}, current.cells[static_cast<std::size_t>(card)].text, true});
    }
    keep_board_texts(screen_painter, named);
    // The level's next instruction, laid out as it will be.
    if (*index + 1 >= level_manager_.trials.size()) {
        return;
    }
    const Trial& next = level_manager_.trials[*index + 1];
    BoardLayout layout =
        board_layout(settings_, static_cast<int>(next.cells.size()), grid_columns_, next.prompt,
                     [this](int size) -> const Font& { return prompt_font(size); });
    BoardModel board;
    board.prompt = next.prompt;
    board.prompt_rect = layout.prompt_rect;
    board.prompt_font_size = layout.prompt_font_size;
    for (std::size_t i = 0; i < layout.cell_rects.size() && i < next.cells.size(); ++i) {
        board.cards.push_back({layout.cell_rects[i], next.cells[i].text, false});
    }
    keep_board_texts(screen_painter, board);
}

bool MultiSelectGame::run_frame(Drawing drawing) {
    const bool running = handle_events();
    update();
    if (drawing == Drawing::draw) {
        draw();
    }
    clock_.tick();
    return running;
}

bool MultiSelectGame::is_anything_running() const {
    return feedback_timer_ > 0 || settings_confirm_frames_ > 0 ||
           SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void MultiSelectGame::run(const std::function<bool()>& stop_requested) {
    while (run_frame()) {
        if (stop_requested && stop_requested()) {
            return;
        }
    }
}
