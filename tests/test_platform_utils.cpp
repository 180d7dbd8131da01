#include "platform_utils.h"
#include "sdl_events.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A collection of ten faces. The first is the Japanese one and index 1 the Korean one, which
// several tests use to tell which source a font came from; those tests skip when the file is not
// installed.
const fs::path NOTO_CJK_REGULAR = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A fresh directory of its own for each test, removed at the end.
class TempDir {
public:
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, which pattern.data()
    // gives. If it fails, path_ stays empty, and a test can check for that before it writes
    // anything.
    TempDir() {
        std::string pattern = (fs::path(testing::TempDir()) / "platform_utils_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // The overload with an error code reports a failure there instead of throwing, which in a
    // destructor would end the program. Links made by link_file are removed themselves; the fonts
    // they point to stay.
    ~TempDir() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The temporary stream closes at the end of its statement, so the text is in the file by the time
// this returns and the code under test can read it.
void write_text_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void link_file(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// ---------------------------------------------------------------------------------------------

struct PlatformCase {
    std::string id;
    std::string name;
    std::string family;
    bool windows;
    bool macos;
    // The trailing underscore keeps the member clear of linux, which GCC predefines as a macro in
    // its GNU modes.
    bool linux_;
};

// Only the start of the identifier counts: "linux2" is still Linux, while "darwin" holds "win" at
// its end and must not pass for Windows. An identifier of no known platform is its own name, gets
// the Noto family and answers false to all three questions, the empty one included.
TEST(PlatformUtils, PlatformIdentifiersByTheirBeginning) {
    const std::vector<PlatformCase> cases = {
        {"linux", "Linux", "notosanscjkkr", false, false, true},
        {"linux2", "Linux", "notosanscjkkr", false, false, true},
        {"win32", "Windows", "malgungothic", true, false, false},
        {"windows", "Windows", "malgungothic", true, false, false},
        {"darwin", "macOS", "applegothic", false, true, false},
        {"emscripten", "emscripten", "notosanscjkkr", false, false, false},
        {"freebsd", "freebsd", "notosanscjkkr", false, false, false},
        {"", "", "notosanscjkkr", false, false, false},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\"");
        EXPECT_EQ(platform_name(c.id), c.name);
        EXPECT_EQ(font_family_for(c.id), c.family);
        EXPECT_EQ(is_windows_id(c.id), c.windows);
        EXPECT_EQ(is_macos_id(c.id), c.macos);
        EXPECT_EQ(is_linux_id(c.id), c.linux_);
    }
}

// ---------------------------------------------------------------------------------------------

// An environment held in a map, counting the writes.
struct FakeEnvironment {
    std::map<std::string, std::string> vars;
    // Counts each write, even one that stores the value already there, so a needless write shows
    // up as well.
    int sets = 0;

    // Both functions hold a pointer to this object, so it must outlive the view and stay where it
    // is.
    Environment view() {
        return {
            [this](const std::string& name) -> std::optional<std::string> {
                // find leaves the map as it is. Indexing with [] would add an empty entry on a
                // mere read and spoil the later check of the map's size.
                auto it = vars.find(name);
                if (it == vars.end()) {
                    return std::nullopt;
                }
                return it->second;
            },
            [this](const std::string& name, const std::string& value) {
                vars[name] = value;
                ++sets;
            },
        };
    }
};

// An unset optional means that the variable does not exist, which differs from a variable holding
// an empty text: on Linux the first is filled in and the second is left alone.
struct EnvironmentCase {
    std::string id;
    std::optional<std::string> before;
    std::optional<std::string> after;
};

TEST(PlatformUtils, AudioDriverIsPreparedOnlyOnLinuxAndOnlyWhenUnset) {
    const std::vector<EnvironmentCase> cases = {
        {"linux", std::nullopt, "pulseaudio"},
        {"linux2", std::nullopt, "pulseaudio"},
        {"linux", "alsa", "alsa"},
        {"linux", "", ""},
        {"win32", std::nullopt, std::nullopt},
        {"darwin", std::nullopt, std::nullopt},
        {"emscripten", std::nullopt, std::nullopt},
        {"freebsd", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"darwin", "alsa", "alsa"},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\", before \"" + c.before.value_or("<unset>") + "\"");
        FakeEnvironment env;
        if (c.before) {
            env.vars["SDL_AUDIODRIVER"] = *c.before;
        }
        setup_display_environment_for(c.id, env.view());
        if (c.after) {
            EXPECT_EQ(env.vars["SDL_AUDIODRIVER"], *c.after);
        } else {
            EXPECT_FALSE(env.vars.contains("SDL_AUDIODRIVER"));
        }
        // This groups as (before || !after) ? 0 : 1. One write is expected only where the variable
        // starts unset and ends set, as with "linux" and no value; "linux" with "alsa" and
        // "darwin" with nothing both expect 0.
        EXPECT_EQ(env.sets, c.before || !c.after ? 0 : 1);
        // The map may hold SDL_AUDIODRIVER or nothing, so a write to another variable fails here.
        EXPECT_EQ(env.vars.size(), c.after ? 1u : 0u);
    }
}

TEST(PlatformUtils, ProcessEnvironmentReadsAndWritesTheRealVariables) {
    // The process id in the name makes it very unlikely that the variable was inherited, which the
    // first check relies on.
    const std::string name = "DALVO_PLATFORM_TEST_" + std::to_string(getpid());
    const Environment env = process_environment();
    EXPECT_EQ(env.get(name), std::nullopt);
    env.set(name, "");
    // A variable set to the empty text must read as present and empty, not as unset.
    EXPECT_EQ(env.get(name), "");
    env.set(name, "값");
    EXPECT_EQ(env.get(name), "값");
    EXPECT_STREQ(std::getenv(name.c_str()), "값");
    unsetenv(name.c_str());
}

TEST(PlatformUtils, SetupDisplayEnvironmentActsOnTheProcess) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // The value is copied before the call, since the text getenv points to may change or go away
    // once the environment is written.
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    setup_display_environment();
    const char* after = std::getenv("SDL_AUDIODRIVER");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::string(after), saved.value_or("pulseaudio"));
    // Only a value this test brought in is taken out again. One that was there before has just
    // been shown to be unchanged.
    if (!saved) {
        unsetenv("SDL_AUDIODRIVER");
    }
}

// ---------------------------------------------------------------------------------------------

TEST(PlatformUtils, ResourcesLieBesideTheExecutable) {
    const fs::path dir = get_resource_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_EQ(dir.native().back(), '/');
    // canonical resolves the link /proc/self/exe and drops the trailing slash checked above, so
    // both sides can be compared as plain directories.
    EXPECT_EQ(fs::canonical(dir), fs::canonical("/proc/self/exe").parent_path());

    const fs::path joined = get_resource_path("assets/fonts/none-such.ttf");
    EXPECT_TRUE(joined.is_absolute());
    EXPECT_EQ(joined, dir / "assets/fonts/none-such.ttf");
    // Joining a path does not look at the disk: a file that is not there still gets its full path,
    // and the caller has to find out whether it exists.
    EXPECT_FALSE(fs::exists(joined));

    // The tests carry the shipped font as the game does.
    const FontSources sources = ui_font_sources();
    EXPECT_EQ(sources.default_font, get_resource_path(DEFAULT_FONT_RELATIVE_PATH));
    EXPECT_TRUE(fs::exists(sources.default_font));
}

// The files are created relative to a fresh directory; found is the one expected back, or unset
// when none of them is a candidate.
struct FontPathCase {
    std::string name;
    std::vector<std::string> files;
    std::optional<std::string> found;
};

// The cases fix the order: assets/fonts/malgun.ttf, then malgun.ttf, then NotoSansKR-VF.ttf. "all
// three" creates them in the reverse order, so the order of creation cannot be what decides.
TEST(PlatformUtils, FontPathIsTheFirstCandidateThatExists) {
    const std::vector<FontPathCase> cases = {
        {"nothing", {}, std::nullopt},
        {"assets only", {"assets/fonts/malgun.ttf"}, "assets/fonts/malgun.ttf"},
        {"top malgun only", {"malgun.ttf"}, "malgun.ttf"},
        {"top noto only", {"NotoSansKR-VF.ttf"}, "NotoSansKR-VF.ttf"},
        {"all three",
         {"NotoSansKR-VF.ttf", "malgun.ttf", "assets/fonts/malgun.ttf"},
         "assets/fonts/malgun.ttf"},
        {"both at the top", {"NotoSansKR-VF.ttf", "malgun.ttf"}, "malgun.ttf"},
        {"assets and noto",
         {"NotoSansKR-VF.ttf", "assets/fonts/malgun.ttf"},
         "assets/fonts/malgun.ttf"},
        {"noto under assets is no candidate", {"assets/fonts/NotoSansKR-VF.ttf"}, std::nullopt},
        {"noto under assets beside top noto",
         {"assets/fonts/NotoSansKR-VF.ttf", "NotoSansKR-VF.ttf"},
         "NotoSansKR-VF.ttf"},
        {"other names", {"assets/malgun.ttf", "fonts/malgun.ttf", "MALGUN.TTF"}, std::nullopt},
    };
    for (const FontPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        for (const std::string& file : c.files) {
            // One letter is no font, and the file is still found: this search asks whether a file
            // exists, not whether it opens. Opening is left to load_ui_font_from.
            write_text_file(dir.path() / file, "x");
        }
        const std::optional<fs::path> found = font_path_in(dir.path());
        if (c.found) {
            EXPECT_EQ(found, dir.path() / *c.found);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct OpenedFace {
    std::string family;
    // How many faces the opened file holds. This is what separates the installed collection, with
    // 10, from the shipped font, with 1, when both report the same Korean family.
    long faces = 0;
    int line_height = 0;
};

// SDL_ttf may return null for a face without a family name, and building a std::string from null
// is undefined, so null becomes the empty text.
OpenedFace describe(const TtfFont& font) {
    const char* family = TTF_FontFaceFamilyName(font.get());
    return {family ? family : "", TTF_FontFaces(font.get()), font.line_height()};
}

// Three faces that tell each other apart: the collection's first face (JP), its Korean face at
// index 1 and the shipped single-face subset.
class PlatformUtilsFont : public testing::Test {
protected:
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests below
    // can rely on the collection, the directory and the broken file being there.
    void SetUp() override {
        if (!fs::exists(NOTO_CJK_REGULAR)) {
            GTEST_SKIP() << "fonts-noto-cjk is not installed";
        }
        ASSERT_FALSE(dir_.path().empty());
        broken_ = dir_.path() / "broken.ttf";
        write_text_file(broken_, "this is not a font\n");
    }

    TempDir dir_;
    fs::path broken_;
    const fs::path shipped_ = DALVO_TEST_FONT;
    static constexpr int SIZE = 30;
};

// What each of the three sources holds in a case: a font that opens, a file that exists but is no
// font, or nothing at all.
enum class Source { good, broken, missing };
enum class Expect { candidate, system, fallback, none };

// Besides the font expected, a case says how often the system lookup may run: not at all when the
// candidate opens, and otherwise once, even when every source fails.
struct UiFontCase {
    std::string name;
    Source candidate;
    Source system;
    Source fallback;
    Expect result;
    int system_lookups;
};

// The order is candidate, system font, default. A source that is present but cannot be opened
// counts like one that is missing, and no font comes back only when all three fail.
TEST_F(PlatformUtilsFont, EachSourceInTurn) {
    const std::vector<UiFontCase> cases = {
        {"candidate opens", Source::good, Source::good, Source::good, Expect::candidate, 0},
        {"candidate alone", Source::good, Source::missing, Source::missing, Expect::candidate, 0},
        {"broken candidate", Source::broken, Source::good, Source::good, Expect::system, 1},
        {"no candidate", Source::missing, Source::good, Source::good, Expect::system, 1},
        {"no family installed", Source::missing, Source::missing, Source::good, Expect::fallback,
         1},
        {"system file broken", Source::missing, Source::broken, Source::good, Expect::fallback, 1},
        {"all broken but default", Source::broken, Source::broken, Source::good, Expect::fallback,
         1},
        {"everything missing", Source::missing, Source::missing, Source::missing, Expect::none, 1},
        {"everything broken", Source::broken, Source::broken, Source::broken, Expect::none, 1},
    };
    for (const UiFontCase& c : cases) {
        SCOPED_TRACE(c.name);
        int lookups = 0;
        FontSources sources;
        // For Source::missing neither branch runs, so the candidate stays unset, as when
        // font_path_in finds nothing.
        if (c.candidate == Source::good) {
            sources.candidate = NOTO_CJK_REGULAR;
        } else if (c.candidate == Source::broken) {
            sources.candidate = broken_;
        }
        // The lambda refers to lookups and c, which live for this turn of the loop, and so does
        // sources, which holds it.
        sources.system_font = [&]() -> std::optional<FontFace> {
            ++lookups;
            switch (c.system) {
                case Source::good:
                    // Index 1 is the Korean face of the very file used as the good candidate. The
                    // candidate carries no index and opens at the Japanese face, so the family
                    // name shows which of the two was taken.
                    return FontFace{NOTO_CJK_REGULAR, 1};
                case Source::broken:
                    return FontFace{broken_, 0};
                case Source::missing:
                    break;
            }
            return std::nullopt;
        };
        // A default font cannot be unset, so the missing one is a path in the temporary directory
        // at which no file was made.
        sources.default_font = c.fallback == Source::good     ? shipped_
                               : c.fallback == Source::broken ? broken_
                                                              : dir_.path() / "none.otf";

        const std::unique_ptr<TtfFont> font = load_ui_font_from(SIZE, sources);
        // Checked before the branch for no font, so that the cases in which everything fails have
        // their lookups counted too.
        EXPECT_EQ(lookups, c.system_lookups);
        if (c.result == Expect::none) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        const OpenedFace face = describe(*font);
        switch (c.result) {
            case Expect::candidate:
                EXPECT_EQ(face.family, "Noto Sans CJK JP");
                EXPECT_EQ(face.faces, 10);
                break;
            case Expect::system:
                EXPECT_EQ(face.family, "Noto Sans CJK KR");
                EXPECT_EQ(face.faces, 10);
                break;
            case Expect::fallback:
                // The system face has this same family name, so the face count on the next line is
                // what proves that the default font was opened.
                EXPECT_EQ(face.family, "Noto Sans CJK KR");
                EXPECT_EQ(face.faces, 1);
                break;
            // Not reached, since these cases left the loop's turn above; the label lets the switch
            // name each value of the enum.
            case Expect::none:
                break;
        }
        EXPECT_GT(face.line_height, SIZE);
        EXPECT_GT(font->text_size("지시 따르기").w, 0);
    }
}

TEST_F(PlatformUtilsFont, CandidateOpensAtTheAskedSize) {
    // The system lookup finds nothing and the default path does not exist, so a font that comes
    // back can only be the candidate.
    FontSources sources{shipped_, [] { return std::optional<FontFace>(); }, dir_.path() / "x"};
    const std::unique_ptr<TtfFont> font = load_ui_font_from(SIZE, sources);
    ASSERT_NE(font, nullptr);
    TtfFontPtr direct(TTF_OpenFont(shipped_.c_str(), SIZE));
    ASSERT_NE(direct, nullptr);
    // The same file opened directly at the same size must agree in line height, so the requested
    // size reaches SDL_ttf unchanged.
    EXPECT_EQ(font->line_height(), TTF_FontLineSkip(direct.get()));
    const std::unique_ptr<TtfFont> larger = load_ui_font_from(2 * SIZE, sources);
    ASSERT_NE(larger, nullptr);
    EXPECT_GT(larger->line_height(), font->line_height());
}

TEST_F(PlatformUtilsFont, UnopenableFirstCandidateGoesToTheSystemFontNotTheNextCandidate) {
    write_text_file(dir_.path() / "assets/fonts/malgun.ttf", "not a font either\n");
    // The two lower candidates are links to a font that works. If the loader went on through the
    // candidates, it would open one of them and report the Korean family.
    link_file(shipped_, dir_.path() / "malgun.ttf");
    link_file(shipped_, dir_.path() / "NotoSansKR-VF.ttf");
    FontSources sources{font_path_in(dir_.path()),
                        [] {
                            // Index 0 is the Japanese face, a family that neither the links nor
                            // the default font can give.
                            return std::optional<FontFace>(FontFace{NOTO_CJK_REGULAR, 0});
                        },
                        shipped_};
    // Makes sure the unreadable file really is the candidate chosen; without that the rest of the
    // test would prove nothing.
    ASSERT_EQ(sources.candidate, dir_.path() / "assets/fonts/malgun.ttf");
    const std::unique_ptr<TtfFont> font = load_ui_font_from(SIZE, sources);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(describe(*font).family, "Noto Sans CJK JP");
}

#if defined(__linux__)
// How many times the process has `file` mapped, from /proc/self/maps.
int mappings_of(const fs::path& file) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        // A line of maps ends with the mapped file's path after spaces, so the space in front
        // keeps a longer path with the same ending from counting. The result is the number of such
        // lines.
        if (line.ends_with(" " + file.string())) {
            ++count;
        }
    }
    return count;
}

TEST_F(PlatformUtilsFont, FontFileStaysMappedExactlyAsLongAsItsFont) {
    // A copy under a name of its own, so that the shipped file opened elsewhere in the process is
    // not counted.
    const fs::path copy = dir_.path() / "shipped.otf";
    fs::copy_file(shipped_, copy);
    // A font file cut short maps, fails to open as a font and is unmapped at once.
    const fs::path cut = dir_.path() / "cut.otf";
    {
        std::ifstream in(shipped_, std::ios::binary);
        // The first 2000 bytes only: the file exists and begins like a font, but the rest of its
        // data is gone.
        std::string head(2000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(cut, std::ios::binary) << head;
    }
    // The cut file is the candidate, there is no system lookup, and the copy is the default. One
    // load therefore tries and gives up a bad file before it opens a good one.
    const FontSources sources{cut, {}, copy};
    {
        const std::unique_ptr<TtfFont> font = load_ui_font_from(SIZE, sources);
        ASSERT_NE(font, nullptr);
        // The font reads its data from the mapping while it lives, so the mapping must be there
        // now and gone only after the inner scope has destroyed the font.
        EXPECT_EQ(mappings_of(copy), 1);
        EXPECT_EQ(mappings_of(cut), 0);
        // Read from the mapping, the font renders as from the file.
        TtfFontPtr direct(TTF_OpenFont(shipped_.c_str(), SIZE));
        ASSERT_NE(direct, nullptr);
        const TextSize size = font->text_size("먼저 파란 컵");
        int w = 0;
        int h = 0;
        // Width and height must match those of the same file opened by path, which shows that the
        // font is read correctly from memory.
        ASSERT_EQ(TTF_SizeUTF8(direct.get(), "먼저 파란 컵", &w, &h), 0);
        EXPECT_EQ(size.w, w);
        EXPECT_EQ(size.h, h);
    }
    EXPECT_EQ(mappings_of(copy), 0);
}
#endif

TEST(PlatformUtils, UiFontLoadsOnThisMachine) {
    const std::unique_ptr<TtfFont> font = load_ui_font(28);
    ASSERT_NE(font, nullptr);
    // Without a candidate file both the system family and the shipped font are this face.
    if (!get_font_path()) {
        EXPECT_EQ(describe(*font).family, "Noto Sans CJK KR");
    }
    EXPECT_GT(font->text_size("먼저 파란 컵").w, 0);
    EXPECT_NE(font->render("먼저 파란 컵", Color{0, 0, 0}), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST(PlatformUtils, SystemFontByNormalisedFamily) {
    if (!fs::exists(NOTO_CJK_REGULAR)) {
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    }
    // The Bold collection sorts first and holds the same family: the regular face is preferred.
    const std::optional<FontFace> face = find_system_font("notosanscjkkr");
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->file, NOTO_CJK_REGULAR);
    // A collection's path alone would open its first, Japanese face, so the index has to come back
    // along with the file.
    EXPECT_EQ(face->index, 1);

    const std::optional<FontFace> mono = find_system_font("notosansmonocjkkr");
    ASSERT_TRUE(mono.has_value());
    EXPECT_EQ(mono->file, NOTO_CJK_REGULAR);
    // The monospaced Korean family lies in the same collection, so the match must be made for each
    // face and not once for each file.
    EXPECT_EQ(mono->index, 6);

    EXPECT_EQ(find_system_font("nosuchfamilyatall"), std::nullopt);
    // An empty name must match nothing, rather than every family.
    EXPECT_EQ(find_system_font(""), std::nullopt);
    // The name is compared whole, not as a prefix.
    EXPECT_EQ(find_system_font("notosanscjk"), std::nullopt);
}

TEST(PlatformUtils, SystemFontFromTheUsersOwnFontconfigFile) {
    // A configuration the user names is read whole, even where the standard directories hold
    // the family too: here it knows one directory, with a copy of the shipped font in it.
    TempDir dir;
    const fs::path copy = dir.path() / "fonts" / "copy.otf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(DALVO_TEST_FONT, copy);
    const fs::path conf = dir.path() / "fonts.conf";
    // The cache goes into the temporary directory too, so the test leaves nothing in the user's
    // own. The stream closes with the statement, before fontconfig reads the file.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>"
                        << copy.parent_path().string() << "</dir><cachedir>"
                        << (dir.path() / "cache").string() << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    const std::optional<FontFace> face = find_system_font("notosanscjkkr");
    // Unset before the first assertion: a failed ASSERT leaves the function at once, and later
    // tests would then look for fonts in a directory that has been removed.
    unsetenv("FONTCONFIG_FILE");
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->file, copy);
    // The copy holds a single face, so its index is 0, whereas the installed collection would
    // answer 1 for this family.
    EXPECT_EQ(face->index, 0);
}

TEST(PlatformUtils, SystemFontMatchesAFontsSecondFamilyName) {
    const fs::path condensed = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
    if (!fs::exists(condensed)) {
        GTEST_SKIP() << "fonts-dejavu-extra is not installed";
    }
    // DejaVu lists "DejaVu Sans" first and "DejaVu Sans Condensed" second.
    const std::optional<FontFace> face = find_system_font("dejavusanscondensed");
    ASSERT_TRUE(face.has_value());
    // The file is found by its second name; a search that read only the first would miss it,
    // because that one is "DejaVu Sans".
    EXPECT_EQ(face->file, condensed);
    EXPECT_EQ(face->index, 0);
}

struct FontFolderCase {
    std::string id;
    std::string family;
    std::vector<fs::path> files;
};

TEST(PlatformUtils, SystemFontFilesOfWindowsAndMacOS) {
    // The first folder is where Windows keeps its fonts, the second the user's home, to which the
    // macOS case adds Library/Fonts.
    const SystemFontFolders folders{"C:\\Windows\\Fonts", "/Users/김철수"};
    const std::vector<FontFolderCase> cases = {
        {"win32", "malgungothic", {fs::path("C:\\Windows\\Fonts") / "malgun.ttf"}},
        {"darwin",
         "applegothic",
         {"/Users/김철수/Library/Fonts/AppleGothic.ttf", "/Library/Fonts/AppleGothic.ttf",
          "/System/Library/Fonts/Supplemental/AppleGothic.ttf",
          "/System/Library/Fonts/AppleGothic.ttf"}},
        // Each platform knows only its own family; fontconfig serves the others.
        {"win32", "applegothic", {}},
        {"darwin", "malgungothic", {}},
        {"linux", "notosanscjkkr", {}},
        {"linux", "malgungothic", {}},
        {"freebsd", "applegothic", {}},
        {"emscripten", "notosanscjkkr", {}},
    };
    for (const FontFolderCase& c : cases) {
        SCOPED_TRACE(c.id + " " + c.family);
        // The vectors are compared in order, and the order matters: first_existing_font takes the
        // first file there is, so the user's own font folder comes before the shared ones.
        EXPECT_EQ(system_font_files(c.id, c.family, folders), c.files);
    }
    // A folder the system does not name adds no candidate.
    EXPECT_TRUE(system_font_files("win32", "malgungothic", {}).empty());
    // Without a home folder the user's entry drops out of the four macOS paths and three remain.
    EXPECT_EQ(system_font_files("darwin", "applegothic", {}).size(), 3U);
}

TEST(PlatformUtils, FirstExistingSystemFontFile) {
    TempDir dir;
    const fs::path user = dir.path() / "user" / "AppleGothic.ttf";
    const fs::path system = dir.path() / "system" / "AppleGothic.ttf";
    const fs::path folder = dir.path() / "folder" / "AppleGothic.ttf";
    write_text_file(system, "font");
    // A directory with a font's file name: it exists, so a bare test for existence would wrongly
    // accept it.
    fs::create_directories(folder);

    // A missing file and a folder of the name are passed over.
    const std::optional<FontFace> face = first_existing_font({user, folder, system});
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->file, system);
    EXPECT_EQ(face->index, 0);

    write_text_file(user, "font");
    // Now that the user's file exists as well, the earlier entry wins.
    EXPECT_EQ(first_existing_font({user, system})->file, user);
    EXPECT_EQ(first_existing_font({folder}), std::nullopt);
    EXPECT_EQ(first_existing_font({}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------

constexpr int W = 1440;
// The surface is 1440 by 900 in the tests below. The expected points are worked out from these
// sizes, so changing either means changing the tables too.
constexpr int H = 900;
// NaN is unequal to everything, itself included, and each ordering comparison with it is false, so
// range checks written without it in mind let it through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The metrics are copied into the lambda, so the source gives the same answer on each read and
// does not depend on the argument's lifetime.
MetricsSource fixed_metrics(std::optional<CanvasMetrics> metrics) {
    return [metrics] { return metrics; };
}

// Sets only the canvas rectangle; the client position and the viewport stay as a new CanvasMetrics
// has them until the helpers below fill them in.
CanvasMetrics canvas(double left, double top, double width, double height) {
    CanvasMetrics m;
    m.left = left;
    m.top = top;
    m.width = width;
    m.height = height;
    return m;
}

// Takes the metrics by value and returns the changed copy, so one rectangle such as half can serve
// many cases.
CanvasMetrics with_client(CanvasMetrics m, double x, double y) {
    m.clientX = x;
    m.clientY = y;
    return m;
}

CanvasMetrics with_viewport(CanvasMetrics m, double w, double h) {
    m.viewportWidth = w;
    m.viewportHeight = h;
    return m;
}

TEST(PlatformUtils, ClampOrdersAndSettlesNaNAtTheMinimum) {
    EXPECT_EQ(_clamp(0.5, 0.0, 1.0), 0.5);
    EXPECT_EQ(_clamp(-0.2, 0.0, 1.0), 0.0);
    EXPECT_EQ(_clamp(1.7, 0.0, 1.0), 1.0);
    EXPECT_EQ(_clamp(INF, 0.0, 1.0), 1.0);
    EXPECT_EQ(_clamp(-INF, 0.0, 1.0), 0.0);
    // NaN has no side of the range to go to, so the rule is fixed here: it becomes the minimum,
    // and a coordinate made from it stays on the surface.
    EXPECT_EQ(_clamp(NaN, 0.0, 1.0), 0.0);
    EXPECT_EQ(_clamp(5.0, 2.0, 8.0), 5.0);
}

// An unset expected means that the event gives no position at all, as with a key or a right click.
struct TouchCase {
    std::string name;
    SDL_Event event;
    bool is_web;
    std::optional<CanvasMetrics> metrics;
    std::optional<Point> expected;
};

// In the browser a finger is placed by its client position, failing that by the viewport, and
// failing that by its own fractions of the surface; a mouse click is taken as it is. The desktop
// never uses the metrics.
TEST(PlatformUtils, TouchPositionInEveryCase) {
    // Half the surface's size, moved to (100, 50). Client position (460, 275) gives (460 - 100) /
    // 720 = 0.5 and (275 - 50) / 450 = 0.5, hence the point (720, 450).
    const CanvasMetrics half = canvas(100, 50, 720, 450);
    // Left and top are never set. Counted as zero, they give 360 / 720 and 225 / 450, again the
    // middle of the surface.
    CanvasMetrics sized_only;
    sized_only.width = 720;
    sized_only.height = 450;
    sized_only.clientX = 360;
    sized_only.clientY = 225;
    CanvasMetrics empty;
    // The moved canvas in numbers: a finger at (0.25, 0.5) of an 800 by 500 viewport is at (200,
    // 250); less the corner (100, 50) that leaves (100, 200) of 400 by 250, which is (0.25, 0.8)
    // and so (360, 720). A NaN finger does no harm where the client position decides, but gives no
    // point where the finger's own numbers are needed.
    const std::vector<TouchCase> cases = {
        {"desktop mouse", click_event(100, 200), false, std::nullopt, Point{100, 200}},
        {"desktop finger", finger_event(0.5f, 0.25f), false, std::nullopt, Point{720, 225}},
        {"finger at the right edge", finger_event(1.0f, 1.0f), false, std::nullopt,
         Point{1440, 900}},
        {"finger left of the surface", finger_event(-0.2f, 0.5f), false, std::nullopt,
         Point{0, 450}},
        {"finger beyond the surface", finger_event(3.0f, -7.0f), false, std::nullopt,
         Point{1440, 0}},
        {"desktop ignores metrics", finger_event(0.5f, 0.25f), false, with_client(half, 460, 275),
         Point{720, 225}},
        {"browser client position wins", finger_event(0.1f, 0.9f), true,
         with_client(half, 460, 275), Point{720, 450}},
        {"browser mouse is taken as it is", click_event(300, 400), true,
         with_client(half, 460, 275), Point{300, 400}},
        {"zero client position is present", finger_event(0.9f, 0.9f), true,
         with_client(canvas(0, 0, 720, 450), 0, 0), Point{0, 0}},
        {"client position left of the canvas", finger_event(0.9f, 0.9f), true,
         with_client(half, 20, 10), Point{0, 0}},
        {"client position past the canvas", finger_event(0.1f, 0.1f), true,
         with_client(half, 820, 500), Point{1440, 900}},
        {"viewport scaling", finger_event(0.25f, 0.5f), true,
         with_viewport(canvas(0, 0, 800, 500), 800, 500), Point{360, 450}},
        {"half client position falls to the viewport", finger_event(0.25f, 0.5f), true,
         [] {
             CanvasMetrics m = with_viewport(canvas(0, 0, 800, 500), 800, 500);
             // A client position needs both numbers. Used alone, this one would give x = 700 / 800
             // * 1440 = 1260, but the expected 360 comes from the finger and the viewport.
             m.clientX = 700;
             return m;
         }(),
         Point{360, 450}},
        {"viewport read against a moved canvas", finger_event(0.25f, 0.5f), true,
         with_viewport(canvas(100, 50, 400, 250), 800, 500), Point{360, 720}},
        {"zero viewport falls to own coordinates", finger_event(0.25f, 0.5f), true,
         with_viewport(canvas(0, 0, 800, 500), 0, 500), Point{360, 450}},
        {"width zero", finger_event(0.5f, 0.25f), true,
         with_viewport(with_client(canvas(0, 0, 0, 450), 10, 10), 800, 500), Point{720, 225}},
        {"height zero", finger_event(0.5f, 0.25f), true,
         with_viewport(with_client(canvas(0, 0, 720, 0), 10, 10), 800, 500), Point{720, 225}},
        {"no metrics object", finger_event(0.5f, 0.25f), true, std::nullopt, Point{720, 225}},
        {"metrics without fields", finger_event(0.5f, 0.25f), true, empty, Point{720, 225}},
        {"missing left and top count as zero", finger_event(0.9f, 0.9f), true, sized_only,
         Point{720, 450}},
        {"right button", click_event(100, 200, SDL_BUTTON_RIGHT), false, std::nullopt,
         std::nullopt},
        {"middle button in the browser", click_event(100, 200, SDL_BUTTON_MIDDLE), true,
         with_client(half, 460, 275), std::nullopt},
        {"other event",
         [] {
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             return e;
         }(),
         true, with_client(half, 460, 275), std::nullopt},
        {"finger lifted",
         [] {
             SDL_Event e = finger_event(0.5f, 0.5f);
             // The coordinates are good ones; the event's type alone is why no position comes
             // back, so a tap does not count a second time when the finger leaves.
             e.type = SDL_FINGERUP;
             return e;
         }(),
         false, std::nullopt, std::nullopt},
        {"desktop finger NaN", finger_event(std::nanf(""), 0.5f), false, std::nullopt,
         std::nullopt},
        {"browser finger NaN with a client position", finger_event(std::nanf(""), 0.5f), true,
         with_client(half, 460, 275), Point{720, 450}},
        {"browser finger NaN with a viewport", finger_event(std::nanf(""), 0.5f), true,
         with_viewport(canvas(0, 0, 800, 500), 800, 500), std::nullopt},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_touch_pos(c.event, W, H, c.is_web, fixed_metrics(c.metrics)), c.expected);
    }
}

// Without a width and a height above zero there is nothing to divide by, so no point is given. In
// the last sized case 3 / 8 of 900 is 337.5 and comes out as 337: the fraction is dropped, not
// rounded up.
TEST(PlatformUtils, ClientMappingNeedsASizedCanvas) {
    EXPECT_EQ(_map_web_client_to_screen(fixed_metrics(std::nullopt), W, H, 10, 10), std::nullopt);
    EXPECT_EQ(_map_web_client_to_screen(fixed_metrics(canvas(0, 0, 0, 450)), W, H, 10, 10),
              std::nullopt);
    CanvasMetrics no_height;
    no_height.width = 720;
    EXPECT_EQ(_map_web_client_to_screen(fixed_metrics(no_height), W, H, 10, 10), std::nullopt);
    // Integer operands still divide as reals: 1 / 4 of the width is 360, not 0.
    EXPECT_EQ(_map_web_client_to_screen(fixed_metrics(canvas(0, 0, 4, 8)), W, H, 1, 3),
              (Point{360, 337}));
    // A default-made source has no function in it to call, and this must be answered like a page
    // without a canvas.
    EXPECT_EQ(_map_web_client_to_screen(MetricsSource(), W, H, 10, 10), std::nullopt);
}

TEST(PlatformUtils, ClientMappingReadsTheMetricsAgain) {
    // The page may drop its object between the two reads; the mapping then has no canvas.
    int reads = 0;
    // The first read offers a client position and each later one nothing, so the mapping that
    // reads again finds no canvas.
    const MetricsSource vanishing = [&]() -> std::optional<CanvasMetrics> {
        if (++reads == 1) {
            return with_client(canvas(100, 50, 720, 450), 460, 275);
        }
        return std::nullopt;
    };
    // The finger's own fractions are used instead: 0.5 * 1440 = 720 and 0.25 * 900 = 225. The
    // client position would have given y = 450.
    EXPECT_EQ(get_touch_pos(finger_event(0.5f, 0.25f), W, H, true, vanishing), (Point{720, 225}));
    EXPECT_GE(reads, 2);
}

TEST(PlatformUtils, BrokenNumbersNeverLeaveTheSurface) {
    // 2147483648 is one more than the largest 32-bit int. Converting a double that an int cannot
    // hold is undefined, so values like this must be brought into range before the conversion, not
    // after.
    const std::vector<double> values = {NaN,     INF,          -INF, 1e308, -1e308, 1e-308,
                                        -1e-308, 0.0,          -0.0, -1.0,  1.0,    -720.0,
                                        450.0,   2147483648.0, -3e9, 1e20};
    const std::vector<float> finger = {std::nanf(""), INFINITY, -INFINITY, 0.0f,
                                       0.5f,          1.0f,     -1.0f,     3e38f};
    int mapped = 0;
    for (double a : values) {
        for (double b : values) {
            // Each pair serves as corner, size, client position and viewport at once, so
            // infinities, zeros and negative sizes meet in the same division.
            CanvasMetrics m = with_viewport(with_client(canvas(a, b, a, b), b, a), a, b);
            for (float f : finger) {
                // The first set has every field filled, the second puts the client point (1, 1) on
                // a canvas at the origin, and the third has only a viewport, so that the finger's
                // own value enters the sum.
                for (const CanvasMetrics& metrics : {m, with_client(canvas(0, 0, a, b), 1.0, 1.0),
                                                     with_viewport(canvas(a, 0, 720, b), a, 1.0)}) {
                    const std::optional<Point> pos =
                        get_touch_pos(finger_event(f, 0.5f), W, H, true, fixed_metrics(metrics));
                    if (pos) {
                        ++mapped;
                        EXPECT_GE(pos->x, 0);
                        // The far edge itself is allowed: a finger at 1.0 maps to 1440, one past
                        // the last pixel column.
                        EXPECT_LE(pos->x, W);
                        EXPECT_GE(pos->y, 0);
                        EXPECT_LE(pos->y, H);
                    } else {
                        // Only a NaN finger may be left without a position; infinite or huge ones
                        // must settle at an edge or fall back.
                        EXPECT_TRUE(std::isnan(f)) << a << ' ' << b;
                    }
                }
            }
            const std::optional<Point> direct =
                _map_web_client_to_screen(fixed_metrics(m), W, H, a, b);
            // No result is accepted here, since many of these pairs give the canvas no usable
            // size. Only a point that is returned has to lie within the surface.
            if (direct) {
                EXPECT_GE(direct->x, 0);
                EXPECT_LE(direct->x, W);
                EXPECT_GE(direct->y, 0);
                EXPECT_LE(direct->y, H);
            }
        }
    }
    EXPECT_GT(mapped, 0);
}

TEST(PlatformUtils, DesktopBuildHasNoPageMetrics) {
    // The first call makes the source and the second asks it. On the desktop there is a source,
    // but it has no metrics to give.
    EXPECT_EQ(page_canvas_metrics()(), std::nullopt);
    // Called without the last two arguments, as a caller in the game may do: the defaults must
    // choose the desktop's way in this build.
    EXPECT_EQ(get_touch_pos(finger_event(0.5f, 0.25f), W, H), (Point{720, 225}));
    EXPECT_EQ(get_touch_pos(click_event(100, 200), W, H), (Point{100, 200}));
    EXPECT_EQ(get_touch_pos(click_event(100, 200, SDL_BUTTON_RIGHT), W, H), std::nullopt);
}

// ---------------------------------------------------------------------------------------------

// SDL reads SDL_AUDIODRIVER when it starts, so each start runs in a child process of its own.
TEST(PlatformUtils, StartSdlOpensAWindowDespiteAMissingAudioDriver) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child inherits whatever SDL state the tests before left in the parent; this clears
        // it, so that the variables set next are read by a true start.
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "nonexistent_driver", 1);
        // The dummy video driver needs no display, so the missing audio driver is the one fault
        // left.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The fault start_sdl mends: starting everything at once fails as a whole.
        if (SDL_Init(SDL_INIT_EVERYTHING) == 0) {
            // _exit leaves without running the parent's exit handlers or writing out test output
            // that the fork copied. The status tells the parent what happened: 3 the fault did not
            // appear, 2 start_sdl failed, 1 no window surface, 0 all well.
            _exit(3);
        }
        // Clears what the failed start may have left up, so that start_sdl begins from nothing.
        SDL_Quit();
        if (!start_sdl()) {
            _exit(2);
        }
        SDL_Window* window = SDL_CreateWindow("지시 따르기", 0, 0, 320, 200, 0);
        const bool has_surface = window != nullptr && SDL_GetWindowSurface(window) != nullptr;
        _exit(has_surface ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so a crash fails here and is not
    // mistaken for one of the codes.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "SDL_Init with every subsystem did not fail";
    EXPECT_NE(WEXITSTATUS(status), 2) << "start_sdl failed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// Showing a file -------------------------------------------------------------------------------

namespace {

// PATH set for the length of a test, as it was afterwards.
class PathSetTo {
public:
    // The old value is copied first, because setenv may invalidate the text that getenv returned.
    explicit PathSetTo(const std::string& value) {
        if (const char* old = std::getenv("PATH")) {
            old_ = old;
        }
        setenv("PATH", value.c_str(), 1);
    }
    ~PathSetTo() {
        if (old_) {
            setenv("PATH", old_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }

private:
    std::optional<std::string> old_;
};

// The stream is closed before the permissions are set, and the mode is replaced as a whole, so a
// case can make a script that lacks the right to run.
void write_script(const fs::path& file, const std::string& body, fs::perms perms) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, perms);
}

// The request asked until it answers; pending for good after ten seconds.
OpenOutcome answer_of(const OpenRequest& request, int* pending_answers = nullptr) {
    // A thousand tries with 10 ms between them make the ten seconds. The limit turns an opener
    // that never answers into a failed test instead of a hanging one.
    for (int i = 0; i < 1000; ++i) {
        const OpenOutcome outcome = request();
        if (outcome != OpenOutcome::pending) {
            return outcome;
        }
        // Counts the answers that were still pending, for callers that pass a counter; others
        // leave it null.
        if (pending_answers) {
            ++*pending_answers;
        }
        usleep(10'000);
    }
    return OpenOutcome::pending;
}

}  // namespace

TEST(PlatformUtils, FindProgramTakesTheFirstExecutableFileOnThePath) {
    TempDir temp;
    const fs::path a = temp.path() / "a";
    const fs::path b = temp.path() / "b";
    const fs::path c = temp.path() / "c";
    fs::create_directories(a / "tool");  // a directory of that name
    fs::create_directories(b);
    fs::create_directories(c);
    // Readable and writable but not executable, so the search has to go on past it to the one in
    // c.
    write_script(b / "tool", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
    write_script(c / "tool", "exit 0", fs::perms::owner_all);
    const std::string list = a.string() + ":" + b.string() + ":" + c.string();
    EXPECT_EQ(find_program("tool", list), c / "tool");
    // With c left out, neither the directory nor the plain file may be taken in its place.
    EXPECT_EQ(find_program("tool", a.string() + ":" + b.string()), std::nullopt);
    EXPECT_EQ(find_program("other", list), std::nullopt);
    // An empty list means no directories to search, not the current one.
    EXPECT_EQ(find_program("tool", ""), std::nullopt);
}

// The opener's exit status is the answer, read without ever holding the caller; with no opener
// on PATH nothing is claimed. The file's name reaches the opener whole, as its one argument, never
// through a shell.
TEST(PlatformUtils, TheDesktopsOpenerIsAskedAndItsAnswerTaken) {
    TempDir temp;
    const fs::path bin = temp.path() / "bin";
    fs::create_directories(bin);
    // Spaces, a quote, a semicolon and two command substitutions: if any shell expanded this name,
    // it would create one of the files looked for at the end.
    const fs::path report = temp.path() / "김 희정's $(touch pwned); `touch pwned2`.html";
    std::ofstream(report) << "<p>report</p>";
    const fs::path seen = temp.path() / "seen.txt";
    struct Case {
        std::string name;
        std::string script;  // empty: no opener on PATH
        OpenOutcome outcome;
        bool answers_later;
    };
    const std::vector<Case> cases = {
        {"no opener", "", OpenOutcome::failed, false},
        {"opened", "exit 0", OpenOutcome::opened, false},
        {"failed", "exit 1", OpenOutcome::failed, false},
        {"no program for the file", "exit 3", OpenOutcome::failed, false},
        {"killed", "kill -9 $$", OpenOutcome::failed, false},
        {"a slow failure", "/bin/sleep 1; exit 4", OpenOutcome::failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the opener and its record go before each case; otherwise the record of the case
        // before could pass for this one's.
        fs::remove(bin / "xdg-open");
        fs::remove(seen);
        if (!c.script.empty()) {
            // The script first writes down its argument count and first argument and only then
            // does what the case asks, so even the runs that fail or are killed leave a record.
            write_script(bin / "xdg-open",
                         "printf '%s\\n' \"$#\" \"$1\" > '" + seen.string() + "'\n" + c.script,
                         fs::perms::owner_all);
        }
        // PATH holds this one directory, so the machine's real opener cannot be started. For the
        // same reason the slow case calls sleep by its full path.
        PathSetTo path(bin.string());
        int pending = 0;
        const OpenRequest request = open_with_desktop(report);
        EXPECT_EQ(answer_of(request, &pending), c.outcome);
        // Asked again, the answer stays.
        EXPECT_EQ(request(), c.outcome);
        if (c.answers_later) {
            // The script sleeps for a second while the request is asked about every 10 ms, so at
            // least one pending answer must come first; none would mean that the caller had been
            // held.
            EXPECT_GT(pending, 0);
        }
        if (!c.script.empty()) {
            std::ifstream in(seen);
            std::string count;
            std::string argument;
            std::getline(in, count);
            std::getline(in, argument);
            // A name split at its spaces would give a larger count here.
            EXPECT_EQ(count, "1");
            EXPECT_EQ(argument, report.string());
        }
    }
    EXPECT_FALSE(fs::exists(temp.path() / "pwned"));
    EXPECT_FALSE(fs::exists(temp.path() / "pwned2"));
    // A command run by a shell would start in the test's own working directory, so the relative
    // name is looked for as well.
    EXPECT_FALSE(fs::exists("pwned"));
}

// A relative name reaches the opener as the absolute path of that file.
TEST(PlatformUtils, TheOpenerIsGivenAnAbsolutePath) {
    TempDir temp;
    const fs::path seen = temp.path() / "seen.txt";
    write_script(temp.path() / "xdg-open", "printf '%s' \"$1\" > '" + seen.string() + "'",
                 fs::perms::owner_all);
    PathSetTo path(temp.path().string());
    // Passed on as it stands, a name that begins with a dash would look like an option to the
    // opener. The file itself is never created: making the path absolute does not need it.
    EXPECT_EQ(answer_of(open_with_desktop("-report.html")), OpenOutcome::opened);
    std::ifstream in(seen);
    std::string argument;
    std::getline(in, argument);
    EXPECT_EQ(argument, (fs::current_path() / "-report.html").string());
}
