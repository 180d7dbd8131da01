/*
 * Keeps at most one replication alive in current_ and lets it be replaced while the game runs. The
 * hooks and the control's functions capture this switch rather than the replication, and look at
 * current_ on each call, so they stay usable across a restart but must not outlive the switch. The
 * centre reader instead carries its own copies.
 */
#include "sync/replication_switch.h"

#include <utility>

ReplicationSwitch::ReplicationSwitch(std::filesystem::path data_dir, std::function<HttpPost()> post,
                                     std::function<std::string()> now)
    : data_dir_(std::move(data_dir)), post_(std::move(post)), now_(std::move(now)) {
    restart();
}

void ReplicationSwitch::restart() {
    // The old replication is destroyed before the new one is built; assignment alone would let
    // both exist at once.
    current_.reset();
    current_ = start_replication(data_dir_, post_, now_);
    // players_ is empty until the players hook is first called, so the constructor's restart hands
    // over none.
    if (current_ && players_) {
        current_->players_hook()(*players_);
    }
}

std::function<void(const std::string& rows)> ReplicationSwitch::session_rows_hook() {
    return [this](const std::string& rows) {
        // Rows that come while replication is off are dropped here, not kept for later.
        if (current_) {
            current_->session_rows_hook()(rows);
        }
    };
}

std::function<void(const std::string& rows)> ReplicationSwitch::level_rows_hook() {
    return [this](const std::string& rows) {
        if (current_) {
            current_->level_rows_hook()(rows);
        }
    };
}

std::function<void(const std::vector<Player>& players)> ReplicationSwitch::players_hook() {
    return [this](const std::vector<Player>& players) {
        // Remembered even while off, so that turning replication on later can hand them over.
        players_ = players;
        if (current_) {
            current_->players_hook()(players);
        }
    };
}

std::function<CentreRead(const std::string& today, const std::function<bool()>& cancelled)>
ReplicationSwitch::centre_reader() const {
    // Copies only: it runs on a thread of its own.
    return [data_dir = data_dir_, post = post_](const std::string& today,
                                                const std::function<bool()>& cancelled) {
        ReplicationChoice choice = read_replication_settings(data_dir);
        if (!choice.settings) {
            return CentreRead{{},
                              choice.on() ? choice.refusal
                                          : "기관 서버로 보내기가 꺼져 있어 서버를 읽지 않습니다.",
                              false};
        }
        return read_centre(*choice.settings, post(), cancelled, today);
    };
}

ReplicationControl ReplicationSwitch::control() {
    ReplicationControl control;
    control.read = [this] { return read_replication_form(data_dir_); };
    control.apply = [this](const ReplicationForm& form) -> std::string {
        // A failed write returns before the restart, leaving the running replication as it was.
        if (!write_replication_settings(data_dir_, form)) {
            return "설정을 이 기기에 적어 둘 수 없습니다.";
        }
        restart();
        return {};
    };
    control.status = [this]() -> std::optional<ReplicationStatus> {
        if (!current_) {
            return std::nullopt;
        }
        return current_->replicator->status();
    };
    control.sync_now = [this] {
        if (current_) {
            current_->replicator->sync_now();
        }
    };
    return control;
}
