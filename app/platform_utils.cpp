#include "platform_utils.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <tuple>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#endif
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif
// Set by the build where fontconfig exists: Linux and the BSDs.
#if defined(DALVO_HAS_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include "utf8_path.h"
#include "window/window_manager.h"

bool is_windows_id(std::string_view platform_id) {
    return platform_id.starts_with("win");
}
bool is_macos_id(std::string_view platform_id) {
    return platform_id.starts_with("darwin");
}
bool is_linux_id(std::string_view platform_id) {
    return platform_id.starts_with("linux");
}

namespace {

#if defined(_WIN32)
// Keeps Windows from scaling the window on high-DPI displays. user32 is loaded by hand so that a
// system without the call still starts; the result does not matter. Once a process is enough.
void make_process_dpi_aware() {
    static const bool done = [] {
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        if (user32 == nullptr) {
            return true;
        }
        using SetProcessDPIAwareFn = BOOL(WINAPI*)();
        auto set_dpi_aware = reinterpret_cast<SetProcessDPIAwareFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (set_dpi_aware != nullptr) {
            set_dpi_aware();
        }
        FreeLibrary(user32);
        return true;
    }();
    static_cast<void>(done);
}

// The fonts folder wherever Windows keeps it; empty when the system does not say.
std::filesystem::path windows_fonts_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder))) {
        path = folder;
    }
    // Freed even when the call failed, as the API asks.
    CoTaskMemFree(folder);
    return path;
}
#endif

}  // namespace

std::string platform_name(std::string_view platform_id) {
    if (is_windows_id(platform_id)) {
        return "Windows";
    }
    if (is_macos_id(platform_id)) {
        return "macOS";
    }
    if (is_linux_id(platform_id)) {
        return "Linux";
    }
    return std::string(platform_id);
}

std::string get_platform() {
    return platform_name(PLATFORM_ID);
}
bool is_windows() {
    return is_windows_id(PLATFORM_ID);
}
bool is_macos() {
    return is_macos_id(PLATFORM_ID);
}
bool is_linux() {
    return is_linux_id(PLATFORM_ID);
}

std::string font_family_for(std::string_view platform_id) {
    if (is_windows_id(platform_id)) {
        return "malgungothic";
    }
    if (is_macos_id(platform_id)) {
        return "applegothic";
    }
    return "notosanscjkkr";
}

std::string get_font_name() {
    return font_family_for(PLATFORM_ID);
}

Environment process_environment() {
    return {
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            if (value == nullptr) {
                return std::nullopt;
            }
            return std::string(value);
        },
        [](const std::string& name, const std::string& value) {
#if defined(_WIN32)
            _putenv_s(name.c_str(), value.c_str());
#else
            setenv(name.c_str(), value.c_str(), 1);
#endif
        },
    };
}

void setup_display_environment_for(std::string_view platform_id, const Environment& env) {
    if (is_windows_id(platform_id)) {
#if defined(_WIN32)
        make_process_dpi_aware();
#endif
        return;
    }
    // SDL reads the variable when its audio starts. A value already there, even an empty one,
    // was chosen by the user and stays.
    if (is_linux_id(platform_id) && !IS_WEB_PLATFORM) {
        if (!env.get("SDL_AUDIODRIVER").has_value()) {
            env.set("SDL_AUDIODRIVER", "pulseaudio");
        }
    }
}

void setup_display_environment() {
    setup_display_environment_for(PLATFORM_ID, process_environment());
}

bool start_sdl() {
    // SDL_Init with every flag fails as a whole when one subsystem fails (no sound device, an
    // SDL_AUDIODRIVER naming a missing driver), so each is started on its own and only what the
    // game uses is required.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        return false;
    }
    for (Uint32 optional : {SDL_INIT_AUDIO, SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC,
                            SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR}) {
        if (SDL_WasInit(optional) == 0) {
            SDL_InitSubSystem(optional);
        }
    }
    return true;
}

std::optional<DisplayMode> query_display_mode() {
    if (!start_sdl()) {
        return std::nullopt;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) {
        return std::nullopt;
    }
    return DisplayMode{mode.w, mode.h};
}

DisplaySettings load_display_settings() {
    if (IS_WEB_PLATFORM) {
        return settings_for_screen(get_optimal_screen_size(std::nullopt, true));
    }
    return settings_for_screen(get_optimal_screen_size(query_display_mode(), false));
}

WindowDecorations expected_window_decorations() {
#if defined(_WIN32)
    // The frame Windows draws around a resizable window (SDL's style for one) at the DPI of this
    // DPI-aware process.
    RECT rect{0, 0, 0, 0};
    if (AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0)) {
        return {-rect.left, rect.right, -rect.top, rect.bottom};
    }
    return {8, 8, 31, 8};
#else
    // Unknown until the window manager has framed the window: a border and a title bar as tall
    // as the tallest common ones (GNOME's), so that the frame fits wherever the guess is wrong.
    return {4, 4, 36, 4};
#endif
}

namespace {

// The display's whole and usable areas where a window is placed for the player to see; none on
// the headless drivers, on which the tests, the benchmark and the fuzzers run the game, show
// nothing and have no panels to make room for, nor in the browser.
bool placement_areas(bool web_build, Rect& display, Rect& usable) {
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    SDL_Rect whole{};
    SDL_Rect free_area{};
    if (web_build || driver == "dummy" || driver == "offscreen" ||
        SDL_GetDisplayBounds(0, &whole) != 0 || SDL_GetDisplayUsableBounds(0, &free_area) != 0) {
        return false;
    }
    display = {whole.x, whole.y, whole.w, whole.h};
    usable = {free_area.x, free_area.y, free_area.w, free_area.h};
    return true;
}

}  // namespace

WindowOpening window_opening(int frame_w, int frame_h, bool web_build) {
    const SDL_Rect centred{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                           static_cast<int>(SDL_WINDOWPOS_CENTERED), frame_w, frame_h};
    Rect display;
    Rect usable;
    if (!placement_areas(web_build, display, usable)) {
        return {centred, false};
    }
    // Room is made for a frame only where a window manager is known to draw one; elsewhere the
    // window opens at the frame's size and its real borders are looked at once it exists.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool framed = window_manager_frames_windows(driver ? driver : "");
    const WindowDecorations decorations =
        framed ? expected_window_decorations() : WindowDecorations{};
    const WindowPlacement placement = fit_window(frame_w, frame_h, display, usable, decorations);
    if (placement.centred_on_display) {
        return {centred, !framed};
    }
#if defined(_WIN32) || defined(__APPLE__)
    // SDL places the client area there.
    const Rect& at = placement.client;
#else
    // An X window manager puts its frame's top left where the window asks to be.
    const Rect& at = placement.outer;
#endif
    return {{at.x, at.y, placement.client.w, placement.client.h}, !framed};
}

bool fit_window_to_its_borders(SDL_Window* window, int frame_w, int frame_h) {
    Rect display;
    Rect usable;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (!placement_areas(false, display, usable) ||
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 ||
        (top == 0 && left == 0 && bottom == 0 && right == 0)) {
        return false;
    }
    const WindowPlacement placement =
        fit_window(frame_w, frame_h, display, usable, {left, right, top, bottom});
    if (!placement.centred_on_display) {
        SDL_SetWindowSize(window, placement.client.w, placement.client.h);
        SDL_SetWindowPosition(window, placement.client.x, placement.client.y);
    }
    return true;
}

std::filesystem::path get_resource_dir() {
    // An installed copy keeps its fonts beside the executable, wherever it was started from.
    if (char* base = SDL_GetBasePath()) {
        std::filesystem::path dir = path_from_utf8(base);
        SDL_free(base);
        return dir;
    }
    std::error_code error;
    return std::filesystem::absolute(std::filesystem::current_path(error), error) / "";
}

std::filesystem::path get_resource_path(std::string_view relative_path) {
    return get_resource_dir() / path_from_utf8(relative_path);
}

std::optional<std::filesystem::path> font_path_in(const std::filesystem::path& resource_dir) {
    for (std::string_view candidate : {FONT_RELATIVE_PATH, std::string_view("malgun.ttf"),
                                       std::string_view("NotoSansKR-VF.ttf")}) {
        std::filesystem::path path = resource_dir / path_from_utf8(candidate);
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> get_font_path() {
    return font_path_in(get_resource_dir());
}

#if defined(DALVO_HAS_FONTCONFIG)
namespace {

struct FcConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// "Noto Sans CJK KR" -> "notosanscjkkr".
std::string letters_in_lower_case(const char* name) {
    std::string letters;
    for (const char* c = name; *c != '\0'; ++c) {
        if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')) {
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    return letters;
}

bool lists_family(FcPattern* font, std::string_view family) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        if (letters_in_lower_case(reinterpret_cast<const char*>(name)) == family) {
            return true;
        }
    }
    return false;
}

// How far a face is from a plain regular upright one: 0 for regular, more for lighter, bolder or
// slanted faces. A face that does not say counts as regular.
int distance_from_regular(FcPattern* font) {
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    return std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
}

// Of the faces `config` knows, the regular upright one of the family; among equally regular
// faces the first by file path and face index, so the choice does not depend on the font cache.
std::optional<FontFace> best_face_of(FcConfig* config, std::string_view family) {
    std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
    if (!config || !pattern || !objects) {
        return std::nullopt;
    }
    std::unique_ptr<FcFontSet, FcFontSetDeleter> fonts(
        FcFontList(config, pattern.get(), objects.get()));
    if (!fonts) {
        return std::nullopt;
    }
    std::optional<std::tuple<int, std::string, int>> best;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (!lists_family(font, family) ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        std::tuple<int, std::string, int> key{distance_from_regular(font),
                                              reinterpret_cast<const char*>(file), index};
        if (!best || key < *best) {
            best = std::move(key);
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return FontFace{path_from_utf8(std::get<1>(*best)), std::get<2>(*best)};
}

// The font and cache directories of fontconfig's own fonts.conf, without the dozens of files of
// matching rules it includes: reading those takes most of a lookup's 5-8 ms, and a list by family
// needs none of them.
constexpr const char* STANDARD_FONT_DIRS =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
    "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
    "<cachedir>~/.fontconfig</cachedir></fontconfig>";

std::unique_ptr<FcConfig, FcConfigDeleter> standard_dirs_config() {
    std::unique_ptr<FcConfig, FcConfigDeleter> config(FcConfigCreate());
    if (!config ||
        !FcConfigParseAndLoadFromMemory(
            config.get(), reinterpret_cast<const FcChar8*>(STANDARD_FONT_DIRS), FcFalse) ||
        !FcConfigBuildFonts(config.get())) {
        return nullptr;
    }
    return config;
}

// A configuration of the user's own choosing is read whole.
bool fontconfig_chosen_by_user() {
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The standard font directories first; a family found in none of them is looked up again with
// the whole configuration, which may name more directories.
std::optional<FontFace> find_system_font(std::string_view family) {
    if (!fontconfig_chosen_by_user()) {
        if (std::optional<FontFace> face = best_face_of(standard_dirs_config().get(), family)) {
            return face;
        }
    }
    std::unique_ptr<FcConfig, FcConfigDeleter> config(FcInitLoadConfigAndFonts());
    return best_face_of(config.get(), family);
}
#else
namespace {

SystemFontFolders system_font_folders() {
    SystemFontFolders folders;
#if defined(_WIN32)
    folders.windows_fonts = windows_fonts_folder();
#else
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.home = path_from_utf8(home);
    }
#endif
    return folders;
}

}  // namespace

// Windows and macOS keep the family's file in known folders; the browser build has none.
std::optional<FontFace> find_system_font(std::string_view family) {
    return first_existing_font(system_font_files(PLATFORM_ID, family, system_font_folders()));
}
#endif

std::vector<std::filesystem::path> system_font_files(std::string_view platform_id,
                                                     std::string_view family,
                                                     const SystemFontFolders& folders) {
    std::vector<std::filesystem::path> files;
    if (is_windows_id(platform_id) && family == "malgungothic" && !folders.windows_fonts.empty()) {
        files.push_back(folders.windows_fonts / "malgun.ttf");
    }
    // The user's fonts win over the machine's, and those over the system's, as on macOS itself;
    // newer systems keep AppleGothic among the supplemental fonts.
    if (is_macos_id(platform_id) && family == "applegothic") {
        if (!folders.home.empty()) {
            files.push_back(folders.home / "Library/Fonts/AppleGothic.ttf");
        }
        for (const char* dir :
             {"/Library/Fonts", "/System/Library/Fonts/Supplemental", "/System/Library/Fonts"}) {
            files.push_back(std::filesystem::path(dir) / "AppleGothic.ttf");
        }
    }
    return files;
}

std::optional<FontFace> first_existing_font(const std::vector<std::filesystem::path>& files) {
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            return FontFace{file, 0};
        }
    }
    return std::nullopt;
}

FontSources ui_font_sources() {
    return {
        get_font_path(),
        [] { return find_system_font(get_font_name()); },
        get_resource_path(DEFAULT_FONT_RELATIVE_PATH),
    };
}

namespace {

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// Unmaps the file when the font that reads it is closed.
int close_mapped_file(SDL_RWops* file) {
    munmap(file->hidden.mem.base,
           static_cast<std::size_t>(file->hidden.mem.stop - file->hidden.mem.base));
    SDL_FreeRW(file);
    return 0;
}

// The font file mapped into memory: FreeType reads every glyph's outline in several small
// pieces, each a seek and a read call on a file, and the menu alone loads over a hundred.
// Null when the file cannot be mapped.
SDL_RWops* map_font_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    void* data = MAP_FAILED;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        status.st_size <= std::numeric_limits<int>::max()) {
        data =
            mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromConstMem(data, static_cast<int>(status.st_size));
    if (file == nullptr) {
        munmap(data, static_cast<std::size_t>(status.st_size));
        return nullptr;
    }
    file->close = close_mapped_file;
    return file;
}
#endif

#if defined(__EMSCRIPTEN__)
int close_loaded_file(SDL_RWops* file) {
    SDL_free(file->hidden.mem.base);
    SDL_FreeRW(file);
    return 0;
}

// The font file read whole into memory: each of FreeType's small reads of it would otherwise be
// a call out to the runtime's file system, which is script, and a phone's start-up pays for
// thousands of them. Null when the file cannot be read.
SDL_RWops* load_font_file(const std::filesystem::path& path) {
    std::size_t size = 0;
    void* data = SDL_LoadFile(utf8_of(path).c_str(), &size);
    if (data == nullptr) {
        return nullptr;
    }
    SDL_RWops* file = nullptr;
    if (size > 0 && size <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        file = SDL_RWFromConstMem(data, static_cast<int>(size));
    }
    if (file == nullptr) {
        SDL_free(data);
        return nullptr;
    }
    file->close = close_loaded_file;
    return file;
}
#endif

// A face of a font file at `size`, as TTF_OpenFontIndex opens it; null when it cannot be opened.
TTF_Font* open_font_file(const std::filesystem::path& path, int size, int index) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    if (SDL_RWops* mapped = map_font_file(path)) {
        return TTF_OpenFontIndexRW(mapped, 1, size, index);
    }
#elif defined(__EMSCRIPTEN__)
    if (SDL_RWops* loaded = load_font_file(path)) {
        return TTF_OpenFontIndexRW(loaded, 1, size, index);
    }
#endif
    return TTF_OpenFontIndex(utf8_of(path).c_str(), size, index);
}

}  // namespace

std::unique_ptr<TtfFont> load_ui_font_from(int size, const FontSources& sources) {
    if (TTF_WasInit() == 0) {
        TTF_Init();
    }
    // A candidate that cannot be opened sends the lookup to the system family, not to the next
    // candidate.
    TtfFontPtr font;
    if (sources.candidate) {
        font.reset(open_font_file(*sources.candidate, size, 0));
    }
    if (!font && sources.system_font) {
        if (const std::optional<FontFace> face = sources.system_font()) {
            font.reset(open_font_file(face->file, size, face->index));
        }
    }
    // No installed face of the family, or one that will not open: the shipped font.
    if (!font) {
        font.reset(open_font_file(sources.default_font, size, 0));
    }
    if (!font) {
        return nullptr;
    }
    return std::make_unique<TtfFont>(std::move(font), size);
}

std::unique_ptr<TtfFont> load_ui_font(int size) {
    return load_ui_font_from(size, ui_font_sources());
}

namespace {

// Stands in when not even the shipped font opens: the screens keep their layout, without text.
class BlankFont final : public Font {
public:
    explicit BlankFont(int size) : line_height_(size + size / 4) {}
    int line_height() const override { return line_height_; }
    TextSize text_size(std::string_view) const override { return {0, line_height_}; }
    SurfacePtr render(std::string_view, Color) const override { return nullptr; }

private:
    int line_height_;
};

}  // namespace

FontLoader ui_font_loader() {
    return font_loader_from(ui_font_sources());
}

FontLoader font_loader_from(FontSources sources) {
    if (sources.system_font) {
        struct Lookup {
            bool done = false;
            std::optional<FontFace> face;
        };
        // Shared by every copy of the loader.
        auto lookup = std::make_shared<Lookup>();
        sources.system_font = [find = std::move(sources.system_font), lookup] {
            if (!lookup->done) {
                lookup->face = find();
                lookup->done = true;
            }
            return lookup->face;
        };
    }
    // The face the first font was opened on serves every later size; shared by every copy of
    // the loader, and kept alive by the fonts made on it.
    auto shared_face = std::make_shared<std::weak_ptr<TtfFace>>();
    return [sources = std::move(sources), shared_face](int size) -> std::unique_ptr<Font> {
        if (const std::shared_ptr<TtfFace> face = shared_face->lock()) {
            return std::make_unique<TtfFont>(face, size);
        }
        if (std::unique_ptr<TtfFont> font = load_ui_font_from(size, sources)) {
            *shared_face = font->face();
            return font;
        }
        return std::make_unique<BlankFont>(size);
    };
}

// Showing a file ---------------------------------------------------------------------------------

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view path_list) {
    for (;;) {
        const std::size_t colon = path_list.find(':');
        const std::string_view dir = path_list.substr(0, colon);
        const std::filesystem::path candidate =
            (dir.empty() ? std::filesystem::path(".") : path_from_utf8(dir)) / path_from_utf8(name);
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
#else
            return candidate;
#endif
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        path_list.remove_prefix(colon + 1);
    }
}

namespace {

OpenRequest answered(OpenOutcome outcome) {
    return [outcome] { return outcome; };
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#if defined(__APPLE__)
constexpr std::string_view DESKTOP_OPENER = "open";
#else
constexpr std::string_view DESKTOP_OPENER = "xdg-open";
#endif
// xdg-open hands the file on and ends at once; with no desktop environment it may instead run
// the browser itself and wait for it to close, which counts as opened once it has lasted this long.
constexpr auto OPENER_GRACE = std::chrono::seconds(4);

// The opener started on `file` with its standard input on /dev/null; no process when it cannot
// be started.
std::optional<pid_t> spawn_opener(const std::filesystem::path& opener,
                                  const std::filesystem::path& file) {
    std::string program = opener.string();
    std::string target = file.string();
    std::array<char*, 3> argv{program.data(), target.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const bool started =
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? std::optional(pid) : std::nullopt;
}
#endif

}  // namespace

OpenRequest open_with_desktop(const std::filesystem::path& file) {
#if defined(__EMSCRIPTEN__)
    static_cast<void>(file);
    return answered(OpenOutcome::failed);
#elif defined(_WIN32)
    // The shell's handlers of a file type may be COM objects. A file URL with a percent-encoded
    // Hangul path is not found by the shell; the plain path is.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return answered(result > 32 ? OpenOutcome::opened : OpenOutcome::failed);
#else
    const char* path_list = std::getenv("PATH");
    const std::optional<std::filesystem::path> opener =
        find_program(DESKTOP_OPENER, path_list != nullptr ? path_list : "/usr/bin:/bin");
    std::error_code error;
    // Absolute, so that the opener never takes it for one of its options.
    const std::filesystem::path target = std::filesystem::absolute(file, error);
    if (!opener || error) {
        return answered(OpenOutcome::failed);
    }
    const std::optional<pid_t> pid = spawn_opener(*opener, target);
    if (!pid) {
        return answered(OpenOutcome::failed);
    }
    const auto deadline = std::chrono::steady_clock::now() + OPENER_GRACE;
    return [pid = *pid, deadline, outcome = std::optional<OpenOutcome>()]() mutable {
        if (outcome) {
            return *outcome;
        }
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenOutcome::opened
                                                                    : OpenOutcome::failed;
        } else if (ended < 0) {
            outcome = OpenOutcome::failed;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            outcome = OpenOutcome::opened;
        }
        return outcome.value_or(OpenOutcome::pending);
    };
#endif
}

// Pointer mapping -------------------------------------------------------------------------------

// A NaN value gives the minimum, so a broken number lands on the edge rather than in a
// conversion to int.
double _clamp(double value, double minimum, double maximum) {
    if (std::isnan(value)) {
        return minimum;
    }
    return std::max(minimum, std::min(maximum, value));
}

namespace {

// rel lies in 0..1, so the product stays within 0..size and converts safely.
int scale_fraction(double rel, int size) {
    return static_cast<int>(std::trunc(rel * size));
}

}  // namespace

// A canvas with a usable size but no left or top is taken to sit at the page's origin.
std::optional<Point> _map_web_client_to_screen(const MetricsSource& metrics, int surface_w,
                                               int surface_h, double client_x, double client_y) {
    const std::optional<CanvasMetrics> m = metrics ? metrics() : std::nullopt;
    if (!m || !m->width || !m->height || *m->width == 0.0 || *m->height == 0.0) {
        return std::nullopt;
    }
    const double rel_x = (client_x - m->left.value_or(0.0)) / *m->width;
    const double rel_y = (client_y - m->top.value_or(0.0)) / *m->height;
    // Infinite or meaningless numbers from the page are no position.
    if (std::isnan(rel_x) || std::isnan(rel_y)) {
        return std::nullopt;
    }
    return Point{scale_fraction(_clamp(rel_x, 0.0, 1.0), surface_w),
                 scale_fraction(_clamp(rel_y, 0.0, 1.0), surface_h)};
}

std::optional<Point> get_touch_pos(const SDL_Event& event, int surface_w, int surface_h,
                                   bool is_web, const MetricsSource& metrics) {
    // The mouse position is taken as SDL reports it, in the browser too.
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button != SDL_BUTTON_LEFT) {
            return std::nullopt;
        }
        return Point{event.button.x, event.button.y};
    }
    if (event.type != SDL_FINGERDOWN) {
        return std::nullopt;
    }
    const double x = event.tfinger.x;
    const double y = event.tfinger.y;
    // In the browser the canvas is shown scaled and moved on the page: the page's own record of
    // the press wins, then the finger's coordinates read against the page's viewport.
    if (is_web) {
        if (const std::optional<CanvasMetrics> m = metrics ? metrics() : std::nullopt) {
            if (m->clientX && m->clientY) {
                if (auto pos = _map_web_client_to_screen(metrics, surface_w, surface_h, *m->clientX,
                                                         *m->clientY)) {
                    return pos;
                }
            }
            if (m->viewportWidth && m->viewportHeight && *m->viewportWidth != 0.0 &&
                *m->viewportHeight != 0.0) {
                if (auto pos =
                        _map_web_client_to_screen(metrics, surface_w, surface_h,
                                                  x * *m->viewportWidth, y * *m->viewportHeight)) {
                    return pos;
                }
            }
        }
    }
    if (std::isnan(x) || std::isnan(y)) {
        return std::nullopt;
    }
    return Point{scale_fraction(_clamp(x, 0.0, 1.0), surface_w),
                 scale_fraction(_clamp(y, 0.0, 1.0), surface_h)};
}

std::optional<Point> get_touch_pos(const SDL_Event& event, int surface_w, int surface_h) {
    return get_touch_pos(event, surface_w, surface_h, IS_WEB_PLATFORM, page_canvas_metrics());
}
