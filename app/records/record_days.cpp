/*
 * Reads a calendar date from the first ten characters of a text and writes one back in the same
 * form.
 */
#include "records/record_days.h"

#include <cstdio>

namespace record_days {

// A range running past the end gives false, so callers need no length check first.
bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// YYYY-MM-DD at the start of `text`, a real day.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
    // The size is tested before the dashes are indexed; anything after the tenth character is
    // ignored, so a full start time passes too.
    if (!digits_at(text, 0, 4) || text.size() < 10 || text[4] != '-' || !digits_at(text, 5, 2) ||
        text[7] != '-' || !digits_at(text, 8, 2)) {
        return std::nullopt;
    }
    const auto part = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{part(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(part(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(part(8, 2))}};
    // Digits alone can name a day that does not exist: 2023-02-29 gets this far and gives none.
    return date.ok() ? std::optional(date) : std::nullopt;
}

std::string date_text(std::chrono::year_month_day date) {
    // A four-digit year takes 11 bytes with the closing null.
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

}  // namespace record_days
