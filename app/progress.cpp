/*
 * Remembers how far each player got, with a slow_messages option, and carries that between memory
 * and a small JSON file. Saving goes from a Progress through progress_json to the text a
 * ProgressStorage writes; loading goes through the storage's read to parse_progress, which drops
 * what it cannot use instead of failing. The JSON reader is a recursive descent with one position
 * that moves forward, so each step relies on where the previous one stopped. A storage finds its
 * file at first use, and an empty path means there is nowhere to save.
 */
#include "progress.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "shared_session_logger.h"

// None for a player without a record, for one who finished, and for level 1, where continuing
// would be the same as starting anew. An unfinished record of level 5 gives 5.
std::optional<int> Progress::level_to_continue(std::string_view player) const {
    const auto found = players.find(player);
    if (found == players.end() || found->second.finished || found->second.level < 2) {
        return std::nullopt;
    }
    return found->second.level;
}

// The newest game replaces the record, even with a lower level: a player recorded at 7 who then
// reaches 3 is recorded at 3. A finished game is recorded at any level, and level_to_continue then
// answers none.
void Progress::reach(std::string_view player, int level, bool finished) {
    // A new game that has not got past level 1 (started by mistake, say) keeps what the last
    // one reached.
    if (level < 2 && !finished) {
        return;
    }
    players.insert_or_assign(std::string(player), PlayerProgress{level, finished});
}

namespace {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Room for the backslash, the u, four hex digits and the closing zero. The casts to
            // unsigned char matter where char is signed: a UTF-8 byte such as 0xEC would be
            // negative, count as below 0x20 and be escaped.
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
    // Kind none also stands for null, arrays, real numbers and integers too long to read, so a
    // caller that checks for the kind it wants passes over them.
    enum class Kind { none, object, text, number, boolean };
    Kind kind = Kind::none;
    // An object's members in order: their names, and their values at the same places (a vector
    // may hold the type it is a member of; a pair may not).
    std::vector<std::string> names;
    std::vector<JsonValue> members;
    std::string text;
    long long number = 0;
    bool truth = false;

    // The first of two equal names wins. A value that is not an object has no names and gives
    // null, which lets parse_progress ask without checking the kind first. The pointer holds only
    // while this value stays alive and unchanged.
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
        // Blanks may follow the value, such as the line feed progress_json ends with; anything
        // else makes the whole text invalid.
        skip_blanks();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Limits the recursion, so that a deeply nested text fails instead of using up the stack. The
    // outermost value has depth 0; one at depth 17 is refused.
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

    // The first character decides the kind. On success at_ is just past the value. A character
    // such as x falls through to read_number, which finds no digits and refuses it.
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

    // Starts on the opening brace. Names and values are pushed together, so both vectors keep the
    // same length and order. After a comma another quoted name must come, so a trailing comma
    // makes the object invalid.
    bool read_object(JsonValue& value, int depth) {
        ++at_;
        if (take('}')) {
            return true;
        }
        do {
            skip_blanks();
            std::string key;
            // read_string steps over its first character without looking at it, so the opening
            // quote is checked here.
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

    // The elements are dropped, but they must be read to find where the array ends.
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

    // Appends the decoded text to out. A text that ends before the closing quote fails, although
    // out may already hold a part of it.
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
        // One byte below 0x80, two below 0x800, else three, enough for 0xFFFF, the most four
        // digits can give. Code 0xE9 becomes 0xC3 0xA9.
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

    bool read_number(JsonValue& value) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        bool whole = true;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c >= '0' && c <= '9') {
                ++at_;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                whole = false;
                ++at_;
            } else {
                break;
            }
        }
        const std::string_view digits = text_.substr(start, at_ - start);
        if (digits.empty() || digits == "-") {
            return false;
        }
        // Twelve characters, sign included, fit a long long, so stoll cannot throw here. A longer
        // integer is read over like a real number.
        if (whole && digits.size() <= 12) {
            value.kind = JsonValue::Kind::number;
            value.number = std::stoll(std::string(digits));
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// The member names written here are the ones parse_progress looks up, so both must change
// together.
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

// Text that is not JSON gives a default Progress. A player's record without an integer level is
// skipped while the others are kept.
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
            // The range is checked before the cast, so the value fits an int. reach adds its own
            // rule: level 1 unfinished leaves no record.
            if (level->number >= 1 && level->number <= 1000) {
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

// Both functions of the storage share one remembered path, so locate is asked at the first read or
// write and its answer, even an empty one, serves all later calls.
ProgressStorage progress_file_storage(std::function<std::filesystem::path()> locate) {
    auto path = std::make_shared<std::optional<std::filesystem::path>>();
    auto where = [path, locate = std::move(locate)]() -> const std::filesystem::path& {
        if (!*path) {
            *path = locate();
        }
        return **path;
    };
    ProgressStorage storage;
    storage.read = [where]() -> std::optional<std::string> {
        const std::filesystem::path& file = where();
        std::error_code error;
        if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
            return std::nullopt;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    storage.write = [where](const std::string& text) {
        const std::filesystem::path& file = where();
        if (file.empty()) {
            return false;
        }
        std::error_code error;
        // Its error is not looked at: without the directory the stream below fails to open, and
        // the test after the flush catches that.
        std::filesystem::create_directories(file.parent_path(), error);
        // A name of its own for every writer, so that two games writing at once never share one.
        std::filesystem::path aside = file;
        aside += ".tmp" + std::to_string(std::random_device{}());
        {
            std::ofstream out(aside, std::ios::binary | std::ios::trunc);
            out << text;
            // Pushes the buffer out now, so that a full disk shows in the stream's state before
            // the old file is replaced.
            out.flush();
            if (!out) {
                // Closed first, since Windows does not normally delete a file that is still open.
                out.close();
                std::filesystem::remove(aside, error);
                return false;
            }
        }
        // The block above has closed the stream by now. Until this rename the old file is
        // untouched, so a write that breaks off does not lose it.
        std::filesystem::rename(aside, file, error);
        if (error) {
            std::filesystem::remove(aside, error);
            return false;
        }
        return true;
    };
    return storage;
}

// The file goes beside the log directory, in its parent. Without a log directory the path stays
// empty, and the storage then neither reads nor writes.
std::filesystem::path user_progress_file() {
    const std::filesystem::path logs = user_log_dir();
    return logs.empty() ? logs : logs.parent_path() / PROGRESS_FILE_NAME;
}
