// The page's settings dialog (web/js/settings.js) shows the rows of the desktop's settings
// screen, worked out by the same table: the page hands over the options object it keeps, with
// its length so that a NUL in it cuts nothing, and reads the answer before it calls again.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>

#include "screens/settings_screen.h"

namespace {

std::string_view text_of(const char* bytes, int length) {
    return bytes == nullptr || length <= 0
               ? std::string_view()
               : std::string_view(bytes, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* dalvo_settings_rows(const char* options, int length) {
    static std::string json;
    json = settings_rows_json(text_of(options, length));
    return json.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* dalvo_step_setting(const char* options, int length,
                                                               int row, int direction) {
    static std::string json;
    json = stepped_options_json(text_of(options, length), row, direction);
    return json.c_str();
}
