// What the engine's commands do with the players: who plays, the players' screen, typing a name,
// adding, renaming and removing a player.
#include "multi_select_engine.h"

#include <algorithm>

// Always yields a player, so callers need not handle a missing one. For an unknown id, the id
// serves as the name too, and the sign is 0.
Player MultiSelectGame::player() const {
    if (std::optional<Player> known = progress_.people.find(player_)) {
        return *known;
    }
    // Removed in another window while this one played: its rows still carry its id.
    return Player{player_, player_, 0};
}

// Changes only who plays in this window; nothing is written to the record.
void MultiSelectGame::_keep_player_known() {
    if (!progress_.people.find(player_)) {
        player_ = progress_.people.chosen_id();
    }
}

void MultiSelectGame::_open_players() {
    // Reloading comes first, so that players changed in another window are seen before the current
    // player is checked and looked up.
    reload_progress();
    _keep_player_known();
    const std::vector<Player> everyone = progress_.people.everyone();
    const auto playing = std::find_if(everyone.begin(), everyone.end(),
                                      [this](const Player& p) { return p.id == player_; });
    players_desk_ = PlayersDesk{};
    // With three players, the third gives 2. If the player is not in the list, the search ends at
    // its end and gives 3, the place that _press_player takes as the one for a new player.
    players_desk_.focus_index = static_cast<int>(playing - everyone.begin());
    state_ = std::string(PLAYERS_STATE);
}

// An index counts places in the list, and the place just past the end adds a player: with three
// players, 0 to 2 are players, 3 opens an empty name entry and other values do nothing.
void MultiSelectGame::_press_player(int index) {
    reload_progress();
    const std::vector<Player> everyone = progress_.people.everyone();
    players_desk_.focus_index = index;
    if (index == static_cast<int>(everyone.size())) {
        _new_player();
        return;
    }
    if (index < 0 || index > static_cast<int>(everyone.size())) {
        return;
    }
    // The reference points into the local list, so it stays valid while choose_player reloads the
    // progress.
    const Player& pressed = everyone[static_cast<std::size_t>(index)];
    switch (players_desk_.mode) {
        case PlayersMode::choose:
            choose_player(pressed.id);
            _go_menu();
            return;
        case PlayersMode::rename:
            _open_name_entry(pressed.id);
            return;
        case PlayersMode::remove:
            // The last player there is stays: there is nobody to ask about.
            if (everyone.size() > 1) {
                // This only notes whom the question is about. The removal waits for the confirm
                // command, which runs _remove_player.
                players_desk_.removing = pressed.id;
            }
            return;
    }
}

// Serves both adding and renaming. An id that is not found leaves renaming empty, and _save_name
// reads that as a new player.
void MultiSelectGame::_open_name_entry(const std::string& renaming) {
    const std::optional<Player> renamed = progress_.people.find(renaming);
    players_desk_.renaming = renamed ? renamed->id : std::string();
    players_desk_.typed = renamed ? renamed->name : std::string();
    players_desk_.composition.clear();
    players_desk_.problem.clear();
    // A new player gets the next sign in turn, starting over after the last: if there were four
    // signs, the fifth player would get 4 % 4 = 0.
    players_desk_.sign = renamed
                             ? renamed->sign
                             : static_cast<int>(progress_.people.everyone().size()) % PLAYER_SIGNS;
    state_ = std::string(NAME_ENTRY_STATE);
    if (!web_build_) {
        // SDL is told where the field lies, so that an input method can place its own window by
        // it.
        const Rect field = name_entry_layout(*ui_renderer_).field;
        SDL_Rect place{field.x, field.y, field.w, field.h};
        SDL_SetTextInputRect(&place);
        SDL_StartTextInput();
    }
}

void MultiSelectGame::_new_player() {
    _open_name_entry({});
}

void MultiSelectGame::_type_letters(std::string_view letters) {
    // The limit counts bytes, not letters. Input that does not fit is left out whole, never cut,
    // so a character of several bytes cannot be split.
    if (players_desk_.typed.size() + letters.size() <= LONGEST_TYPING) {
        players_desk_.typed += letters;
    }
    players_desk_.composition.clear();
    players_desk_.problem.clear();
}

void MultiSelectGame::_erase_letter() {
    // While a syllable is composed the input method takes the key itself.
    if (players_desk_.composition.empty()) {
        players_desk_.typed = without_last_character(players_desk_.typed);
        players_desk_.problem.clear();
    }
}

// Returns the problem to show, or nothing when the player was added. The reload lets the name and
// the new id be checked against the latest list.
std::optional<std::string> MultiSelectGame::add_player(std::string_view typed, int sign) {
    reload_progress();
    const std::string name = trimmed_name(typed);
    if (std::optional<std::string> problem = name_problem(name, progress_.people)) {
        return problem;
    }
    const std::string id = new_player_id(progress_.people, player_ids_());
    remember([name, sign, id, playing = player_](Progress& progress) {
        // An id that is already there is left alone, so applying this change twice adds one
        // player.
        if (!progress.people.find(id)) {
            // Must be tested before the add, which ends the emptiness. It keeps the one who plays
            // now as the chosen player when the first entry is made.
            if (progress.people.players.empty()) {
                progress.people.chosen = playing;
            }
            progress.people.add(name, sign, id);
        }
    });
    return std::nullopt;
}

std::optional<std::string> MultiSelectGame::rename_player(const std::string& id,
                                                          std::string_view typed, int sign) {
    reload_progress();
    const std::string name = trimmed_name(typed);
    if (std::optional<std::string> problem = name_problem(name, progress_.people, id)) {
        return problem;
    }
    remember([name, sign, id](Progress& progress) { progress.people.rename(id, name, sign); });
    return std::nullopt;
}

void MultiSelectGame::remove_player(const std::string& id) {
    // The player's rows stay in the files; its progress and options stay in the record too, so
    // that nothing of theirs is lost by a press.
    remember([id](Progress& progress) { progress.people.remove(id); });
    // If the removed player was the one playing, the chosen player takes over.
    _keep_player_known();
}

void MultiSelectGame::choose_player(const std::string& id) {
    reload_progress();
    // The id may have vanished with the reload; then the current player stays.
    if (!progress_.people.find(id)) {
        return;
    }
    player_ = id;
    remember([id](Progress& progress) {
        // While the list is empty, no choice is recorded; add_player fills it in with the first
        // entry.
        if (!progress.people.players.empty()) {
            progress.people.chosen = id;
        }
    });
}

void MultiSelectGame::_save_name() {
    PlayersDesk& desk = players_desk_;
    // A syllable still being composed counts as typed, so saving does not lose it.
    const std::string typed = desk.typed + desk.composition;
    const std::optional<std::string> problem = desk.renaming.empty()
                                                   ? add_player(typed, desk.sign)
                                                   : rename_player(desk.renaming, typed, desk.sign);
    // On a problem the name entry stays open with the typed text kept, ready to be corrected.
    if (problem) {
        desk.problem = *problem;
        return;
    }
    if (desk.renaming.empty()) {
        desk.focus_index = static_cast<int>(progress_.people.everyone().size()) - 1;
    }
    _players_back();
}

// Goes back one step at a time: from name entry to the list, then out of a removal question, then
// out of the mode, then to the menu. With a question open in remove mode, it takes three presses
// to reach the menu.
void MultiSelectGame::_players_back() {
    if (state_ == NAME_ENTRY_STATE) {
        if (!web_build_) {
            SDL_StopTextInput();
        }
        players_desk_.mode = PlayersMode::choose;
        state_ = std::string(PLAYERS_STATE);
        return;
    }
    if (!players_desk_.removing.empty()) {
        players_desk_.removing.clear();
        return;
    }
    if (players_desk_.mode != PlayersMode::choose) {
        players_desk_.mode = PlayersMode::choose;
        return;
    }
    _go_menu();
}

void MultiSelectGame::_toggle_renaming() {
    // The same command switches the mode on and off. From remove mode it goes straight to rename,
    // so the two are never on together.
    players_desk_.mode =
        players_desk_.mode == PlayersMode::rename ? PlayersMode::choose : PlayersMode::rename;
}

void MultiSelectGame::_toggle_removing() {
    players_desk_.mode =
        players_desk_.mode == PlayersMode::remove ? PlayersMode::choose : PlayersMode::remove;
}

void MultiSelectGame::_remove_player() {
    const std::string id = players_desk_.removing;
    // Without an open question, confirm does nothing.
    if (id.empty()) {
        return;
    }
    remove_player(id);
    players_desk_.removing.clear();
    players_desk_.mode = PlayersMode::choose;
    // The list has changed, so the old place may no longer hold the same player, or any.
    players_desk_.focus_index = 0;
}
