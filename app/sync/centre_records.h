// "모두 보기" read from the centre's database instead of the device: every device's session and
// level documents turned back into the rows the device files hold, and each player's newest
// name, so that the same summary as the device's own sums up every member from every device.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"
#include "sync/replicator.h"

// The database's rows as one session file's text and one levels file's text would hold them,
// and the players' names by id.
struct CentreRows {
    std::string session_text;
    std::string levels_text;
    std::vector<std::pair<std::string, std::string>> player_names;
    std::size_t devices = 0;
    std::size_t documents = 0;
};

// Reads a page of an `_all_docs?include_docs=true` answer into `rows` (players' versions into
// `versions`); the id to start the next page after, empty after the last; none when the answer
// is not what CouchDB sends.
struct PlayerSeen {
    std::string id;
    std::string name;
    int version = 0;
    std::string noted_at;
};
struct CentrePage {
    std::size_t rows = 0;
    std::size_t documents = 0;
    std::string last_id;
};
std::optional<CentrePage> take_centre_page(std::string_view answer, CentreRows& rows,
                                           std::vector<PlayerSeen>& versions,
                                           std::vector<std::string>& devices);
// The players' newest names: the highest version of each, the latest noted between equal ones.
std::vector<std::pair<std::string, std::string>> newest_names(
    const std::vector<PlayerSeen>& versions);

// The address of a page of this game's documents after `after` (the first page when empty).
std::string centre_page_url(const CouchSettings& settings, const std::string& after,
                            std::size_t page_size);

// What the records screen shows of the centre: every player summed up, and a line saying where
// from; or, when it could not be read, why, in plain Korean.
struct CentreRead {
    std::vector<PlayerOverview> players;
    std::string line;
    bool read = false;
};
// Every page read in turn through `get` (a GET of the seam's), then summed up for `today`.
CentreRead read_centre(const CouchSettings& settings, const HttpPost& get,
                       const std::function<bool()>& cancelled, const std::string& today,
                       std::size_t page_size = 500);
