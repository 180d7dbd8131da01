// The replication as the game starts it: off unless the settings file turns it on; on, a
// `Replicator` with this device's id and outbox, and the two hooks through which the session log
// hands it every row it has written.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sync/replicator.h"

struct Replication {
    std::string device_id;
    std::unique_ptr<Replicator> replicator;

    // What the session log calls with the session rows and the level rows it has just written.
    std::function<void(const std::string& rows)> session_rows_hook();
    std::function<void(const std::string& rows)> level_rows_hook();
};

// Nothing when replication is off: then no file is made and `post` is never called.
std::unique_ptr<Replication> start_replication(const std::filesystem::path& data_dir,
                                               const std::function<HttpPost()>& post,
                                               std::function<std::string()> now);
