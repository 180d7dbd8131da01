// The game's one JSON reader, read back as a short outline of what it took: objects as {name:…},
// arrays as […], texts quoted, whole numbers bare, other numbers as ~text, null as null.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/json_reader.h"

namespace {

// Renders a parsed value as one line of text by recursing through arrays and objects, so a whole
// tree can be compared as a single string. The nesting it can meet is bounded by the depth the
// reader accepts, so the recursion stays shallow.
std::string outline(const JsonValue& value) {
    using Kind = JsonValue::Kind;
    switch (value.kind) {
        case Kind::none:
            return "null";
        case Kind::boolean:
            return value.truth ? "true" : "false";
        case Kind::number:
            return std::to_string(value.number);
        case Kind::number_text:
            return "~" + value.text;
        // The text goes back in without escaping, so a quote or line feed that the reader decoded
        // appears raw between the outer quotes. That shows the decoded content, not the spelling
        // of the input.
        case Kind::text:
            return "\"" + value.text + "\"";
        case Kind::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                out += (i > 0 ? "," : "") + outline(value.items[i]);
            }
            return out + "]";
        }
        case Kind::object: {
            std::string out = "{";
            // names and members are parallel lists: the name at i belongs to the member at i, in
            // input order. Walking them by index also makes repeated names visible.
            for (std::size_t i = 0; i < value.names.size(); ++i) {
                out += (i > 0 ? "," : "") + value.names[i] + ":" + outline(value.members[i]);
            }
            return out + "}";
        }
    }
    // Reached only by a kind with no case above; the question mark then makes the comparison fail
    // visibly.
    return "?";
}

// `depth` arrays one inside another, or objects each a member of the one around it.
std::string nested(bool objects, int depth) {
    // depth has to be at least 1: the object form closes count - 1 levels, and that unsigned
    // subtraction would wrap at zero.
    const auto count = static_cast<std::size_t>(depth);
    if (!objects) {
        return std::string(count, '[') + std::string(count, ']');
    }
    std::string text;
    // The innermost object is the empty pair of braces added at the end, so one opener fewer is
    // written here. Depth 3 gives two openers, then {}, then two closers.
    for (std::size_t i = 1; i < count; ++i) {
        text += "{\"a\":";
    }
    return text + "{}" + std::string(count - 1, '}');
}

}  // namespace

TEST(JsonReader, ReadsEveryKindIntoItsPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"rows":[{"id":"a","doc":{"n":1}},{"id":"b","doc":null}]})",
         R"({rows:[{id:"a",doc:{n:1}},{id:"b",doc:null}]})"},
        {R"( [ true , false , null , [] , {} ] )", "[true,false,null,[],{}]"},
        // Whole numbers of up to 12 digits are numbers; every other one keeps its text only.
        {"[0,-0,-17,999999999999,1000000000000,2.5,1e3,-1.5E-2]",
         "[0,0,-17,999999999999,~1000000000000,~2.5,~1e3,~-1.5E-2]"},
        {R"("a\"b\\c\/d\n\t\r\b\f")", "\"a\"b\\c/d\n\t\r\b\f\""},
        {R"("\u0041\u00e9\uD55C\ud83c\udf38")", "\"A\xC3\xA9\xED\x95\x9C\xF0\x9F\x8C\xB8\""},
        // A lone surrogate, high or low, is the replacement character; what follows stays.
        {R"(["\ud800x","\udc00","\ud800\u0041"])",
         "[\"\xEF\xBF\xBDx\",\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD"
         "A\"]"},
        // A repeated name keeps both places, and a lookup finds the first.
        {R"({"kind":"session","kind":"level"})", R"({kind:"session",kind:"level"})"},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<JsonValue> value = read_json(text);
        // Stops at the first refused input, since the next line dereferences the optional.
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(outline(*value), expected) << text;
    }
    const std::optional<JsonValue> repeated = read_json(R"({"kind":"session","kind":"level"})");
    ASSERT_TRUE(repeated);
    ASSERT_NE(repeated->member("kind"), nullptr);
    EXPECT_EQ(repeated->member("kind")->text, "session");
    EXPECT_EQ(repeated->member("other"), nullptr);
}

// The text survives even where the value is also stored as a number: -0 outlines as 0 in the table
// above, yet its text is still -0, and 1.50 keeps its trailing zero.
TEST(JsonReader, KeepsEveryNumbersTextAsWritten) {
    const std::optional<JsonValue> value = read_json("[12,-0,1.50,12345678901234,2E+3]");
    ASSERT_TRUE(value);
    std::vector<std::string> texts;
    for (const JsonValue& item : value->items) {
        texts.push_back(item.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"12", "-0", "1.50", "12345678901234", "2E+3"}));
}

// The limit counts levels below the outermost value, so 65 nested containers (1 + 64) are read and
// 66 are refused. The input of 100000 levels must come back as a plain refusal too, not exhaust
// the stack.
TEST(JsonReader, ReadsNestingUpTo64InsideTheOutermostValue) {
    for (const bool objects : {false, true}) {
        EXPECT_TRUE(read_json(nested(objects, 65))) << objects;
        EXPECT_FALSE(read_json(nested(objects, 66))) << objects;
        EXPECT_FALSE(read_json(nested(objects, 100000))) << objects;
    }
}

TEST(JsonReader, RefusesWhatIsNotJsonWhole) {
    // Covers empty input, unclosed or misplaced punctuation, unquoted names, cut-off literals,
    // malformed numbers and broken escapes. Entries such as [1]x, [1]] and 1-2 begin with a valid
    // value, so they pass only if the reader insists on reaching the end of the input.
    for (const std::string& bad : std::vector<std::string>{"",
                                                           "   ",
                                                           "{",
                                                           "[",
                                                           "[1,]",
                                                           "[,1]",
                                                           "{\"a\":}",
                                                           "{\"a\" 1}",
                                                           "{\"a\":1,}",
                                                           "{a:1}",
                                                           "{1:2}",
                                                           "[1 2]",
                                                           "[1]x",
                                                           "[1]]",
                                                           "tru",
                                                           "nul",
                                                           "True",
                                                           "01",
                                                           "-",
                                                           "+1",
                                                           ".5",
                                                           "1.",
                                                           "1e",
                                                           "1e+",
                                                           "1-2",
                                                           "0x10",
                                                           "\"abc",
                                                           "\"\\",
                                                           "\"\\u12g4\"",
                                                           "\"\\u12\"",
                                                           "<html>500</html>"}) {
        EXPECT_FALSE(read_json(bad)) << bad;
    }
}
