// What the engine's commands do off the board and the players' screen: a new or continued game,
// the settings, reading aloud, the next level, the guide, the records and the report.
#include "multi_select_engine.h"

#include <algorithm>

#include "ladder.h"
#include "screens/records_screen.h"
#include "screens/settings_screen.h"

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
