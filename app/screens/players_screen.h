// The players of a day centre's shared PC: the players screen (a big card of name and sign for
// each, one press chooses, "새 사람" adds, and for carers renaming and removing), the name entry
// with the Korean input method, and the menu's band that says who is playing. Places come from
// the renderer's measured line heights, and painting and pressing share them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "screens/screen_model.h"

class Canvas;
class UIRenderer;

inline constexpr std::string_view PLAYERS_STATE = "players";
inline constexpr std::string_view NAME_ENTRY_STATE = "player_name";

// What the players screen and the name entry keep between frames.
struct PlayersDesk {
    PlayersMode mode = PlayersMode::choose;
    int focus_index = 0;
    // The player whose removal waits for a yes.
    std::string removing;
    // The player being renamed; empty while a new player's name is typed.
    std::string renaming;
    std::string typed;
    std::string composition;
    int sign = 0;
    std::string problem;
};

// The most a name entry takes in, in bytes: far more than any name, and never a screen's width.
inline constexpr std::size_t LONGEST_TYPING = 160;

// The text without its last character.
std::string without_last_character(std::string text);

// Every fixed text the players' screens can draw, and the letters the input method shows while a
// syllable is composed, for cutting the shipped font.
std::vector<std::string> players_screen_texts();

// A player's sign: its calm colour with its white shape, in a square.
void paint_player_sign(Canvas& screen, int sign, const Rect& square);

// The menu's band: who is playing, large, at its top left, and the button that changes it.
Rect change_player_button(const UIRenderer& ui);
void paint_menu_player_band(UIRenderer& ui, const Player& playing);

struct PlayersLayout {
    int title_y = 0;  // the title's middle
    int hint_y = 0;   // the line under it, which says what a press does
    // The players' cards, then "새 사람".
    std::vector<Rect> cards;
    Rect back_button;
    Rect rename_button;
    Rect remove_button;
    // The question before a removal.
    Rect question;
    Rect yes_button;
    Rect no_button;
};
PlayersLayout players_layout(const UIRenderer& ui, int players);

struct NameEntryLayout {
    int title_y = 0;
    Rect field;
    int problem_y = 0;
    int signs_y = 0;  // the top of the signs' caption
    std::vector<Rect> signs;
    Rect save_button;
    Rect cancel_button;
};
NameEntryLayout name_entry_layout(const UIRenderer& ui);
