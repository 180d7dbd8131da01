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

namespace {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// A JSON value as far as the record needs one: objects, texts, integers and truth values; an
// array or a real number is read over and ignored.
struct JsonValue {
    enum class Kind { none, object, text, number, boolean };
    Kind kind = Kind::none;
    // An object's members in order: their names, and their values at the same places (a vector
    // may hold the type it is a member of; a pair may not).
    std::vector<std::string> names;
    std::vector<JsonValue> members;
    std::string text;
    long long number = 0;
    bool truth = false;

    const JsonValue* member(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return &members[i];
            }
        }
        return nullptr;
    }
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The whole text as one value; none when it is not JSON.
    std::optional<JsonValue> document() {
        JsonValue value;
        if (!read_value(value, 0)) {
            return std::nullopt;
        }
        skip_blanks();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    static constexpr int DEEPEST = 16;

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool take(char c) {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    bool read_value(JsonValue& value, int depth) {
        if (depth > DEEPEST) {
            return false;
        }
        skip_blanks();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{') {
            value.kind = JsonValue::Kind::object;
            return read_object(value, depth);
        }
        if (c == '[') {
            return read_array(depth);
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::text;
            return read_string(value.text);
        }
        for (const bool truth : {true, false}) {
            if (take_word(truth ? "true" : "false")) {
                value.kind = JsonValue::Kind::boolean;
                value.truth = truth;
                return true;
            }
        }
        if (take_word("null")) {
            return true;
        }
        return read_number(value);
    }

    bool read_object(JsonValue& value, int depth) {
        ++at_;
        if (take('}')) {
            return true;
        }
        do {
            skip_blanks();
            std::string key;
            if (at_ >= text_.size() || text_[at_] != '"' || !read_string(key) || !take(':')) {
                return false;
            }
            JsonValue member;
            if (!read_value(member, depth + 1)) {
                return false;
            }
            value.names.push_back(std::move(key));
            value.members.push_back(std::move(member));
        } while (take(','));
        return take('}');
    }

    bool read_array(int depth) {
        ++at_;
        if (take(']')) {
            return true;
        }
        do {
            JsonValue ignored;
            if (!read_value(ignored, depth + 1)) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    bool read_string(std::string& out) {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u':
                    if (!read_code_unit(out)) {
                        return false;
                    }
                    break;
                default:
                    out += escaped;
            }
        }
        return false;
    }

    // A \u escape as UTF-8; the record's own texts escape only control characters, so a
    // surrogate pair is taken as two replacement characters.
    bool read_code_unit(std::string& out) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    std::size_t skip_digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ - start;
    }

    // A number as JSON writes one; only a whole one of up to 12 digits is kept as a number.
    bool read_number(JsonValue& value) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t integer_start = at_;
        const std::size_t integer_digits = skip_digits();
        if (integer_digits == 0 || (integer_digits > 1 && text_[integer_start] == '0')) {
            return false;
        }
        bool whole = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            whole = false;
            if (skip_digits() == 0) {
                return false;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            whole = false;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (skip_digits() == 0) {
                return false;
            }
        }
        if (whole && integer_digits <= 12) {
            value.kind = JsonValue::Kind::number;
            value.number = std::stoll(std::string(text_.substr(start, at_ - start)));
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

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
    out += "},\"options\":{\"slow_messages\":";
    out += progress.slow_messages ? "true" : "false";
    out += "}}\n";
    return out;
}

Progress parse_progress(std::string_view text) {
    Progress progress;
    const std::optional<JsonValue> document = JsonReader(text).document();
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
    if (const JsonValue* options = document->member("options")) {
        const JsonValue* slow = options->member("slow_messages");
        progress.slow_messages =
            slow != nullptr && slow->kind == JsonValue::Kind::boolean && slow->truth;
    }
    return progress;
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
