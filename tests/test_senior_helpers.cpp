/*
 * Checks the layout and drawing helpers by worked numbers: grids of equal cells, word wrapping,
 * wrapped text centred in a rectangle, panels and labelled buttons. Wrapping is tried with
 * FakeFont, whose 10 px characters make widths countable by hand, and with a real font, whose
 * widths are measured first and then used as limits. Drawing goes to a RecordingCanvas, where the
 * order and arguments of calls can be compared, or to a small surface, where single pixels are
 * read back. The drawing tests lean on the wrapping ones: draw_wrapped_text is expected to place
 * the lines wrap_text gives for the rectangle's width.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_canvas.h"
#include "senior_helpers.h"

namespace {

using Lines = std::vector<std::string>;

struct Spot {
    int x = 0;
    int y = 0;
};

// The four colours differ so that a pixel or a recorded call tells which role painted it. The
// border is darker than the paper in each channel, which the range check on blended arc pixels
// relies on.
constexpr Color kPaper{247, 250, 252};
constexpr Color kFill{222, 238, 246};
constexpr Color kBorder{146, 178, 198};
constexpr Color kText{48, 52, 60};

// The card area of the game on a 1440 x 900 screen.
constexpr Rect kCardArea{140, 235, 1160, 601};

TEST(GetGridRects, WorkedExamples) {
    struct Case {
        Rect area;
        int count;
        int columns;
        std::optional<int> item_height;
        int gap;
        int index;
        Rect expected;
    };
    // In the card area with 8 items the width is (1160 - 3 * 14) / 4 = 279 and the height (601 -
    // 14) / 2 = 293, fractions dropped. Index 5 is row 1, column 1: x = 140 + 293 = 433, y = 235 +
    // 307 = 542. With 12 items there are three rows, each (601 - 28) / 3 = 191 high.
    const Case cases[] = {
        {kCardArea, 8, 4, std::nullopt, 14, 0, {140, 235, 279, 293}},
        {kCardArea, 8, 4, std::nullopt, 14, 5, {433, 542, 279, 293}},
        {kCardArea, 8, 4, std::nullopt, 14, 7, {1019, 542, 279, 293}},
        {kCardArea, 12, 4, std::nullopt, 14, 11, {1019, 645, 279, 191}},
        {kCardArea, 12, 4, std::nullopt, 14, 4, {140, 440, 279, 191}},
        // 5 in 4 columns: two rows, the fifth alone at the start of the second.
        {{0, 0, 400, 200}, 5, 4, std::nullopt, 16, 4, {0, 108, 88, 92}},
        // A given item height is used as is, even past the bottom of the area.
        {{10, 20, 400, 100}, 8, 4, 70, 10, 6, {214, 100, 92, 70}},
        // The default gap is 16.
        {{0, 0, 100, 100}, 4, 2, std::nullopt, 16, 3, {58, 58, 42, 42}},
        // Too narrow an area: (10 - 48) / 4 = -9.5 truncates toward zero, to -9.
        {{0, 0, 10, 30}, 4, 4, std::nullopt, 16, 1, {7, 0, -9, 30}},
        // A single item in one column fills the area.
        {{5, 6, 70, 80}, 1, 1, std::nullopt, 16, 0, {5, 6, 70, 80}},
    };
    for (const Case& c : cases) {
        // Cases with a gap of 16 leave the argument out, so they also pin the default value.
        const std::vector<Rect> rects =
            c.gap == 16 ? get_grid_rects(c.area, c.count, c.columns, c.item_height)
                        : get_grid_rects(c.area, c.count, c.columns, c.item_height, c.gap);
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(rects[c.index], c.expected) << c.count << " items, index " << c.index;
        // Cells share one size even when the division leaves a remainder; the spare pixels stay
        // unused at the right and bottom instead of widening some cells.
        for (const Rect& r : rects) {
            EXPECT_EQ(r.w, rects[0].w);
            EXPECT_EQ(r.h, rects[0].h);
        }
    }
}

TEST(GetGridRects, RowMajorOrderAndEmptyForNoItems) {
    const std::vector<Rect> rects = get_grid_rects(kCardArea, 12, 4, std::nullopt, 14);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rects[i].x, kCardArea.x + (i % 4) * (279 + 14)) << i;
        EXPECT_EQ(rects[i].y, kCardArea.y + (i / 4) * (191 + 14)) << i;
    }
    // No items means no rows to divide the height by, so the empty list is expected both with a
    // derived height and with a given one.
    EXPECT_TRUE(get_grid_rects(kCardArea, 0, 4, std::nullopt, 14).empty());
    EXPECT_TRUE(get_grid_rects(kCardArea, 0, 4, 50).empty());
}

// Real font tests: the game wraps its instruction with this font.
class RealFontTest : public ShippedFontSuite {
protected:
    // Limits are measured with the suite's own font instead of being written as numbers, so the
    // tests can sit exactly on a boundary and one pixel below it.
    static int width_of(std::string_view text) { return font_->text_size(text).w; }
};

// The width limit is inclusive: a line exactly as wide as the limit stays whole, and one pixel
// less moves its last word down.
TEST_F(RealFontTest, WrapKeepsACandidateOfExactlyTheWidth) {
    const int two = width_of("빨간 컵");
    EXPECT_EQ(wrap_text("빨간 컵", *font_, two), (Lines{"빨간 컵"}));
    EXPECT_EQ(wrap_text("빨간 컵", *font_, two - 1), (Lines{"빨간", "컵"}));
    const int all = width_of("먼저 파란 컵, 그다음");
    EXPECT_EQ(wrap_text("먼저 파란 컵, 그다음", *font_, all), (Lines{"먼저 파란 컵, 그다음"}));
    EXPECT_EQ(wrap_text("먼저 파란 컵, 그다음", *font_, all - 1),
              (Lines{"먼저 파란 컵,", "그다음"}));
}

TEST_F(RealFontTest, AnyRunOfWhiteSpaceWrapsLikeOneSpace) {
    const std::string_view separators[] = {
        "  ",     "\t",     "\n",     "\r\n",   "\v",     "\f",      " \t \n ",
        "\x1c",   "\x1f",   "\u0085", "\u00a0", "\u1680", "\u2000",  "\u200a",
        "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\u3000 ",
    };
    // From narrow to wide: one pixel short of two words, exactly two words, exactly three, and
    // room for the whole text on one line.
    const int widths[] = {width_of("빨간 컵") - 1, width_of("빨간 컵"), width_of("빨간 컵 노란"),
                          10000};
    for (const std::string_view sep : separators) {
        // The separator also follows the last word, so trailing white space must not add an empty
        // word or line.
        const std::string text = "빨간" + std::string(sep) + "컵" + std::string(sep) + "노란" +
                                 std::string(sep) + "책" + std::string(sep);
        for (const int width : widths) {
            EXPECT_EQ(wrap_text(text, *font_, width), wrap_text("빨간 컵 노란 책", *font_, width))
                << "separator bytes " << ::testing::PrintToString(std::string(sep)) << ", width "
                << width;
        }
    }
}

// The result is one empty line, not an empty list, so a caller can count on at least one line.
TEST_F(RealFontTest, TextWithoutWordsGivesOneEmptyLine) {
    for (const std::string_view text : {"", " ", "\t\n  \r", "\u3000\u00a0"}) {
        EXPECT_EQ(wrap_text(text, *font_, 500), (Lines{""}))
            << ::testing::PrintToString(std::string(text));
    }
}

// A word is never split to fit. At width 1 the too-wide first word must also not be preceded by an
// empty line.
TEST_F(RealFontTest, WordWiderThanTheLineStandsAlone) {
    const int narrow = width_of("컵") + 2;
    EXPECT_EQ(wrap_text("컵 마지막으로 책", *font_, narrow), (Lines{"컵", "마지막으로", "책"}));
    EXPECT_EQ(wrap_text("마지막으로", *font_, 1), (Lines{"마지막으로"}));
}

TEST(WrapText, OnlyValidWhiteSpaceCharactersSeparateWords) {
    const FakeFont font(30, 10);
    // Literals are split after a hex escape because the escape takes in every hex digit that
    // follows, and b is one.
    const struct {
        std::string_view text;
        Lines expected;
    } cases[] = {
        {"a\xc2\xa0"
         "b",
         {"a b"}},  // U+00A0
        {"a\xa0"
         "b",
         {"a\xa0"
          "b"}},  // a lone continuation byte is no character
        {"a\xc2"
         " b",
         {"a\xc2 b"}},  // a truncated sequence
        {"a\xe0\x80\xa0"
         "b",
         {"a\xe0\x80\xa0"
          "b"}},                       // an overlong form of the space
        {"a\xe3\x80", {"a\xe3\x80"}},  // a sequence cut off at the end
        {"a\u200bb", {"a\u200bb"}},    // zero-width space is not white space
        {"  lead  trail  ", {"lead trail"}},
    };
    for (const auto& c : cases) {
        // The width of 10000 keeps each text on one line, so the result shows directly which bytes
        // became a single space and which were left as they were.
        EXPECT_EQ(wrap_text(c.text, font, 10000), c.expected)
            << ::testing::PrintToString(std::string(c.text));
    }
}

TEST(WrapText, GreedyByMeasuredWidthOneMeasurementPerFurtherWord) {
    FakeFont font(30, 10);
    EXPECT_EQ(wrap_text("aa bb cc dd", font, 50), (Lines{"aa bb", "cc dd"}));
    // The three measurements are "aa bb" (50, fits), "aa bb cc" (80, too wide) and "cc dd" (50,
    // fits). The first word is placed unmeasured.
    EXPECT_EQ(font.measurements, 3);
    EXPECT_EQ(wrap_text("aa bb cc dd", font, 49), (Lines{"aa", "bb", "cc", "dd"}));
    // "a verylongword" and "verylongword b" are both 140 px, so the long word stands alone, and
    // wrapping then goes on normally with "b c".
    EXPECT_EQ(wrap_text("a verylongword b c", font, 50), (Lines{"a", "verylongword", "b c"}));
    // A line break in the text never forces a new line.
    EXPECT_EQ(wrap_text("aa\nbb", font, 50), (Lines{"aa bb"}));
}

struct WrappedCase {
    const char* name;
    Rect rect;
    std::string_view align;
    std::vector<Spot> expected;  // top-left corner of each drawn line
};

// FakeFont: line height 30, 10 px per character; "ccccc" is 45 px wide. Lines
// "aaaaaaaaa bbbbbbbbb" (190 px) and "ccccc"; line step 30 + 8, block 2 * 38 - 8 = 68 px.
TEST(DrawWrappedText, PlacesLinesByLineHeights) {
    const WrappedCase cases[] = {
        {"centred", {100, 50, 200, 300}, "center", {{105, 166}, {178, 204}}},
        {"odd slack rounds down", {100, 50, 200, 301}, "center", {{105, 166}, {178, 204}}},
        {"left", {100, 50, 200, 300}, "left", {{100, 166}, {100, 204}}},
        {"other align centres", {100, 50, 200, 300}, "right", {{105, 166}, {178, 204}}},
        {"exactly the block's height", {0, 10, 200, 68}, "center", {{5, 10}, {78, 48}}},
        {"taller than the rect", {0, 10, 200, 20}, "left", {{0, 10}, {0, 48}}},
    };
    for (const WrappedCase& c : cases) {
        FakeFont font(30, 10);
        font.widths["ccccc"] = 45;
        RecordingCanvas canvas;
        draw_wrapped_text(canvas, "aaaaaaaaa bbbbbbbbb ccccc", font, kText, c.rect, 8, c.align);
        const std::vector<DrawCall> texts = canvas.texts();
        ASSERT_EQ(texts.size(), c.expected.size()) << c.name;
        // The canvas holds text calls alone: the helper paints no background of its own.
        ASSERT_EQ(canvas.calls.size(), texts.size()) << c.name;
        EXPECT_EQ(texts[0].text, "aaaaaaaaa bbbbbbbbb") << c.name;
        EXPECT_EQ(texts[1].text, "ccccc") << c.name;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].x, c.expected[i].x) << c.name << ", line " << i;
            EXPECT_EQ(texts[i].y, c.expected[i].y) << c.name << ", line " << i;
            EXPECT_EQ(texts[i].color, kText) << c.name;
            EXPECT_EQ(texts[i].font, &font) << c.name;
        }
    }
}

TEST(DrawWrappedText, DefaultsAndEmptyText) {
    FakeFont font(30, 10);
    font.text_height = 41;  // rendered height does not enter the centring
    RecordingCanvas canvas;
    // "aa bb" is 50 px and the rect 30, so it breaks into two 20 px lines, each starting at 15 -
    // 10 = 5.
    draw_wrapped_text(canvas, "aa bb", font, kText, {0, 0, 30, 100});
    // Two lines, gap 8: block 68, top at 16, lines centred on x 15.
    const std::vector<DrawCall> texts = canvas.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].y, 16);
    EXPECT_EQ(texts[1].y, 54);
    EXPECT_EQ(texts[0].x, 5);

    RecordingCanvas empty;
    // Blank text wraps to one empty line, yet no text call may reach the canvas for it.
    draw_wrapped_text(empty, " \n ", font, kText, {0, 0, 300, 100});
    EXPECT_TRUE(empty.texts().empty());
}

TEST(DrawPanel, FillsThenOutlinesOverTheEdge) {
    RecordingCanvas canvas;
    // The first panel leaves radius and border out, pinning the defaults 20 and 2; the second
    // passes its own. Each makes two calls, fill before outline, since a later fill would cover
    // the border.
    draw_panel(canvas, {10, 20, 300, 100}, kFill, kBorder);
    draw_panel(canvas, {1, 2, 3, 4}, kFill, kBorder, 14, 3);
    ASSERT_EQ(canvas.calls.size(), 4u);
    EXPECT_EQ(canvas.calls[0].kind, DrawKind::fill_rounded_rect);
    EXPECT_EQ(canvas.calls[0].rect, (Rect{10, 20, 300, 100}));
    EXPECT_EQ(canvas.calls[0].color, kFill);
    EXPECT_EQ(canvas.calls[0].radius, 20);
    EXPECT_EQ(canvas.calls[1].kind, DrawKind::outline_rounded_rect);
    EXPECT_EQ(canvas.calls[1].rect, (Rect{10, 20, 300, 100}));
    EXPECT_EQ(canvas.calls[1].color, kBorder);
    EXPECT_EQ(canvas.calls[1].radius, 20);
    EXPECT_EQ(canvas.calls[1].width, 2);
    EXPECT_EQ(canvas.calls[3].radius, 14);
    EXPECT_EQ(canvas.calls[3].width, 3);
}

TEST(DrawButton, PanelAndCentredLabel) {
    FakeFont font(30, 10);
    font.text_height = 25;
    RecordingCanvas canvas;
    draw_button(canvas, {10, 20, 200, 61}, "abc", font, kFill, kBorder, kText);
    // The label has 33 characters, 330 px, so it starts at 110 - 165 = -55. Each button makes
    // three calls, which puts this label at index 5.
    draw_button(canvas, {10, 20, 200, 61}, "a label far wider than the button", font, kFill,
                kBorder, kText);
    ASSERT_EQ(canvas.calls.size(), 6u);
    EXPECT_EQ(canvas.calls[0].kind, DrawKind::fill_rounded_rect);
    EXPECT_EQ(canvas.calls[0].radius, 18);
    EXPECT_EQ(canvas.calls[1].kind, DrawKind::outline_rounded_rect);
    EXPECT_EQ(canvas.calls[1].radius, 18);
    EXPECT_EQ(canvas.calls[1].width, 3);
    EXPECT_EQ(canvas.calls[1].color, kBorder);
    // Centre (110, 50); the label is 30 x 25.
    EXPECT_EQ(canvas.calls[2].kind, DrawKind::draw_text);
    EXPECT_EQ(canvas.calls[2].x, 95);
    // The text's own height of 25 is centred here, not the line height of 30: 50 - 25 / 2 = 38 in
    // whole pixels.
    EXPECT_EQ(canvas.calls[2].y, 38);
    EXPECT_EQ(canvas.calls[2].color, kText);
    // 330 px wide: it overflows on both sides, unshrunk.
    EXPECT_EQ(canvas.calls[5].x, -55);
    EXPECT_EQ(canvas.calls[5].text, "a label far wider than the button");
}

// A card as the game draws it: radius 14, border 3.
TEST(DrawPanel, PixelsOnASurface) {
    struct Case {
        int radius;
        int border;
        // For radius 14 the arc's centre is (14, 14); the middle of pixel (3, 4) lies about 14.2
        // from it, so the arc passes through that pixel.
        Spot on_arc;  // a pixel the outer arc cuts, from the rectangle's corner
    };
    for (const Case c : {Case{14, 3, {3, 4}}, Case{18, 2, {5, 5}}}) {
        SurfacePtr surface = make_surface(200, 120, kPaper);
        ASSERT_TRUE(surface);
        // The guard holds the raw pointer, so it must be declared after the surface: locals are
        // destroyed in reverse order, and the surface then outlives it.
        SaveSurfaceOnFailure keep(surface.get());
        SurfaceCanvas canvas(surface.get());
        const Rect rect{20, 15, 160, 90};
        draw_panel(canvas, rect, kFill, kBorder, c.radius, c.border);
        const auto at = [&](int x, int y) { return pixel_at(surface.get(), x, y); };

        EXPECT_EQ(at(100, 60), kFill);
        // The border grows inward from the rectangle's edge. right() and bottom() are one past the
        // last pixel, hence the extra -1 on those two sides.
        for (int i = 0; i < c.border; ++i) {
            EXPECT_EQ(at(100, rect.y + i), kBorder) << "top " << i;
            EXPECT_EQ(at(100, rect.bottom() - 1 - i), kBorder) << "bottom " << i;
            EXPECT_EQ(at(rect.x + i, 60), kBorder) << "left " << i;
            EXPECT_EQ(at(rect.right() - 1 - i, 60), kBorder) << "right " << i;
        }
        EXPECT_EQ(at(100, rect.y + c.border), kFill);
        EXPECT_EQ(at(100, rect.bottom() - 1 - c.border), kFill);
        EXPECT_EQ(at(rect.x + c.border, 60), kFill);
        EXPECT_EQ(at(rect.right() - 1 - c.border, 60), kFill);
        // One pixel outside each side is still paper, and so are the two corner pixels checked
        // below, which the rounding leaves uncovered.
        EXPECT_EQ(at(100, rect.y - 1), kPaper);
        EXPECT_EQ(at(100, rect.bottom()), kPaper);
        EXPECT_EQ(at(rect.x - 1, 60), kPaper);
        EXPECT_EQ(at(rect.right(), 60), kPaper);
        EXPECT_EQ(at(rect.x, rect.y), kPaper);
        EXPECT_EQ(at(rect.right() - 1, rect.bottom() - 1), kPaper);
        // On the outer arc: a blend of border and background.
        const Color arc = at(rect.x + c.on_arc.x, rect.y + c.on_arc.y);
        EXPECT_NE(arc, kBorder);
        EXPECT_NE(arc, kPaper);
        // The exact shade depends on how much of the pixel is covered, so only the range between
        // border and paper is required.
        EXPECT_GE(arc.r, kBorder.r);
        EXPECT_LE(arc.r, kPaper.r);
        EXPECT_GE(arc.b, kBorder.b);
        EXPECT_LE(arc.b, kPaper.b);
    }
}

TEST(DrawPanel, PartlyOffTheSurface) {
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    draw_panel(canvas, {-50, -40, 120, 100}, kFill, kBorder, 18, 3);
    draw_panel(canvas, {150, 90, 300, 300}, kFill, kBorder, 18, 3);
    // This panel spans -500 to 1500, so its edges lie off the surface and its fill covers both
    // sampled pixels. The two before it hang over opposite corners and need only be drawn without
    // failing.
    draw_panel(canvas, {-500, -500, 2000, 2000}, kFill, kBorder, 18, 3);
    EXPECT_EQ(pixel_at(surface.get(), 0, 0), kFill);
    EXPECT_EQ(pixel_at(surface.get(), 199, 119), kFill);
}

TEST_F(RealFontTest, DrawWrappedTextInksOnlyWhereTheLinesGo) {
    const std::unique_ptr<TtfFont> font = open_test_font(24);
    ASSERT_NE(font, nullptr);
    SurfacePtr surface = make_surface(200, 120, kPaper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    const Rect rect{50, 0, 100, 120};
    const std::string_view text = "빨간 컵 노란 책";
    const Lines lines = wrap_text(text, *font, rect.w);
    ASSERT_EQ(lines.size(), 2u);
    draw_wrapped_text(canvas, text, *font, kText, rect);

    const int step = font->line_height() + 8;
    // The expected top is worked out apart from the helper: two steps less the gap after the last
    // line, centred in the rect. It has to be above 0, or centring could not be told from starting
    // at the top edge.
    const int top = (rect.h - (2 * step - 8)) / 2;
    ASSERT_GT(top, 0);
    std::vector<Rect> boxes;
    for (int i = 0; i < 2; ++i) {
        const TextSize size = font->text_size(lines[i]);
        boxes.push_back({rect.centerx() - size.w / 2, top + i * step, size.w, size.h});
    }
    int inked_in_box[2] = {0, 0};
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Any pixel that differs from the paper counts as ink, so faint antialiased edges are
            // held to the boxes too.
            const bool inked = !(pixel_at(surface.get(), x, y) == kPaper);
            int box = -1;
            for (int i = 0; i < 2; ++i) {
                if (boxes[i].contains(x, y)) {
                    box = i;
                }
            }
            if (box < 0) {
                // A fatal assertion ends the test at the first stray pixel instead of reporting
                // thousands.
                ASSERT_FALSE(inked) << x << ", " << y;
            } else {
                inked_in_box[box] += inked;
            }
        }
    }
    // A blank surface would pass the stray-ink check, so each line must also show more than 50
    // inked pixels.
    EXPECT_GT(inked_in_box[0], 50);
    EXPECT_GT(inked_in_box[1], 50);
}

}  // namespace
