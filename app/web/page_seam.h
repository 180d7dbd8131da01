// The seams to the host page of the browser build: its global object `__nuvraGameUi` and its
// canvas metrics `__nuvraCanvasMetrics`. The browser build reaches them through Emscripten
// (web_page_seam.cpp, web_canvas_metrics.cpp); the desktop build has neither (no_page_seam.cpp);
// tests put fakes in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"

// What the page's consumeAction() gave back, as the page's script saw it: undefined, null, a
// boolean, a number, a string, some other object (kept as the text String() made of it), or an
// exception instead of a value.
struct PageValue {
    enum class Kind { Absent, Null, Boolean, Number, Text, Object, Thrown };

    static PageValue absent() { return {}; }
    static PageValue null() { return of(Kind::Null); }
    static PageValue boolean(bool truth) {
        PageValue value = of(Kind::Boolean);
        value.truth = truth;
        return value;
    }
    static PageValue number(double number) {
        PageValue value = of(Kind::Number);
        value.number_value = number;
        return value;
    }
    static PageValue text(std::string text) {
        PageValue value = of(Kind::Text);
        value.text_value = std::move(text);
        return value;
    }
    static PageValue object(std::string shown_as) {
        PageValue value = of(Kind::Object);
        value.text_value = std::move(shown_as);
        return value;
    }
    static PageValue thrown() { return of(Kind::Thrown); }
    static PageValue of(Kind kind) {
        PageValue value;
        value.kind = kind;
        return value;
    }

    Kind kind = Kind::Absent;
    bool truth = false;
    double number_value = 0;
    std::string text_value;
};

// The page's global object `__nuvraGameUi`. Every operation looks the global up afresh, since
// the page may install, replace or remove it at any time. None of them throws: whatever goes
// wrong inside the page is swallowed there (a failing consumeAction() comes back as
// PageValue::thrown()).
class PageUi {
public:
    virtual ~PageUi() = default;
    // Whether the global is there (neither undefined nor null).
    virtual bool present() = 0;
    // Which object the global is: a number that changes when the page installs another object in
    // place of the one last seen, and stays when the same one comes back after being away; 0
    // while there is none.
    virtual int object_id() = 0;
    virtual void focus_canvas() = 0;
    virtual PageValue consume_action() = 0;
    virtual void set_state(const std::string& text) = 0;
};

// The page of the browser this program runs in; outside the browser build a page that is never
// there.
std::shared_ptr<PageUi> browser_page_ui();

// The page's canvas metrics; a field that is missing or not a finite number is absent.
struct CanvasMetrics {
    std::optional<double> left, top, width, height;
    std::optional<double> clientX, clientY;
    std::optional<double> viewportWidth, viewportHeight;
};
// Reads the page's metrics afresh at every call; none outside the browser or without the object.
using MetricsSource = std::function<std::optional<CanvasMetrics>()>;
MetricsSource page_canvas_metrics();

// Puts `areas` of `rgba` (an image of width x height, 4 bytes a pixel as a canvas's ImageData
// holds them) into the page's canvas, the one the page gave the game, in one typed-array copy
// each. Outside the browser there is no canvas, and nothing happens.
void put_on_page_canvas(const std::uint32_t* rgba, int width, int height,
                        const std::vector<Rect>& areas);
