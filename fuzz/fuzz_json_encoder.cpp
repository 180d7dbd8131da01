// The state payload's JSON encoder. Any texts, made of any code points, come out as one line of
// printable ASCII in the exact form the page expects, and a strict reader written apart from the
// encoder reads every text back unchanged; any bytes at all, valid UTF-8 or not, come back as the
// reference decoder reads them (one U+FFFD per broken sequence). Numbers read back as the same
// value, written as the page's script writes them.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "reference_codecs.h"
#include "web/web_dom_overlay.h"

using reference::expect;
using reference::Json;

namespace {

// A code point of a kind the payload must carry: plain ASCII and the characters that need escapes
// most often, Korean and other BMP text, and characters above U+FFFF.
char32_t draw_code_point(FuzzedDataProvider& in) {
    // Values at the borders an encoder can get wrong: the quote and backslash that JSON must
    // escape, NUL and DEL, the replacement character itself, the last code point before the
    // surrogates and the first after them, and the last of the BMP beside the first above it.
    static constexpr char32_t SPECIAL[] = {
        U'"',      U'\\',     U'/',      U'\x7f',   U'\0',         U'\uFFFD',    U'\uFEFF',
        U'\u2028', U'\uD7FF', U'\uE000', U'\uFFFF', U'\U00010000', U'\U0010FFFF'};
    // Cases 3 and 4 both fall to the default, so two draws in five range over every scalar value.
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            return in.ConsumeIntegralInRange<char32_t>(0, 0x7F);
        case 1:
            // The block of precomposed Hangul syllables.
            return in.ConsumeIntegralInRange<char32_t>(0xAC00, 0xD7A3);
        case 2:
            return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SPECIAL) - 1)];
        default: {
            // Any scalar value: the surrogate range is skipped over.
            const char32_t cp = in.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF - 0x800);
            // Example: 0xD7FF stays as it is, 0xD800 becomes 0xE000, and the largest draw,
            // 0x10F7FF, becomes 0x10FFFF, so no surrogate can come out.
            return cp < 0xD800 ? cp : cp + 0x800;
        }
    }
}

std::string draw_text(FuzzedDataProvider& in) {
    std::u32string code_points;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 24);
    // Without the check on the remaining bytes, a used-up input would pad the text with U+0000,
    // since the provider then returns the lowest value of each range.
    for (std::size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        code_points += draw_code_point(in);
    }
    std::string utf8 = reference::utf8_of(code_points);
    // The reference encoder and decoder are held against each other before they judge anything, so
    // that a mistake in one of them is not taken for one in the encoder under test.
    expect(reference::decode_utf8(utf8) == code_points, "reference codecs disagree");
    return utf8;
}

std::vector<std::string> draw_lines(FuzzedDataProvider& in) {
    std::vector<std::string> lines(in.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (std::string& line : lines) {
        line = draw_text(in);
    }
    return lines;
}

// Half the draws come from a short list of values near the changes of notation, which random bits
// would hardly ever hit; the others are any bit pattern, so NaN, the infinities and subnormal
// numbers occur too.
double draw_double(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        static constexpr double USUAL[] = {
            1.2, 1.1, 0.1, -0.0, 1e21, 1e-7, 123456789012345680000.0};
        return USUAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(USUAL) - 1)];
    }
    const auto bits = in.ConsumeIntegral<std::uint64_t>();
    double value = 0;
    static_assert(sizeof value == sizeof bits);
    // The bits are copied rather than read through a cast pointer, which would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// JavaScript's Number to String for a finite, non-zero value, laid out from the shortest digits
// that std::to_chars finds.
std::string script_number_text(double number) {
    std::array<char, 64> buffer{};
    // Without a precision argument, to_chars gives the fewest digits that still read back as the
    // same double. The sign is left out here and put back when the text is laid out.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            std::fabs(number), std::chars_format::scientific);
    expect(error == std::errc(), "to_chars failed");
    const std::string scientific(buffer.data(), end);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, 1);
    // With a single digit there is no point and the 'e' stands at index 1, as in "1e+21". In
    // "1.2e+00" it stands at 3, and the digits become "12".
    if (e > 1) {
        digits += scientific.substr(2, e - 2);
    }
    // atoi takes the sign and leading zeros as they come: "+21" gives 21 and "-07" gives -7.
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const int k = static_cast<int>(digits.size());
    // The value is 0.DIGITS times ten to the n, so n tells where the decimal point falls among the
    // k digits: 1.2 has k = 2 and n = 1.
    const int n = exponent + 1;
    std::string text = number < 0 ? "-" : "";
    // Whole numbers of up to 21 digits are written out in full: 123456789012345680000 has k = 17
    // and n = 21, so four zeros follow its digits.
    if (k <= n && n <= 21) {
        text += digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 1.2 is split after its first digit.
        text += digits.substr(0, static_cast<std::size_t>(n)) + "." +
                digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions get -n zeros after the point: 0.1 has n = 0 and gets none, while
        // 0.000001 has n = -5 and gets five.
        text += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        text += digits.substr(0, 1);
        if (k > 1) {
            text += "." + digits.substr(1);
        }
        // The exponent is written with its sign but no padding: 1e21 has n = 22 and gives "1e+21",
        // 1e-7 has n = -6 and gives "1e-7", not the "1e-07" of to_chars.
        text += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
    }
    return text;
}

void expect_number(const Json& json, double number) {
    // JSON has no form for NaN or the infinities. Returning here also keeps them from
    // script_number_text, which can lay out only finite values.
    if (!std::isfinite(number)) {
        expect(json.kind == Json::Kind::Null, "a non-finite number is not null");
        return;
    }
    expect(json.kind == Json::Kind::Number, "a real is not a number");
    // Negative zero passes although it is written "0", because the two zeros compare equal.
    expect(std::strtod(json.number_text.c_str(), nullptr) == number,
           "a real does not read back as itself");
    // Zero is handled apart, as script_number_text does not cover it; both zeros must read "0".
    expect(json.number_text == (number == 0 ? "0" : script_number_text(number)),
           "a real is not written as the page's script writes it");
}

void expect_text(const Json& json, const std::string& utf8) {
    expect(json.kind == Json::Kind::String, "a text is not a string");
    // The expected text goes through the reference decoder, so this also serves for broken UTF-8,
    // whose bad sequences are expected back as U+FFFD.
    expect(json.text == reference::decode_utf8(utf8), "a text does not read back as itself");
}

void expect_texts(const Json& json, const std::vector<std::string>& texts) {
    expect(json.kind == Json::Kind::Array && json.items.size() == texts.size(),
           "a list of texts changed its length");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expect_text(json.items[i], texts[i]);
    }
}

void expect_truth(const Json& json, bool truth) {
    expect(json.kind == Json::Kind::Boolean && json.truth == truth, "a truth value changed");
}

void expect_integer(const Json& json, int value) {
    // The text is compared, not the value, so "1.0" or "1e3" would fail.
    expect(json.kind == Json::Kind::Number && json.number_text == std::to_string(value),
           "an integer is not written in plain decimal");
}

void expect_block(const Json& json, const ContentBlock& block) {
    // Five fixed members come first, then one for each style entry. Settling the count here is
    // what makes the indexing below valid. Style members are matched by position, so two entries
    // with the same key must both appear.
    expect(json.kind == Json::Kind::Object && json.keys.size() == 5 + block.style.size(),
           "a content block has other members");
    const std::u32string keys[] = {U"x", U"y", U"w", U"h", U"text"};
    for (std::size_t i = 0; i < 5; ++i) {
        expect(json.keys[i] == keys[i], "a content block's keys changed");
    }
    expect_integer(json.items[0], block.rect.x);
    expect_integer(json.items[1], block.rect.y);
    expect_integer(json.items[2], block.rect.w);
    expect_integer(json.items[3], block.rect.h);
    expect_text(json.items[4], block.text);
    for (std::size_t i = 0; i < block.style.size(); ++i) {
        const Json& value = json.items[5 + i];
        expect(json.keys[5 + i] == reference::decode_utf8(block.style[i].first),
               "a style key changed");
        // The type held by the style value chooses the check: an int must be in plain decimal,
        // while a double follows the script's notation or becomes null.
        if (const int* integer = std::get_if<int>(&block.style[i].second)) {
            expect_integer(value, *integer);
        } else if (const double* real = std::get_if<double>(&block.style[i].second)) {
            expect_number(value, *real);
        } else {
            expect_text(value, std::get<std::string>(block.style[i].second));
        }
    }
}

// The order of the draws decides which input bytes feed which member, so reordering them changes
// what a saved input stands for. Once the input is used up, the remaining flags are false and the
// remaining texts and lists empty.
StatePayload draw_payload(FuzzedDataProvider& in) {
    StatePayload payload;
    payload.menuVisible = in.ConsumeBool();
    payload.hudVisible = in.ConsumeBool();
    payload.modalVisible = in.ConsumeBool();
    payload.blockPointer = in.ConsumeBool();
    payload.leftLines = draw_lines(in);
    payload.rightLines = draw_lines(in);
    payload.centerLine = draw_text(in);
    payload.contentBlocks.resize(in.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (ContentBlock& block : payload.contentBlocks) {
        // A braced list is evaluated from left to right, so x, y, w and h are drawn in that order.
        // Negative and extreme values are wanted here.
        block.rect = {in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                      in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()};
        block.text = draw_text(in);
        block.style.resize(in.ConsumeIntegralInRange<std::size_t>(0, 4));
        for (auto& [key, value] : block.style) {
            key = draw_text(in);
            switch (in.ConsumeIntegralInRange<int>(0, 2)) {
                case 0:
                    value = in.ConsumeIntegral<int>();
                    break;
                case 1:
                    value = draw_double(in);
                    break;
                default:
                    value = draw_text(in);
                    break;
            }
        }
    }
    payload.toastText = draw_text(in);
    payload.modalKicker = draw_text(in);
    payload.modalTitle = draw_text(in);
    payload.modalBody = draw_text(in);
    payload.modalLines = draw_lines(in);
    payload.primaryAction = draw_text(in);
    payload.primaryLabel = draw_text(in);
    payload.secondaryAction = draw_text(in);
    payload.secondaryLabel = draw_text(in);
    return payload;
}

void expect_payload(const std::string& text, const StatePayload& payload) {
    const std::optional<Json> json = reference::StrictJsonReader::read(text);
    expect(json.has_value(), "the payload is not in the exact one-line ASCII form");
    static const std::u32string KEYS[] = {
        U"menuVisible",     U"hudVisible",    U"modalVisible",  U"blockPointer",  U"leftLines",
        U"rightLines",      U"centerLine",    U"contentBlocks", U"toastText",     U"modalKicker",
        U"modalTitle",      U"modalBody",     U"modalLines",    U"primaryAction", U"primaryLabel",
        U"secondaryAction", U"secondaryLabel"};
    expect(json->kind == Json::Kind::Object && json->keys.size() == std::size(KEYS),
           "the payload does not have seventeen members");
    for (std::size_t i = 0; i < std::size(KEYS); ++i) {
        // Once each key is known to stand at its place, the checks below can reach a value by
        // index alone. A new member therefore needs its key in KEYS, a draw in draw_payload and a
        // check here, with the later indices moved.
        expect(json->keys[i] == KEYS[i], "the payload's members are out of order");
    }
    const auto member = [&](std::size_t i) -> const Json& { return json->items[i]; };
    expect_truth(member(0), payload.menuVisible);
    expect_truth(member(1), payload.hudVisible);
    expect_truth(member(2), payload.modalVisible);
    expect_truth(member(3), payload.blockPointer);
    expect_texts(member(4), payload.leftLines);
    expect_texts(member(5), payload.rightLines);
    expect_text(member(6), payload.centerLine);
    expect(member(7).kind == Json::Kind::Array &&
               member(7).items.size() == payload.contentBlocks.size(),
           "content blocks went missing");
    for (std::size_t i = 0; i < payload.contentBlocks.size(); ++i) {
        expect_block(member(7).items[i], payload.contentBlocks[i]);
    }
    expect_text(member(8), payload.toastText);
    expect_text(member(9), payload.modalKicker);
    expect_text(member(10), payload.modalTitle);
    expect_text(member(11), payload.modalBody);
    expect_texts(member(12), payload.modalLines);
    expect_text(member(13), payload.primaryAction);
    expect_text(member(14), payload.primaryLabel);
    expect_text(member(15), payload.secondaryAction);
    expect_text(member(16), payload.secondaryLabel);
}

}  // namespace

// Each input is used twice from its first byte to its last: once as a raw string given straight to
// the string encoder, then as the source of draws for a whole payload. The first reaches malformed
// UTF-8, which the second never produces, because its texts are encoded from valid code points.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input itself as one text, whatever its bytes.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> json = reference::StrictJsonReader::read(_json_string(raw));
    expect(json.has_value(), "a string is not in the exact one-line ASCII form");
    expect_text(*json, raw);

    // The input read as texts of chosen code points, numbers and truth values in a payload.
    FuzzedDataProvider in(data, size);
    const StatePayload payload = draw_payload(in);
    expect_payload(_encode_payload(payload), payload);
    return 0;
}
