// The records' words for a day, a fortnight, a week, a share, a time and a duration, as the
// records screen, the page and the report show them.
#include "records/records.h"

#include <chrono>
#include <string>

#include "records/record_days.h"

namespace {

using record_days::parse_date;
using record_days::WEEKDAYS;

// "12월 6일(일)", with the year before it when `with_year`.
std::string short_day(std::chrono::year_month_day date, bool with_year) {
    // c_encoding numbers the days from Sunday as 0 to Saturday as 6, so WEEKDAYS must start with
    // Sunday.
    const std::chrono::weekday weekday{std::chrono::sys_days{date}};
    std::string text = with_year ? std::to_string(static_cast<int>(date.year())) + "년 " : "";
    return text + std::to_string(static_cast<unsigned>(date.month())) + "월 " +
           std::to_string(static_cast<unsigned>(date.day())) + "일(" +
           std::string(WEEKDAYS[weekday.c_encoding()]) + ")";
}

}  // namespace

// Text that does not parse as a date comes back unchanged, so it shows as it was written.
std::string korean_day(const std::string& date) {
    const auto parsed = parse_date(date);
    if (!parsed) {
        return date;
    }
    const std::chrono::weekday weekday{std::chrono::sys_days{*parsed}};
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 (" +
           std::string(WEEKDAYS[weekday.c_encoding()]) + ")";
}

std::string korean_period(const RecordsSummary& summary) {
    if (summary.days.empty()) {
        return summary.today;
    }
    // The days must run from oldest to newest and hold dates parse_date accepts, since both
    // results are dereferenced as they are.
    const auto first = parse_date(summary.days.front().date);
    const auto last = parse_date(summary.days.back().date);
    // The second day carries its year only when it differs: 2025년 12월 28일(일) – 2026년 1월 3일(토), but
    // 2026년 3월 2일(월) – 3월 8일(일).
    return short_day(*first, true) + " – " + short_day(*last, first->year() != last->year());
}

std::string korean_week(const std::string& monday) {
    const auto parsed = parse_date(monday);
    if (!parsed) {
        return monday;
    }
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 주";
}

std::string percent_text(std::optional<int> percent) {
    return percent ? std::to_string(*percent) + "%" : std::string(NOT_YET);
}

std::string korean_time(const std::string& started) {
    const auto parsed = parse_date(started);
    // Sixteen characters reach the end of the minutes: ten of date, one separator and the five of
    // HH:MM that substr takes from offset 11.
    if (!parsed || started.size() < 16) {
        return started;
    }
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 " + started.substr(11, 5);
}

std::string korean_duration(long long seconds) {
    // Negative spans show as 0초. From a minute up the odd seconds are dropped, so 59 gives 59초,
    // while 60 and 119 both give 1분.
    if (seconds < 60) {
        return std::to_string(std::max(0LL, seconds)) + "초";
    }
    return std::to_string(seconds / 60) + "분";
}
