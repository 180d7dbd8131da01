// The options a carer sets for a player on the settings screen: how long a game lasts, where a
// new game starts, whether the levels follow how the player is doing, and how long a message
// stays. Every option is off by default, and off the game plays as it always has. The rules read
// them as this plain value; the progress record keeps them as one JSON object.
#pragma once

#include <array>
#include <string>

struct JsonValue;

enum class MessageTime {
    normal,
    // "메시지를 천천히": three seconds.
    slow,
    // Until the next press or key, for a reader who needs all the time there is.
    until_press,
};

// The lengths "한 번에" offers, in minutes, after "끝까지".
inline constexpr std::array<int, 4> SESSION_MINUTES_CHOICES{10, 15, 20, 30};

struct PlayerOptions {
    MessageTime messages = MessageTime::normal;
    // A game ends with the level in progress once this many minutes have passed; 0 plays on to
    // the last level.
    int session_minutes = 0;
    // The level, from 1, a new game starts at; 0 starts at level 1, and 이어서 하기 continues.
    int start_level = 0;
    // "알맞게 조절": the next level follows how the level just played went.
    bool adapt_levels = false;
    // "소리로 듣기": the board read aloud where the computer has a Korean voice.
    bool read_aloud = false;
    bool operator==(const PlayerOptions&) const = default;
};

// The options as one JSON object. "slow_messages" is always written, as every build has read it;
// the others only when they are not at their defaults, so that a record without them reads the
// same in builds that know nothing of them.
std::string options_json(const PlayerOptions& options);
// The options an object holds: a member that is missing, of the wrong kind or out of range is
// taken at its default. Null gives the defaults.
PlayerOptions options_from_json(const JsonValue* object);
