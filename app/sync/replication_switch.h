// The replication of a running game, which a carer may turn on, off or point elsewhere at any
// time: it holds the replication of the settings as they stand (none while off) and hands it
// the rows and players the game gives, so that the game's hooks never change.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/players.h"
#include "sync/centre_records.h"
#include "sync/replication.h"
#include "sync/replication_control.h"

class ReplicationSwitch {
public:
    ReplicationSwitch(std::filesystem::path data_dir, std::function<HttpPost()> post,
                      std::function<std::string()> now);

    std::function<void(const std::string& rows)> session_rows_hook();
    std::function<void(const std::string& rows)> level_rows_hook();
    std::function<void(const std::vector<Player>& players)> players_hook();
    // For the settings screen; it must not outlive the switch.
    ReplicationControl control();
    // "모두 보기" from the centre's database, with the settings as the file has them when it is
    // asked; only while sending is on (otherwise the game opens no connection at all).
    std::function<CentreRead(const std::string& today, const std::function<bool()>& cancelled)>
    centre_reader() const;

    // The replication as the settings file now says; none while off.
    Replication* current() const { return current_.get(); }

private:
    // Ends the replication running (what it has not sent stays in its outbox) and starts the
    // one the settings file now asks for, handing it the players as last told.
    void restart();

    std::filesystem::path data_dir_;
    std::function<HttpPost()> post_;
    std::function<std::string()> now_;
    std::unique_ptr<Replication> current_;
    std::optional<std::vector<Player>> players_;
};
