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

// The stems of the summary lines, which the controller completes with the counts.
inline constexpr std::string_view LEVEL_SUMMARY_TEXT = "이번 단계에서 찾은 낱말";
inline constexpr std::string_view GAME_SUMMARY_TEXT = "전체 찾은 낱말";

// The menu's additions: the button that continues the last game, the switch that holds messages
// longer and its two positions.
inline constexpr std::string_view CONTINUE_TEXT = "이어서 하기";
inline constexpr std::string_view SLOW_MESSAGES_TEXT = "O: 메시지를 천천히";
inline constexpr std::string_view SWITCH_ON_TEXT = "켬";
inline constexpr std::string_view SWITCH_OFF_TEXT = "끔";
// Reading aloud on the desktop: the menu's switch, the board's button that reads the instruction
// again, and what the menu says when the computer has no Korean voice.
inline constexpr std::string_view READ_ALOUD_TEXT = "V: 소리로 듣기";
inline constexpr std::string_view REPLAY_TEXT = "다시 듣기";
inline constexpr std::string_view NO_KOREAN_VOICE_TEXT = "한국어 음성이 없습니다";

// The browser page's dialogs: the small heading above the title, the title, the body text and
// the captions of the two buttons (empty for a dialog without a second button).
struct DialogText {
    std::string_view kicker;
    std::string_view title;
    std::string_view body;
    std::string_view primary_label;
    std::string_view secondary_label;
};
inline constexpr DialogText LEVEL_COMPLETE_DIALOG{
    "ROUND CLEAR", "단계를 마쳤습니다", "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
    "다음 단계", "메인으로"};
inline constexpr DialogText LAST_LEVEL_COMPLETE_DIALOG{
    "ROUND CLEAR", "마지막 단계를 마쳤습니다", "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.",
    "마무리 보기", "메인으로"};
inline constexpr DialogText GAME_COMPLETE_DIALOG{
    "COMPLETE", "모든 단계를 마쳤습니다", "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
    "메인으로", ""};
inline constexpr DialogText DONE_FOR_TODAY_DIALOG{
    "TODAY", "오늘은 여기까지 하셨습니다",
    "메인으로 돌아가서 이어서 하기를 누르면 다음 단계부터 합니다.", "메인으로", ""};
inline constexpr DialogText GUIDE_DIALOG{
    "GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", "메인으로",
    ""};

// The banner's last line, naming the platform ("Windows", "macOS", "Linux" or its identifier).
inline constexpr std::string_view PLATFORM_LINE_STEM = "현재 플랫폼: ";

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
