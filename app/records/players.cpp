/*
 * Keeps the list of players and checks the names and ids that go into it. An empty list stands for
 * one default player: everyone() supplies that player, lookups go through it, and add and rename
 * store it before they change anything. The editing methods take names as given; trimmed_name and
 * name_problem are separate steps to run beforehand.
 */
#include "records/players.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view IDEOGRAPHIC_SPACE = "\xE3\x80\x80";

// The code points of a UTF-8 text, or none when it is not UTF-8 (a cut sequence, an overlong
// form, a surrogate half, beyond U+10FFFF).
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Bytes 0x80 to 0xC1 cannot start a character, and the length check keeps the loop below
        // within the text.
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) {
            return std::nullopt;
        }
        // The shift leaves the lead byte's own bits. For 한, ED 95 9C, the mask is 0x0F, and 0xD,
        // 0x15 and 0x1C join into 0xD55C.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t least = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        // Well-formed bytes can still spell a forbidden value: E0 80 80 gives 0, below the least a
        // three-byte form may hold.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
            return std::nullopt;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// A character that moves or controls instead of showing: C0, DEL, C1, and the line and
// paragraph separators, which would break a line of the screen or the report.
bool is_control(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029;
}

}  // namespace

std::vector<Player> PlayerList::everyone() const {
    if (players.empty()) {
        return {Player{std::string(DEFAULT_PLAYER), std::string(DEFAULT_PLAYER), 0}};
    }
    return players;
}

std::optional<Player> PlayerList::find(std::string_view id) const {
    for (const Player& player : everyone()) {
        if (player.id == id) {
            return player;
        }
    }
    return std::nullopt;
}

// Falls back to the first player when the chosen id is no longer listed, as after a removal, which
// leaves chosen untouched.
std::string PlayerList::chosen_id() const {
    if (find(chosen)) {
        return chosen;
    }
    return everyone().front().id;
}

Player PlayerList::add(std::string_view name, int sign, std::string id) {
    // Without this the default player would vanish from everyone() as soon as the list held
    // someone else.
    if (players.empty()) {
        players = everyone();
    }
    Player player{std::move(id), std::string(name), std::clamp(sign, 0, PLAYER_SIGNS - 1)};
    if (player.name.empty()) {
        // The first number no player goes by.
        for (int number = static_cast<int>(players.size()) + 1;; ++number) {
            std::string by_number = std::to_string(number) + "번";
            if (std::none_of(players.begin(), players.end(),
                             [&](const Player& p) { return p.name == by_number; })) {
                player.name = std::move(by_number);
                break;
            }
        }
    }
    players.push_back(player);
    return player;
}

// An empty name keeps the present one while the sign still changes. False means that no player has
// the id.
bool PlayerList::rename(std::string_view id, std::string_view name, int sign) {
    if (players.empty()) {
        players = everyone();
    }
    for (Player& player : players) {
        if (player.id == id) {
            if (!name.empty()) {
                player.name = std::string(name);
            }
            player.sign = std::clamp(sign, 0, PLAYER_SIGNS - 1);
            return true;
        }
    }
    return false;
}

bool PlayerList::remove(std::string_view id) {
    const auto found =
        std::find_if(players.begin(), players.end(), [&](const Player& p) { return p.id == id; });
    // The last player stays, since an emptied list would bring the default player back in their
    // place.
    if (found == players.end() || players.size() < 2) {
        return false;
    }
    players.erase(found);
    return true;
}

std::string trimmed_name(std::string_view typed) {
    // Repeats until a pass removes nothing, because the two kinds of space may alternate at either
    // end. A name of spaces alone comes out empty.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view space : {std::string_view(" "), IDEOGRAPHIC_SPACE}) {
            if (typed.starts_with(space)) {
                typed.remove_prefix(space.size());
                trimmed = true;
            }
            if (typed.ends_with(space)) {
                typed.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return std::string(typed);
}

std::optional<std::string> name_problem(std::string_view name, const PlayerList& list,
                                        std::string_view id) {
    const std::optional<std::vector<char32_t>> points = code_points(name);
    if (!points || std::any_of(points->begin(), points->end(), is_control)) {
        return "이름에 쓸 수 없는 글자가 있습니다.";
    }
    // Counts code points, not bytes: a Hangul syllable in three bytes is one.
    if (points->size() > LONGEST_NAME) {
        return "이름은 " + std::to_string(LONGEST_NAME) + "자까지 쓸 수 있습니다.";
    }
    for (const Player& player : list.everyone()) {
        // An empty name clashes with nobody, since add replaces it with a number and rename
        // ignores it. Leaving out the player's own id lets them keep their name while changing the
        // sign.
        if (!name.empty() && player.name == name && player.id != id) {
            return "같은 이름이 벌써 있습니다.";
        }
    }
    return std::nullopt;
}

std::string new_player_id(const PlayerList& list, std::uint64_t random) {
    for (;; ++random) {
        char id[16];
        // The mask keeps 48 bits, at most twelve hex digits, so the id always has 13 characters
        // and fits: 255 gives p0000000000ff.
        std::snprintf(id, sizeof id, "p%012llx",
                      static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFULL));
        // A taken id moves on to the next number. Nothing is reserved here, so the same list and
        // number give the same id until the player is added.
        if (!list.find(id)) {
            return id;
        }
    }
}
