/*
 * Fetches the centre's documents page by page and sums them up per player. read_centre() gets each
 * address from centre_page_url(), and take_centre_page() appends what the page holds to rows,
 * versions and devices kept for the whole run, handing back counts and the id to resume after.
 * newest_names() runs after the last page, since the versions of one player may be spread over
 * several pages. A failed request or an unreadable page ends the run with an explaining line and
 * no players.
 */
#include "sync/centre_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "csv_field.h"
#include "records/json_reader.h"
#include "sync/couch_docs.h"
#include "sync/couch_settings.h"

namespace {

// A member's text, or a number's as written; empty for anything else.
std::string text_of(const JsonValue& object, std::string_view name) {
    using Kind = JsonValue::Kind;
    const JsonValue* found = object.member(name);
    return found && (found->kind == Kind::text || found->kind == Kind::number ||
                     found->kind == Kind::number_text)
               ? found->text
               : std::string();
}

// The order of members is the column order. A member the document lacks becomes an empty field
// rather than being left out, so the columns after it keep their places.
template <std::size_t N>
std::string csv_row(const JsonValue& doc, const std::array<std::string_view, N>& members) {
    std::string row;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            row += ',';
        }
        row += csv_field(text_of(doc, members[i]));
    }
    return row;
}

std::string url_encoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            // Room for the percent sign, two hex digits and the closing null. The unsigned byte
            // matters here: a negative char would print as more than two digits and be cut short.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// CouchDB takes startkey and endkey as JSON values, so an id has to be quoted before it is
// percent-encoded: dalvo41: becomes "dalvo41:" and then %22dalvo41%3A%22 in the address.
std::string json_key(std::string_view text) {
    std::string key = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            key += '\\';
        }
        key += c;
    }
    return key + '"';
}

std::string failure_line(const HttpReply& reply) {
    using Failure = HttpReply::Failure;
    switch (reply.failure) {
        case Failure::unreachable:
            return "기관 서버에 닿지 않습니다. 인터넷 연결과 서버 주소를 살펴봐 주세요.";
        case Failure::certificate:
            return "기관 서버의 인증서를 믿을 수 없습니다.";
        case Failure::too_large:
        case Failure::cancelled:
            return "기관 서버의 답을 알아볼 수 없습니다.";
        case Failure::none:
            break;
    }
    // The status counts only from here on, once the switch has ruled out a request that failed
    // without a usable answer.
    if (reply.status == 401 || reply.status == 403) {
        return "기관 서버의 사용자 이름이나 비밀번호가 맞지 않습니다.";
    }
    return "기관 서버가 기록을 보여 주지 않았습니다 (응답 " + std::to_string(reply.status) + ").";
}

}  // namespace

std::optional<CentrePage> take_centre_page(std::string_view answer, CentreRows& rows,
                                           std::vector<PlayerSeen>& versions,
                                           std::vector<std::string>& devices) {
    const std::optional<JsonValue> whole = read_json(answer);
    // Points into whole, which therefore has to live until the loop below is done.
    const JsonValue* list = whole ? whole->member("rows") : nullptr;
    if (list == nullptr || list->kind != JsonValue::Kind::array) {
        return std::nullopt;
    }
    CentrePage page;
    page.rows = list->items.size();
    for (const JsonValue& row : list->items) {
        const JsonValue* doc = row.member("doc");
        // Taken before the document is checked, so that a row without one still moves the next
        // page's start forward.
        page.last_id = text_of(row, "id");
        if (doc == nullptr || doc->kind != JsonValue::Kind::object) {
            continue;
        }
        page.documents += 1;
        const std::string kind = text_of(*doc, "kind");
        const std::string device = text_of(*doc, "device");
        if (!device.empty() && std::find(devices.begin(), devices.end(), device) == devices.end()) {
            devices.push_back(device);
        }
        if (kind == "session") {
            rows.session_text += csv_row(*doc, SESSION_MEMBERS) + "\r\n";
        } else if (kind == "level") {
            std::string line = csv_row(*doc, LEVEL_MEMBERS);
            // The id is a tenth field, added only when there is one; a default player's row stays
            // at nine fields, as in the device's own levels file.
            if (const std::string player = text_of(*doc, "player_id"); !player.empty()) {
                line += ',';
                line += csv_field(player);
            }
            rows.levels_text += line + "\r\n";
        } else if (kind == "player") {
            PlayerSeen seen{text_of(*doc, "player_id"), text_of(*doc, "name"), 0,
                            text_of(*doc, "noted_at")};
            const std::string number = text_of(*doc, "version");
            // Leaves the version at the 0 set above when the text is missing or is not a number,
            // so such an entry loses to one numbered 1 or more.
            std::from_chars(number.data(), number.data() + number.size(), seen.version);
            if (!seen.id.empty()) {
                versions.push_back(std::move(seen));
            }
        }
    }
    return page;
}

std::vector<std::pair<std::string, std::string>> newest_names(
    const std::vector<PlayerSeen>& versions) {
    std::vector<PlayerSeen> newest;
    for (const PlayerSeen& seen : versions) {
        auto known = std::find_if(newest.begin(), newest.end(),
                                  [&](const PlayerSeen& n) { return n.id == seen.id; });
        if (known == newest.end()) {
            // The first sighting of an id fixes its place in the result; a later, newer version
            // replaces the entry without moving it.
            newest.push_back(seen);
        } else if (std::pair(seen.version, seen.noted_at) >
                   std::pair(known->version, known->noted_at)) {
            *known = seen;
        }
    }
    std::vector<std::pair<std::string, std::string>> names;
    names.reserve(newest.size());
    for (const PlayerSeen& seen : newest) {
        names.emplace_back(seen.id, seen.name);
    }
    return names;
}

std::string centre_page_url(const CouchSettings& settings, const std::string& after,
                            std::size_t page_size) {
    // This game's ids only, in id order; a page starts at the id after the last one read.
    const std::string start = after.empty() ? std::string(ID_PREFIX) : after;
    // The end key is the prefix followed by U+FFF0, whose UTF-8 bytes sort after plain ASCII, so
    // the range takes in the ids that continue the prefix with ASCII.
    std::string url = database_url(settings) +
                      "/_all_docs?include_docs=true&limit=" + std::to_string(page_size) +
                      "&startkey=" + url_encoded(json_key(start)) +
                      "&endkey=" + url_encoded(json_key(std::string(ID_PREFIX) + "\xEF\xBF\xB0"));
    if (!after.empty()) {
        // startkey includes the key it names, so the row already read as the last of the previous
        // page has to be passed over or it would be counted twice.
        url += "&skip=1";
    }
    return url;
}

CentreRead read_centre(const CouchSettings& settings, const HttpPost& get,
                       const std::function<bool()>& cancelled, const std::string& today,
                       std::size_t page_size) {
    CentreRows rows;
    std::vector<PlayerSeen> versions;
    std::vector<std::string> devices;
    std::string after;
    while (true) {
        HttpRequest request{
            centre_page_url(settings, after, page_size), settings.user, settings.password, {}};
        request.method = HttpRequest::Method::get;
        const HttpReply reply = get(request, cancelled);
        if (reply.failure != HttpReply::Failure::none || reply.status != 200) {
            // Rows gathered from earlier pages are dropped here, so a partial total is not shown
            // as if it were complete.
            return {{}, failure_line(reply), false};
        }
        const std::optional<CentrePage> page =
            take_centre_page(reply.body, rows, versions, devices);
        if (!page) {
            return {{}, "기관 서버의 답을 알아볼 수 없습니다.", false};
        }
        rows.documents += page->documents;
        // The page's rows are compared, not its documents, because the limit counts rows without a
        // document too. With 1000 rows and a page size of 500, a third request comes back empty
        // and ends the loop. An empty last_id must also stop it, since an empty after would ask
        // for the first page again.
        if (page->last_id.empty() || page->rows < page_size) {
            break;
        }
        after = page->last_id;
    }
    RecordFiles files;
    files.player_names = newest_names(versions);
    CentreRead read;
    // The gathered text goes in as one session file and one levels file, so rows from different
    // devices are summed up together.
    read.players = summarize_players({rows.session_text}, {rows.levels_text}, files, today);
    read.line = "기관 서버 · 기기 " + std::to_string(devices.size()) + "대의 기록";
    read.read = true;
    return read;
}
