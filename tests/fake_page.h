// A host page for native tests: hands out queued consumeAction() values, counts focusCanvas()
// calls and records every setState() text. With `installed` false the page has no
// `__nuvraGameUi`, and a new `object` number an object put in its place; a queued
// PageValue::thrown() stands for a consumeAction() that throws.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "web/web_dom_overlay.h"

class FakePage final : public PageUi {
public:
    bool present() override { return installed; }
    int object_id() override { return installed ? object : 0; }
    void focus_canvas() override { ++focus_calls; }
    PageValue consume_action() override {
        ++consume_calls;
        if (actions.empty()) {
            return PageValue::absent();
        }
        PageValue value = actions.front();
        actions.pop_front();
        return value;
    }
    void set_state(const std::string& text) override { states.push_back(text); }

    bool installed = true;
    // Another number stands for another object put in place of the first.
    int object = 1;
    std::deque<PageValue> actions;
    int focus_calls = 0;
    int consume_calls = 0;
    std::vector<std::string> states;
};
