// What depends on where the game runs: the platform's name, the process preparation before the
// window opens, the resource directory, the UI font with its fallbacks, and the mapping of press
// events to frame pixels. Free functions and constants only.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "constants.h"
#include "web/page_seam.h"
#include "window/window_fit.h"

// Fixed when the program is built.
#if defined(__EMSCRIPTEN__)
inline constexpr std::string_view PLATFORM_ID = "emscripten";
#elif defined(_WIN32)
inline constexpr std::string_view PLATFORM_ID = "win32";
#elif defined(__APPLE__)
inline constexpr std::string_view PLATFORM_ID = "darwin";
#elif defined(__linux__)
inline constexpr std::string_view PLATFORM_ID = "linux";
#elif defined(__FreeBSD__)
inline constexpr std::string_view PLATFORM_ID = "freebsd";
#elif defined(__OpenBSD__)
inline constexpr std::string_view PLATFORM_ID = "openbsd";
#elif defined(__NetBSD__)
inline constexpr std::string_view PLATFORM_ID = "netbsd";
#elif defined(__DragonFly__)
inline constexpr std::string_view PLATFORM_ID = "dragonfly";
#else
inline constexpr std::string_view PLATFORM_ID = "unknown";
#endif

inline constexpr bool IS_WEB_PLATFORM = PLATFORM_ID == "emscripten";

#if defined(_WIN32)
inline constexpr std::string_view FONT_RELATIVE_PATH = "assets\\fonts\\malgun.ttf";
#else
inline constexpr std::string_view FONT_RELATIVE_PATH = "assets/fonts/malgun.ttf";
#endif

// The Korean font that ships with the game: the last fallback, opened when neither a candidate
// file nor the system family can be.
inline constexpr std::string_view DEFAULT_FONT_RELATIVE_PATH =
    "assets/fonts/NotoSansCJKkr-Game.otf";

// The name of a platform identifier for the banner: "Windows", "macOS", "Linux" or the
// identifier itself.
std::string platform_name(std::string_view platform_id);
std::string get_platform();
// Whether a platform identifier names Windows, macOS or Linux (by its beginning).
bool is_windows_id(std::string_view platform_id);
bool is_macos_id(std::string_view platform_id);
bool is_linux_id(std::string_view platform_id);
bool is_windows();
bool is_macos();
bool is_linux();

// The system font family for a platform identifier: lower case, letters only.
std::string font_family_for(std::string_view platform_id);
std::string get_font_name();

// Process environment access, replaceable in tests.
struct Environment {
    std::function<std::optional<std::string>(const std::string&)> get;
    std::function<void(const std::string&, const std::string&)> set;
};
Environment process_environment();

// Linux outside the browser: SDL_AUDIODRIVER becomes "pulseaudio" when unset (an empty value is
// kept). Windows: the process is made DPI aware. Elsewhere nothing.
void setup_display_environment_for(std::string_view platform_id, const Environment& env);
void setup_display_environment();

// The display query: starts SDL's video if needed and reads the current display mode of the
// first display; no mode when either fails.
std::optional<DisplayMode> query_display_mode();

// The screen and font sizes, computed once at program start before anything is printed: from the
// display on the desktop, fixed in the browser.
DisplaySettings load_display_settings();

// The decorations a window manager is expected to put around a resizable window, known before
// the window exists: exact on Windows, a common title bar and border elsewhere.
WindowDecorations expected_window_decorations();

struct WindowOpening {
    SDL_Rect rect;
    // No window manager was known to frame the window: fit_window_to_its_borders looks at the
    // borders it got once it exists.
    bool borders_unknown = false;
};

// Where and how large SDL_CreateWindow opens the window of a frame_w x frame_h frame on the first
// display: the frame's size centred (SDL_WINDOWPOS_CENTERED) whenever that and the frame a known
// window manager adds fit the display's usable area, and always in the browser build; else as
// fit_window places it.
WindowOpening window_opening(int frame_w, int frame_h, bool web_build);

// Moves and shrinks an open window whose real borders, reported by SDL, leave the usable area, as
// fit_window places it with them; one that fits stays. False while SDL cannot tell the borders
// (none yet, or none on this platform).
bool fit_window_to_its_borders(SDL_Window* window, int frame_w, int frame_h);

// Starts the subsystems the game uses (video, events, timer) and, each on its own, the others;
// a failing audio, joystick or haptic start is ignored. False when video cannot start.
bool start_sdl();

// The directory of the executable (absolute, ending in a separator) or the working directory.
std::filesystem::path get_resource_dir();
std::filesystem::path get_resource_path(std::string_view relative_path);

// The first existing candidate of assets/fonts/malgun.ttf, malgun.ttf, NotoSansKR-VF.ttf under
// `resource_dir`.
std::optional<std::filesystem::path> font_path_in(const std::filesystem::path& resource_dir);
std::optional<std::filesystem::path> get_font_path();

// An installed font file and face index whose family, lower-cased and stripped to letters,
// equals `family`.
struct FontFace {
    std::filesystem::path file;
    int index = 0;
};
std::optional<FontFace> find_system_font(std::string_view family);

// Where a platform without fontconfig keeps its fonts: the Windows fonts folder (from the
// known-folder API) and, on macOS, the user's home.
struct SystemFontFolders {
    std::filesystem::path windows_fonts;
    std::filesystem::path home;
};
// The files that may hold `family` on Windows or macOS, in lookup order; empty elsewhere and for
// families of no known file.
std::vector<std::filesystem::path> system_font_files(std::string_view platform_id,
                                                     std::string_view family,
                                                     const SystemFontFolders& folders);
// The first of `files` that exists, as face 0.
std::optional<FontFace> first_existing_font(const std::vector<std::filesystem::path>& files);

// Where a UI font may come from, in lookup order; replaceable in tests.
struct FontSources {
    std::optional<std::filesystem::path> candidate;
    std::function<std::optional<FontFace>()> system_font;
    std::filesystem::path default_font;
};
FontSources ui_font_sources();

// Null only when even the default font cannot be opened.
std::unique_ptr<TtfFont> load_ui_font_from(int size, const FontSources& sources);
std::unique_ptr<TtfFont> load_ui_font(int size);

// Makes a UI font of one size; never null.
using FontLoader = std::function<std::unique_ptr<Font>(int size)>;
// The UI fonts of the game: each size looked up through the font fallbacks.
FontLoader ui_font_loader();
// The same lookup over `sources`, asking for the installed face once for all sizes: listing the
// installed fonts costs milliseconds, several times what opening a face does.
FontLoader font_loader_from(FontSources sources);

// Showing a file ---------------------------------------------------------------------------------

// What became of asking the desktop to show a file in the program it opens such files with.
enum class OpenOutcome { pending, opened, failed };
// A request under way, asked again (each frame) until it is no longer pending; never blocks.
using OpenRequest = std::function<OpenOutcome()>;
// Shows `file` as the desktop would on a double click: on Windows the shell's handler, told the
// plain path; on Linux and the BSDs xdg-open, and on macOS open, run without a shell, its exit
// status the answer. An opener still running after a few seconds has handed the file to a
// program that stays in the foreground, and counts as opened. Fails at once in the browser and
// where no opener is found.
OpenRequest open_with_desktop(const std::filesystem::path& file);

// The first executable file of that name in the directories of a PATH-style list (':'
// separated; an empty entry is the working directory, as the shell takes it).
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view path_list);

// Pointer mapping -------------------------------------------------------------------------------

double _clamp(double value, double minimum, double maximum);
// Looks the metrics up again, as the page may have changed them.
std::optional<Point> _map_web_client_to_screen(const MetricsSource& metrics, int surface_w,
                                               int surface_h, double client_x, double client_y);

// A left button or finger going down, as a position in surface pixels of a w x h surface.
std::optional<Point> get_touch_pos(const SDL_Event& event, int surface_w, int surface_h,
                                   bool is_web, const MetricsSource& metrics);
std::optional<Point> get_touch_pos(const SDL_Event& event, int surface_w, int surface_h);
