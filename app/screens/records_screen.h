// The desktop's "지난 기록": its button in the menu's bottom-left corner, where the menu is empty,
// and the records screen itself, a chart of the last 14 days, the highest level, the accuracy by
// instruction length and the latest sessions, calm and large. Places come from the renderer's
// measured line heights, as the other screens' do.
#pragma once

#include "geometry.h"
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

struct RecordsScreenLayout {
    int title_y = 0;  // the title's middle
    Rect chart;
    Rect figures;
    Rect table;
    int table_rows = 0;  // sessions that fit under the table's header
    Rect back_button;
    Rect report_button;
};
// `notes`: the lines shown between the table and the buttons (the one about a file read only in
// part), for which the table leaves room.
RecordsScreenLayout records_screen_layout(const UIRenderer& ui, int notes = 0);
void paint_records_screen(UIRenderer& ui, const RecordsModel& model);
