/*
 * Hands the game's HUD, dialogs, toast and content blocks to the host page as JSON text, and
 * brings the page's actions back into the game. Installing the overlay replaces the renderer's
 * draw functions with recorders that fill one shared capture, and wraps the game's own update and
 * draw. On update, a waiting page action is matched against the game's state and applied before
 * the wrapped update runs. On draw, the wrapped draw fills the capture, which becomes a payload,
 * then text, and reaches the page only when it differs from the text last offered to the same page
 * object. Numbers are written as a script would print them.
 */
#include "web/web_dom_overlay.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <type_traits>
#include <variant>

#include "screens/settings_screen.h"

namespace {

// Significant digits d1 d2 ... and the decimal exponent of d1: the value d1.d2... x 10^exponent.
struct Decimal {
    // Plain digits without a point and never empty: 1.2 is held as "12" with exponent 0, and 0.05
    // as "5" with exponent -2.
    std::string digits;
    int exponent = 0;
};

// Expects a positive finite number, since the digits are picked out by position and a minus sign
// would shift them. The longest text asked for, 17 digits with a three-digit exponent, fits well
// within the buffer.
Decimal rounded_decimal(double number, int precision) {
    std::array<char, 40> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*e", precision - 1, number);
    const std::string_view scientific(buffer.data());
    const std::size_t e = scientific.find('e');
    Decimal decimal{std::string(1, scientific[0]), 0};
    // With a precision of 1 there is no point and no fraction ("5e-02"), so the 'e' sits at index
    // 1 and the single digit is already complete. For "1.2e+00" it sits at 3, and one more digit
    // is taken from index 2.
    if (e > 1) {
        decimal.digits += scientific.substr(2, e - 2);
    }
    const std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars accepts no leading plus sign, so parsing starts after the sign, which is applied
    // separately below.
    std::from_chars(exponent_text.data() + 1, exponent_text.data() + exponent_text.size(),
                    decimal.exponent);
    if (exponent_text[0] == '-') {
        decimal.exponent = -decimal.exponent;
    }
    return decimal;
}

// Reads the digits back through strtod, so that a candidate can be compared with the double it
// came from. A single digit gives text such as "5.e-2", which strtod accepts.
double value_of(const Decimal& decimal) {
    const std::string text = decimal.digits.substr(0, 1) + "." + decimal.digits.substr(1) + "e" +
                             std::to_string(decimal.exponent);
    return std::strtod(text.c_str(), nullptr);
}

// The next decimal with as many digits.
Decimal next_up(Decimal decimal) {
    // Carries from the last digit: "1299" becomes "1300".
    for (auto digit = decimal.digits.rbegin(); digit != decimal.digits.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return decimal;
        }
        *digit = '0';
    }
    // Reached only when each digit was a 9. "999" has turned into "000" by now; a leading 1 and
    // one dropped zero make it "100", and the exponent rises by one to match.
    decimal.digits.insert(decimal.digits.begin(), '1');
    decimal.digits.pop_back();
    decimal.exponent += 1;
    return decimal;
}

// The fewest significant digits that read back as the same double, the closest such decimal if
// there are several. (The browser's C++ library has no floating-point to_chars.) The correctly
// rounded decimal of each length is the closest; only next to a power of two, where the doubles
// below lie twice as close as those above, can it miss while its upper neighbour reads back.
Decimal shortest_decimal(double number) {
    Decimal decimal;
    // Seventeen significant digits identify every double, so the last round gives a usable decimal
    // even if no shorter one did.
    for (int precision = 1; precision <= 17; ++precision) {
        decimal = rounded_decimal(number, precision);
        const double value = value_of(decimal);
        if (value == number) {
            break;
        }
        // A candidate above the number needs no second try; only one that was rounded down can
        // have a neighbour on the other side of the number.
        if (value < number) {
            const Decimal up = next_up(decimal);
            if (value_of(up) == number) {
                decimal = up;
                break;
            }
        }
    }
    // The layout in _js_number_text depends on the digit count, so trailing zeros must not be
    // counted as digits.
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
        decimal.digits.pop_back();
    }
    return decimal;
}

// A positive number of at most 15 significant digits and 3 decimals, such as a payload's 1.2: its
// text at once. No other decimal of 15 digits or fewer reads back as the same double, so these
// digits are the shortest, found without the search above, which formats and reads back a
// decimal of each length and is slow in the browser.
std::optional<std::string> few_decimals_text(double number) {
    constexpr double SIGNIFICANT_LIMIT = 1e15;
    constexpr std::size_t MOST_DECIMALS = 3;
    double scale = 1;
    for (std::size_t decimals = 0; decimals <= MOST_DECIMALS; ++decimals, scale *= 10) {
        // Tries the fewest decimals first, so the text gets no trailing zeros. For 1.2 the first
        // round gives 1, which is not equal; the second gives 12, and 12 / 10 is the same double.
        const double scaled = std::nearbyint(number * scale);
        // Keeps the scaled value within the 15 digits the method relies on, and therefore also
        // within long long. Larger numbers go to the full search.
        if (!(scaled < SIGNIFICANT_LIMIT)) {
            return std::nullopt;
        }
        // Both operands are exact whole numbers, so the division yields the double nearest to that
        // decimal, just as reading its text would. A tiny number such as 1e-9 rounds to 0 each
        // time, never matches and is left to the search.
        if (scaled / scale == number) {
            std::string digits = std::to_string(static_cast<long long>(scaled));
            if (decimals > 0) {
                if (digits.size() <= decimals) {
                    // Pads so that at least one digit stays before the point: 0.05 gives "5" with
                    // two decimals, padded to "005" and then split into "0.05".
                    digits.insert(0, decimals + 1 - digits.size(), '0');
                }
                digits.insert(digits.size() - decimals, ".");
            }
            return digits;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string _js_number_text(double number) {
    // The order of these checks matters: NaN fails every comparison that follows, and zero,
    // infinity and the sign must be settled before the digit routines, which take only positive
    // finite numbers.
    if (std::isnan(number)) {
        return "NaN";
    }
    if (number == 0) {
        return "0";  // -0 too
    }
    if (std::isinf(number)) {
        return number < 0 ? "-Infinity" : "Infinity";
    }
    if (number < 0) {
        return "-" + _js_number_text(-number);
    }
    if (std::optional<std::string> text = few_decimals_text(number)) {
        return *text;
    }
    // Laid out by the rules of the script's Number to String conversion:
    // value = digits x 10^(point - digit count).
    const auto [digits, exponent] = shortest_decimal(number);
    const int count = static_cast<int>(digits.size());
    // The number of digits that stand before the decimal point; zero or negative when the value is
    // below 1.
    const int point = exponent + 1;
    // A whole number, filled up with zeros: 1e15 has one digit and point 16, so 15 zeros follow.
    // At 1e21 point is 22, and the exponent form "1e+21" is used instead.
    if (count <= point && point <= 21) {
        return digits + std::string(static_cast<std::size_t>(point - count), '0');
    }
    // The point falls inside the digits: "123456" with point 1 becomes 1.23456.
    if (0 < point && point <= 21) {
        const auto split = static_cast<std::size_t>(point);
        return digits.substr(0, split) + "." + digits.substr(split);
    }
    // Small fractions are written out: 0.00012 has digits "12" and point -3, so three zeros come
    // before them. For 1.5e-7 point is -6, which is out of range and leads to the exponent form.
    if (-6 < point && point <= 0) {
        return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    const std::string power = (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
    if (count == 1) {
        return digits + power;
    }
    return digits.substr(0, 1) + "." + digits.substr(1) + power;
}

// Follows the script's idea of truth for plain values: false, 0, NaN and the empty string mean
// that there is no action. Other values become text, so the number 5 gives "5".
std::optional<std::string> _page_action_of(const PageValue& value) {
    switch (value.kind) {
        case PageValue::Kind::Boolean:
            if (value.truth) {
                return "true";
            }
            return std::nullopt;
        case PageValue::Kind::Number:
            if (value.number_value == 0 || std::isnan(value.number_value)) {
                return std::nullopt;
            }
            return _js_number_text(value.number_value);
        case PageValue::Kind::Text:
            if (value.text_value.empty()) {
                return std::nullopt;
            }
            return value.text_value;
        // Objects are dropped even though their text is at hand, and an exception in the page
        // counts as no action.
        case PageValue::Kind::Object:
        case PageValue::Kind::Absent:
        case PageValue::Kind::Null:
        case PageValue::Kind::Thrown:
            break;
    }
    return std::nullopt;
}

// Payload records ---------------------------------------------------------------------------------

std::string _safe_text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

namespace {

// The action names given here come back from the page when a button is used, so each must match a
// row in action_rows that accepts the state in which the dialog is shown.
ModalRecord dialog_record(const DialogText& text, const std::vector<std::string>& lines,
                          std::string_view primary_action, std::string_view secondary_action) {
    ModalRecord record;
    record.modalKicker = text.kicker;
    record.modalTitle = text.title;
    record.modalBody = text.body;
    record.modalLines = lines;
    record.primaryAction = primary_action;
    record.primaryLabel = text.primary_label;
    record.secondaryAction = secondary_action;
    record.secondaryLabel = text.secondary_label;
    return record;
}

}  // namespace

// The last level changes only the wording. Its primary action is still "next", so _advance_level
// also runs after the last level.
ModalRecord _capture_level_complete(const std::vector<std::string>& summary_lines, bool is_last) {
    return dialog_record(is_last ? LAST_LEVEL_COMPLETE_DIALOG : LEVEL_COMPLETE_DIALOG,
                         summary_lines, "next", "menu");
}

ModalRecord _capture_game_complete(const std::vector<std::string>& summary_lines) {
    return dialog_record(GAME_COMPLETE_DIALOG, summary_lines, "menu", "");
}

// The guide text itself never reaches the page.
ModalRecord _capture_license() {
    return dialog_record(GUIDE_DIALOG, {}, "menu", "");
}

StatePayload _build_payload(const MultiSelectGame& game, const OverlayCapture& capture) {
    // The end for today is a dialog of the page's, with the game's summary lines.
    if (game.state() == DONE_FOR_TODAY_STATE) {
        // Works on a copy because the capture is the caller's and may be kept for later frames.
        // The dialog set here replaces any that was recorded.
        OverlayCapture done = capture;
        done.modal = dialog_record(DONE_FOR_TODAY_DIALOG, game.summary_lines(), "menu", "");
        return _build_payload(game.state(), game._build_web_content_blocks(), done);
    }
    return _build_payload(game.state(), game._build_web_content_blocks(), capture);
}

StatePayload _build_payload(std::string_view state, const ContentBlocks& content_blocks,
                            const OverlayCapture& capture) {
    // The board's states, whatever other games of the family call theirs.
    const bool active = state != GAME_STATES.MENU && state != GAME_STATES.LEVEL_COMPLETE &&
                        state != GAME_STATES.GAME_COMPLETE && state != GAME_STATES.LICENSE &&
                        state != GAME_OVER_STATE && state != DONE_FOR_TODAY_STATE;
    // A recorded dialog wins over the state, since it carries the summary lines of the actual
    // draw. The state supplies a dialog only when none was recorded.
    std::optional<ModalRecord> modal = capture.modal;
    if (!modal) {
        if (state == GAME_STATES.LICENSE) {
            modal = _capture_license();
        } else if (state == GAME_STATES.GAME_COMPLETE) {
            modal = _capture_game_complete();
        } else if (state == GAME_STATES.LEVEL_COMPLETE) {
            modal = _capture_level_complete();
        }
    }
    const HudRecord hud = capture.hud.value_or(HudRecord{});

    StatePayload payload;
    payload.menuVisible = state == GAME_STATES.MENU;
    payload.hudVisible = active;
    payload.modalVisible = modal.has_value();
    // The modal is judged by its presence, not by the state, so a dialog recorded during play
    // blocks the pointer as well.
    payload.blockPointer = payload.menuVisible || payload.modalVisible;
    payload.leftLines = hud.left_lines;
    payload.rightLines = hud.right_lines;
    payload.centerLine = hud.center_line;
    // Blocks and toast belong to the board: outside play they are left at their defaults even if
    // the capture holds a toast. The HUD lines above are copied in any state, with hudVisible
    // telling whether they count.
    if (active) {
        payload.contentBlocks = content_blocks;
        payload.toastText = capture.toast;
    }
    if (modal) {
// Copies each member on the shared list by name, so a member added to that list must exist in both
// ModalRecord and StatePayload. Without a dialog the payload keeps its defaults.
#define DALVO_COPY_MEMBER(type, name) payload.name = modal->name;
        DALVO_MODAL_MEMBERS(DALVO_COPY_MEMBER)
#undef DALVO_COPY_MEMBER
    }
    return payload;
}

// JSON text
// -----------------------------------------------------------------------------------------

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

void append_unit(std::string& out, unsigned unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += HEX[(unit >> shift) & 0xF];
    }
}

void append_code_point(std::string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        append_unit(out, code_point);
        return;
    }
    const char32_t offset = code_point - 0x10000;
    append_unit(out, 0xD800 + (offset >> 10));
    append_unit(out, 0xDC00 + (offset & 0x3FF));
}

void append_ascii(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c >= ' ' && c <= '~') {
                out += c;
            } else {
                append_unit(out, static_cast<unsigned char>(c));
            }
    }
}

// Decodes UTF-8 into escapes. The allowed range of the second byte excludes overlong forms,
// surrogates and code points above U+10FFFF; a sequence that breaks off is replaced as a whole
// and decoding resumes at the byte that broke it.
void append_escaped(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            append_ascii(out, static_cast<char>(lead));
            ++i;
            continue;
        }
        int continuation = 0;
        char32_t code_point = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // The lead byte fixes the sequence length and its own payload bits. C0, C1, F5 and above,
        // and stray continuation bytes match no branch and are replaced one byte at a time.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            code_point = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            code_point = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            append_code_point(out, REPLACEMENT_CHARACTER);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool complete = true;
        for (int k = 0; k < continuation; ++k, ++next) {
            if (next >= utf8.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(utf8[next]);
            // Only the first continuation byte has the narrowed range; later ones may be anything
            // from 80 to BF.
            if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF)) {
                complete = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            code_point = (code_point << 6) | (byte & 0x3F);
        }
        append_code_point(out, complete ? code_point : REPLACEMENT_CHARACTER);
        // After a break, next stands on the offending byte, which is then decoded on its own: E2
        // 82 41 yields one replacement character and then "A". It is at least i + 1, so the loop
        // always advances.
        i = next;
    }
}

void append_string(std::string& out, std::string_view utf8) {
    out += '"';
    append_escaped(out, utf8);
    out += '"';
}

void append_key(std::string& out, std::string_view key) {
    append_string(out, key);
    out += ": ";
}

void append_strings(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_string(out, texts[i]);
    }
    out += ']';
}

// The overloads of append_value are chosen by the payload member's type. An int or a string
// literal would convert to bool and land here, so a member of a new type needs an overload of its
// own.
void append_value(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_value(std::string& out, const std::string& text) {
    append_string(out, text);
}

void append_value(std::string& out, const std::vector<std::string>& texts) {
    append_strings(out, texts);
}

void append_block(std::string& out, const ContentBlock& block) {
    out += "{";
    const std::pair<std::string_view, int> geometry[] = {
        {"x", block.rect.x}, {"y", block.rect.y}, {"w", block.rect.w}, {"h", block.rect.h}};
    for (const auto& [key, value] : geometry) {
        append_key(out, key);
        out += std::to_string(value);
        out += ", ";
    }
    append_key(out, "text");
    append_string(out, block.text);
    // Style entries become members of the same object, next to the geometry and text, in the order
    // in which the container yields them.
    for (const auto& [key, value] : block.style) {
        out += ", ";
        append_key(out, key);
        std::visit(
            [&out](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, int>) {
                    out += std::to_string(v);
                } else if constexpr (std::is_same_v<V, double>) {
                    out += _json_number(v);
                } else {
                    // Whatever is neither int nor double is written as a string, so a further
                    // alternative in the style's variant must convert to a string view or get its
                    // own branch.
                    append_string(out, v);
                }
            },
            value);
    }
    out += "}";
}

void append_value(std::string& out, const ContentBlocks& blocks) {
    out += '[';
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_block(out, blocks[i]);
    }
    out += ']';
}

}  // namespace

std::string _json_number(double number) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(number)) {
        return "null";
    }
    return _js_number_text(number);
}

std::string _json_string(std::string_view utf8) {
    std::string out;
    append_string(out, utf8);
    return out;
}

std::string _encode_payload(const StatePayload& payload) {
    std::string out = "{";
    const auto member = [&out](std::string_view key) {
        // Anything beyond the opening brace means a member has already been written, so a
        // separator is due.
        if (out.size() > 1) {
            out += ", ";
        }
        append_key(out, key);
    };
// The C++ member name is also the JSON key: renaming a payload field changes what the page reads.
#define DALVO_ENCODE_MEMBER(type, name) \
    member(#name);                      \
    append_value(out, payload.name);
    DALVO_PAYLOAD_MEMBERS(DALVO_ENCODE_MEMBER)
#undef DALVO_ENCODE_MEMBER
    out += '}';
    return out;
}

// Bridge and overlay ------------------------------------------------------------------------------

BrowserOverlayBridge::BrowserOverlayBridge(std::shared_ptr<PageUi> page) : page_(std::move(page)) {}

// Asks anew at every use, because the page's object can come and go between calls. The pointer is
// borrowed from page_ and is null when there is no page or no object.
PageUi* BrowserOverlayBridge::_bridge() {
    return page_ && page_->present() ? page_.get() : nullptr;
}

void BrowserOverlayBridge::focus() {
    if (PageUi* page = _bridge()) {
        page->focus_canvas();
    }
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
    // An action that poll_at_rest already took from the page comes first. The exchange empties the
    // slot, so it is delivered once.
    if (taken_at_rest_) {
        return std::exchange(taken_at_rest_, std::nullopt);
    }
    PageUi* page = _bridge();
    if (page == nullptr) {
        return std::nullopt;
    }
    return _page_action_of(page->consume_action());
}

// Tells whether something is waiting for a frame: an action, or a page object that sync has not
// yet served.
bool BrowserOverlayBridge::poll_at_rest() {
    // Asking the page again here could overwrite an action that has not been handled yet.
    if (taken_at_rest_) {
        return true;
    }
    PageUi* page = _bridge();
    if (page == nullptr) {
        return false;
    }
    // Returns before taking an action; whatever the new object holds stays there for the next
    // consume_action.
    if (page->object_id() != synced_object_) {
        return true;
    }
    // Taking the action removes it from the page's queue as far as this side is concerned, so it
    // is kept until consume_action hands it on.
    taken_at_rest_ = _page_action_of(page->consume_action());
    return taken_at_rest_.has_value();
}

void BrowserOverlayBridge::sync(const StatePayload& payload) {
    // While the object is away, the cache and the remembered number stay as they are. If the same
    // object returns, it is not sent a text it was already given.
    PageUi* page = _bridge();
    if (page == nullptr) {
        return;
    }
    // Another object knows nothing of what the one before it was given.
    if (const int object = page->object_id(); object != synced_object_) {
        synced_object_ = object;
        _cache.reset();
    }
    std::string text = _encode_payload(payload);
    // An empty cache equals no text, so the first payload for an object is always sent.
    if (_cache == text) {
        return;
    }
    // Cached before the call, so a text the page failed to take is not offered again.
    _cache = text;
    page->set_state(text);
}

std::shared_ptr<WebOverlay> install_web_dom_overlay(MultiSelectGame& game,
                                                    [[maybe_unused]] std::string_view bundle,
                                                    std::shared_ptr<PageUi> page) {
    auto overlay = std::make_shared<WebOverlay>(std::move(page));
    overlay->_nuvra_overlay_capture = OverlayCapture{};
    using Lines = UIRenderer::Lines;
    UIRenderer& ui = game.ui_renderer();
    ui.draw_menu = _noop;
    // The recorders hold the overlay by shared pointer, which keeps it alive for as long as the
    // game's functions exist, even if the caller drops the returned pointer.
    ui.draw_top_bar = [overlay](const Lines& left_lines,
                                const std::optional<std::string>& center_line,
                                const std::optional<Lines>& right_lines) {
        overlay->_nuvra_overlay_capture.hud =
            HudRecord{left_lines, _safe_text(center_line), right_lines.value_or(Lines{})};
    };
    // A later call in the same draw replaces the earlier toast; the colour is not passed on.
    ui.draw_feedback = [overlay](const std::string& text, Color) {
        overlay->_nuvra_overlay_capture.toast = text;
    };
    ui.draw_level_complete = [overlay](const Lines& summary_lines, bool is_last_level) {
        overlay->_nuvra_overlay_capture.modal =
            _capture_level_complete(summary_lines, is_last_level);
    };
    ui.draw_game_complete = [overlay](const Lines& summary_lines) {
        overlay->_nuvra_overlay_capture.modal = _capture_game_complete(summary_lines);
    };
    ui.draw_license = [overlay](int) {
        overlay->_nuvra_overlay_capture.modal = _capture_license();
    };
    // The originals must be saved before game.update and game.draw are replaced, or the wrappers
    // would call themselves.
    overlay->controller_update = game.update;
    overlay->controller_draw = game.draw;
    // A plain pointer, so the game must stay at its address for as long as the wrappers can be
    // called.
    MultiSelectGame* wrapped = &game;
    game.update = [overlay, wrapped] {
        _handle_action(*wrapped, overlay->bridge.consume_action(), overlay->bridge);
        overlay->controller_update();
    };
    game.draw = [overlay, wrapped] {
        // The capture starts empty for each draw, so a toast or dialog that is no longer drawn
        // also disappears from the page.
        OverlayCapture shown = std::exchange(overlay->_nuvra_overlay_capture, OverlayCapture{});
        overlay->controller_draw();
        // A frame equal to the one shown is not drawn again: what it would record is what the
        // shown one recorded.
        if (!wrapped->last_draw_painted()) {
            overlay->_nuvra_overlay_capture = std::move(shown);
        }
        overlay->bridge.sync(_build_payload(*wrapped, overlay->_nuvra_overlay_capture));
    };
    return overlay;
}

MultiSelectGame& apply_web_dom_overlay(MultiSelectGame& game, std::string_view bundle) {
    // On other platforms the game is returned untouched and keeps its own drawing.
    if constexpr (IS_WEB_PLATFORM) {
        install_web_dom_overlay(game, bundle, browser_page_ui());
    }
    return game;
}

// Page actions ------------------------------------------------------------------------------------

namespace {

// One action of the page with the states in which it is accepted. The effect is a plain function
// pointer, so a lambda used in a row cannot capture anything.
struct ActionRow {
    std::string_view action;
    std::vector<std::string_view> states;
    // False when the game found nothing to act on ("continue" with no game to continue): the
    // action is then dropped like one that fits no row.
    bool (*apply)(MultiSelectGame& game);
};

// Turns an effect without a result into a row function that reports success every time.
template <void (*effect)(MultiSelectGame&)>
bool applied(MultiSelectGame& game) {
    effect(game);
    return true;
}

// Tried in order; the first row whose action and state both match is applied.
const std::vector<ActionRow>& action_rows() {
    // Built once, on first use. "continue" resets the start fields only after the game has left
    // the menu, so a failed attempt leaves them alone, whereas "start" resets them before the new
    // game begins.
    static const std::vector<ActionRow> rows{
        {"start",
         {GAME_STATES.MENU},
         [](MultiSelectGame& game) {
             _reset_start_fields(game);
             game._start_new_game();
             return true;
         }},
        {"continue",
         {GAME_STATES.MENU},
         [](MultiSelectGame& game) {
             game._continue_game();
             if (game.state() == GAME_STATES.MENU) {
                 return false;
             }
             _reset_start_fields(game);
             return true;
         }},
        {"next", {GAME_STATES.LEVEL_COMPLETE}, applied<_advance_level>},
        {"restart", {GAME_OVER_STATE}, applied<_restart_current>},
        {"menu",
         {GAME_STATES.LEVEL_COMPLETE, GAME_STATES.GAME_COMPLETE, GAME_OVER_STATE,
          GAME_STATES.LICENSE, DONE_FOR_TODAY_STATE},
         applied<_go_menu>},
    };
    return rows;
}

}  // namespace

void _handle_action(MultiSelectGame& game, const std::optional<std::string>& action,
                    BrowserOverlayBridge& bridge) {
    if (!action) {
        return;
    }
    for (const ActionRow& row : action_rows()) {
        if (*action != row.action) {
            continue;
        }
        for (const std::string_view state : row.states) {
            // The state is checked at the moment of handling, so a late press, such as "next"
            // after the dialog has closed, has no effect.
            if (game.state() == state) {
                if (row.apply(game)) {
                    // Hands the keyboard back to the canvas after a press on the page, but only
                    // when the action did something.
                    bridge.focus();
                }
                // Stops after the first match, because the effect may have changed the state and a
                // further comparison would then test the new one.
                return;
            }
        }
    }
    // An action that fits no row has already been taken from the page and is dropped.
}

// The page's dialogs open the guide at its top, so its position is reset with the rest.
void _reset_start_fields(MultiSelectGame& game) {
    game.license_scroll_offset_ = 0;
    game.summary_lines_.clear();
    game._clear_feedback();
}

void _go_menu(MultiSelectGame& game) {
    // Calls the game's own member of the same name, not this function. The guide's position is
    // cleared as well, since "menu" is also the way out of the guide.
    game._go_menu();
    game.license_scroll_offset_ = 0;
}

void _advance_level(MultiSelectGame& game) {
    game._go_next_level();
}

void _restart_current(MultiSelectGame& game) {
    // Starts the level that the level manager currently points at, without moving on.
    game.start_level(game.level_manager().current_level);
}

bool _safe_is_last(const MultiSelectGame& game) {
    return game.level_manager().is_last_level();
}
