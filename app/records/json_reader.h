// The one JSON reader of the game: its own records and options, and CouchDB's answers. Plain
// C++, so that the rules read the options too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends `text` as a JSON string, quotes and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

// A JSON value of any kind. A whole number of up to 12 digits is a `number`; any other number
// (a fraction, an exponent, a longer one) is only its text, so that a record never takes 2.5 or
// 1e30 for a level, while a server's numbers still pass through as written.
struct JsonValue {
    enum class Kind { none, object, array, text, number, number_text, boolean };
    Kind kind = Kind::none;
    // An object's members in order: their names, and their values at the same places (a vector
    // may hold the type it is a member of; a pair may not).
    std::vector<std::string> names;
    std::vector<JsonValue> members;
    // An array's values in order.
    std::vector<JsonValue> items;
    // A text's characters, or a number as it was written.
    std::string text;
    long long number = 0;
    bool truth = false;

    // The first member of that name (a repeated name is read over).
    const JsonValue* member(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return &members[i];
            }
        }
        return nullptr;
    }
};

// The whole text as one value; none when it is not JSON or nests more than 64 levels inside its
// outermost value.
std::optional<JsonValue> read_json(std::string_view text);
