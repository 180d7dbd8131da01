#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "ui.h"
#include "window/present_path.h"

namespace {

constexpr Color kPaper{247, 250, 252};
constexpr Color kInk{40, 90, 160};
constexpr Color kRed{200, 40, 40};
constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};

// Every 32-bit pixel of a surface, row by row, all four bytes.
std::vector<Uint32> pixels_of(const SDL_Surface* surface) {
    std::vector<Uint32> pixels(static_cast<std::size_t>(surface->w) * surface->h);
    for (int y = 0; y < surface->h; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * surface->w,
                    static_cast<const Uint8*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(y) * surface->pitch,
                    static_cast<std::size_t>(surface->w) * 4);
    }
    return pixels;
}

std::size_t differing(const std::vector<Uint32>& a, const std::vector<Uint32>& b,
                      Uint32 mask = 0xFFFFFFFF) {
    std::size_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        count += (a[i] & mask) != (b[i] & mask);
    }
    return count;
}

// What the window shows, in the frame's pixel format.
std::vector<Uint32> presented(Game& game) {
    const SDL_Surface* frame = game.screen();
    std::vector<Uint32> shown(static_cast<std::size_t>(frame->w) * frame->h);
    if (SDL_RenderReadPixels(SDL_GetRenderer(game.window()), nullptr, frame->format->format,
                             shown.data(), frame->w * 4) != 0) {
        ADD_FAILURE() << SDL_GetError();
    }
    return shown;
}

constexpr Uint32 kRgb = 0x00FFFFFF;

// Replaces a screen operation with one that counts its calls, then does what it did.
template <typename... Args>
void count_calls(std::function<void(Args...)>& operation, int& calls) {
    operation = [&calls, inner = operation](Args... args) {
        ++calls;
        inner(args...);
    };
}

// Runs a frame and says whether it painted: every screen paints through one of the renderer's
// six screen operations at least (the board through its top bar), and a frame left as it was
// calls none.
bool frame_painted(GameDriver& driver) {
    UIRenderer& ui = driver.game->ui_renderer();
    const auto menu = ui.draw_menu;
    const auto top_bar = ui.draw_top_bar;
    const auto feedback = ui.draw_feedback;
    const auto level_complete = ui.draw_level_complete;
    const auto game_complete = ui.draw_game_complete;
    const auto license = ui.draw_license;
    int calls = 0;
    count_calls(ui.draw_menu, calls);
    count_calls(ui.draw_top_bar, calls);
    count_calls(ui.draw_feedback, calls);
    count_calls(ui.draw_level_complete, calls);
    count_calls(ui.draw_game_complete, calls);
    count_calls(ui.draw_license, calls);
    driver.frame();
    ui.draw_menu = menu;
    ui.draw_top_bar = top_bar;
    ui.draw_feedback = feedback;
    ui.draw_level_complete = level_complete;
    ui.draw_game_complete = game_complete;
    ui.draw_license = license;
    return calls > 0;
}

// One screen of the game, reached from the screen before it.
struct Screen {
    std::string name;
    std::function<void(GameDriver&)> reach;
};

void click_card(GameDriver& driver, int index) {
    const Rect card = card_rects(driver.view()).at(static_cast<std::size_t>(index));
    driver.click(card.centerx(), card.centery());
}

void play_level_out(GameDriver& driver) {
    while (driver.view().screen == GAME_STATES.PLAYING ||
           driver.view().screen == GAME_STATES.FEEDBACK) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
}

std::vector<Screen> every_screen() {
    return {
        {"menu", [](GameDriver&) {}},
        {"guide scrolled by 3 lines",
         [](GameDriver& d) {
             d.key(SDLK_i);
             d.wheel(-3);
         }},
        {"board of 8, focus on card 6",
         [](GameDriver& d) {
             d.key(SDLK_ESCAPE);
             d.frame();
             d.key(SDLK_SPACE);
             d.frame();
             d.key(SDLK_RIGHT);
             d.key(SDLK_DOWN);
         }},
        {"board of 8 with the toast of a right press",
         [](GameDriver& d) {
             const Trial& trial = *d.game->level_manager().get_current_trial();
             click_card(d, trial.sequence[0]);
         }},
        {"level complete", play_level_out},
        {"board of 12 with the toast of a wrong press, focus on card 7",
         [](GameDriver& d) {
             d.game->start_level(7);
             d.frame();
             d.move_focus_to(6);
             click_card(d, d.wrong_card());
         }},
        {"game complete",
         [](GameDriver& d) {
             d.game->start_level(19);
             d.frame();
             play_level_out(d);
         }},
    };
}

}  // namespace

// A frame whose screen equals the one shown is not drawn again; the window must still show what
// the state gives, drawn afresh, on every screen reached through any sequence of frames.
TEST(RenderCache, EveryScreenWithSkippedFramesEqualsItsDrawingAfresh) {
    for (const DisplayMode size : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        GameDriver driver(size);
        Game& game = *driver.game;
        for (const Screen& screen : every_screen()) {
            const std::string where =
                std::to_string(size.w) + "x" + std::to_string(size.h) + ", " + screen.name;
            screen.reach(driver);
            // Drawn once, then two unchanged frames that are left as they are.
            EXPECT_TRUE(frame_painted(driver)) << where;
            for (int i = 0; i < 2; ++i) {
                EXPECT_FALSE(frame_painted(driver)) << where;
            }
            SaveSurfaceOnFailure keep(game.screen());
            const std::vector<Uint32> kept = pixels_of(game.screen());
            EXPECT_EQ(differing(presented(game), kept, kRgb), 0u) << where;

            driver.expose();
            EXPECT_TRUE(frame_painted(driver)) << where;
            EXPECT_EQ(differing(pixels_of(game.screen()), kept), 0u) << where;
            EXPECT_EQ(differing(presented(game), kept, kRgb), 0u) << where;
        }
        EXPECT_EQ(describe(game).screen, GAME_STATES.GAME_COMPLETE);
    }
}

// A large window shows a changed frame by scaling only the elements that changed; what it shows
// after any sequence of such frames is what it shows when the whole frame is scaled afresh.
TEST(RenderCache, ALargeWindowShowsOnlyWhatChangedAndStillTheWholeFrame) {
    GameDriver driver;
    Game& game = *driver.game;
    SDL_SetWindowSize(game.window(), 2000, 1100);
    driver.frame();
    SDL_Surface* window = SDL_GetWindowSurface(game.window());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->w, 2000);
    const Rect dest = fitted_frame_rect(1440, 900, window->w, window->h);
    // A click on a card, at the window's pixels of its centre.
    const auto press = [&](int index) {
        const Rect card = card_rects(describe(game)).at(static_cast<std::size_t>(index));
        driver.click(dest.x + card.centerx() * dest.w / 1440,
                     dest.y + card.centery() * dest.h / 900);
        driver.frame();
    };
    const auto expect_whole_frame = [&](const std::string& where) {
        const std::vector<Uint32> shown = pixels_of(SDL_GetWindowSurface(game.window()));
        driver.expose();
        driver.frame();
        EXPECT_EQ(differing(pixels_of(SDL_GetWindowSurface(game.window())), shown, kRgb), 0u)
            << where;
    };
    driver.key(SDLK_SPACE);
    driver.frame();
    expect_whole_frame("a new board");
    driver.key(SDLK_RIGHT);
    driver.key(SDLK_DOWN);
    driver.frame();
    expect_whole_frame("the focus ring moved");
    press(game.level_manager().get_current_trial()->sequence[0]);
    ASSERT_TRUE(describe(game).toast.has_value()) << "the press reached its card";
    expect_whole_frame("a card found, the count and a message");
    press(driver.wrong_card());
    ASSERT_EQ(toast_text(describe(game)), driver.language.get_text("wrong"));
    expect_whole_frame("another message");
    driver.let_feedback_run_out();
    driver.frame();
    expect_whole_frame("the message ran out");
    driver.play_trial_by_keys();
    for (int i = 0; i < FEEDBACK_DURATION; ++i) {
        driver.frame();
    }
    ASSERT_EQ(game.level_manager().current_trial_index, 1);
    expect_whole_frame("the next instruction");
}

TEST(RenderCache, UnchangedFrameStaysOnTheWindowUntilAWindowEvent) {
    GameDriver driver(DisplayMode{1100, 740});
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.frame();
    const std::vector<Uint32> frame = pixels_of(game.screen());
    SDL_Surface* window = SDL_GetWindowSurface(game.window());
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // What a window may show after another one covered it.
    SDL_FillRect(window, nullptr, 0);
    driver.frame();
    EXPECT_GT(differing(presented(game), frame, kRgb), 0u)
        << "an unchanged frame is not presented again";

    driver.expose();
    driver.frame();
    EXPECT_EQ(differing(presented(game), frame, kRgb), 0u);

    driver.key(SDLK_RIGHT);
    driver.frame();
    EXPECT_GT(differing(pixels_of(game.screen()), frame), 0u) << "the focus ring moved";
    EXPECT_EQ(differing(presented(game), pixels_of(game.screen()), kRgb), 0u);
}

namespace {

// A scene with every kind of call and the shapes that matter for the kept corners: odd sizes,
// radii larger than half the rectangle, outlines wider than their radius or than half the
// rectangle, shapes cut by the surface's edges, the same text in two colours and twice.
void draw_scene(Canvas& canvas, const Font& small, const Font& large) {
    canvas.fill(kPaper);
    canvas.veil(kWhite, 222);
    canvas.fill_rounded_rect({10, 10, 60, 40}, kInk, 12);
    canvas.fill_rounded_rect({80, 10, 61, 41}, kRed, 12);
    canvas.fill_rounded_rect({150, 10, 30, 31}, kInk, 40);
    canvas.fill_rounded_rect({190, 10, 3, 3}, kRed, 5);
    canvas.fill_rounded_rect({200, 10, 20, 20}, kInk, 1);
    canvas.fill_rounded_rect({-15, -10, 50, 40}, kRed, 14);
    canvas.fill_rounded_rect({270, 170, 50, 50}, kInk, 18);
    for (int width = 1; width <= 4; ++width) {
        canvas.outline_rounded_rect({10 + 45 * width, 60, 41, 37}, kBlack, 14, width);
    }
    canvas.outline_rounded_rect({240, 60, 40, 40}, kRed, 3, 5);
    canvas.outline_rounded_rect({285, 60, 8, 30}, kInk, 6, 4);
    canvas.outline_rounded_rect({-20, 120, 60, 60}, kRed, 18, 4);
    canvas.outline_rounded_rect({250, -12, 60, 40}, kBlack, 16, 2);
    canvas.draw_text(small, "빨간 컵", kBlack, 20, 110);
    canvas.draw_text(small, "빨간 컵", kRed, 20, 140);
    canvas.draw_text(large, "파란 책", kInk, 120, 120);
    canvas.draw_text(small, "빨간 컵", kBlack, 240, 180);
    canvas.draw_text(large, "", kBlack, 0, 0);
    // Panels on the ground, on other shapes and cut by the edges; texts inside a panel's plain
    // fill, across its border and on the ground.
    canvas.panel({20, 150, 120, 50}, kWhite, kInk, 14, 3);
    canvas.draw_text(small, "빨간 컵", kBlack, 40, 160);
    canvas.draw_text(small, "빨간 컵", kRed, 10, 170);
    canvas.panel({60, 20, 90, 50}, kPaper, kRed, 12, 2);
    canvas.panel({230, 150, 90, 70}, kInk, kBlack, 40, 6);
    canvas.panel({150, 110, 40, 40}, kWhite, kBlack, 4, 30);
    canvas.draw_text(small, "책", kWhite, 160, 200);
    canvas.veil(kBlack, 60);
    canvas.outline_rounded_rect({100, 100, 90, 60}, kInk, 18, 4);
}

}  // namespace

// The texts and corners a canvas keeps draw what drawing them afresh draws: the scene drawn by
// a canvas that has kept everything of it equals the scene drawn by a new canvas.
TEST(RenderCache, KeptDrawingEqualsDrawingAfreshInEveryFormat) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    const auto small = open_test_font(24);
    const auto large = open_test_font(49);
    ASSERT_TRUE(small && large);
    for (const Uint32 format :
         {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        const std::string name = SDL_GetPixelFormatName(format);
        SurfacePtr expected = make_surface(301, 203, kBlack, format);
        SurfacePtr actual = make_surface(301, 203, kBlack, format);
        ASSERT_TRUE(expected && actual);
        SaveSurfaceOnFailure keep(actual.get());
        SurfaceCanvas kept(actual.get());
        for (int pass = 0; pass < 2; ++pass) {
            draw_scene(kept, *small, *large);
        }
        SurfaceCanvas fresh(expected.get());
        draw_scene(fresh, *small, *large);
        EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u) << name;
        EXPECT_GT(kept.kept().texts, 0u);
        EXPECT_GT(kept.kept().corners, 0u);
        // A veil over a fill is one colour, filled at once: the same pixels as blending it.
        SurfaceCanvas veiled(actual.get());
        veiled.fill(kPaper);
        veiled.veil(kWhite, 222);
        SurfaceCanvas blended(expected.get());
        blended.fill(kPaper);
        // Drawn over, in the same colour: the veil is blended pixel by pixel.
        blended.fill_rounded_rect({0, 0, 1, 1}, kPaper, 0);
        blended.veil(kWhite, 222);
        EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u) << name;
    }
}

TEST(RenderCache, AFontOpenedWhereAClosedOneLivedDrawsItsOwnGlyphs) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    SurfacePtr expected = make_surface(200, 100, kPaper);
    SurfacePtr actual = make_surface(200, 100, kPaper);
    ASSERT_TRUE(expected && actual);
    SurfaceCanvas scratch(expected.get());
    SurfaceCanvas cached(actual.get());
    auto font = open_test_font(20);
    ASSERT_NE(font, nullptr);
    const std::uint64_t closed = font->identity();
    cached.draw_text(*font, "가나", kBlack, 10, 10);
    font.reset();
    // Very likely in the same memory as the closed font.
    font = open_test_font(40);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->identity(), closed);
    cached.fill(kPaper);
    cached.draw_text(*font, "가나", kBlack, 10, 10);
    scratch.draw_text(*font, "가나", kBlack, 10, 10);
    EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u);

    const FakeFont fake(30);
    FakeFont copy = fake;
    copy.advance = 20;
    EXPECT_NE(copy.identity(), fake.identity()) << "a copy may be changed on its own";
    copy = fake;
    EXPECT_NE(copy.identity(), fake.identity());
}

namespace {

// The shipped font, counting its renderings.
class CountingFont final : public Font {
public:
    explicit CountingFont(std::unique_ptr<TtfFont> font) : font_(std::move(font)) {}
    int line_height() const override { return font_->line_height(); }
    TextSize text_size(std::string_view text) const override { return font_->text_size(text); }
    SurfacePtr render(std::string_view text, Color color) const override {
        ++renders;
        return font_->render(text, color);
    }
    mutable int renders = 0;

private:
    std::unique_ptr<TtfFont> font_;
};

}  // namespace

TEST(RenderCache, KeptTextsAndCornersStayWithinTheirBounds) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    SurfacePtr surface = make_surface(400, 300, kPaper);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    CountingFont font(open_test_font(20));
    const auto card = [](std::size_t i) { return "카드 " + std::to_string(i); };
    const std::size_t drawn = SurfaceCanvas::KEPT_TEXTS + 40;
    for (std::size_t i = 0; i < drawn; ++i) {
        canvas.draw_text(font, card(i), kBlack, 0, 0);
    }
    EXPECT_EQ(canvas.kept().texts, SurfaceCanvas::KEPT_TEXTS);
    EXPECT_EQ(font.renders, static_cast<int>(drawn));
    canvas.draw_text(font, card(drawn - 1), kBlack, 0, 0);
    canvas.draw_text(font, card(41), kBlack, 0, 0);
    EXPECT_EQ(font.renders, static_cast<int>(drawn)) << "the latest texts are kept";
    canvas.draw_text(font, card(0), kBlack, 0, 0);
    EXPECT_EQ(font.renders, static_cast<int>(drawn) + 1) << "the least recently used went first";
    canvas.draw_text(font, card(1), kRed, 0, 0);
    EXPECT_EQ(font.renders, static_cast<int>(drawn) + 2) << "another colour is another text";

    // Texts of a few megabytes each: the kept bytes stay under their bound.
    CountingFont huge(open_test_font(200));
    for (int i = 0; i < 6; ++i) {
        canvas.draw_text(huge, "먼저 파란 컵, 그다음 노란 책 " + std::to_string(i), kBlack, 0, 0);
    }
    EXPECT_LE(canvas.kept().text_bytes, SurfaceCanvas::KEPT_TEXT_BYTES);
    EXPECT_GT(canvas.kept().text_bytes, SurfaceCanvas::KEPT_TEXT_BYTES / 4);

    for (int radius = 1; radius <= 100; ++radius) {
        canvas.outline_rounded_rect({0, 0, 250, 250}, kInk, radius, 3);
    }
    EXPECT_EQ(canvas.kept().corners, SurfaceCanvas::KEPT_CORNERS);
}

TEST(RenderCache, KeptTextSizesAreTheFontsOwnAndBounded) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    const auto font = open_test_font(34);
    ASSERT_NE(font, nullptr);
    for (std::size_t i = 0; i < 2 * TtfFont::KEPT_SIZES; ++i) {
        const std::string text = "문항 " + std::to_string(i) + " / 4";
        int w = 0;
        int h = 0;
        ASSERT_EQ(TTF_SizeUTF8(font->get(), text.c_str(), &w, &h), 0);
        for (int again = 0; again < 2; ++again) {
            const TextSize size = font->text_size(text);
            ASSERT_EQ(size.w, w) << text;
            ASSERT_EQ(size.h, h) << text;
        }
    }
    EXPECT_EQ(font->kept_sizes(), TtfFont::KEPT_SIZES);
}

TEST(RenderCache, GuideLinesAreWrappedAgainWhenTextFontOrWidthChange) {
    RecordingCanvas canvas;
    LanguageManager language;
    const DisplaySettings settings = settings_for_screen({1440, 900});
    UIRenderer ui(canvas, language, settings,
                  [](int size) { return std::make_unique<FakeFont>(size + 10, 10); });
    const FakeFont narrow(46, 10);
    const FakeFont wide(46, 30);
    const std::string guide = language.get_license_text();
    const std::string item = "- aa bb cc dd\n";
    struct Case {
        const std::string& text;
        const FakeFont& font;
        int max_width;
    };
    for (const Case c :
         {Case{guide, narrow, 1344}, Case{guide, narrow, 1344}, Case{guide, narrow, 500},
          Case{guide, wide, 500}, Case{item, wide, 80}, Case{guide, narrow, 1344}}) {
        EXPECT_EQ(ui._guide_lines(c.text, c.font, c.max_width),
                  wrap_guide_lines(c.text, c.font, c.max_width))
            << c.max_width;
    }
    const int measured = narrow.measurements;
    ui._guide_lines(guide, narrow, 1344);
    EXPECT_EQ(narrow.measurements, measured) << "the same text, font and width: nothing measured";
}

TEST(RenderCache, InstalledFontsAreListedOnceForAllSizes) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    struct Case {
        std::optional<FontFace> installed;
        std::string why;
    };
    for (const Case& c : {Case{FontFace{DALVO_TEST_FONT, 0}, "an installed face"},
                          Case{std::nullopt, "no installed face: the shipped font"}}) {
        int lookups = 0;
        const UIRenderer::FontLoader load = font_loader_from({std::nullopt,
                                                              [&] {
                                                                  ++lookups;
                                                                  return c.installed;
                                                              },
                                                              DALVO_TEST_FONT});
        const UIRenderer::FontLoader copy = load;
        std::vector<std::unique_ptr<Font>> fonts;
        for (const int size : {67, 49, 34, 30}) {
            fonts.push_back((size == 30 ? copy : load)(size));
        }
        EXPECT_EQ(lookups, 1) << c.why;
        // One face serves every size; used in turn, each size measures and renders as a face
        // opened at that size alone.
        std::set<const TtfFace*> faces;
        for (int round = 0; round < 2; ++round) {
            for (const std::unique_ptr<Font>& font : fonts) {
                const auto* ttf = dynamic_cast<const TtfFont*>(font.get());
                ASSERT_NE(ttf, nullptr) << c.why;
                faces.insert(ttf->face().get());
                const int size = ttf->size();
                const auto expected = open_test_font(size);
                ASSERT_TRUE(expected) << c.why;
                EXPECT_EQ(font->line_height(), expected->line_height()) << c.why << ", " << size;
                EXPECT_EQ(font->text_size("빨간 컵").w, expected->text_size("빨간 컵").w) << c.why;
                const SurfacePtr rendered = font->render("빨간 컵", kBlack);
                const SurfacePtr alone = expected->render("빨간 컵", kBlack);
                ASSERT_TRUE(rendered && alone);
                EXPECT_EQ(differing(pixels_of(rendered.get()), pixels_of(alone.get())), 0u)
                    << c.why << ", " << size;
            }
        }
        EXPECT_EQ(faces.size(), 1u) << c.why;
    }
}
