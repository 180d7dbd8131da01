#include "sync/centre_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "sync/couch_settings.h"

namespace {

// The members of the documents, in their files' column order (as couch_docs.cpp writes them).
constexpr std::array<std::string_view, 12> SESSION_MEMBERS{
    "game",     "status",         "started_at",      "ended_at",      "duration_seconds",
    "language", "levels_cleared", "correct_actions", "wrong_actions", "hints_used",
    "restarts", "score"};
constexpr std::array<std::string_view, 9> LEVEL_MEMBERS{
    "session_started_at", "player", "level", "steps", "cards", "correct", "wrong",
    "finished",           "seconds"};
constexpr std::string_view ID_PREFIX = "dalvo41:";

// A JSON value of any kind, numbers kept as their text.
struct Json {
    enum class Kind { null, boolean, number, text, array, object };
    Kind kind = Kind::null;
    std::string text;
    std::vector<std::string> names;
    std::vector<Json> items;

    const Json* member(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return &items[i];
            }
        }
        return nullptr;
    }
    std::string text_of(std::string_view name) const {
        const Json* found = member(name);
        return found && (found->kind == Kind::text || found->kind == Kind::number) ? found->text
                                                                                   : std::string();
    }
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Json> whole() {
        Json value;
        if (!read(value, 0)) {
            return std::nullopt;
        }
        skip_space();
        return at_ == text_.size() ? std::optional(std::move(value)) : std::nullopt;
    }

private:
    static constexpr int DEPTH_LIMIT = 64;

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool hex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
        if (error != std::errc() || end != text_.data() + at_ + 4) {
            return false;
        }
        at_ += 4;
        code = value;
        return true;
    }
    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            std::uint32_t code = 0;
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    out += ' ';
                    break;
                case 'u':
                    if (!hex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        std::uint32_t low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code <= 0xDFFF) {
                        code = 0xFFFD;
                    }
                    append_utf8(out, code);
                    break;
                default:
                    return false;
            }
        }
        return false;
    }
    bool read(Json& value, int depth) {
        skip_space();
        if (depth > DEPTH_LIMIT || at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '"') {
            value.kind = Json::Kind::text;
            return string(value.text);
        }
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            value.kind = object ? Json::Kind::object : Json::Kind::array;
            ++at_;
            if (take(object ? '}' : ']')) {
                return true;
            }
            do {
                if (object) {
                    std::string name;
                    if (!string(name) || !take(':')) {
                        return false;
                    }
                    value.names.push_back(std::move(name));
                }
                Json item;
                if (!read(item, depth + 1)) {
                    return false;
                }
                value.items.push_back(std::move(item));
            } while (take(','));
            return take(object ? '}' : ']');
        }
        for (const auto& [word, kind] : {std::pair{std::string_view("true"), Json::Kind::boolean},
                                         std::pair{std::string_view("false"), Json::Kind::boolean},
                                         std::pair{std::string_view("null"), Json::Kind::null}}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                value.kind = kind;
                value.text = std::string(word);
                return true;
            }
        }
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view("+-.eE0123456789").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        value.kind = Json::Kind::number;
        value.text = std::string(text_.substr(start, at_ - start));
        return at_ > start;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// A field as the session logger writes it: quoted only where it holds a comma, a quote or a line
// break. (The logger's own lives beside the drawing code, which this library does without.)
std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

template <std::size_t N>
std::string csv_row(const Json& doc, const std::array<std::string_view, N>& members) {
    std::string row;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            row += ',';
        }
        row += csv_field(doc.text_of(members[i]));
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
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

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
    if (reply.status == 401 || reply.status == 403) {
        return "기관 서버의 사용자 이름이나 비밀번호가 맞지 않습니다.";
    }
    return "기관 서버가 기록을 보여 주지 않았습니다 (응답 " + std::to_string(reply.status) + ").";
}

}  // namespace

std::optional<CentrePage> take_centre_page(std::string_view answer, CentreRows& rows,
                                           std::vector<PlayerSeen>& versions,
                                           std::vector<std::string>& devices) {
    const std::optional<Json> whole = Reader(answer).whole();
    const Json* list = whole ? whole->member("rows") : nullptr;
    if (list == nullptr || list->kind != Json::Kind::array) {
        return std::nullopt;
    }
    CentrePage page;
    page.rows = list->items.size();
    for (const Json& row : list->items) {
        const Json* doc = row.member("doc");
        page.last_id = row.text_of("id");
        if (doc == nullptr || doc->kind != Json::Kind::object) {
            continue;
        }
        page.documents += 1;
        const std::string kind = doc->text_of("kind");
        const std::string device = doc->text_of("device");
        if (!device.empty() && std::find(devices.begin(), devices.end(), device) == devices.end()) {
            devices.push_back(device);
        }
        if (kind == "session") {
            rows.session_text += csv_row(*doc, SESSION_MEMBERS) + "\r\n";
        } else if (kind == "level") {
            std::string line = csv_row(*doc, LEVEL_MEMBERS);
            if (const std::string player = doc->text_of("player_id"); !player.empty()) {
                line += ',';
                line += csv_field(player);
            }
            rows.levels_text += line + "\r\n";
        } else if (kind == "player") {
            PlayerSeen seen{doc->text_of("player_id"), doc->text_of("name"), 0,
                            doc->text_of("noted_at")};
            const std::string number = doc->text_of("version");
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
    std::string url = database_url(settings) +
                      "/_all_docs?include_docs=true&limit=" + std::to_string(page_size) +
                      "&startkey=" + url_encoded(json_key(start)) +
                      "&endkey=" + url_encoded(json_key(std::string(ID_PREFIX) + "\xEF\xBF\xB0"));
    if (!after.empty()) {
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
            return {{}, failure_line(reply), false};
        }
        const std::optional<CentrePage> page =
            take_centre_page(reply.body, rows, versions, devices);
        if (!page) {
            return {{}, "기관 서버의 답을 알아볼 수 없습니다.", false};
        }
        rows.documents += page->documents;
        if (page->last_id.empty() || page->rows < page_size) {
            break;
        }
        after = page->last_id;
    }
    RecordFiles files;
    files.player_names = newest_names(versions);
    CentreRead read;
    read.players = summarize_players({rows.session_text}, {rows.levels_text}, files, today);
    read.line = "기관 서버 · 기기 " + std::to_string(devices.size()) + "대의 기록";
    read.read = true;
    return read;
}
