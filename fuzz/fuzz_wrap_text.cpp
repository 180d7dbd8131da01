// Word wrapping, both kinds: `wrap_text` (the instruction) and `wrap_guide_lines` (the guide
// screen), on any bytes, with a font of made-up metrics or the real Korean font. No word is lost,
// split, reordered or invented, the result is never empty (the guide's only for an empty text),
// and every line that holds more than one word fits the width (white space inside a guide
// word aside); `wrap_text` is greedy.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform_utils.h"
#include "reference_codecs.h"
#include "senior_helpers.h"
#include "ui.h"

using reference::expect;

namespace {

// Every code point is `advance` pixels wide, and a few bytes count extra, so that widths are not
// simply proportional to lengths.
class MadeUpFont final : public Font {
public:
    explicit MadeUpFont(int advance) : advance_(advance) {}
    int line_height() const override { return 20; }
    TextSize text_size(std::string_view text) const override {
        int width = 0;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80) {
                width += advance_ + (byte == 'm' || byte == 'W' ? advance_ : 0);
            }
        }
        return {width, 20};
    }
    SurfacePtr render(std::string_view, Color) const override { return nullptr; }

private:
    int advance_;
};

std::unique_ptr<Font> korean_font;

// White space for `wrap_text`: the characters Unicode calls white space, as code points.
bool unicode_white_space(char32_t cp) {
    static constexpr char32_t SPACES[] = {
        0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
        0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
        0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t space : SPACES) {
        if (cp == space) {
            return true;
        }
    }
    return false;
}

// The words of `text`: runs of bytes between white-space characters. Bytes that form no valid
// character belong to the word they stand in.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The length of the well-formed character here, found by reading just it.
        std::size_t length = 1;
        for (std::size_t n = 1; n <= 4 && pos + n <= text.size(); ++n) {
            const std::u32string read = reference::decode_utf8(text.substr(pos, n));
            if (read.size() == 1 && read[0] != U'\uFFFD') {
                length = n;
                if (unicode_white_space(read[0])) {
                    if (!word.empty()) {
                        words.push_back(word);
                    }
                    word.clear();
                    pos += n;
                    length = 0;
                }
                break;
            }
        }
        if (length > 0) {
            word += text.substr(pos, length);
            pos += length;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> split_at(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) {
            pieces.emplace_back(text.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return pieces;
}

void check_wrap_text(std::string_view text, const Font& font, int max_width) {
    const std::vector<std::string> lines = wrap_text(text, font, max_width);
    expect(!lines.empty(), "wrap_text gave no line");
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) {
        expect(lines.size() == 1 && lines[0].empty(), "a text without words is not one empty line");
        return;
    }
    std::vector<std::string> rejoined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> line_words = split_at(lines[i], " ");
        expect(!line_words.empty(), "wrap_text gave an empty line among words");
        expect(
            lines[i] ==
                [&] {
                    std::string joined = line_words[0];
                    for (std::size_t w = 1; w < line_words.size(); ++w) {
                        joined += ' ' + line_words[w];
                    }
                    return joined;
                }(),
            "a line's words are not joined by single spaces");
        if (line_words.size() > 1) {
            expect(font.text_size(lines[i]).w <= max_width, "a line of several words is too wide");
        }
        if (i + 1 < lines.size()) {
            const std::string next_word = split_at(lines[i + 1], " ").front();
            expect(font.text_size(lines[i] + " " + next_word).w > max_width,
                   "a word that fitted was put on the next line");
        }
        rejoined.insert(rejoined.end(), line_words.begin(), line_words.end());
    }
    expect(rejoined == words, "words were lost, split or reordered");
}

void check_guide_wrap(std::string_view text, const Font& font, int max_width) {
    constexpr std::string_view BLANKS = " \t\n\r\f\v";
    const std::vector<std::string> lines = wrap_guide_lines(text, font, max_width);
    expect(text.empty() == lines.empty(), "the guide wrap gave no line for a text");
    std::vector<std::string> rejoined;
    for (const std::string& line : lines) {
        expect(line.find('\n') == std::string::npos, "a display line holds a line break");
        // Words are what lies between single spaces; a lone word may be too wide.
        if (split_at(line, " ").size() > 1) {
            expect(font.text_size(line).w <= max_width,
                   "a display line of several words is too wide");
        }
        const std::vector<std::string> pieces = split_at(line, BLANKS);
        rejoined.insert(rejoined.end(), pieces.begin(), pieces.end());
    }
    expect(rejoined == split_at(text, BLANKS), "guide words were lost, split or reordered");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (TTF_Init() != 0) {
        reference::fail("SDL2_ttf does not start");
    }
    korean_font = load_ui_font_from(34, FontSources{DALVO_FUZZ_FONT, {}, DALVO_FUZZ_FONT});
    expect(korean_font != nullptr, "the Korean font does not open");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool real_font = in.ConsumeBool();
    const MadeUpFont made_up(in.ConsumeIntegralInRange<int>(0, 40));
    const Font& font = real_font ? *korean_font : static_cast<const Font&>(made_up);
    int max_width = in.ConsumeIntegralInRange<int>(-50, 1500);
    if (in.ConsumeProbability<double>() < 0.05) {
        max_width = in.ConsumeBool() ? INT32_MAX : INT32_MIN;
    }
    const std::string text = in.ConsumeRemainingBytesAsString();
    check_wrap_text(text, font, max_width);
    check_guide_wrap(text, font, max_width);
    return 0;
}
