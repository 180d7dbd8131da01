/*
 * Pins the Korean texts the game shows: the lookup by key, the title and subtitle, the research
 * line, the guide text and the order of the translation table. Two helpers measure UTF-8 text, one
 * counting characters and the other cutting the guide into lines. Positions found in the strings
 * are byte offsets, so a Korean syllable takes three of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "language.h"

namespace {

// Counts lead bytes only, so a three-byte Korean syllable counts once. It relies on valid UTF-8
// and does not check it.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes are 10xxxxxx.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Lines as the guide screen splits them: a final line feed adds no line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(begin));
            break;
        }
        lines.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace

TEST(Language, TextLookup) {
    const LanguageManager language;
    struct Case {
        std::string_view key;
        std::string_view text;
    };
    // A key missing from the table comes back unchanged, as hint does. WRONG does too, although
    // wrong is present, so the lookup is case-sensitive.
    const Case cases[] = {
        {"wrong", "차례가 다릅니다. 지시를 다시 읽어 보세요."},
        {"paper_basis", "언어 이해·순차 실행 훈련 · 관련 연구를 참고했습니다"},
        {"find_all", "말한 차례대로 눌러 주세요."},
        {"hint", "hint"},
        {"", ""},
        {"WRONG", "WRONG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language.get_text(c.key), c.text) << c.key;
    }
    EXPECT_EQ(language.get_text("controls"), language.get_subtitle());
    EXPECT_EQ(language.get_title(), "지시 따르기");
    EXPECT_EQ(language.get_subtitle(), "말한 차례대로 눌러 보세요.");
}

TEST(Language, OnlyKorean) {
    LanguageManager language;
    EXPECT_EQ(language.current_language, "ko");
    // Toggling returns a notice and leaves the language at ko, however often it is called.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(language.toggle_language(), "한글 안내를 사용합니다.");
        EXPECT_EQ(language.get_current_language(), "ko");
    }
}

TEST(Language, PaperBasisDots) {
    // The middle dot takes two bytes in UTF-8, so steps past it use dot.size(), not 1.
    const std::string_view dot = "\u00B7";
    const std::size_t first = PAPER_BASIS.find(dot);
    ASSERT_NE(first, std::string_view::npos);
    const std::size_t second = PAPER_BASIS.find(dot, first + dot.size());
    ASSERT_NE(second, std::string_view::npos);
    // Exactly two dots are allowed. The first sits tight between its words; the second has exactly
    // one space on each side, which is why the bytes next to those spaces are checked as well.
    EXPECT_EQ(PAPER_BASIS.find(dot, second + dot.size()), std::string_view::npos);
    EXPECT_EQ(PAPER_BASIS.substr(0, first), "언어 이해");
    EXPECT_EQ(PAPER_BASIS.substr(first + dot.size(), 6), "순차");
    EXPECT_EQ(PAPER_BASIS[second - 1], ' ');
    EXPECT_NE(PAPER_BASIS[second - 2], ' ');
    EXPECT_EQ(PAPER_BASIS[second + dot.size()], ' ');
    EXPECT_NE(PAPER_BASIS[second + dot.size() + 1], ' ');
    EXPECT_NE(PAPER_BASIS.back(), '.');
}

TEST(Language, GuideTextLines) {
    const std::string text = LanguageManager{}.get_license_text();
    EXPECT_EQ(text, LICENSE_TEXT);
    // Counted in characters, not bytes, so any edit to the guide text has to update this number.
    EXPECT_EQ(code_points(text), 480u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    const std::vector<std::string> lines = split_lines(text);
    ASSERT_EQ(lines.size(), 18u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Indices count from 0 while the failure message counts from 1.
        const bool empty = i == 1 || i == 7 || i == 13 || i == 14;
        EXPECT_EQ(lines[i].empty(), empty) << "line " << i + 1;
    }
    EXPECT_EQ(lines[0], "지시 따르기 안내");
    EXPECT_EQ(lines[2], "연구 힌트");
    EXPECT_EQ(lines[8], "조작 방법");
    EXPECT_EQ(lines[4].substr(0, 2), "  ");
    EXPECT_NE(lines[4][2], ' ');
    for (const std::size_t bullet : {3u, 5u, 6u, 9u, 10u, 11u, 12u}) {
        EXPECT_EQ(lines[bullet].substr(0, 2), "- ") << "line " << bullet + 1;
    }
    EXPECT_EQ(lines[17], "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.");
    // ASCII punctuation only: no typographic quotes or dashes.
    for (const std::string_view fancy :
         {"\u2018", "\u2019", "\u201C", "\u201D", "\u2013", "\u2014"}) {
        EXPECT_EQ(text.find(fancy), std::string::npos) << fancy;
    }
}

TEST(Language, TranslationTableInOrder) {
    const std::string_view keys[] = {
        "press_space",  "controls",   "level",   "question", "score",         "study_hint",
        "paper_basis",  "find_all",   "correct", "wrong",    "trial_done",    "complete",
        "all_complete", "next_level", "menu",    "press_i",  "license_title", "press_esc"};
    // The sizes must agree first, or the loop could read past the end of keys.
    ASSERT_EQ(TRANSLATIONS.size(), std::size(keys));
    // Order matters here, not just presence: adding or moving an entry in the table means changing
    // keys to match.
    for (std::size_t i = 0; i < TRANSLATIONS.size(); ++i) {
        EXPECT_EQ(TRANSLATIONS[i].first, keys[i]) << i;
    }
    const LanguageManager language;
    EXPECT_EQ(language.get_text("press_space"), "화면을 눌러 시작하세요");
    EXPECT_EQ(language.get_text("level"), "단계");
    EXPECT_EQ(language.get_text("question"), "문항");
    EXPECT_EQ(language.get_text("correct"), "잘하셨습니다. 다음 차례입니다.");
    EXPECT_EQ(language.get_text("trial_done"), "모두 차례대로 누르셨습니다.");
    EXPECT_EQ(language.get_text("press_i"), "I: 게임 안내");
    EXPECT_EQ(language.get_text("press_esc"), "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다.");
}
