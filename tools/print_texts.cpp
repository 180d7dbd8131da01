// Prints every text the game can show, one per line, for cutting the shipped font: the text
// table, the fixed texts, the card and order words, digits and printable ASCII.
#include <iostream>

#include "constants.h"
#include "language.h"

int main() {
    std::cout << GAME_TITLE << '\n' << GAME_SUBTITLE << '\n' << PAPER_BASIS << '\n';
    std::cout << PAPER_HINT << '\n' << LICENSE_TEXT << '\n';
    for (const auto& [key, text] : TRANSLATIONS) {
        std::cout << text << '\n';
    }
    LanguageManager language;
    std::cout << language.toggle_language() << '\n';
    for (auto words : {COLOR_WORDS.data(), ORDER_WORDS.data()}) {
        for (int i = 0; i < 4; ++i) {
            std::cout << words[i] << '\n';
        }
    }
    for (auto word : THING_WORDS) {
        std::cout << word << '\n';
    }
    for (char c = ' '; c <= '~'; ++c) {
        std::cout << c;
    }
    std::cout << '\n';
    return 0;
}
