/*
 * Connects the game's records to a Replicator. start_replication reads the settings and builds a
 * Replication, whose hooks turn session rows, level rows and players into documents and add them
 * to the replicator. Players are sent only when changed: the hook compares them with a versions
 * file, raises the numbers of those that differ, and writes the file back. A refused configuration
 * still yields a Replication, so that its replicator can carry the reason.
 */
#include "sync/replication.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <utility>

#include "file_io.h"
#include "safe_file_read.h"
#include "sync/couch_settings.h"

namespace {

// A centre's players on one device are a few dozen lines.
constexpr std::size_t HANDED_PLAYERS_CAP = std::size_t{256} * 1024;

}  // namespace

// "p1\t3\tab12" gives id "p1", number 3 and digest "ab12". A line that does not fit is skipped
// without spoiling the others.
std::vector<HandedPlayer> parse_handed_players(std::string_view text) {
    std::vector<HandedPlayer> players;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break;  // a line cut short
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t first = line.find('\t');
        // If there is no first tab, npos is carried into `second`, so the single test below
        // catches both missing tabs; first == 0 means an empty id.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (first == 0 || second == std::string_view::npos) {
            continue;
        }
        HandedPlayer player{std::string(line.substr(0, first)), 0,
                            std::string(line.substr(second + 1))};
        const std::string_view number = line.substr(first + 1, second - first - 1);
        const auto [at, error] =
            std::from_chars(number.data(), number.data() + number.size(), player.number);
        // The whole field must be a number: "3x" stops early and an overflowing one sets an error,
        // and both lines are dropped. Versions start at 1, so zero is refused too.
        if (error == std::errc() && at == number.data() + number.size() && player.number > 0 &&
            !player.digest.empty()) {
            players.push_back(std::move(player));
        }
    }
    return players;
}

// Does no escaping, so an id must hold no tab or line break, nor a digest a line break, for
// parse_handed_players to read the line back.
std::string handed_players_text(const std::vector<HandedPlayer>& players) {
    std::string text;
    for (const HandedPlayer& player : players) {
        text += player.id + '\t' + std::to_string(player.number) + '\t' + player.digest + '\n';
    }
    return text;
}

// Alters `handed` as it goes, and the caller has to save it. A new player gets version 1, a
// changed sign makes it 2, and an unchanged player yields no document. Entries of players no
// longer in the list stay, so their numbering goes on if they return.
std::vector<CouchDoc> changed_player_docs(std::string_view device_id,
                                          const std::vector<Player>& players,
                                          std::vector<HandedPlayer>& handed,
                                          const std::string& now) {
    std::vector<CouchDoc> docs;
    for (const Player& player : players) {
        const std::string digest = player_digest(player);
        auto known = std::find_if(handed.begin(), handed.end(),
                                  [&](const HandedPlayer& h) { return h.id == player.id; });
        if (known != handed.end() && known->digest == digest) {
            continue;
        }
        if (known == handed.end()) {
            // insert may move the vector's storage, so the iterator is taken from its result. The
            // number starts at 0 because the step below raises it to 1.
            known = handed.insert(handed.end(), HandedPlayer{player.id, 0, {}});
        }
        known->number += 1;
        known->digest = digest;
        docs.push_back(player_doc(device_id, PlayerVersion{player, known->number, now}));
    }
    return docs;
}

// The hook captures `this`, so the Replication must outlive it and stay at its address;
// start_replication returns it by unique_ptr, which keeps that address when ownership moves.
std::function<void(const std::string& rows)> Replication::session_rows_hook() {
    return [this](const std::string& rows) {
        // The id is empty when none could be read or made; documents could not be named then, so
        // the rows are passed over.
        if (!device_id.empty()) {
            replicator->add(session_docs(device_id, rows));
        }
    };
}

std::function<void(const std::string& rows)> Replication::level_rows_hook() {
    return [this](const std::string& rows) {
        if (!device_id.empty()) {
            replicator->add(level_docs(device_id, rows));
        }
    };
}

std::function<void(const std::vector<Player>& players)> Replication::players_hook() {
    return [this](const std::vector<Player>& players) {
        if (device_id.empty()) {
            return;
        }
        const std::filesystem::path file = data_dir / PLAYER_VERSIONS_FILE_NAME;
        const auto text = read_regular_file(file, HANDED_PLAYERS_CAP, OverCap::refuse);
        // Without a readable versions file the list is empty, and every player counts as new.
        std::vector<HandedPlayer> handed = parse_handed_players(text ? text->text : "");
        std::vector<CouchDoc> docs =
            changed_player_docs(device_id, players, handed, now ? now() : std::string());
        // With no change the versions file is not rewritten, so calling the hook often costs one
        // read each time.
        if (docs.empty()) {
            return;
        }
        // Handed over first: a versions file that cannot be written only means the same
        // version is handed over again next time, to the id it has already.
        replicator->add(std::move(docs));
        write_aside(file, handed_players_text(handed), [&file] {
            std::filesystem::path aside = file;
            aside += ".tmp" + std::to_string(std::random_device{}());
            return aside;
        });
    };
}

std::unique_ptr<Replication> start_replication(const std::filesystem::path& data_dir,
                                               const std::function<HttpPost()>& post,
                                               std::function<std::string()> now) {
    ReplicationChoice choice = read_replication_settings(data_dir);
    // Returns before device_id_in, which would create a file. on() is also true for a refusal, so
    // that case goes on.
    if (!choice.on()) {
        return nullptr;
    }
    auto replication = std::make_unique<Replication>();
    Replicator::Options options;
    options.refusal = std::move(choice.refusal);
    if (const auto id = device_id_in(data_dir)) {
        replication->device_id = *id;
    } else if (options.refusal.empty()) {
        options.refusal = "이 기기의 이름표를 만들 수 없어 기록을 보내지 않습니다.";
    }
    if (choice.settings) {
        options.settings = std::move(*choice.settings);
    }
    options.outbox_file = data_dir / OUTBOX_FILE_NAME;
    replication->data_dir = data_dir;
    // Copied here and moved on the next use, in that order, since `now` may be empty after the
    // move.
    replication->now = now;
    options.now = std::move(now);
    // The factory runs only when sending is possible, so a refused setup does not start the HTTP
    // library.
    if (options.refusal.empty()) {
        options.post = post();
    }
    replication->replicator = std::make_unique<Replicator>(std::move(options));
    return replication;
}
