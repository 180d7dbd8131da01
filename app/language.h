// The fixed Korean texts of the game and the text table, handed out by `LanguageManager`.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

inline constexpr std::string_view GAME_TITLE = "지시 따르기";
inline constexpr std::string_view GAME_SUBTITLE = "말한 차례대로 눌러 보세요.";
inline constexpr std::string_view PAPER_BASIS =
    "언어 이해·순차 실행 훈련 · 관련 연구를 참고했습니다";
inline constexpr std::string_view PAPER_HINT =
    "연구 힌트: 여러 단계 지시를 차례대로 해내는 일은 언어 이해와 작업기억을 함께 씁니다.";
extern const std::string_view LICENSE_TEXT;

using TextEntry = std::pair<std::string_view, std::string_view>;
extern const std::array<TextEntry, 18> TRANSLATIONS;

class LanguageManager {
public:
    // A key missing from the table stands for itself.
    std::string get_text(std::string_view key) const;
    std::string toggle_language();
    std::string get_current_language() const { return current_language; }
    std::string get_title() const { return std::string(GAME_TITLE); }
    std::string get_subtitle() const { return std::string(GAME_SUBTITLE); }
    std::string get_license_text() const { return std::string(LICENSE_TEXT); }

    std::string current_language = "ko";
};
