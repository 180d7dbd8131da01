// The days of the records' files, for the records' own units (the reading and its summary, the
// texts that name days, the report): not for the rest of the game.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace record_days {

bool digits_at(std::string_view text, std::size_t at, std::size_t count);

// YYYY-MM-DD at the start of `text`, a real day.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

// YYYY-MM-DD.
std::string date_text(std::chrono::year_month_day date);

// Sunday first, as std::chrono::weekday::c_encoding counts.
inline constexpr std::array<std::string_view, 7> WEEKDAYS{"일", "월", "화", "수", "목", "금", "토"};

}  // namespace record_days
