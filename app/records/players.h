// The people who play on one device: each has an id that never changes (the levels file and the
// progress record know them by it), a name and a sign, a calm colour with a simple drawn shape
// for a player who cannot read a name. Until a second player is added there is one, the default
// player, and no list is kept at all. Plain values; the list is kept in the progress record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"

// The player of every device until a second one is added: both its id and its first name.
inline constexpr std::string_view DEFAULT_PLAYER = "기본";

struct Player {
    std::string id;
    std::string name;
    // An index into the signs, from 0 to PLAYER_SIGNS - 1.
    int sign = 0;
    bool operator==(const Player&) const = default;
};

inline constexpr int PLAYER_SIGNS = 12;

// Each sign's calm colour, far enough from the others to be told apart, and its white shape.
inline constexpr std::array<Color, PLAYER_SIGNS> SIGN_COLORS{{
    {74, 132, 180},
    {66, 150, 110},
    {196, 138, 60},
    {160, 96, 148},
    {72, 146, 160},
    {190, 104, 92},
    {120, 118, 186},
    {128, 150, 70},
    {200, 112, 140},
    {100, 112, 134},
    {156, 118, 82},
    {60, 120, 96},
}};
enum class SignShape { dot, plus, ring, bars };
inline constexpr std::array<std::string_view, 4> SIGN_SHAPE_NAMES{"dot", "plus", "ring", "bars"};
inline SignShape sign_shape(int sign) {
    return static_cast<SignShape>(sign % 4);
}
// The longest name, in characters.
inline constexpr std::size_t LONGEST_NAME = 20;

struct PlayerList {
    // In the order they were added; empty while the default player is the only one.
    std::vector<Player> players;
    // The id of the player chosen last on this device.
    std::string chosen;
    bool operator==(const PlayerList&) const = default;

    // The players the players screen shows: the list, or the default player alone.
    std::vector<Player> everyone() const;
    // The player of an id, or none when there is none of it (any more).
    std::optional<Player> find(std::string_view id) const;
    // The chosen player's id, or the first player's when the chosen one is gone.
    std::string chosen_id() const;

    // Adds a player with a name that `name_problem` passes; the default player becomes the list's
    // first when the list is made. The player's name, when the one typed was empty, is its
    // number on the list ("3번").
    Player add(std::string_view name, int sign, std::string id);
    bool rename(std::string_view id, std::string_view name, int sign);
    // The last player there is stays.
    bool remove(std::string_view id);
};

// The typed name without the spaces around it.
std::string trimmed_name(std::string_view typed);
// Why a (trimmed) name cannot be the name of player `id` (empty for a new player), in a short
// Korean sentence; none when it can. An empty name is allowed: the player goes by number.
std::optional<std::string> name_problem(std::string_view name, const PlayerList& list,
                                        std::string_view id = {});
// A new id from a random number: "p" and twelve hexadecimal digits, none that the list has.
std::string new_player_id(const PlayerList& list, std::uint64_t random);
