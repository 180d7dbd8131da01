// What the game remembers on this device between runs: per player, the level the last game reached
// and whether it was played to its end; and the options. Kept apart from the session log, which
// the game never reads back. The record is a small JSON text that a `ProgressStorage` reads and
// writes whole: a file in the user's data directory on the desktop, the browser's storage in the
// browser build.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/options.h"
#include "records/players.h"

inline constexpr std::string_view PROGRESS_FILE_NAME = "dalvo_41_progress.json";

struct PlayerProgress {
    // The level, from 1, that the player's last game reached.
    int level = 1;
    bool finished = false;
    bool operator==(const PlayerProgress&) const = default;
};

struct Progress {
    // Only players whose games got past level 1 are kept: a game that got no further leaves
    // nothing to remember and keeps the record of the games before it.
    std::map<std::string, PlayerProgress, std::less<>> players;
    // The default player's options, "메시지를 천천히" among them, where they have always been kept.
    PlayerOptions options;
    // By player id, the other players' options that differ from the defaults.
    std::map<std::string, PlayerOptions, std::less<>> player_options;
    // The players of this device, once there is more than one.
    PlayerList people;
    bool operator==(const Progress&) const = default;

    PlayerOptions options_of(std::string_view player) const;
    void set_options(std::string_view player, const PlayerOptions& options);

    // The level a continued game starts at, when the player's last game stopped past level 1.
    std::optional<int> level_to_continue(std::string_view player) const;
    // Notes the level a player's game has reached, or its end. The level kept only goes up until
    // a game is played to its end: a level below 2, or not above the one kept, changes nothing,
    // so that a game started again at level 1, here or in another window, loses nothing.
    void reach(std::string_view player, int level, bool finished);
    // Notes the level the staircase of "알맞게 조절" has taken a player to, lower ones too: the
    // next game goes on from where the levels follow the player, not from the highest reached.
    void place(std::string_view player, int level);
};

// The players as the page's dialog takes them (web/js/players.js): everyone, the one playing, and
// what was wrong with the name last given, if anything.
std::string players_json(const PlayerList& people, std::string_view playing,
                         std::string_view problem);

// The record as one line of JSON.
std::string progress_json(const Progress& progress);
// The record a text holds; whatever it lacks, or cannot be read, is taken at its default, and so
// is a player's level that is not a whole number from 1 to the last level.
Progress parse_progress(std::string_view text);

// Where the record is kept. `read` gives nothing when there is no record yet; `write` replaces it
// whole and says whether it did.
struct ProgressStorage {
    std::function<std::optional<std::string>()> read;
    std::function<bool(const std::string& text)> write;
};

// A file, written aside, synced and renamed into place, so that a reader never sees half a record
// and a game ended while writing leaves the last record whole. `locate` names the file when it is
// first needed, and then the temporary files that killed writes left beside it are removed; the
// file's directory is made only when a record is written. Only a regular file of a record's size
// is read, never one behind a link, nor a pipe or a device.
ProgressStorage progress_file_storage(std::function<std::filesystem::path()> locate);

// dalvo_41_progress.json in the game's data directory (the user's, beside its session_logs, which
// the caller names), or empty when there is no such directory.
std::filesystem::path progress_file_in(const std::filesystem::path& data_dir);
