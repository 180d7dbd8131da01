/*
 * Writes a string as JSON and reads a JSON text into a tree of JsonValue by recursive descent. One
 * position, at_, moves through the text: read_value looks at the next character and hands over to
 * the reader for that kind, and the object and array readers call it again one level deeper. A
 * false from a value reader ends the whole parse, and document() then drops the half-built tree
 * and gives none. Each value handed to a reader must be freshly made, because strings are appended
 * to it and null leaves it at its defaults.
 */
#include "records/json_reader.h"

#include <cstdint>
#include <cstdio>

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

namespace {

class JsonReader {
public:
    // Keeps only a view, so the text must outlive the reader; the values it returns own copies of
    // their strings.
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The whole text as one value; none when it is not JSON.
    std::optional<JsonValue> document() {
        JsonValue value;
        if (!read_value(value, 0)) {
            return std::nullopt;
        }
        // Blanks may follow the value, but anything else makes the whole text invalid: "1 2" gives
        // none, not 1.
        skip_blanks();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Deep enough for any record or answer of CouchDB's, shallow enough for the stack.
    static constexpr int DEEPEST = 64;

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    // Blanks are skipped even when the character is not there, so after a false at_ stands on the
    // next character that counts, or at the end.
    bool take(char c) {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Does not look at what follows the word: in "truex" the x is left over, and the enclosing
    // array, object or document() refuses it. Near the end substr is merely shorter and compares
    // unequal.
    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    bool read_value(JsonValue& value, int depth) {
        // The outermost value has depth 0, so 65 arrays inside one another are read and a 66th is
        // refused before any more stack is used.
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
            value.kind = JsonValue::Kind::array;
            return read_array(value, depth);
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
        // The kind stays none, so a member holding null is still found by name, while a missing
        // one gives a null pointer.
        if (take_word("null")) {
            return true;
        }
        // Whatever starts no other kind ends here, a stray letter or bracket too, and is refused
        // for having no digits.
        return read_number(value);
    }

    bool read_object(JsonValue& value, int depth) {
        ++at_;
        if (take('}')) {
            return true;
        }
        // A comma demands another name, so {"a":1,} is refused, while {} has already returned
        // above.
        do {
            skip_blanks();
            std::string key;
            // The quote is checked here because read_string steps over its first character without
            // looking at it.
            if (at_ >= text_.size() || text_[at_] != '"' || !read_string(key) || !take(':')) {
                return false;
            }
            JsonValue member;
            if (!read_value(member, depth + 1)) {
                return false;
            }
            // Name and value are added together, and only once the value has been read, so the
            // same index always serves both vectors.
            value.names.push_back(std::move(key));
            value.members.push_back(std::move(member));
        } while (take(','));
        return take('}');
    }

    bool read_array(JsonValue& value, int depth) {
        ++at_;
        if (take(']')) {
            return true;
        }
        // A comma demands another value: in [1,] the bracket reaches read_number, which finds no
        // digit and fails.
        do {
            JsonValue item;
            if (!read_value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    // A raw control character, or an escape JSON does not know, is taken as it stands, as the
    // records always took them: a record file edited by hand still reads.
    bool read_string(std::string& out) {
        // Expects at_ on the opening quote and leaves it just past the closing one. Running out of
        // text before that quote is a failure.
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
                    // Quote, backslash and slash stand for themselves, so they need no case of
                    // their own. Any other letter is kept without its backslash: \q gives q.
                    out += escaped;
            }
        }
        return false;
    }

    // Reads exactly four hex digits in either case, most significant first: 00e9 gives 0xE9. After
    // a false at_ may stand partway through them, so a caller that carries on must put it back.
    bool read_hex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // A \u escape as UTF-8: a surrogate pair as its one character, a lone surrogate as the
    // replacement character.
    bool read_code_unit(std::string& out) {
        std::uint32_t code = 0;
        if (!read_hex4(code)) {
            return false;
        }
        // A high half alone is no character, so the next escape is tried as its low half.
        if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            const std::size_t high_end = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (read_hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                at_ = high_end;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        // The first byte tells the length and each later byte carries six bits: 0xE9 takes two
        // bytes, 0xC3 0xA9.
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
        return true;
    }

    // The count lets read_number tell a missing run of digits from a present one.
    std::size_t skip_digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ - start;
    }

    // A number as JSON writes one, kept as its text; a whole one of up to 12 digits as a number
    // too.
    bool read_number(JsonValue& value) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t integer_start = at_;
        const std::size_t integer_digits = skip_digits();
        // A leading zero is allowed only alone: 0, -0 and 0.5 are read, 007 is refused.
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
        value.text = std::string(text_.substr(start, at_ - start));
        // Twelve digits always fit a long long, so stoll cannot overflow. The form decides, not
        // the value: 1e3 stays number_text although it is whole.
        if (whole && integer_digits <= 12) {
            value.kind = JsonValue::Kind::number;
            value.number = std::stoll(value.text);
        } else {
            value.kind = JsonValue::Kind::number_text;
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonValue> read_json(std::string_view text) {
    return JsonReader(text).document();
}
