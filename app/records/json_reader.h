// The little JSON the game's own records need: a reader of objects, texts, whole numbers and
// truth values, and the escaping of a text. Plain C++, so that the rules read the options too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends `text` as a JSON string, quotes and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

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

// The whole text as one value; none when it is not JSON.
std::optional<JsonValue> read_json(std::string_view text);
