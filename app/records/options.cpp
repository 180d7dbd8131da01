/*
 * Turns a player's options into a JSON object and back. Writing leaves out what is at its default,
 * except for slow_messages, and reading starts from a default PlayerOptions and takes over only
 * members that pass their checks, so one bad member never spoils the others. Both directions must
 * use the same member names.
 */
#include "records/options.h"

#include <algorithm>

#include "constants.h"
#include "records/json_reader.h"

namespace {

constexpr std::string_view UNTIL_PRESS_KEY = "messages_until_press";

// The object must not be null; options_from_json checks that first. Only a JSON true counts, so
// the text "true" or the number 1 reads as false.
bool truth_of(const JsonValue* object, std::string_view name) {
    const JsonValue* value = object->member(name);
    return value != nullptr && value->kind == JsonValue::Kind::boolean && value->truth;
}

// A whole number member within [lowest, highest], else none.
std::optional<int> number_of(const JsonValue* object, std::string_view name, int lowest,
                             int highest) {
    const JsonValue* value = object->member(name);
    if (value == nullptr || value->kind != JsonValue::Kind::number || value->number < lowest ||
        value->number > highest) {
        return std::nullopt;
    }
    // The range was checked on the long long, so the cast loses nothing; a twelve-digit number
    // could otherwise be cut to a plausible small one.
    return static_cast<int>(value->number);
}

}  // namespace

std::string options_json(const PlayerOptions& options) {
    // With until_press this first member is false and the second true, which the reader turns back
    // into until_press.
    std::string out = "{\"slow_messages\":";
    out += options.messages == MessageTime::slow ? "true" : "false";
    if (options.messages == MessageTime::until_press) {
        out += ",\"" + std::string(UNTIL_PRESS_KEY) + "\":true";
    }
    if (options.session_minutes != 0) {
        out += ",\"session_minutes\":" + std::to_string(options.session_minutes);
    }
    if (options.start_level != 0) {
        out += ",\"start_level\":" + std::to_string(options.start_level);
    }
    if (options.adapt_levels) {
        out += ",\"adapt_levels\":true";
    }
    if (options.read_aloud) {
        out += ",\"read_aloud\":true";
    }
    out += '}';
    return out;
}

PlayerOptions options_from_json(const JsonValue* object) {
    PlayerOptions options;
    if (object == nullptr || object->kind != JsonValue::Kind::object) {
        return options;
    }
    // Holding a message until a press goes further than holding it longer, so it wins.
    if (truth_of(object, UNTIL_PRESS_KEY)) {
        options.messages = MessageTime::until_press;
    } else if (truth_of(object, "slow_messages")) {
        options.messages = MessageTime::slow;
    }
    // Only the lengths the settings screen offers: another number is no setting of ours.
    const std::optional<int> minutes = number_of(object, "session_minutes", 1, 24 * 60);
    // The range above only bounds the number; this list decides. 25 is within range but not
    // offered, so it leaves session_minutes at 0.
    if (minutes && std::find(SESSION_MINUTES_CHOICES.begin(), SESSION_MINUTES_CHOICES.end(),
                             *minutes) != SESSION_MINUTES_CHOICES.end()) {
        options.session_minutes = *minutes;
    }
    // A level outside 1 to TOTAL_LEVELS becomes 0 and is not moved to the nearest level.
    options.start_level = number_of(object, "start_level", 1, TOTAL_LEVELS).value_or(0);
    options.adapt_levels = truth_of(object, "adapt_levels");
    options.read_aloud = truth_of(object, "read_aloud");
    return options;
}
