// Prints every text the game can show, one per line, for cutting the shipped fonts: the text
// table, the fixed texts, the card and order words, instructions of every length, the summary
// lines, the banner, the page's dialogs, digits and printable ASCII.
// With --guide it prints only the guide text, which the browser page shows in its guide dialog.
#include <iostream>
#include <random>
#include <string_view>

#include "constants.h"
#include "game.h"
#include "language.h"
#include "levels.h"
#include "screens/players_screen.h"
#include "screens/records_screen.h"
#include "screens/replication_screen.h"
#include "screens/settings_screen.h"
#include "web/web_dom_overlay.h"

namespace {

void print_modal(const ModalRecord& modal) {
    for (const std::string& text :
         {modal.modalKicker, modal.modalTitle, modal.modalBody, modal.primaryAction,
          modal.primaryLabel, modal.secondaryAction, modal.secondaryLabel}) {
        std::cout << text << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    LanguageManager language;
    if (argc > 1 && std::string_view(argv[1]) == "--guide") {
        std::cout << language.get_license_text();
        return 0;
    }
    std::cout << GAME_TITLE << '\n' << GAME_SUBTITLE << '\n' << PAPER_BASIS << '\n';
    std::cout << PAPER_HINT << '\n' << LICENSE_TEXT << '\n';
    std::cout << CONTINUE_TEXT << '\n'
              << SLOW_MESSAGES_TEXT << '\n'
              << SWITCH_ON_TEXT << '\n'
              << SWITCH_OFF_TEXT << '\n'
              << READ_ALOUD_TEXT << '\n'
              << REPLAY_TEXT << '\n'
              << NO_KOREAN_VOICE_TEXT << '\n';
    for (const auto& [key, text] : TRANSLATIONS) {
        std::cout << text << '\n';
    }
    std::cout << language.toggle_language() << '\n';
    std::cout << Game::CAPTION << '\n' << MultiSelectGame::CAPTION << '\n';
    std::cout << LEVEL_SUMMARY_TEXT << '\n'
              << GAME_SUMMARY_TEXT << '\n'
              << PLATFORM_LINE_STEM << '\n';
    for (const std::string_view word : COLOR_WORDS) {
        std::cout << word << '\n';
    }
    for (const std::string_view word : THING_WORDS) {
        std::cout << word << '\n';
    }
    // Every band's instructions, so their joining words and punctuation are in too.
    std::mt19937 engine(1);
    for (const int level : {0, 7, 14}) {
        std::cout << LevelManager::_make_trial(get_level_config(level), engine).prompt << '\n';
    }
    print_modal(_capture_level_complete({}, false));
    print_modal(_capture_level_complete({}, true));
    print_modal(_capture_game_complete());
    print_modal(_capture_license());
    for (const std::string& text : players_screen_texts()) {
        std::cout << text << '\n';
    }
    for (const std::string& text : settings_screen_texts()) {
        std::cout << text << '\n';
    }
#ifdef DALVO_HAS_REPLICATION
    // Only a game that can send shows the page of sending to a centre's server.
    for (const std::string& text : replication_screen_texts()) {
        std::cout << text << '\n';
    }
#endif
    for (const std::string& text : records_screen_texts()) {
        std::cout << text << '\n';
    }
    for (char c = ' '; c <= '~'; ++c) {
        std::cout << c;
    }
    std::cout << '\n';
    return 0;
}
