// The browser build's overlay. The host page, not the canvas, shows the menu, the top bar, the
// feedback toast, the dialogs and every board text: the renderer's screen operations are replaced
// by ones that record what they were asked to show, and after every frame's draw the state
// payload is built from that record and handed to the page's `__nuvraGameUi` as JSON text when
// it differs from the text handed over last. The page's buttons send actions back, one of which
// is applied at the start of every frame's update.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "multi_select_engine.h"
#include "web/page_seam.h"

// JavaScript's String() of a number: the shortest digits that read back as the same double,
// written plainly from 1e-6 up to below 1e21 and in exponent form ("1e+21", "1.5e-7") beyond.
std::string _js_number_text(double number);

// A page action word from what consumeAction() returned. Undefined, null, the empty text, false,
// a number equal to zero and NaN (all falsy in the page's script) and a failed call mean no
// action; a text is itself, and a truth value or a number its text ("true", "1", "2.5"), which
// names no action. An object is never an action, whatever its String() text says (["menu"],
// new String("start")), so it counts as none.
std::optional<std::string> _page_action_of(const PageValue& value);

// Payload records ---------------------------------------------------------------------------------

// The lines of the top bar, as the controller composed them.
struct HudRecord {
    std::vector<std::string> left_lines;
    std::string center_line;
    std::vector<std::string> right_lines;
    bool operator==(const HudRecord&) const = default;
};

// The members of the state payload, each as (type, name), in the order of its JSON text: the
// one list from which the records below, the payload builder and the JSON encoder are made. The
// dialog's eight members come last and also make up a dialog's record.
#define DALVO_MODAL_MEMBERS(X)      \
    X(std::string, modalKicker)     \
    X(std::string, modalTitle)      \
    X(std::string, modalBody)       \
    X(Lines, modalLines)            \
    X(std::string, primaryAction)   \
    X(std::string, primaryLabel)    \
    X(std::string, secondaryAction) \
    X(std::string, secondaryLabel)
#define DALVO_PAYLOAD_MEMBERS(X)    \
    X(bool, menuVisible)            \
    X(bool, hudVisible)             \
    X(bool, modalVisible)           \
    X(bool, blockPointer)           \
    X(Lines, leftLines)             \
    X(Lines, rightLines)            \
    X(std::string, centerLine)      \
    X(ContentBlocks, contentBlocks) \
    X(std::string, toastText)       \
    DALVO_MODAL_MEMBERS(X)

using Lines = std::vector<std::string>;
using ContentBlocks = std::vector<ContentBlock>;
#define DALVO_DECLARE_MEMBER(type, name) type name{};

// A dialog of the page: the level-complete, game-complete or guide screen. An empty action and
// label mean that the dialog has no such button.
struct ModalRecord {
    DALVO_MODAL_MEMBERS(DALVO_DECLARE_MEMBER)
    bool operator==(const ModalRecord&) const = default;
};

// What the replaced screen operations recorded during one draw.
struct OverlayCapture {
    std::optional<HudRecord> hud;
    std::string toast;
    std::optional<ModalRecord> modal;
};

// The state the page draws.
struct StatePayload {
    DALVO_PAYLOAD_MEMBERS(DALVO_DECLARE_MEMBER)
};
#undef DALVO_DECLARE_MEMBER

// The payload's keys, in order.
#define DALVO_MEMBER_KEY(type, name) #name,
inline constexpr std::string_view PAYLOAD_KEYS[] = {DALVO_PAYLOAD_MEMBERS(DALVO_MEMBER_KEY)};
#undef DALVO_MEMBER_KEY
static_assert(std::size(PAYLOAD_KEYS) == 17);

// Other games of the family have a game-over state, which this game never enters.
inline constexpr std::string_view GAME_OVER_STATE = "game_over";

std::string _safe_text(const std::optional<std::string>& value);
ModalRecord _capture_level_complete(const std::vector<std::string>& summary_lines = {},
                                    bool is_last = false);
ModalRecord _capture_game_complete(const std::vector<std::string>& summary_lines = {});
ModalRecord _capture_license();

// Built after every draw from the game's state, the draw's capture and the content blocks.
StatePayload _build_payload(const MultiSelectGame& game, const OverlayCapture& capture);
StatePayload _build_payload(std::string_view state, const ContentBlocks& content_blocks,
                            const OverlayCapture& capture);

// JSON text
// -----------------------------------------------------------------------------------------
//
// One line: ", " between members and elements, ": " after keys, nothing inside empty brackets;
// true and false; integers in decimal; reals as the page's JSON.stringify writes them (the
// shortest digits that read back as the same double, 2.0 as "2", non-finite values as null).
// Strings are pure ASCII: `"` and `\` get a backslash, line feed, carriage return, tab, backspace
// and form feed their short escapes, and every other character outside space..tilde becomes
// \u and four lower-case hex digits of its UTF-16 code units (a surrogate pair above U+FFFF).
// The texts are read as UTF-8; a malformed sequence becomes U+FFFD, one for each maximal part of
// a sequence that cannot be completed, as the browser's TextDecoder reads it.

std::string _json_number(double number);
std::string _json_string(std::string_view utf8);
std::string _encode_payload(const StatePayload& payload);

// Bridge and overlay ------------------------------------------------------------------------------

// The only channel to the page's `__nuvraGameUi`; one per game, for the whole run.
class BrowserOverlayBridge {
public:
    explicit BrowserOverlayBridge(std::shared_ptr<PageUi> page = browser_page_ui());

    void focus();
    // The page's next action: one taken while the loop rested first, else one asked for now.
    std::optional<std::string> consume_action();
    // Hands the payload over when its text differs from the last text handed over, or when the
    // page has put another object in place of the one that took it. Without the page object
    // nothing is encoded and the cache keeps its text.
    void sync(const StatePayload& payload);
    // Asked now and then while the loop rests, when no frame asks the page anything: whether a
    // frame is wanted, because the page's object is new (it is owed the payload) or its
    // consumeAction() gave an action, which is kept for the next frame to take.
    bool poll_at_rest();
    // The page's object, or null while the page has none.
    PageUi* _bridge();

    // The JSON text last handed to setState.
    std::optional<std::string> _cache;

private:
    std::shared_ptr<PageUi> page_;
    // The page's object that the cache's text was handed to (PageUi::object_id).
    int synced_object_ = 0;
    std::optional<std::string> taken_at_rest_;
};

// Accepts anything and does nothing; it stands in for draw_menu, as the page draws its own menu.
inline constexpr auto _noop = [](auto&&...) {};

// What the overlay keeps for a game: the bridge, the capture of the frame being drawn, and the
// controller's own update and draw, which the installed wrappers call. The capture lives here
// rather than on the controller, which does not know that it is wrapped.
struct WebOverlay {
    explicit WebOverlay(std::shared_ptr<PageUi> page) : bridge(std::move(page)) {}

    BrowserOverlayBridge bridge;
    OverlayCapture _nuvra_overlay_capture;
    std::function<void()> controller_update;
    std::function<void()> controller_draw;
};

// Replaces the renderer's six screen operations and wraps the game's update (one page action
// first) and draw (capture emptied first, payload synchronised after). The returned overlay is
// also held by the installed operations, so keeping it is optional. This game's renderer has no
// game-info operation, the only one that would look at `bundle`, so the bundle id has no effect.
std::shared_ptr<WebOverlay> install_web_dom_overlay(MultiSelectGame& game, std::string_view bundle,
                                                    std::shared_ptr<PageUi> page);

// In the browser build installs the overlay talking to the browser's page; elsewhere leaves the
// game untouched. Either way returns the game.
MultiSelectGame& apply_web_dom_overlay(MultiSelectGame& game, std::string_view bundle);

// Page actions ------------------------------------------------------------------------------------

void _handle_action(MultiSelectGame& game, const std::optional<std::string>& action,
                    BrowserOverlayBridge& bridge);
void _reset_start_fields(MultiSelectGame& game);
void _go_menu(MultiSelectGame& game);
void _advance_level(MultiSelectGame& game);
void _restart_current(MultiSelectGame& game);
bool _safe_is_last(const MultiSelectGame& game);
