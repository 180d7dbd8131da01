/*
 * Checks the drawing code on real pixels: a SurfaceCanvas draws on a small in-memory SDL surface,
 * and the colours are read back through that surface's own pixel format. Straight edges are
 * checked pixel by pixel, antialiased shapes by their total ink against a computed area, and
 * limits and clipping by drawing the same picture a second way and comparing the two. The font
 * tests share one opened font and compare its measurements with SDL2_ttf and with rendered glyphs.
 * The last test checks the recording canvas itself, with made-up metrics in place of a font file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "canvas.h"
#include "recording_canvas.h"

namespace {

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kPaper{247, 250, 252};
// The three channels differ, so a swap of red and blue shows as another colour. Each is also lower
// than the same channel of kPaper, which lets a blend be tested as lying strictly between the two.
constexpr Color kInk{40, 90, 160};

// How much of the surface is inked in black over white, in pixels: an antialiased pixel counts
// by its coverage.
double ink(const SDL_Surface* surface) {
    double total = 0.0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            // Red alone is enough because black over white gives greys: a pixel of value 255 adds
            // 0, value 0 adds 1, and value 51 adds 0.8.
            total += (255 - pixel_at(surface, x, y).r) / 255.0;
        }
    }
    return total;
}

// Each corner square of side r keeps only a quarter circle, so the four together lose 4r² - πr².
// For 100 x 60 with radius 20 that is 6000 - 343.4 = 5656.6 pixels.
double rounded_area(int w, int h, int r) {
    return w * h - (4.0 - std::numbers::pi) * r * r;
}

// Compares the whole of `a` with the equally large part of `b` that starts at (bx, by). That part
// must lie inside `b`, since pixel_at() does not check its coordinates.
bool surfaces_equal(const SDL_Surface* a, const SDL_Surface* b, int bx, int by) {
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
            if (!(pixel_at(a, x, y) == pixel_at(b, x + bx, y + by))) {
                return false;
            }
        }
    }
    return true;
}

// True when every pixel has the given colour, so it also serves to check that a fill reached the
// whole surface.
bool untouched(const SDL_Surface* surface, Color background) {
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (!(pixel_at(surface, x, y) == background)) {
                return false;
            }
        }
    }
    return true;
}

// Runs each TEST_P below once per pixel format. The formats differ in having an alpha channel and
// in the order of red and blue, so code that assumes one layout fails in another.
class SurfaceCanvasFormats : public ::testing::TestWithParam<Uint32> {};

INSTANTIATE_TEST_SUITE_P(ThirtyTwoBit, SurfaceCanvasFormats,
                         ::testing::Values(SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_PIXELFORMAT_ABGR8888),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores; cutting
                             // the common prefix leaves a short one such as ARGB8888.
                             std::string name = SDL_GetPixelFormatName(info.param);
                             return name.substr(std::string("SDL_PIXELFORMAT_").size());
                         });

TEST_P(SurfaceCanvasFormats, FillRoundedRectIsExactOnStraightEdgesAndBlendsCorners) {
    SurfacePtr surface = make_surface(200, 120, kPaper, GetParam());
    ASSERT_TRUE(surface);
    // Declared after the surface and so destroyed before it: the pixels still exist when a failed
    // test writes them out.
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    // Covers columns 20 to 179 and rows 10 to 109, as the far edge is x + w - 1. With radius 18
    // the top left circle has its centre at (38, 28), where the curve meets the straight edges.
    const Rect rect{20, 10, 160, 100};
    canvas.fill_rounded_rect(rect, kInk, 18);

    EXPECT_EQ(pixel_at(surface.get(), 100, 60), kInk);
    // Straight edges: first and last pixel inside are the colour, the next one out is untouched.
    EXPECT_EQ(pixel_at(surface.get(), 100, 10), kInk);
    EXPECT_EQ(pixel_at(surface.get(), 100, 9), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 100, 109), kInk);
    EXPECT_EQ(pixel_at(surface.get(), 100, 110), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 20, 60), kInk);
    EXPECT_EQ(pixel_at(surface.get(), 19, 60), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 179, 60), kInk);
    EXPECT_EQ(pixel_at(surface.get(), 180, 60), kPaper);
    // Where the corner begins to curve the edge is still whole.
    EXPECT_EQ(pixel_at(surface.get(), 38, 10), kInk);
    EXPECT_EQ(pixel_at(surface.get(), 20, 28), kInk);
    // The rectangle's corner lies outside the quarter circle.
    EXPECT_EQ(pixel_at(surface.get(), 20, 10), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 179, 109), kPaper);
    // On the arc (45 degrees, 17.7 px from the circle's centre) the pixel is a blend.
    const Color arc = pixel_at(surface.get(), 25, 15);
    EXPECT_NE(arc, kInk);
    EXPECT_NE(arc, kPaper);
    EXPECT_GT(arc.r, kInk.r);
    EXPECT_LT(arc.r, kPaper.r);
    EXPECT_GT(arc.g, kInk.g);
    EXPECT_LT(arc.g, kPaper.g);
    EXPECT_GT(arc.b, kInk.b);
    EXPECT_LT(arc.b, kPaper.b);
    // The four corners are mirror images of one another.
    for (int j = 0; j < 18; ++j) {
        // Columns 20 + i and 179 - i lie equally far from the two sides, as do rows 10 + j and 109
        // - j. ASSERT stops at the first mismatch instead of reporting hundreds of pixels.
        for (int i = 0; i < 18; ++i) {
            const Color top_left = pixel_at(surface.get(), 20 + i, 10 + j);
            ASSERT_EQ(pixel_at(surface.get(), 179 - i, 10 + j), top_left) << i << ", " << j;
            ASSERT_EQ(pixel_at(surface.get(), 20 + i, 109 - j), top_left) << i << ", " << j;
            ASSERT_EQ(pixel_at(surface.get(), 179 - i, 109 - j), top_left) << i << ", " << j;
        }
    }
}

TEST(SurfaceCanvas, AntialiasedAreasMatchTheShapes) {
    struct Case {
        Rect rect;
        int radius;
        int width;  // 0: a fill
    };
    // Beside ordinary shapes there are odd sizes and positions, and an outline whose radius of 3
    // is smaller than its width of 6, which leaves the inner edge with square corners.
    const Case cases[] = {
        {{10, 10, 100, 60}, 20, 0}, {{13, 7, 171, 99}, 7, 0},  {{10, 10, 180, 100}, 18, 4},
        {{10, 10, 180, 100}, 3, 6}, {{30, 20, 51, 41}, 14, 3},
    };
    for (const Case& c : cases) {
        SurfacePtr surface = make_surface(200, 120, kWhite);
        ASSERT_TRUE(surface);
        SaveSurfaceOnFailure keep(surface.get());
        SurfaceCanvas canvas(surface.get());
        double expected = rounded_area(c.rect.w, c.rect.h, c.radius);
        if (c.width == 0) {
            canvas.fill_rounded_rect(c.rect, kBlack, c.radius);
        } else {
            canvas.outline_rounded_rect(c.rect, kBlack, c.radius, c.width);
            // An outline's area is the outer shape less the inner one, which is inset by the width
            // on every side. For 180 x 100, radius 18 and width 4, the inner shape is 172 x 92
            // with radius 14: 17721.9 - 15655.8 = 2066.1 pixels.
            expected -= rounded_area(c.rect.w - 2 * c.width, c.rect.h - 2 * c.width,
                                     std::max(c.radius - c.width, 0));
        }
        // Two pixels over the whole shape leave room for rounding in the blended corners, yet
        // losing one straight row or column costs at least 13 (the 51 x 41 case: 41 - 2 * 14).
        EXPECT_NEAR(ink(surface.get()), expected, 2.0)
            << c.rect.w << "x" << c.rect.h << " radius " << c.radius << " width " << c.width;
    }
}

TEST_P(SurfaceCanvasFormats, OutlineLiesInsideTheRectangleAndLeavesTheInsideAlone) {
    SurfacePtr surface = make_surface(200, 120, kPaper, GetParam());
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    // The band is 4 pixels wide and lies wholly inside the rectangle: rows 10 to 13 at the top,
    // columns 176 to 179 on the right. Its inner arc has radius 18 - 4 = 14 around (38, 28).
    canvas.outline_rounded_rect({20, 10, 160, 100}, kInk, 18, 4);

    for (int y : {10, 11, 12, 13}) {
        EXPECT_EQ(pixel_at(surface.get(), 100, y), kInk) << y;
    }
    EXPECT_EQ(pixel_at(surface.get(), 100, 9), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 100, 14), kPaper);
    for (int x : {176, 177, 178, 179}) {
        EXPECT_EQ(pixel_at(surface.get(), x, 60), kInk) << x;
    }
    EXPECT_EQ(pixel_at(surface.get(), 175, 60), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 180, 60), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 100, 60), kPaper);
    // Just inside the inner arc of the corner nothing is drawn; on it the band blends.
    EXPECT_EQ(pixel_at(surface.get(), 29, 19), kPaper);
    EXPECT_EQ(pixel_at(surface.get(), 20, 10), kPaper);
    // This pixel's centre, (26.5, 20.5), is 13.7 from the circle's centre, so the arc of radius 14
    // crosses it. The one at (29, 19) is only 12.0 away and stays paper.
    const Color inner_arc = pixel_at(surface.get(), 26, 20);
    EXPECT_NE(inner_arc, kInk);
    EXPECT_NE(inner_arc, kPaper);
}

TEST(SurfaceCanvas, RadiusIsLimitedToHalfTheSmallerSide) {
    SurfacePtr limited = make_surface(200, 120, kPaper);
    SurfacePtr fitting = make_surface(200, 120, kPaper);
    ASSERT_TRUE(limited && fitting);
    SaveSurfaceOnFailure keep(limited.get());
    SurfaceCanvas a(limited.get());
    SurfaceCanvas b(fitting.get());
    // The smaller side is 40, so a radius of 500 must give the same pixels as 20, for the fill and
    // for the outline.
    a.fill_rounded_rect({10, 10, 80, 40}, kInk, 500);
    a.outline_rounded_rect({10, 60, 80, 40}, kInk, 500, 3);
    b.fill_rounded_rect({10, 10, 80, 40}, kInk, 20);
    b.outline_rounded_rect({10, 60, 80, 40}, kInk, 20, 3);
    EXPECT_TRUE(surfaces_equal(limited.get(), fitting.get(), 0, 0));
}

TEST(SurfaceCanvas, OutlineThickerThanHalfTheRectangleFillsIt) {
    SurfacePtr thick = make_surface(200, 120, kPaper);
    SurfacePtr filled = make_surface(200, 120, kPaper);
    ASSERT_TRUE(thick && filled);
    SaveSurfaceOnFailure keep(thick.get());
    // A width of 20 takes 40 from the height of 40, so no inside remains and the outline must
    // equal the fill, rounded corners included.
    SurfaceCanvas(thick.get()).outline_rounded_rect({10, 10, 80, 40}, kInk, 12, 20);
    SurfaceCanvas(filled.get()).fill_rounded_rect({10, 10, 80, 40}, kInk, 12);
    EXPECT_TRUE(surfaces_equal(thick.get(), filled.get(), 0, 0));
}

TEST(SurfaceCanvas, NothingDrawnForEmptyRectanglesOrZeroWidth) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    // A zero or negative side makes the rectangle empty; a negative one must not be taken as
    // extending the other way.
    for (const Rect& rect :
         {Rect{10, 10, 0, 50}, Rect{10, 10, 50, 0}, Rect{50, 50, -20, 30}, Rect{50, 50, 30, -20}}) {
        canvas.fill_rounded_rect(rect, kInk, 10);
        canvas.outline_rounded_rect(rect, kInk, 10, 2);
    }
    // Here the rectangle is good and only the width is zero or negative.
    canvas.outline_rounded_rect({10, 10, 60, 60}, kInk, 10, 0);
    canvas.outline_rounded_rect({10, 10, 60, 60}, kInk, 10, -3);
    EXPECT_TRUE(untouched(surface.get(), kPaper));
}

// A shape cut by the surface's edge looks exactly like the same part of the whole shape.
TEST(SurfaceCanvas, ShapesAreClippedToTheSurface) {
    // These cross the left and top edges, the right and bottom, two opposite sides, and finally
    // all four, where the surface sees only the shape's inside.
    const Rect cut[] = {{-30, -12, 100, 60},
                        {150, 80, 90, 70},
                        {-40, 40, 300, 50},
                        {60, -50, 40, 300},
                        {-100, -100, 500, 400}};
    for (const Rect& rect : cut) {
        SurfacePtr small = make_surface(200, 120, kPaper);
        // Large enough to hold every rectangle whole once it is moved by 200: the widest, from
        // -100 with width 500, then spans columns 100 to 599.
        SurfacePtr large = make_surface(600, 520, kPaper);
        ASSERT_TRUE(small && large);
        SaveSurfaceOnFailure keep(small.get());
        SurfaceCanvas on_small(small.get());
        SurfaceCanvas on_large(large.get());
        const Rect moved{rect.x + 200, rect.y + 200, rect.w, rect.h};
        on_small.fill_rounded_rect(rect, kInk, 18);
        on_small.outline_rounded_rect(rect, kBlack, 18, 3);
        on_large.fill_rounded_rect(moved, kInk, 18);
        on_large.outline_rounded_rect(moved, kBlack, 18, 3);
        // The small surface's 200 x 120 pixels correspond to those from (200, 200) on the large
        // one.
        EXPECT_TRUE(surfaces_equal(small.get(), large.get(), 200, 200))
            << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h;
    }

    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    // Wholly outside, one on each side: right, left, below and above.
    for (const Rect& rect : {Rect{300, 10, 50, 50}, Rect{-80, 10, 50, 50}, Rect{10, 500, 50, 50},
                             Rect{10, -90, 50, 50}}) {
        canvas.fill_rounded_rect(rect, kInk, 18);
        canvas.outline_rounded_rect(rect, kInk, 18, 3);
    }
    EXPECT_TRUE(untouched(surface.get(), kPaper));
}

TEST(SurfaceCanvas, ShapesKeepToTheClipRectangle) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    // Spans columns 50 to 109 and rows 30 to 69. That is clear of the shape's 5 pixel border and
    // of its corner curves, so the expected picture is flat kInk inside and paper outside, with no
    // black at all.
    const SDL_Rect clip{50, 30, 60, 40};
    SDL_SetClipRect(surface.get(), &clip);
    SurfaceCanvas canvas(surface.get());
    canvas.fill_rounded_rect({0, 0, 200, 120}, kInk, 40);
    canvas.outline_rounded_rect({0, 0, 200, 120}, kBlack, 40, 5);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 50 && x < 110 && y >= 30 && y < 70;
            ASSERT_EQ(pixel_at(surface.get(), x, y), inside ? kInk : kPaper) << x << ", " << y;
        }
    }
}

TEST(SurfaceCanvas, FillCoversTheWholeSurface) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    canvas.fill(kInk);
    EXPECT_TRUE(untouched(surface.get(), kInk));
    EXPECT_EQ(canvas.width(), 200);
    EXPECT_EQ(canvas.height(), 120);
}

TEST(SurfaceCanvas, VeilBlendsOneColourOverEverything) {
    SurfacePtr surface = make_surface(200, 120, kBlack);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    // Radius 0 gives a sharp boundary: columns 0 to 99 stay black and 100 to 199 are kInk, so the
    // veil is tested over two colours at once.
    canvas.fill_rounded_rect({100, 0, 100, 120}, kInk, 0);
    canvas.veil(kWhite, 222);
    // SDL's blitter divides by 256 rather than 255, so allow a couple of levels.
    const auto expect_blend = [&](int x, int y, Color under) {
        const Color got = pixel_at(surface.get(), x, y);
        // White at alpha 222 moves a channel 222/255 of the way to 255: 0 becomes 222, and 40
        // becomes 40 + 215 * 222 / 255 = 227.2.
        const auto channel = [](int u) { return u + (255 - u) * 222.0 / 255.0; };
        EXPECT_NEAR(got.r, channel(under.r), 2.5) << x << ", " << y;
        EXPECT_NEAR(got.g, channel(under.g), 2.5) << x << ", " << y;
        EXPECT_NEAR(got.b, channel(under.b), 2.5) << x << ", " << y;
    };
    for (const auto& [x, y] : {std::pair{0, 0}, {99, 119}, {50, 60}}) {
        expect_blend(x, y, kBlack);
    }
    for (const auto& [x, y] : {std::pair{100, 0}, {199, 119}, {150, 60}}) {
        expect_blend(x, y, kInk);
    }
}

// Gives these tests a suite of their own. When the font cannot be opened, each fails in SetUp()
// before its body uses the null pointer.
class TtfFontTest : public ShippedFontSuite {};

TEST_F(TtfFontTest, MetricsComeFromTheFont) {
    EXPECT_EQ(font_->line_height(), TTF_FontLineSkip(font_->get()));
    EXPECT_GT(font_->line_height(), 0);
    // An empty text has no width but keeps the font's full height, and rendering it gives null
    // rather than an empty surface, so callers must expect null.
    const TextSize empty = font_->text_size("");
    EXPECT_EQ(empty.w, 0);
    EXPECT_EQ(empty.h, TTF_FontHeight(font_->get()));
    EXPECT_EQ(font_->render("", kBlack), nullptr);
    EXPECT_GT(font_->text_size("빨간 컵 빨간 컵").w, font_->text_size("빨간 컵").w);
}

// The renderer places texts by their measured size; it must be the size they render at.
TEST_F(TtfFontTest, MeasuredSizeIsTheRenderedSize) {
    // The samples include a long sentence with punctuation, mixed scripts, and a text with spaces
    // at both ends, which must count in the width.
    for (const std::string_view text :
         {"가", "빨간 컵", "먼저 파란 컵, 그다음 노란 책 눌러 주세요.", " 12 ", "I: 게임 안내"}) {
        const TextSize size = font_->text_size(text);
        const SurfacePtr rendered = font_->render(text, kBlack);
        ASSERT_NE(rendered, nullptr) << text;
        EXPECT_EQ(rendered->w, size.w) << text;
        EXPECT_EQ(rendered->h, size.h) << text;
        // The height is the font's own, whichever glyphs the text holds, so lines of different
        // texts take the same room.
        EXPECT_EQ(size.h, TTF_FontHeight(font_->get())) << text;
    }
}

TEST_F(TtfFontTest, DrawTextBlendsTheGlyphsThroughTheirAlpha) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    const Color red{200, 40, 40};
    const std::string_view text = "가나";
    canvas.draw_text(*font_, text, red, 30, 20);

    // Renders the same text again to learn each pixel's alpha. The temporary surface from render()
    // lives until the end of this statement, long enough to be converted into a separate 32-bit
    // copy with four bytes per pixel.
    SurfacePtr mask(
        SDL_ConvertSurfaceFormat(font_->render(text, red).get(), SDL_PIXELFORMAT_ARGB8888, 0));
    ASSERT_NE(mask, nullptr);
    int solid = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Color got = pixel_at(surface.get(), x, y);
            const int mx = x - 30;
            const int my = y - 20;
            // Stays 0 outside the text's box, so everything around the text is required to be
            // untouched paper too.
            Uint8 alpha = 0;
            if (mx >= 0 && mx < mask->w && my >= 0 && my < mask->h) {
                Uint32 value = 0;
                std::memcpy(&value,
                            static_cast<const Uint8*>(mask->pixels) +
                                static_cast<std::ptrdiff_t>(my) * mask->pitch + mx * 4,
                            sizeof value);
                Uint8 r, g, b;
                SDL_GetRGBA(value, mask->format, &r, &g, &b, &alpha);
            }
            // Only the two extremes are checked: fully clear pixels must be exact paper, fully
            // solid ones the text colour within 2 levels of blending error. Partly covered pixels
            // are not compared.
            if (alpha == 0) {
                ASSERT_EQ(got, kPaper) << x << ", " << y;
            } else if (alpha == 255) {
                ++solid;
                ASSERT_NEAR(got.r, red.r, 2) << x << ", " << y;
                ASSERT_NEAR(got.g, red.g, 2) << x << ", " << y;
                ASSERT_NEAR(got.b, red.b, 2) << x << ", " << y;
            }
        }
    }
    // Without this the test would pass on a mask with no solid pixels, having compared no text
    // colour at all.
    EXPECT_GT(solid, 50);
}

TEST_F(TtfFontTest, DrawTextOffTheSurfaceOrEmptyIsHarmless) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SurfaceCanvas canvas(surface.get());
    canvas.draw_text(*font_, "", kBlack, 10, 10);
    canvas.draw_text(*font_, "빨간 컵", kBlack, -1000, 10);
    canvas.draw_text(*font_, "빨간 컵", kBlack, 10, 5000);
    EXPECT_TRUE(untouched(surface.get(), kPaper));
    // The counterpart to the calls above: a start off the top left corner still leaves part of the
    // text visible, and that part must be drawn.
    canvas.draw_text(*font_, "빨간 컵", kBlack, -40, -20);
    EXPECT_FALSE(untouched(surface.get(), kPaper));
}

TEST(RecordingCanvas, RecordsEveryCallInOrder) {
    RecordingCanvas canvas(300, 200);
    FakeFont font(30, 12);
    // An exact width wins over the advance: "wide" measures 7, not 4 * 12 = 48.
    font.widths["wide"] = 7;
    canvas.fill(kPaper);
    canvas.fill_rounded_rect({1, 2, 3, 4}, kInk, 5);
    canvas.outline_rounded_rect({5, 6, 7, 8}, kBlack, 9, 2);
    canvas.draw_text(font, "가a", kInk, 11, 12);
    canvas.draw_text(font, "wide", kInk, 0, 0);
    canvas.veil(kWhite, 222);

    // Must hold before the calls are indexed, hence ASSERT rather than EXPECT.
    ASSERT_EQ(canvas.calls.size(), 6u);
    EXPECT_EQ(canvas.calls[0].kind, DrawKind::fill);
    EXPECT_EQ(canvas.calls[0].rect, (Rect{0, 0, 300, 200}));
    EXPECT_EQ(canvas.calls[1].kind, DrawKind::fill_rounded_rect);
    EXPECT_EQ(canvas.calls[1].radius, 5);
    EXPECT_EQ(canvas.calls[2].kind, DrawKind::outline_rounded_rect);
    EXPECT_EQ(canvas.calls[2].rect, (Rect{5, 6, 7, 8}));
    EXPECT_EQ(canvas.calls[2].width, 2);
    const std::vector<DrawCall> texts = canvas.texts();
    ASSERT_EQ(texts.size(), 2u);
    // "가a" is four bytes but two code points, so it is 2 * 12 = 24 wide; the height is the 30
    // given as the line skip.
    EXPECT_EQ(texts[0].rect, (Rect{11, 12, 24, 30}));
    EXPECT_EQ(texts[0].line_height, 30);
    EXPECT_EQ(texts[0].font, &font);
    EXPECT_EQ(texts[1].rect.w, 7);
    EXPECT_EQ(canvas.calls[5].alpha, 222);
    // One measurement for each draw_text(); reading the recorded texts back does not measure
    // again.
    EXPECT_EQ(font.measurements, 2);
}

}  // namespace
