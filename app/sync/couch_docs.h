// The records as a CouchDB database holds them: every session row, every level row and every
// version of a player's name and sign one document, never changed once written. Its id is made of
// what the row is (the device, the session's start, the level and which play of it), never of a
// counter, so that a row sent again lands on the id it already has and the server answers
// "conflict": stored already.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/players.h"

// The members of a session document, in the session file's column order; the centre's rows are
// read back from them in the same order.
inline constexpr std::array<std::string_view, 12> SESSION_MEMBERS{
    "game",     "status",         "started_at",      "ended_at",      "duration_seconds",
    "language", "levels_cleared", "correct_actions", "wrong_actions", "hints_used",
    "restarts", "score"};
// The members of a level document, in the levels file's column order: the session's start, the
// player, the level, its steps and cards, the right and wrong presses, whether it was finished
// and its seconds.
inline constexpr std::array<std::string_view, 9> LEVEL_MEMBERS{
    "session_started_at", "player", "level", "steps", "cards", "correct", "wrong",
    "finished",           "seconds"};
// Every id of this game's documents starts so, which keeps them apart from other games'.
inline constexpr std::string_view ID_PREFIX = "dalvo41:";

struct CouchDoc {
    std::string id;
    // The whole document as JSON, its "_id" first; one line.
    std::string json;
    bool operator==(const CouchDoc&) const = default;
};

// The documents of session rows as the session log appends them (one or more CSV lines).
std::vector<CouchDoc> session_docs(std::string_view device_id, std::string_view rows);
// The documents of level rows as the levels file takes them. A level played twice in one
// session (started again) is two rows, told apart by their order within that session.
std::vector<CouchDoc> level_docs(std::string_view device_id, std::string_view rows);

// One version of a player's name and sign as this device knew it. A rename is a new version and
// a new document, never a change of the old one; whoever reads them takes each player's highest
// version (the latest noted, between two devices' equal numbers).
struct PlayerVersion {
    Player player;
    // 1 for the first the device sent, one more for each change since.
    int number = 1;
    // When the device first noted it, YYYY-MM-DDTHH:MM:SS local time.
    std::string noted_at;
};
// Its id is the device's, the player's, the version's number and a digest of the name and sign,
// so the same version sent again lands on the id it has.
CouchDoc player_doc(std::string_view device_id, const PlayerVersion& version);
// The digest of the name and sign: 16 hexadecimal digits.
std::string player_digest(const Player& player);

// A JSON string literal of `text`, quotes included; bytes that are not UTF-8 become U+FFFD, so a
// server never refuses the whole batch for one mangled name.
std::string json_string(std::string_view text);

// The body of a `_bulk_docs` request for these documents.
std::string bulk_docs_body(const std::vector<const CouchDoc*>& docs);

// What a server said of each document of a `_bulk_docs` request.
struct BulkResult {
    std::string id;
    // Empty when stored; "conflict" when a document of that id was there already.
    std::string error;
    bool stored() const { return error.empty() || error == "conflict"; }
};
// The answer's entries, or nothing when it is not the JSON array of objects CouchDB sends.
std::optional<std::vector<BulkResult>> parse_bulk_reply(std::string_view reply);
