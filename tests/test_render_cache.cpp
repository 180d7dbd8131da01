#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "ui.h"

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
    const SDL_Surface* frame = game.screen.get();
    std::vector<Uint32> shown(static_cast<std::size_t>(frame->w) * frame->h);
    if (SDL_RenderReadPixels(game.renderer.get(), nullptr, frame->format->format, shown.data(),
                             frame->w * 4) != 0) {
        ADD_FAILURE() << SDL_GetError();
    }
    return shown;
}

constexpr Uint32 kRgb = 0x00FFFFFF;

// One screen of the game, reached from the screen before it.
struct Screen {
    std::string name;
    std::function<void(GameDriver&)> reach;
};

void click_card(GameDriver& driver, int index) {
    const Rect& card = driver.game->cell_rects.at(static_cast<std::size_t>(index));
    driver.click(card.centerx(), card.centery());
}

void play_level_out(GameDriver& driver) {
    while (driver.game->state == GAME_STATES.PLAYING ||
           driver.game->state == GAME_STATES.FEEDBACK) {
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
             const Trial& trial = *d.game->level_manager.get_current_trial();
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

// The game keeps what does not change between frames; a frame it shows must still be the frame
// the state gives, drawn from scratch.
TEST(RenderCache, EveryScreenWithCachesEqualsItsDrawingFromScratch) {
    for (const DisplayMode size : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        GameDriver driver(size);
        Game& game = *driver.game;
        for (const Screen& screen : every_screen()) {
            const std::string where =
                std::to_string(size.w) + "x" + std::to_string(size.h) + ", " + screen.name;
            screen.reach(driver);
            // Drawn once, then two unchanged frames that are kept as they are.
            for (int i = 0; i < 3; ++i) {
                driver.frame();
            }
            SaveSurfaceOnFailure keep(game.screen.get());
            const std::vector<Uint32> cached = pixels_of(game.screen.get());
            EXPECT_EQ(differing(presented(game), cached, kRgb), 0u) << where;

            game.canvas->set_caching(SurfaceCanvas::Caching::off);
            driver.frame();
            EXPECT_EQ(differing(pixels_of(game.screen.get()), cached), 0u) << where;
            EXPECT_EQ(differing(presented(game), cached, kRgb), 0u) << where;
            game.canvas->set_caching(SurfaceCanvas::Caching::on);
        }
        EXPECT_EQ(game.state, GAME_STATES.GAME_COMPLETE);
    }
}

TEST(RenderCache, UnchangedFrameStaysOnTheWindowUntilAWindowEvent) {
    GameDriver driver(DisplayMode{1100, 740});
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.frame();
    const std::vector<Uint32> frame = pixels_of(game.screen.get());
    SDL_Surface* window = SDL_GetWindowSurface(game.window.get());
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // What a window may show after another one covered it.
    SDL_FillRect(window, nullptr, 0);
    driver.frame();
    EXPECT_GT(differing(presented(game), frame, kRgb), 0u)
        << "an unchanged frame is not presented again";

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    event.window.windowID = driver.window_id();
    SDL_PushEvent(&event);
    driver.frame();
    EXPECT_EQ(differing(presented(game), frame, kRgb), 0u);

    driver.key(SDLK_RIGHT);
    driver.frame();
    EXPECT_GT(differing(pixels_of(game.screen.get()), frame), 0u) << "the focus ring moved";
    EXPECT_EQ(differing(presented(game), pixels_of(game.screen.get()), kRgb), 0u);
}

TEST(RenderCache, OnlyAFrameThatRepeatsTheLastOneLeavesThePixels) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    const auto font = open_test_font(30);
    ASSERT_NE(font, nullptr);
    SurfacePtr surface = make_surface(160, 100, kBlack);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    const auto frame = [&](Color panel) {
        canvas.begin_frame();
        canvas.fill(kPaper);
        canvas.fill_rounded_rect({10, 10, 80, 50}, panel, 12);
        canvas.draw_text(*font, "가나", kBlack, 20, 20);
        return canvas.end_frame();
    };
    const auto pixels = [&] { return pixels_of(surface.get()); };

    EXPECT_TRUE(frame(kInk));
    const std::vector<Uint32> first = pixels();
    EXPECT_FALSE(frame(kInk));
    EXPECT_EQ(pixels(), first);
    EXPECT_TRUE(frame(kRed));
    EXPECT_NE(pixels(), first);
    EXPECT_TRUE(frame(kInk));
    EXPECT_EQ(pixels(), first);

    canvas.fill_rounded_rect({0, 0, 30, 30}, kRed, 4);
    EXPECT_TRUE(frame(kInk)) << "a call outside a frame changed the pixels";
    EXPECT_EQ(pixels(), first);
    canvas.invalidate();
    EXPECT_TRUE(frame(kInk));
    SDL_Rect clip{0, 0, 50, 50};
    SDL_SetClipRect(surface.get(), &clip);
    EXPECT_TRUE(frame(kInk)) << "a new clip rectangle";
    SDL_SetClipRect(surface.get(), nullptr);
    EXPECT_TRUE(frame(kInk));
    EXPECT_EQ(pixels(), first);

    // A frame that does not start by filling builds on what the surface holds.
    canvas.begin_frame();
    canvas.veil(kWhite, 128);
    EXPECT_TRUE(canvas.end_frame());
    const std::vector<Uint32> veiled_once = pixels();
    canvas.begin_frame();
    canvas.veil(kWhite, 128);
    EXPECT_TRUE(canvas.end_frame());
    EXPECT_NE(pixels(), veiled_once);

    canvas.set_caching(SurfaceCanvas::Caching::off);
    EXPECT_TRUE(frame(kInk));
    EXPECT_TRUE(frame(kInk)) << "without caching every frame is drawn";
    EXPECT_EQ(pixels(), first);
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

// The same scene on a freshly filled surface, without a veil: every panel and text that lies on
// one colour is drawn from what the canvas keeps.
void draw_grounded_scene(Canvas& canvas, const Font& small, const Font& large) {
    canvas.fill(kPaper);
    canvas.panel({10, 10, 150, 80}, kWhite, kInk, 18, 2);
    canvas.draw_text(large, "파란 책", kBlack, 30, 20);
    canvas.panel({170, 10, 120, 80}, kInk, kBlack, 14, 3);
    canvas.draw_text(small, "노란 컵", kWhite, 180, 30);
    canvas.panel({-20, 100, 100, 60}, kRed, kWhite, 20, 4);
    canvas.draw_text(small, "빨간 컵", kBlack, 100, 120);
    canvas.draw_text(small, "빨간 컵", kBlack, 250, 190);
    canvas.panel({120, 150, 200, 80}, kWhite, kRed, 14, 3);
    canvas.draw_text(small, "끝", kRed, 300, 160);
}

}  // namespace

TEST(RenderCache, CachedDrawingEqualsDrawingFromScratchInEveryFormat) {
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
        SurfaceCanvas scratch(expected.get(), SurfaceCanvas::Caching::off);
        SurfaceCanvas cached(actual.get());
        draw_scene(scratch, *small, *large);
        // Drawn afresh twice: first rendering what it keeps, then from what it kept.
        for (int pass = 0; pass < 2; ++pass) {
            cached.invalidate();
            cached.begin_frame();
            draw_scene(cached, *small, *large);
            EXPECT_TRUE(cached.end_frame());
            EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u)
                << name << ", pass " << pass;
        }
        // Outside a frame the calls are drawn one by one, with the same kept texts and corners.
        draw_scene(cached, *small, *large);
        draw_scene(scratch, *small, *large);
        EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u) << name;

        draw_grounded_scene(scratch, *small, *large);
        // Seen once, then again, then made into images by a frame that changes nothing, then
        // drawn from them.
        for (int pass = 0; pass < 3; ++pass) {
            cached.forget();
            cached.begin_frame();
            draw_grounded_scene(cached, *small, *large);
            EXPECT_TRUE(cached.end_frame());
            EXPECT_EQ(differing(pixels_of(actual.get()), pixels_of(expected.get())), 0u)
                << name << ", on one colour, pass " << pass;
            cached.begin_frame();
            draw_grounded_scene(cached, *small, *large);
            EXPECT_FALSE(cached.end_frame());
        }
        EXPECT_GT(cached.kept().panels, 0u) << name;
        EXPECT_GT(cached.kept().grounded_texts, 0u) << name;
    }
}

namespace {

// A small board: a bar with a counter, cards that may be found, a focus ring and a toast.
struct Board {
    int found = -1;
    int focus = 0;
    std::string counter = "0 / 4";
    std::string card_word = "컵";
    bool toast = false;
};

void draw_board(Canvas& canvas, const Board& board, const Font& font) {
    canvas.fill(kPaper);
    canvas.panel({8, 6, 304, 40}, kWhite, kBlack, 12, 2);
    canvas.draw_text(font, board.counter, kBlack, 240, 12);
    for (int i = 0; i < 4; ++i) {
        const Rect card{12 + 76 * i, 60, 68, 90};
        const bool found = i == board.found;
        canvas.panel(card, found ? kInk : kWhite, found ? kRed : kBlack, 14, 3);
        canvas.draw_text(font, board.card_word + std::to_string(i), found ? kWhite : kBlack,
                         card.x + 10, card.y + 30);
    }
    canvas.outline_rounded_rect(Rect{12 + 76 * board.focus, 60, 68, 90}.inflate(10, 10), kRed, 16,
                                3);
    if (board.toast) {
        canvas.panel({90, 160, 140, 34}, kWhite, kRed, 14, 3);
        canvas.draw_text(font, "좋아요", kRed, 120, 164);
    }
}

}  // namespace

// Each frame is compared with the same frame drawn from scratch, and every pixel that changed
// from the frame before lies in the damage the canvas reports.
TEST(RenderCache, AChangedFrameRepaintsAndReportsOnlyWhatChanged) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    const auto font = open_test_font(18);
    ASSERT_NE(font, nullptr);
    SurfacePtr expected = make_surface(320, 200, kBlack);
    SurfacePtr actual = make_surface(320, 200, kBlack);
    ASSERT_TRUE(expected && actual);
    SaveSurfaceOnFailure keep(actual.get());
    SurfaceCanvas scratch(expected.get(), SurfaceCanvas::Caching::off);
    SurfaceCanvas cached(actual.get());
    struct Step {
        std::string what;
        Board board;
        // The most pixels the damage may hold; the whole surface when the change is everywhere.
        int most_damage;
    };
    const int all = 320 * 200;
    const std::vector<Step> steps{
        {"first frame", {}, all},
        {"the focus moves", {.focus = 1}, 16000},
        {"a card is found, the counter counts, a toast shows",
         {.found = 2, .focus = 1, .counter = "1 / 4", .toast = true},
         13000},
        {"the toast goes", {.found = 2, .focus = 1, .counter = "1 / 4"}, 6000},
        {"new words on every card", {.focus = 1, .counter = "0 / 4", .card_word = "책"}, 12000},
        {"the same again", {.focus = 1, .counter = "0 / 4", .card_word = "책"}, 0},
        {"back to the start", {}, 20000},
    };
    std::vector<Uint32> before = pixels_of(actual.get());
    for (const Step& step : steps) {
        draw_board(scratch, step.board, *font);
        cached.begin_frame();
        draw_board(cached, step.board, *font);
        const bool changed = cached.end_frame();
        const std::vector<Uint32> now = pixels_of(actual.get());
        EXPECT_EQ(differing(now, pixels_of(expected.get())), 0u) << step.what;
        EXPECT_EQ(changed, step.most_damage > 0) << step.what;
        if (!changed) {
            continue;
        }
        int damaged = 0;
        for (const Rect& area : cached.damage()) {
            damaged += area.w * area.h;
        }
        EXPECT_LE(damaged, step.most_damage) << step.what;
        std::size_t outside = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * 320 + x;
                const bool in_damage =
                    std::any_of(cached.damage().begin(), cached.damage().end(),
                                [&](const Rect& area) { return area.contains(x, y); });
                outside += now[i] != before[i] && !in_damage;
            }
        }
        EXPECT_EQ(outside, 0u) << step.what << ": changed pixels outside the damage";
        before = now;
    }

    // A window event: the same frame is not drawn again but reported whole.
    cached.invalidate();
    cached.begin_frame();
    draw_board(cached, {}, *font);
    EXPECT_TRUE(cached.end_frame());
    ASSERT_EQ(cached.damage().size(), 1u);
    EXPECT_EQ(cached.damage().front(), (Rect{0, 0, 320, 200}));
    EXPECT_EQ(pixels_of(actual.get()), before);
}

TEST(RenderCache, KeptPanelsAndTextsOnOneColourStayWithinTheirBounds) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    SurfacePtr surface = make_surface(1400, 900, kPaper);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    const auto font = open_test_font(40);
    ASSERT_NE(font, nullptr);
    // Drawn, drawn whole again, then once more unchanged: the images are made.
    const auto three_frames = [&](const std::function<void()>& draw) {
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 1) {
                canvas.forget();
            }
            canvas.begin_frame();
            canvas.fill(kPaper);
            draw();
            canvas.end_frame();
        }
    };
    for (int i = 0; i < 3 * static_cast<int>(SurfaceCanvas::KEPT_PANELS); ++i) {
        // Panels of new sizes each time: the count binds.
        three_frames([&] {
            canvas.panel({0, 0, 1000 + i, 600}, kWhite, kInk, 18, 2);
            canvas.panel({0, 700, 20 + i, 20}, kWhite, kInk, 8, 2);
            canvas.draw_text(*font, "카드 " + std::to_string(i), kBlack, 40, 40);
        });
        ASSERT_LE(canvas.kept().panels, SurfaceCanvas::KEPT_PANELS);
        ASSERT_LE(canvas.kept().panel_bytes, SurfaceCanvas::KEPT_PANEL_BYTES);
    }
    EXPECT_EQ(canvas.kept().panels, SurfaceCanvas::KEPT_PANELS);
    EXPECT_GT(canvas.kept().grounded_text_bytes, 0u);
    for (std::size_t i = 0; i < SurfaceCanvas::KEPT_TEXTS + 10; ++i) {
        three_frames([&] { canvas.draw_text(*font, "낱말 " + std::to_string(i), kBlack, 40, 40); });
    }
    // Texts of some kilobytes each: the bytes bind before the count does.
    EXPECT_LE(canvas.kept().grounded_texts, SurfaceCanvas::KEPT_TEXTS);
    EXPECT_LE(canvas.kept().grounded_text_bytes, SurfaceCanvas::KEPT_GROUNDED_TEXT_BYTES);
    EXPECT_GT(canvas.kept().grounded_text_bytes, SurfaceCanvas::KEPT_GROUNDED_TEXT_BYTES / 2);
}

TEST(RenderCache, AFontOpenedWhereAClosedOneLivedDrawsItsOwnGlyphs) {
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    SurfacePtr expected = make_surface(200, 100, kPaper);
    SurfacePtr actual = make_surface(200, 100, kPaper);
    ASSERT_TRUE(expected && actual);
    SurfaceCanvas scratch(expected.get(), SurfaceCanvas::Caching::off);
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
        for (const int size : {67, 49, 34, 30}) {
            const std::unique_ptr<Font> font = (size == 30 ? copy : load)(size);
            const auto expected = open_test_font(size);
            ASSERT_TRUE(font && expected) << c.why;
            EXPECT_EQ(font->line_height(), expected->line_height()) << c.why << ", " << size;
            EXPECT_EQ(font->text_size("빨간 컵").w, expected->text_size("빨간 컵").w) << c.why;
        }
        EXPECT_EQ(lookups, 1) << c.why;
    }
}

// The frames of a press show texts nobody has drawn yet (the found card's grey text, the message,
// the count) and the next instruction shows new ones too; the quiet frames before render them,
// so that the press itself waits for no font.
TEST(TextWarmUp, PressesAndTheNextInstructionRenderNoNewText) {
    // Every font the game makes, to count their renderings together.
    std::vector<CountingFont*> fonts;
    GameSetup setup;
    setup.font_loader = [&fonts](int size) -> std::unique_ptr<Font> {
        auto font = std::make_unique<CountingFont>(
            load_ui_font_from(size, FontSources{DALVO_TEST_FONT, {}, DALVO_TEST_FONT}));
        fonts.push_back(font.get());
        return font;
    };
    const auto renders_since = [&fonts](int& mark) {
        int total = 0;
        for (const CountingFont* font : fonts) {
            total += font->renders;
        }
        const int since = total - mark;
        mark = total;
        return since;
    };
    int renders = 0;
    GameDriver driver(std::move(setup));
    Game& game = *driver.game;
    const auto quiet_frames = [&] {
        for (int i = 0; i < 120; ++i) {
            driver.frame();
        }
    };
    driver.key(SDLK_SPACE);
    driver.frame();
    quiet_frames();

    const int wrong = driver.wrong_card();
    const Rect wrong_rect = game.cell_rects[static_cast<std::size_t>(wrong)];
    renders_since(renders);
    driver.click(wrong_rect.centerx(), wrong_rect.centery());
    driver.frame();
    EXPECT_EQ(renders_since(renders), 0) << "the wrong-turn message";
    driver.let_feedback_run_out();
    driver.frame();

    const Trial& trial = *game.level_manager.get_current_trial();
    for (const int target : trial.sequence) {
        const Rect rect = game.cell_rects[static_cast<std::size_t>(target)];
        renders_since(renders);
        driver.click(rect.centerx(), rect.centery());
        driver.frame();
        EXPECT_EQ(renders_since(renders), 0) << "pressing card " << target;
        quiet_frames();
    }
    driver.let_feedback_run_out();
    renders_since(renders);
    driver.frame();
    ASSERT_EQ(game.level_manager.current_trial_index, 1);
    EXPECT_EQ(renders_since(renders), 0) << "the next instruction";
}
