// The carers' page of the settings for sending a centre's records to its own server ("기관
// 서버"): the server's address, the database, this device's user and password, typed into
// fields that take text only while one is edited; a switch that first says plainly what is sent
// where; "지금 맞추기"; and a status line of the last success, the rows waiting and the last
// error. Desktop only, and only where the game can send (the page has its own dialog); reached
// from the settings screen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "sync/couch_settings.h"
#include "sync/replicator.h"

class UIRenderer;

inline constexpr std::string_view REPLICATION_STATE = "replication";

// The rows, top to bottom: the four fields, the switch, and "지금 맞추기".
inline constexpr int REPLICATION_FIELDS = 4;
inline constexpr int REPLICATION_SWITCH_ROW = 4;
inline constexpr int REPLICATION_SYNC_ROW = 5;
inline constexpr int REPLICATION_ROWS = 6;
// The longest text a field takes, in bytes.
inline constexpr std::size_t LONGEST_FIELD = 200;

// The page as the carer works on it: the form as saved or being typed, and the status as last
// asked.
struct ReplicationDesk {
    ReplicationForm form;
    int focus = 0;
    // The field text goes into, or -1; what it held before, for Escape.
    int editing = -1;
    std::string before_editing;
    // The syllable the input method composes.
    std::string composition;
    // The notice shown before sending is turned on.
    bool asking = false;
    // Why the last change could not be kept, in plain Korean.
    std::string problem;
    std::optional<ReplicationStatus> status;
};

// A field's text in the form: the server, the database, the user, the password.
std::string& form_field(ReplicationForm& form, int field);

// What the page shows, as a plain value; the password only ever as dots.
struct ReplicationModel {
    std::array<std::string, REPLICATION_FIELDS> fields;
    int focus = 0;
    int editing = -1;
    std::string composition;
    bool enabled = false;
    bool asking = false;
    // The notice's line saying where the records go.
    std::string destination;
    std::vector<std::string> status_lines;
    bool status_has_error = false;
    bool operator==(const ReplicationModel&) const = default;
};
ReplicationModel replication_model(const ReplicationDesk& desk);

// The status as the page's lines say it: the last success, the rows waiting, the last error.
std::vector<std::string> replication_status_lines(const std::optional<ReplicationStatus>& status,
                                                  bool enabled);

struct ReplicationLayout {
    int title_y = 0;
    Rect back_button;
    int intro_y = 0;
    std::array<Rect, REPLICATION_FIELDS> field_rows;
    std::array<Rect, REPLICATION_FIELDS> fields;
    Rect switch_row;
    Rect switch_button;
    Rect sync_button;
    Rect status_panel;
    // The notice before turning it on, and its two answers.
    Rect notice;
    Rect notice_yes;
    Rect notice_no;
};
ReplicationLayout replication_layout(const UIRenderer& ui);

// The settings screen's button to this page, shown only where the game can send.
inline constexpr std::string_view REPLICATION_BUTTON_TEXT = "기관 서버 (C)";

// Every fixed text the page can draw, for cutting the shipped font.
std::vector<std::string> replication_screen_texts();
