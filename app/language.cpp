/*
 * Holds the guide's body and a fixed table of key and text pairs, which `get_text` searches from
 * the front. The current language plays no part in the lookup, since the table has one text per
 * key.
 */
#include "language.h"

#include <algorithm>

// The guide screen's body: eighteen lines, each ending in a line feed.
const std::string_view LICENSE_TEXT =
    "지시 따르기 안내\n"
    "\n"
    "연구 힌트\n"
    "- 여러 단계로 된 지시를 듣고 차례대로 해내는 과제는 언어 이해를 보는 대표적인 활동입니다.\n"
    "  인지선별검사(CIST)의 언어기능 영역에도 들어갑니다.\n"
    "- '무엇을' 뿐 아니라 '어떤 순서로'까지 붙들고 있어야 해서 작업기억도 함께 씁니다.\n"
    "- 색과 물건 두 가지를 함께 맞춰야 하므로, 하나만 보고 고르면 틀립니다.\n"
    "\n"
    "조작 방법\n"
    "- 위쪽에 '파란 컵을 먼저, 그다음 노란 책을 눌러 주세요' 같은 지시가 나옵니다.\n"
    "- 말한 차례대로 칸을 눌러 주세요. 순서가 다르면 넘어가지 않습니다.\n"
    "- 잘못 눌러도 괜찮습니다. 지시를 다시 읽고 이어서 누르시면 됩니다.\n"
    "- 시간 제한이 없으니 천천히 하셔도 됩니다.\n"
    "\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n";

// The size is also written in the header's declaration, so a new entry means changing both. Keys
// must be unique: the search stops at the first match and a second entry would never be shown.
const std::array<TextEntry, 18> TRANSLATIONS{{
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "말한 차례대로 눌러 보세요."},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", PAPER_BASIS},
    {"find_all", "말한 차례대로 눌러 주세요."},
    {"correct", "잘하셨습니다. 다음 차례입니다."},
    {"wrong", "차례가 다릅니다. 지시를 다시 읽어 보세요."},
    {"trial_done", "모두 차례대로 누르셨습니다."},
    {"complete", "단계를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
}};

std::string LanguageManager::get_text(std::string_view key) const {
    const auto entry = std::find_if(TRANSLATIONS.begin(), TRANSLATIONS.end(),
                                    [key](const TextEntry& e) { return e.first == key; });
    // The result is a copy, so the caller may keep or change it.
    return std::string(entry != TRANSLATIONS.end() ? entry->second : key);
}

// Sets "ko" whatever was set before, so repeated calls change nothing more; the returned sentence
// is the message to show.
std::string LanguageManager::toggle_language() {
    current_language = "ko";
    return "한글 안내를 사용합니다.";
}
