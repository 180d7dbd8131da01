// The page seam of the browser build: the host page's `__nuvraGameUi`, reached through
// Emscripten. Only the browser build compiles this file.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "web/page_seam.h"

namespace {

// Each function looks `window.__nuvraGameUi` up again and swallows whatever the page throws.
// consumeAction()'s value comes back as one malloc'ed UTF-8 text: a letter for its type
// (u undefined, n null, b boolean, d number, s string, o other, x the call threw) followed by its
// text, with its length in bytes written to `length`, so that a text holding a NUL arrives whole.
// (Kept out of clang-format, which would split the script's operators.)
// clang-format off
EM_JS(int, dalvo_page_ui_present, (), {
    try {
        return window.__nuvraGameUi != null ? 1 : 0;
    } catch (error) {
        return 0;
    }
});

// The object last seen is kept beside the runtime (web/wake.js), so that a page that puts another
// object in place of its first is told apart from one whose object was away and came back.
EM_JS(int, dalvo_page_ui_id, (), {
    try {
        var ui = window.__nuvraGameUi;
        if (ui == null) {
            return 0;
        }
        if (ui !== pageUiSeen.object) {
            pageUiSeen.object = ui;
            pageUiSeen.id += 1;
        }
        return pageUiSeen.id;
    } catch (error) {
        return 0;
    }
});

EM_JS(void, dalvo_page_focus_canvas, (), {
    try {
        window.__nuvraGameUi.focusCanvas();
    } catch (error) {
    }
});

EM_JS(void, dalvo_page_set_state, (const char* text), {
    try {
        window.__nuvraGameUi.setState(UTF8ToString(text));
    } catch (error) {
    }
});

EM_JS(char*, dalvo_page_consume_action, (int* length), {
    var reply;
    try {
        var value = window.__nuvraGameUi.consumeAction();
        var type = typeof value;
        if (value === undefined) {
            reply = 'u';
        } else if (value === null) {
            reply = 'n';
        } else if (type == 'boolean') {
            reply = value ? 'b1' : 'b0';
        } else if (type == 'number') {
            reply = 'd' + String(value);
        } else if (type == 'string') {
            reply = 's' + value;
        } else if (type == 'bigint' && value == 0) {
            reply = 'd0';
        } else {
            reply = 'o' + String(value);
        }
    } catch (error) {
        reply = 'x';
    }
    var bytes = lengthBytesUTF8(reply);
    var text = _malloc(bytes + 1);
    stringToUTF8(reply, text, bytes + 1);
    HEAP32[length >> 2] = bytes;
    return text;
});
// clang-format on

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

class BrowserPageUi final : public PageUi {
public:
    bool present() override { return dalvo_page_ui_present() != 0; }
    int object_id() override { return dalvo_page_ui_id(); }
    void focus_canvas() override { dalvo_page_focus_canvas(); }
    void set_state(const std::string& text) override { dalvo_page_set_state(text.c_str()); }

    PageValue consume_action() override {
        int length = 0;
        const std::unique_ptr<char, FreeDeleter> reply(dalvo_page_consume_action(&length));
        if (!reply || length < 1) {
            return PageValue::thrown();
        }
        std::string text(reply.get() + 1, static_cast<std::size_t>(length - 1));
        switch (reply.get()[0]) {
            case 'u':
                return PageValue::absent();
            case 'n':
                return PageValue::null();
            case 'b':
                return PageValue::boolean(text == "1");
            case 'd':
                // String() of a number reads back exactly, "NaN" and "Infinity" included.
                return PageValue::number(std::strtod(text.c_str(), nullptr));
            case 's':
                return PageValue::text(std::move(text));
            case 'o':
                return PageValue::object(std::move(text));
            default:
                return PageValue::thrown();
        }
    }
};

}  // namespace

std::shared_ptr<PageUi> browser_page_ui() {
    return std::make_shared<BrowserPageUi>();
}

namespace {

// The canvas's context and an ImageData over the game's own pixels in the wasm memory, made again
// only when the canvas, the image or the memory (grown) is another: each present is then one copy
// of the changed rectangle from the game's memory into the canvas.
// clang-format off
EM_JS(void, dalvo_put_canvas, (const void* rgba, int width, int height, int x, int y, int w, int h), {
    var canvas = Module['canvas'];
    if (!canvas || typeof canvas.getContext !== 'function') {
        return;
    }
    var shown = Module['dalvoCanvasImage'];
    if (!shown || shown.canvas !== canvas || shown.buffer !== HEAPU8.buffer || shown.at !== rgba ||
        shown.width !== width || shown.height !== height) {
        var context = canvas.getContext('2d');
        if (!context) {
            return;
        }
        var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
        shown = Module['dalvoCanvasImage'] = {
            canvas: canvas, context: context, buffer: HEAPU8.buffer, at: rgba, width: width,
            height: height, image: new ImageData(pixels, width, height)
        };
    }
    shown.context.putImageData(shown.image, 0, 0, x, y, w, h);
});
// clang-format on

}  // namespace

void put_on_page_canvas(const std::uint32_t* rgba, int width, int height,
                        const std::vector<Rect>& areas) {
    for (const Rect& area : areas) {
        if (area.w > 0 && area.h > 0) {
            dalvo_put_canvas(rgba, width, height, area.x, area.y, area.w, area.h);
        }
    }
}
