// What the screens read of the game, and nothing more: the state as it stands, read-only. The
// game is one such view; a screen sees it through this header alone, so that a change to the
// engine's own header leaves the screens' files unbuilt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "language.h"
#include "levels.h"
#include "records/options.h"
#include "records/players.h"
#include "records/records.h"
#include "screens/players_screen.h"
#include "screens/replication_screen.h"
#include "screens/screen_model.h"

// How far the focus ring lies outside its card.
inline constexpr int FOCUS_RING_REACH = 6;

class GameView {
public:
    virtual ~GameView() = default;

    virtual const std::string& state() const = 0;
    virtual bool web_build() const = 0;
    virtual const LanguageManager& language_manager() const = 0;
    virtual const LevelManager& level_manager() const = 0;

    // The board: where the instruction and the cards lie, the card under the focus ring, and the
    // message while its timer runs.
    virtual const std::vector<Rect>& cell_rects() const = 0;
    virtual const Rect& prompt_rect() const = 0;
    virtual int prompt_font_size() const = 0;
    virtual int keyboard_focus_index() const = 0;
    virtual int feedback_timer() const = 0;
    virtual const std::string& feedback_text() const = 0;
    virtual Color feedback_color() const = 0;

    // The summaries: a level's lines, and the cards found in the whole game.
    virtual const std::vector<std::string>& summary_lines() const = 0;
    virtual int total_found() const = 0;

    // The guide's scroll position, in lines.
    virtual int license_scroll_offset() const = 0;

    // The menu: the level the player's last game can be continued from, as last read or written,
    // and the option "메시지를 천천히".
    virtual std::optional<int> level_to_continue() const = 0;
    virtual bool slow_messages() const = 0;
    // The player's options, as last read or written.
    virtual PlayerOptions options() const = 0;
    // Whether a message shows: while its timer runs, or held until the next press or key.
    virtual bool feedback_showing() const = 0;
    // The settings: whether their button waits for its confirming press, and the row focused.
    virtual bool settings_armed() const = 0;
    virtual int settings_focus() const = 0;
    // Where "모두 보기" reads from; none where the game cannot read a centre's server.
    virtual const CentreSource* centre_source() const { return nullptr; }
    // The page of the settings for sending to a centre's server; none where the game cannot.
    virtual const ReplicationDesk* replication_desk() const { return nullptr; }

    // Whether the computer has a voice service to offer "소리로 듣기" with; whether its switch
    // shows on (also while the Korean voice is still being looked for); whether the board is
    // being read aloud; and whether the player asked for it where no Korean voice was found.
    virtual bool voice_offered() const = 0;
    virtual bool read_aloud_switch_on() const = 0;
    virtual bool reading_aloud() const = 0;
    virtual bool no_korean_voice_noted() const = 0;

    // The players of this device, the one playing, and the players screen's own state.
    virtual const PlayerList& people() const = 0;
    virtual Player player() const = 0;
    virtual const PlayersDesk& players_desk() const = 0;

    // The records screen: what the logs held when it opened, and the line about the report.
    virtual const RecordsSummary& records() const = 0;
    // "모두 보기": every player of the device at a glance; and where the records screen stands
    // (its view, month and page).
    virtual const std::vector<PlayerOverview>& records_players() const = 0;
    virtual const RecordsPlace& records_place() const = 0;
    virtual const std::string& records_note() const = 0;

protected:
    GameView() = default;
    GameView(const GameView&) = default;
    GameView& operator=(const GameView&) = default;
};
