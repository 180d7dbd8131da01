// The replication as the game starts it: off unless the settings file turns it on; on, a
// `Replicator` with this device's id and outbox, and the hooks through which the session log
// hands it every row it has written and the game its players whenever they change.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/players.h"
#include "sync/replicator.h"

struct Replication {
    std::string device_id;
    std::unique_ptr<Replicator> replicator;
    // Where the versions of the players handed over are kept.
    std::filesystem::path data_dir;
    std::function<std::string()> now;

    // What the session log calls with the session rows and the level rows it has just written.
    std::function<void(const std::string& rows)> session_rows_hook();
    std::function<void(const std::string& rows)> level_rows_hook();
    // What the game calls with its players as they stand: a player whose name or sign is not
    // the one handed over last becomes a new version, and a document.
    std::function<void(const std::vector<Player>& players)> players_hook();
};

// Nothing when replication is off: then no file is made and `post` is never called.
std::unique_ptr<Replication> start_replication(const std::filesystem::path& data_dir,
                                               const std::function<HttpPost()>& post,
                                               std::function<std::string()> now);

// The versions file's text and back: a line per player of its id, its version's number and
// its name and sign's digest, between tabs. Lines that are not that are left out.
struct HandedPlayer {
    std::string id;
    int number = 0;
    std::string digest;
    bool operator==(const HandedPlayer&) const = default;
};
std::vector<HandedPlayer> parse_handed_players(std::string_view text);
std::string handed_players_text(const std::vector<HandedPlayer>& players);
// The documents of the players that changed since `handed` (updated to what is handed now).
std::vector<CouchDoc> changed_player_docs(std::string_view device_id,
                                          const std::vector<Player>& players,
                                          std::vector<HandedPlayer>& handed,
                                          const std::string& now);
