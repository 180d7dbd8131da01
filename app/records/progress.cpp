#include "records/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "constants.h"
#include "file_io.h"
#include "records/json_reader.h"
#include "safe_file_read.h"
#include "utf8_path.h"

std::optional<int> Progress::level_to_continue(std::string_view player) const {
    const auto found = players.find(player);
    if (found == players.end() || found->second.finished || found->second.level < 2) {
        return std::nullopt;
    }
    return found->second.level;
}

void Progress::reach(std::string_view player, int level, bool finished) {
    // A game played to its end has passed every level there is: nothing is left to continue.
    if (finished) {
        players.insert_or_assign(std::string(player), PlayerProgress{level, true});
        return;
    }
    // Otherwise the level kept only goes up: a game started again from level 1 (by a stray press,
    // say, or in another window) leaves the higher level kept until it gets past it.
    const auto found = players.find(player);
    const bool kept_higher =
        found != players.end() && !found->second.finished && found->second.level >= level;
    if (level < 2 || kept_higher) {
        return;
    }
    players.insert_or_assign(std::string(player), PlayerProgress{level, false});
}

PlayerOptions Progress::options_of(std::string_view player) const {
    if (player == DEFAULT_PLAYER) {
        return options;
    }
    const auto found = player_options.find(player);
    return found == player_options.end() ? PlayerOptions{} : found->second;
}

void Progress::set_options(std::string_view player, const PlayerOptions& options) {
    if (player == DEFAULT_PLAYER) {
        this->options = options;
    } else if (options == PlayerOptions{}) {
        if (const auto found = player_options.find(player); found != player_options.end()) {
            player_options.erase(found);
        }
    } else {
        player_options.insert_or_assign(std::string(player), options);
    }
}

std::string progress_json(const Progress& progress) {
    std::string out = "{\"players\":{";
    bool first = true;
    for (const auto& [player, reached] : progress.players) {
        if (!first) {
            out += ',';
        }
        first = false;
        append_json_string(out, player);
        out += ":{\"level\":" + std::to_string(reached.level) +
               ",\"finished\":" + (reached.finished ? "true" : "false") + "}";
    }
    out += "},\"options\":" + options_json(progress.options);
    // A record of one player is written as it was before there were others.
    if (!progress.player_options.empty()) {
        out += ",\"player_options\":{";
        first = true;
        for (const auto& [player, options] : progress.player_options) {
            out += first ? "" : ",";
            first = false;
            append_json_string(out, player);
            out += ':' + options_json(options);
        }
        out += '}';
    }
    if (!progress.people.players.empty()) {
        out += ",\"people\":{";
        first = true;
        for (const Player& player : progress.people.players) {
            out += first ? "" : ",";
            first = false;
            append_json_string(out, player.id);
            out += ":{\"name\":";
            append_json_string(out, player.name);
            out += ",\"sign\":" + std::to_string(player.sign) + "}";
        }
        out += "},\"chosen\":";
        append_json_string(out, progress.people.chosen);
    }
    out += "}\n";
    return out;
}

std::string players_json(const PlayerList& people, std::string_view playing,
                         std::string_view problem) {
    std::string out = "{\"playing\":";
    append_json_string(out, playing);
    out += ",\"players\":[";
    bool first = true;
    for (const Player& player : people.everyone()) {
        out += first ? "{\"id\":" : ",{\"id\":";
        first = false;
        append_json_string(out, player.id);
        out += ",\"name\":";
        append_json_string(out, player.name);
        out += ",\"sign\":" + std::to_string(player.sign) + "}";
    }
    out += "],\"signs\":[";
    for (int sign = 0; sign < PLAYER_SIGNS; ++sign) {
        const Color color = SIGN_COLORS[static_cast<std::size_t>(sign)];
        char css[8];
        std::snprintf(css, sizeof css, "#%02x%02x%02x", color.r, color.g, color.b);
        out += sign == 0 ? "{\"color\":\"" : ",{\"color\":\"";
        out += css;
        out += "\",\"shape\":\"";
        out += SIGN_SHAPE_NAMES[static_cast<std::size_t>(sign_shape(sign))];
        out += "\"}";
    }
    out += "],\"problem\":";
    append_json_string(out, problem);
    out += "}";
    return out;
}

Progress parse_progress(std::string_view text) {
    Progress progress;
    const std::optional<JsonValue> document = read_json(text);
    if (!document) {
        return progress;
    }
    if (const JsonValue* players = document->member("players")) {
        for (std::size_t i = 0; i < players->names.size(); ++i) {
            const std::string& player = players->names[i];
            const JsonValue& record = players->members[i];
            const JsonValue* level = record.member("level");
            const JsonValue* finished = record.member("finished");
            if (level == nullptr || level->kind != JsonValue::Kind::number) {
                continue;
            }
            const bool done = finished != nullptr && finished->kind == JsonValue::Kind::boolean &&
                              finished->truth;
            if (level->number >= 1 && level->number <= TOTAL_LEVELS) {
                progress.reach(player, static_cast<int>(level->number), done);
            }
        }
    }
    progress.options = options_from_json(document->member("options"));
    if (const JsonValue* people = document->member("people")) {
        for (std::size_t i = 0; i < people->names.size(); ++i) {
            const JsonValue* name = people->members[i].member("name");
            const JsonValue* sign = people->members[i].member("sign");
            // A player whose name the game would refuse is no player of ours, nor is a second
            // one of the same id.
            const std::vector<Player>& kept = progress.people.players;
            const bool known_id = std::any_of(kept.begin(), kept.end(), [&](const Player& p) {
                return p.id == people->names[i];
            });
            if (name == nullptr || name->kind != JsonValue::Kind::text || known_id ||
                people->names[i].empty() ||
                name_problem(name->text, progress.people, people->names[i])) {
                continue;
            }
            const bool known_sign = sign != nullptr && sign->kind == JsonValue::Kind::number &&
                                    sign->number >= 0 && sign->number < PLAYER_SIGNS;
            progress.people.players.push_back(
                {people->names[i], name->text, known_sign ? static_cast<int>(sign->number) : 0});
        }
    }
    if (const JsonValue* chosen = document->member("chosen");
        chosen != nullptr && chosen->kind == JsonValue::Kind::text) {
        progress.people.chosen = chosen->text;
    }
    if (const JsonValue* options = document->member("player_options")) {
        for (std::size_t i = 0; i < options->names.size(); ++i) {
            progress.set_options(options->names[i], options_from_json(&options->members[i]));
        }
    }
    return progress;
}

void Progress::place(std::string_view player, int level) {
    // Level 1 is where a game starts anyway: nothing to continue.
    if (level < 2) {
        if (const auto found = players.find(player); found != players.end()) {
            players.erase(found);
        }
        return;
    }
    players.insert_or_assign(std::string(player), PlayerProgress{level, false});
}

namespace {

// A record of ours is a few hundred bytes; anything far larger is no record of ours.
constexpr std::size_t LARGEST_RECORD = std::size_t{64} * 1024;
// A temporary file this old belongs to no write still going on: one takes milliseconds.
constexpr auto STALE_AFTER = std::chrono::minutes(1);

std::string temporary_prefix(const std::filesystem::path& file) {
    return utf8_of(file.filename()) + ".tmp";
}

// Writes that were cut short (the game killed between writing aside and renaming) leave their
// temporary files behind; those of ours that no write can still be using go.
void remove_stale_temporaries(const std::filesystem::path& file) {
    const std::string prefix = temporary_prefix(file);
    remove_stale_files(
        file.parent_path(),
        [&prefix](std::string_view name) {
            return name.size() > prefix.size() && name.starts_with(prefix) &&
                   name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
        },
        STALE_AFTER);
}

}  // namespace

ProgressStorage progress_file_storage(std::function<std::filesystem::path()> locate) {
    auto path = std::make_shared<std::optional<std::filesystem::path>>();
    auto where = [path, locate = std::move(locate)]() -> const std::filesystem::path& {
        if (!*path) {
            *path = locate();
            if (!(*path)->empty()) {
                remove_stale_temporaries(**path);
            }
        }
        return **path;
    };
    ProgressStorage storage;
    storage.read = [where]() -> std::optional<std::string> {
        const std::filesystem::path& file = where();
        if (file.empty()) {
            return std::nullopt;
        }
        // A link, a device, a pipe or anything far larger than a record is no record of ours.
        auto record = read_regular_file(file, LARGEST_RECORD, OverCap::refuse);
        if (!record) {
            return std::nullopt;
        }
        return std::move(record->text);
    };
    storage.write = [where](const std::string& text) {
        const std::filesystem::path& file = where();
        if (file.empty()) {
            return false;
        }
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        // A name of its own for every writer, so that two games writing at once never share one.
        return write_aside(file, text, [&file] {
            std::filesystem::path aside = file;
            aside += ".tmp" + std::to_string(std::random_device{}());
            return aside;
        });
    };
    return storage;
}

std::filesystem::path progress_file_in(const std::filesystem::path& data_dir) {
    return data_dir.empty() ? data_dir : data_dir / PROGRESS_FILE_NAME;
}
