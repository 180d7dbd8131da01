// Reference codecs the fuzz targets check the game's encoders against, written apart from them:
// UTF-8 both ways (a malformed sequence read as one U+FFFD per maximal subpart, as the browser's
// TextDecoder reads it) and a strict reader of the payload's JSON form that refuses anything the
// one-line, pure-ASCII form does not allow.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

// A failed expectation: the fuzzer reports the input that led here.
[[noreturn]] inline void fail(const char* what) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

inline void expect(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

// Code points to UTF-8; the caller gives Unicode scalar values only.
inline std::string utf8_of(const std::u32string& code_points) {
    std::string out;
    for (const char32_t cp : code_points) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The well-formed UTF-8 byte sequences (Unicode, table 3-7): per form, the range of each byte.
struct Utf8Form {
    int length;
    std::array<std::pair<std::uint8_t, std::uint8_t>, 4> ranges;
};

inline constexpr std::array<Utf8Form, 9> UTF8_FORMS{{
    {1, {{{0x00, 0x7F}}}},
    {2, {{{0xC2, 0xDF}, {0x80, 0xBF}}}},
    {3, {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}}},
    {3, {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}}},
}};

// UTF-8 to code points. Where the bytes stop matching the form their first byte begins, the
// bytes matched so far (at least one) become one U+FFFD and reading goes on after them.
inline std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto first = static_cast<std::uint8_t>(bytes[pos]);
        const Utf8Form* form = nullptr;
        for (const Utf8Form& candidate : UTF8_FORMS) {
            if (candidate.ranges[0].first <= first && first <= candidate.ranges[0].second) {
                form = &candidate;
            }
        }
        if (form == nullptr) {
            out += U'\uFFFD';
            ++pos;
            continue;
        }
        int matched = 1;
        while (matched < form->length && pos + static_cast<std::size_t>(matched) < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[pos + matched]);
            const auto [low, high] = form->ranges[static_cast<std::size_t>(matched)];
            if (byte < low || byte > high) {
                break;
            }
            ++matched;
        }
        if (matched < form->length) {
            out += U'\uFFFD';
            pos += static_cast<std::size_t>(matched);
            continue;
        }
        // The payload bits: 7 of a single byte, else 6 of every later byte and what the length
        // leaves of the first.
        char32_t cp = form->length == 1 ? first : first & (0xFF >> (form->length + 1));
        for (int k = 1; k < form->length; ++k) {
            cp = cp << 6 | (static_cast<std::uint8_t>(bytes[pos + k]) & 0x3F);
        }
        out += cp;
        pos += static_cast<std::size_t>(form->length);
    }
    return out;
}

// A parsed JSON value.
struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool truth = false;
    std::string number_text;
    std::u32string text;
    // The elements of an array; the member values of an object, whose keys are beside them.
    std::vector<Json> items;
    std::vector<std::u32string> keys;
};

// Reads the exact one-line form: ", " between members and elements, ": " after keys, no other
// white space, only printable ASCII, and every string escape in its one canonical form (the short
// escapes where they exist, else \u with lower-case hex for what is not printable ASCII, surrogate
// pairs complete and in order). Anything else is refused.
class StrictJsonReader {
public:
    static std::optional<Json> read(std::string_view text) {
        for (const char c : text) {
            if (c < ' ' || c > '~') {
                return std::nullopt;
            }
        }
        StrictJsonReader reader(text);
        std::optional<Json> value = reader.value();
        if (!value || reader.pos_ != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    explicit StrictJsonReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    std::optional<Json> value() {
        // Deep nesting never comes from the encoder; refusing it keeps the reader's stack small.
        if (++depth_ > 64) {
            return std::nullopt;
        }
        std::optional<Json> result;
        Json json;
        switch (peek()) {
            case 'n':
                if (take("null")) {
                    result = json;
                }
                break;
            case 't':
            case 'f':
                json.kind = Json::Kind::Boolean;
                json.truth = peek() == 't';
                if (take(json.truth ? "true" : "false")) {
                    result = json;
                }
                break;
            case '"':
                if (std::optional<std::u32string> s = string()) {
                    json.kind = Json::Kind::String;
                    json.text = std::move(*s);
                    result = std::move(json);
                }
                break;
            case '[':
                result = array();
                break;
            case '{':
                result = object();
                break;
            default:
                result = number();
                break;
        }
        --depth_;
        return result;
    }

    std::optional<Json> array() {
        Json json;
        json.kind = Json::Kind::Array;
        take("[");
        if (take("]")) {
            return json;
        }
        while (true) {
            std::optional<Json> item = value();
            if (!item) {
                return std::nullopt;
            }
            json.items.push_back(std::move(*item));
            if (take("]")) {
                return json;
            }
            if (!take(", ")) {
                return std::nullopt;
            }
        }
    }

    std::optional<Json> object() {
        Json json;
        json.kind = Json::Kind::Object;
        take("{");
        if (take("}")) {
            return json;
        }
        while (true) {
            if (peek() != '"') {
                return std::nullopt;
            }
            std::optional<std::u32string> key = string();
            if (!key || !take(": ")) {
                return std::nullopt;
            }
            std::optional<Json> member = value();
            if (!member) {
                return std::nullopt;
            }
            json.keys.push_back(std::move(*key));
            json.items.push_back(std::move(*member));
            if (take("}")) {
                return json;
            }
            if (!take(", ")) {
                return std::nullopt;
            }
        }
    }

    // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<Json> number() {
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                ++pos_;
            }
            return pos_ - from;
        };
        take("-");
        if (take("0")) {
            if (peek() >= '0' && peek() <= '9') {
                return std::nullopt;
            }
        } else if (digits() == 0) {
            return std::nullopt;
        }
        if (take(".") && digits() == 0) {
            return std::nullopt;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (!take("+")) {
                take("-");
            }
            if (digits() == 0) {
                return std::nullopt;
            }
        }
        Json json;
        json.kind = Json::Kind::Number;
        json.number_text = std::string(text_.substr(start, pos_ - start));
        return json;
    }

    std::optional<unsigned> hex4() {
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else {
                return std::nullopt;  // upper-case hex is not the canonical form
            }
            unit = unit << 4 | digit;
        }
        return unit;
    }

    std::optional<std::u32string> string() {
        take("\"");
        std::u32string out;
        while (true) {
            if (at_end()) {
                return std::nullopt;
            }
            const char c = text_[pos_++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += static_cast<char32_t>(c);
                continue;
            }
            if (at_end()) {
                return std::nullopt;
            }
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                    out += U'"';
                    continue;
                case '\\':
                    out += U'\\';
                    continue;
                case 'n':
                    out += U'\n';
                    continue;
                case 'r':
                    out += U'\r';
                    continue;
                case 't':
                    out += U'\t';
                    continue;
                case 'b':
                    out += U'\b';
                    continue;
                case 'f':
                    out += U'\f';
                    continue;
                case 'u':
                    break;
                default:
                    return std::nullopt;  // \/ included: the solidus travels as itself
            }
            const std::optional<unsigned> unit = hex4();
            if (!unit) {
                return std::nullopt;
            }
            const bool has_short_form = *unit == '"' || *unit == '\\' || *unit == '\n' ||
                                        *unit == '\r' || *unit == '\t' || *unit == '\b' ||
                                        *unit == '\f';
            if ((*unit >= 0x20 && *unit <= 0x7E) || has_short_form) {
                return std::nullopt;
            }
            if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                return std::nullopt;  // a low surrogate without its high one
            }
            if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                if (!take("\\u")) {
                    return std::nullopt;
                }
                const std::optional<unsigned> low = hex4();
                if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                    return std::nullopt;
                }
                out += static_cast<char32_t>(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                continue;
            }
            out += static_cast<char32_t>(*unit);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace reference
