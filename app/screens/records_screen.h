// The desktop's "지난 기록": its button in the menu's bottom-left corner, where the menu is empty,
// and the records screen itself, calm and large, in five views chosen by its tabs (keys 1 to 5):
// the last 14 days (a chart with weekdays, the highest level and the two accuracy figures with
// what they mean), a month's calendar of the days played, the last 8 weeks, every session a page
// at a time, and "모두 보기", every player on one screen. The arrow keys or the buttons beside
// the month and the page go back and forth. Places come from the renderer's measured line
// heights, as the other screens' do.
#pragma once

#include "geometry.h"
#include "screens/screen.h"
#include "screens/screen_model.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class Font;
class UIRenderer;

// The line under the records after "인쇄용으로 열기": the report being opened, opened, saved
// but not opened (then a second line names its folder), or not saved.
inline constexpr std::string_view REPORT_OPENING = "보고서를 여는 중입니다.";
inline constexpr std::string_view REPORT_OPENED = "브라우저에서 보고서를 열었습니다.";
inline constexpr std::string_view REPORT_SAVED = "보고서를 저장했습니다.";
inline constexpr std::string_view REPORT_FAILED = "보고서를 저장하지 못했습니다.";

// The note of a report saved in `folder` that nothing opened: two lines.
std::string report_saved_note(const std::filesystem::path& folder);

// The text cut in its middle, by characters, around "…" to fit in `width`.
std::string cut_by_characters(const Font& font, const std::string& text, int width);

// Every fixed text and word the records screen can draw, for cutting the shipped font.
std::vector<std::string> records_screen_texts();

// The menu's corner button.
Rect records_menu_button(const UIRenderer& ui);
void paint_records_menu_button(UIRenderer& ui);

// The sessions a page of the table lists.
inline constexpr int SESSION_PAGE_ROWS = 7;

struct RecordsScreenLayout {
    int title_y = 0;         // the title's middle, and the line beside it (the name and the period)
    std::vector<Rect> tabs;  // one per view, in RecordsView's order
    Rect content;            // what the view shows
    Rect chart;              // the 14 days' parts
    Rect figures;
    Rect explain;
    Rect table;            // the sessions', or the note about the report in its place
    Rect previous_button;  // beside the month or the page
    Rect next_button;
    Rect back_button;
    Rect report_button;
    // "모두 보기" from the centre's server, or back to the device's.
    Rect centre_button;
};
// `notes`: the lines shown between the table and the buttons (the one about a file read only in
// part), for which the table leaves room.
RecordsScreenLayout records_screen_layout(const UIRenderer& ui, int notes = 0);
void paint_records_screen(UIRenderer& ui, const RecordsModel& model);

// The screen's model from what the game read and where the screen stands.
RecordsModel records_model(const RecordsSummary& summary,
                           const std::vector<PlayerOverview>& players, const RecordsPlace& place,
                           const std::string& note);
// Where the screen stands after a tab (`Command::records_view`, the view's number) or a step back
// or forth (`Command::records_step`, -1 or 1): the month view goes back to the first month played
// and forth to this one, the table's pages from the newest to the oldest.
RecordsPlace moved_records_place(const RecordsPlace& place, const ScreenAction& action,
                                 const RecordsSummary& summary);
