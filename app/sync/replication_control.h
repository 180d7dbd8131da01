// What the carers' settings screen reaches of the replication: the settings as the file holds
// them, a change of them that takes effect at once (on, off, another server), the status, and
// "지금 맞추기". Plain values and functions, so that the screen and the game know nothing of the
// network; a build without replication offers none, and the screen shows no way to it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sync/couch_settings.h"
#include "sync/replicator.h"

struct ReplicationControl {
    std::function<ReplicationForm()> read;
    // Writes the form to the settings file and starts, restarts or stops sending to match; the
    // plain Korean reason it could not be written, or empty.
    std::function<std::string(const ReplicationForm& form)> apply;
    // None while it is off.
    std::function<std::optional<ReplicationStatus>()> status;
    std::function<void()> sync_now;

    explicit operator bool() const { return static_cast<bool>(read); }
};
