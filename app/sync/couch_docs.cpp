#include "sync/couch_docs.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "records/json_reader.h"
#include "records/records.h"

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

// The document's JSON, without its closing brace: its id, kind and device, then each member
// with the row's field of the same place.
std::string document_start(std::string_view id, std::string_view kind, std::string_view device_id,
                           std::span<const std::string_view> members,
                           std::span<const std::string> row) {
    std::string json = "{\"_id\":" + json_string(id) + ",\"kind\":" + json_string(kind) +
                       ",\"device\":" + json_string(device_id);
    for (std::size_t i = 0; i < members.size(); ++i) {
        json += ',' + json_string(members[i]) + ':' + json_string(row[i]);
    }
    return json;
}

std::string document(std::string_view id, std::string_view kind, std::string_view device_id,
                     std::span<const std::string_view> members, std::span<const std::string> row) {
    return document_start(id, kind, device_id, members, row) + '}';
}

// FNV-1a, 64 bits: a short, stable digest of a player's name and sign for a document's id.
std::string digest(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) {
        out += HEX[(hash >> shift) & 0xFU];
    }
    return out;
}

}  // namespace

std::string json_string(std::string_view text) {
    // A server refuses a document that is not UTF-8, so a byte that is not is replaced here
    // rather than in the records' own writer, whose files keep what they were given.
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        valid.append(text.substr(at, length));
        at += length;
    }
    std::string out;
    append_json_string(out, valid);
    return out;
}

std::vector<CouchDoc> session_docs(std::string_view device_id, std::string_view rows) {
    std::vector<CouchDoc> docs;
    for_each_csv_row(rows, SESSION_MEMBERS.size(), [&](std::span<const std::string> row) {
        // A device starts one session a second at most: its start names it.
        std::string id = std::string(ID_PREFIX) + std::string(device_id) + ":s:" + row[2];
        std::string json = document(id, "session", device_id, SESSION_MEMBERS, row);
        docs.push_back({std::move(id), std::move(json)});
    });
    return docs;
}

std::vector<CouchDoc> level_docs(std::string_view device_id, std::string_view rows) {
    std::vector<CouchDoc> docs;
    // A session's level rows are always written together, so their order here is their order
    // in the session.
    std::map<std::pair<std::string, std::string>, int> plays;
    // A named player's rows carry the player's id in a tenth field; the default player's have
    // none, and their documents stay as they always were.
    for_each_csv_row(
        rows, LEVEL_FIELDS, PLAYER_LEVEL_FIELDS, [&](std::span<const std::string> row) {
            const int play = ++plays[{row[0], row[2]}];
            std::string id = std::string(ID_PREFIX) + std::string(device_id) + ":l:" + row[0] +
                             ":" + row[2] + ":" + std::to_string(play);
            std::string json = document_start(id, "level", device_id, LEVEL_MEMBERS, row);
            if (row.size() == PLAYER_LEVEL_FIELDS) {
                json += ",\"player_id\":" + json_string(row[LEVEL_FIELDS]);
            }
            json += '}';
            docs.push_back({std::move(id), std::move(json)});
        });
    return docs;
}

std::string player_digest(const Player& player) {
    return digest(player.name + '\t' + std::to_string(player.sign));
}

CouchDoc player_doc(std::string_view device_id, const PlayerVersion& version) {
    const Player& player = version.player;
    std::string id = std::string(ID_PREFIX) + std::string(device_id) + ":p:" + player.id + ":" +
                     std::to_string(version.number) + ":" + player_digest(player);
    std::string json = "{\"_id\":" + json_string(id) +
                       ",\"kind\":\"player\",\"device\":" + json_string(device_id) +
                       ",\"player_id\":" + json_string(player.id) +
                       ",\"name\":" + json_string(player.name) +
                       ",\"sign\":" + std::to_string(player.sign) +
                       ",\"version\":" + std::to_string(version.number) +
                       ",\"noted_at\":" + json_string(version.noted_at) + "}";
    return {std::move(id), std::move(json)};
}

std::string bulk_docs_body(const std::vector<const CouchDoc*>& docs) {
    std::string body = "{\"docs\":[";
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (i > 0) {
            body += ',';
        }
        body += docs[i]->json;
    }
    body += "]}";
    return body;
}

std::optional<std::vector<BulkResult>> parse_bulk_reply(std::string_view reply) {
    const std::optional<JsonValue> whole = read_json(reply);
    if (!whole || whole->kind != JsonValue::Kind::array) {
        return std::nullopt;
    }
    const auto text_of = [](const JsonValue& object, std::string_view name) {
        const JsonValue* found = object.member(name);
        return found && found->kind == JsonValue::Kind::text ? found->text : std::string();
    };
    std::vector<BulkResult> results;
    for (const JsonValue& item : whole->items) {
        if (item.kind != JsonValue::Kind::object) {
            return std::nullopt;
        }
        results.push_back({text_of(item, "id"), text_of(item, "error")});
    }
    return results;
}
