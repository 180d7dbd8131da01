/*
 * Runs the screen renderer on a canvas that records its drawing calls, and checks places, fonts,
 * colours and the order of the calls by exact numbers. UiFixture joins the canvas, language,
 * settings and fake fonts; a test draws a screen, then reads canvas.calls or just the texts among
 * them. The canvas keeps adding to its list, so a test that draws again either clears it or counts
 * on from the earlier calls. The wrapping tests need no renderer and measure with a fake font
 * alone.
 */
#include <gtest/gtest.h>

#include "recording_canvas.h"
#include "ui.h"

namespace {

// A renderer on a recording canvas whose fonts report line heights of 90, 66 and 46 pixels.
struct UiFixture {
    explicit UiFixture(DisplayMode screen = {1440, 900}, int advance = 10)
        : canvas(screen.w, screen.h),
          settings(settings_for_screen(screen)),
          ui(canvas, language, settings, [this, advance](int size) -> std::unique_ptr<Font> {
              const int line = size == settings.FONT_SIZE_LARGE    ? 90
                               : size == settings.FONT_SIZE_MEDIUM ? 66
                                                                   : 46;
              return std::make_unique<FakeFont>(line, advance);
          }) {}

    // The casts hold because the font maker above creates nothing but FakeFont. Through them a
    // test can set a line height or the width of one text after the renderer is built.
    FakeFont& large() { return static_cast<FakeFont&>(*ui.font_large); }
    FakeFont& medium() { return static_cast<FakeFont&>(*ui.font_medium); }
    FakeFont& small() { return static_cast<FakeFont&>(*ui.font_small); }

    // Members are initialised in this order. ui must stay last: it is built from the three above
    // it, and its font maker reads settings.
    RecordingCanvas canvas;
    LanguageManager language;
    DisplaySettings settings;
    UIRenderer ui;
};

int center_y(const DrawCall& text) {
    return text.y + text.rect.h / 2;
}
int center_x(const DrawCall& text) {
    return text.x + text.rect.w / 2;
}

}  // namespace

TEST(UIRenderer, MeasuresLineHeightsOfTheThreeFonts) {
    UiFixture f;
    EXPECT_EQ(f.ui.large_line, 90);
    EXPECT_EQ(f.ui.medium_line, 66);
    EXPECT_EQ(f.ui.small_line, 46);
}

TEST(UIRenderer, MenuRowsFollowTheLineHeights) {
    UiFixture f;
    f.ui.draw_menu();
    const auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 6u);
    struct Row {
        std::string text;
        const Font* font;
        Color color;
        int center_y;
    };
    // In drawing order: title and subtitle from the top, then the lower lines from the bottom edge
    // upwards. The gap is 23, half the small line of 46: the subtitle is at 135 + 45 + 23 + 33 =
    // 236, press_i at 900 - 40 - 23 = 837, controls at 837 - 46 - 23 = 768, and press_space at 768
    // - 23 - 23 - 33 = 689.
    const Row rows[] = {
        {std::string(GAME_TITLE), &f.large(), COLORS.BLACK, 135},
        {std::string(GAME_SUBTITLE), &f.medium(), COLORS.DARK_GRAY, 236},
        {f.language.get_text("press_i"), &f.small(), COLORS.DARK_GRAY, 837},
        {f.language.get_text("controls"), &f.small(), COLORS.DARK_GRAY, 768},
        {f.language.get_text("press_space"), &f.medium(), COLORS.BLACK, 689},
        {f.language.get_text("paper_basis"), &f.small(), COLORS.HEADER, 587},
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(texts[i].text, rows[i].text);
        EXPECT_EQ(center_y(texts[i]), rows[i].center_y);
        EXPECT_EQ(center_x(texts[i]), 720);
        EXPECT_EQ(texts[i].font, rows[i].font);
        EXPECT_EQ(texts[i].color, rows[i].color);
    }
    // The research-basis panel: 24 pixels beside the text, 13 above and below, then its text.
    const auto& calls = f.canvas.calls;
    ASSERT_EQ(calls.size(), 8u);
    const Rect basis = texts[5].rect;
    const Rect panel{basis.x - 24, basis.y - 13, basis.w + 48, basis.h + 26};
    EXPECT_EQ(calls[5].kind, DrawKind::fill_rounded_rect);
    EXPECT_EQ(calls[5].rect, panel);
    EXPECT_EQ(calls[5].color, COLORS.WHITE);
    EXPECT_EQ(calls[5].radius, 16);
    EXPECT_EQ(calls[6].kind, DrawKind::outline_rounded_rect);
    EXPECT_EQ(calls[6].rect, panel);
    EXPECT_EQ(calls[6].color, COLORS.PANEL_BORDER);
    EXPECT_EQ(calls[6].width, 2);
    EXPECT_EQ(calls[7].kind, DrawKind::draw_text);
}

TEST(UIRenderer, MenuGapHasAFloorOf14) {
    UiFixture f;
    f.small().line_skip = 20;
    // The renderer holds its line heights in fields of its own, so the field is changed together
    // with the font. Half of 20 would be a gap of 10; the sums below use 14 instead.
    f.ui.small_line = 20;
    f.ui.draw_menu();
    const auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(center_y(texts[1]), 135 + 45 + 14 + 33);
    EXPECT_EQ(center_y(texts[2]), 900 - 40 - 10);
    EXPECT_EQ(center_y(texts[3]), 850 - 20 - 14);
}

TEST(UIRenderer, TopBarWithTheControllersLines) {
    UiFixture f;
    f.ui.draw_top_bar({"단계 3", "문항 2 / 4"}, std::string("말한 차례대로 눌러 주세요."),
                      std::vector<std::string>{"5 / 8"});
    const auto& calls = f.canvas.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, DrawKind::fill_rounded_rect);
    // Two left lines make two rows of 52 and 26 of padding, so the height is 130. The rows start
    // at 16 + 13 = 29 and 29 + 52 = 81, and the text stands 24 inside the panel, at x = 44.
    EXPECT_EQ(calls[0].rect, (Rect{20, 16, 1400, 130}));
    EXPECT_EQ(calls[0].radius, 18);
    EXPECT_EQ(calls[1].kind, DrawKind::outline_rounded_rect);
    EXPECT_EQ(calls[1].color, COLORS.PANEL_BORDER);
    const auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "단계 3");
    EXPECT_EQ(texts[0].x, 44);
    EXPECT_EQ(texts[0].y, 29);
    EXPECT_EQ(texts[1].y, 81);
    EXPECT_EQ(texts[2].text, "5 / 8");
    EXPECT_EQ(texts[2].y, 29);
    EXPECT_EQ(texts[2].x + texts[2].rect.w, 1440 - 44);
    EXPECT_EQ(texts[3].font, &f.medium());
    EXPECT_EQ(texts[3].color, COLORS.HEADER);
    // The centre line ignores the rows and sits in the middle of the panel: 16 + 130 / 2 = 81.
    EXPECT_EQ(center_y(texts[3]), 81);
}

TEST(UIRenderer, TopBarCentreLineFallsBackToTheSmallFontWhenTooWide) {
    struct Case {
        int width;
        bool small;
    };
    // The limit is inclusive: 1020 pixels still take the medium font, 1021 the small one. The
    // width is set on the medium font only, so the choice must come from measuring that font.
    for (const Case c : {Case{1020, false}, Case{1021, true}, Case{5000, true}}) {
        UiFixture f;
        f.medium().widths["centre"] = c.width;
        f.ui.draw_top_bar({}, std::string("centre"), std::nullopt);
        const auto texts = f.canvas.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].font == &f.small(), c.small) << c.width;
    }
}

TEST(UIRenderer, TopBarWithoutLinesKeepsOneRow) {
    UiFixture f;
    f.ui.draw_top_bar({}, std::nullopt, std::nullopt);
    f.ui.draw_top_bar({}, std::string(), std::vector<std::string>{});
    // A missing line, an empty text and an empty list come out alike. Each bar is two calls, fill
    // and outline, so the second bar starts at calls[2] and the third at calls[4]. The height of
    // 100 is more than the 52 + 26 = 78 that the row sum below would give for one row.
    ASSERT_EQ(f.canvas.calls.size(), 4u);
    EXPECT_EQ(f.canvas.calls[0].rect.h, 100);
    EXPECT_EQ(f.canvas.calls[2].rect.h, 100);
    EXPECT_TRUE(f.canvas.texts().empty());
    // Three right lines make three rows.
    f.ui.draw_top_bar({}, std::nullopt, std::vector<std::string>{"a", "b", "c"});
    EXPECT_EQ(f.canvas.calls[4].rect.h, 52 * 3 + 26);
}

TEST(UIRenderer, FeedbackToastSitsAboveTheBottomEdge) {
    UiFixture f;
    f.ui.draw_feedback("차례가 다릅니다. 지시를 다시 읽어 보세요.", COLORS.ERROR);
    const auto& calls = f.canvas.calls;
    ASSERT_EQ(calls.size(), 3u);
    const DrawCall& text = calls[2];
    // The text reaches from 810 to 876; with 12 pixels of padding the toast ends at 888, 12 above
    // the bottom edge.
    EXPECT_EQ(center_y(text), 843);
    EXPECT_EQ(text.color, COLORS.ERROR);
    EXPECT_EQ(text.font, &f.medium());
    const Rect toast{text.x - 20, text.y - 12, text.rect.w + 40, text.rect.h + 24};
    EXPECT_EQ(calls[0].rect, toast);
    EXPECT_EQ(calls[0].color, COLORS.WHITE);
    EXPECT_EQ(calls[0].radius, 14);
    EXPECT_EQ(calls[1].rect, toast);
    EXPECT_EQ(calls[1].color, COLORS.ERROR);
    EXPECT_EQ(calls[1].width, 3);
}

TEST(UIRenderer, SummariesAreCentredBlocksOverAVeil) {
    UiFixture f;
    f.ui.draw_level_complete({"이번 단계에서 찾은 낱말 8 / 8"}, false);
    ASSERT_EQ(f.canvas.calls[0].kind, DrawKind::veil);
    EXPECT_EQ(f.canvas.calls[0].alpha, 222);
    EXPECT_EQ(f.canvas.calls[0].color, COLORS.WHITE);
    auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, f.language.get_text("complete"));
    EXPECT_EQ(texts[0].color, COLORS.SUCCESS);
    // Title 90, space 20 and one line of 66 + 12 make a block of 188, centred on 450, so it starts
    // at 356. That puts the title at 356 + 45 = 401 and the line at 356 + 110 + 33 = 499. The hint
    // hangs below the block, at 544 + 46 + 33 = 623.
    EXPECT_EQ(center_y(texts[0]), 401);
    EXPECT_EQ(center_y(texts[1]), 499);
    EXPECT_EQ(texts[1].color, COLORS.BLACK);
    EXPECT_EQ(center_y(texts[2]), 623);
    EXPECT_EQ(texts[2].text, f.language.get_text("next_level"));
    EXPECT_EQ(texts[2].color, COLORS.DARK_GRAY);

    f.canvas.calls.clear();
    f.ui.draw_level_complete({}, true);
    texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, f.language.get_text("press_space"));
    // Without lines the block is the title alone.
    EXPECT_EQ(center_y(texts[0]), 450 - 55 + 45);
    EXPECT_EQ(center_y(texts[1]), center_y(texts[0]) + 45 + 20 + 33 + 46);

    f.canvas.calls.clear();
    f.ui.draw_game_complete({"전체 찾은 낱말 236"});
    texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, f.language.get_text("all_complete"));
    EXPECT_EQ(texts[1].text, "전체 찾은 낱말 236");
    EXPECT_EQ(texts[2].text, f.language.get_text("menu"));
}

TEST(UIRenderer, GuideShowsThirteenDisplayLinesAtATime) {
    UiFixture f;
    f.ui.draw_license(0);
    auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[0].text, "게임 안내");
    EXPECT_EQ(center_y(texts[0]), 75);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(texts[1 + i].x, 48);
        EXPECT_EQ(texts[1 + i].y, 140 + 52 * i);
        EXPECT_EQ(texts[1 + i].font, &f.small());
    }
    EXPECT_EQ(texts[1].text, "지시 따르기 안내");
    EXPECT_EQ(texts[2].text, " ") << "an empty line is drawn as one space";
    EXPECT_EQ(texts[13].y, 764);
    EXPECT_EQ(texts[14].text, f.language.get_text("press_esc"));
    EXPECT_EQ(center_y(texts[14]), 861);

    struct Case {
        int offset;
        int first_top;
        std::size_t shown;
    };
    // The guide has 18 display lines at this width: offset 5 leaves exactly 13, offset 17 one, and
    // 18 or far more none. A negative offset leaves slots empty at the top: with -2 the first line
    // is at 140 + 2 * 52 = 244 and 11 lines fit.
    for (const Case c : {Case{5, 140, 13}, Case{17, 140, 1}, Case{18, 0, 0}, Case{1000000, 0, 0},
                         Case{-2, 244, 11}}) {
        f.canvas.calls.clear();
        f.ui.draw_license(c.offset);
        texts = f.canvas.texts();
        // The title and the closing hint are drawn at each of these offsets, hence the two extra
        // texts.
        ASSERT_EQ(texts.size(), c.shown + 2) << "offset " << c.offset;
        if (c.shown > 0) {
            EXPECT_EQ(texts[1].y, c.first_top);
            EXPECT_LE(texts[c.shown].y, 788);
        }
    }
}

TEST(GuideWrap, WrapsListItemsWithAnIndent) {
    FakeFont font(46, 10);
    struct Case {
        std::string text;
        int max_width;
        std::vector<std::string> lines;
    };
    // At 10 pixels a glyph, "- aa bb" is 70 wide and fits in 80, while " cc" would make it 100, so
    // cc moves to a line indented by two spaces. A line exactly as wide as the limit stays whole.
    // Wrapping drops doubled spaces and the indent before a dash, an unwrapped line keeps its
    // indent, and a word wider than the limit stands alone, unbroken.
    const Case cases[] = {
        {"- aa bb cc dd\n", 80, {"- aa bb", "  cc dd"}},
        {"- aa bb cc dd\n", 130, {"- aa bb cc dd"}},
        {"aa bb cc dd", 50, {"aa bb", "cc dd"}},
        {"  - aa bb cc\n", 90, {"- aa bb", "  cc"}},
        {"aa  bb cc\n", 60, {"aa bb", "cc"}},
        {"\n\n   \nx\n", 100, {"", "", "", "x"}},
        {"  aa\n", 40, {"  aa"}},
        {"", 100, {}},
        {"averyveryverylongword next\n", 50, {"averyveryverylongword", "next"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_guide_lines(c.text, font, c.max_width), c.lines) << c.text;
    }
}

TEST(GuideWrap, TheGuideTextKeepsEveryWordInOrder) {
    FakeFont font(46, 30);
    LanguageManager language;
    const auto lines = wrap_guide_lines(language.get_license_text(), font, 1344);
    EXPECT_GT(lines.size(), 18u) << "wide glyphs make some lines wrap";
    std::string joined;
    std::string original;
    // Wrapping changes only spaces and line ends, so both texts are compared without them. Going
    // byte by byte is sound for Korean too: in UTF-8 no byte of a longer character equals a space
    // or a newline.
    for (const auto& line : lines) {
        for (char c : line) {
            if (c != ' ') {
                joined += c;
            }
        }
        EXPECT_LE(font.text_size(line).w, 1344) << line;
    }
    for (char c : language.get_license_text()) {
        if (c != ' ' && c != '\n') {
            original += c;
        }
    }
    EXPECT_EQ(joined, original);
}

TEST(UIRenderer, ScreenOperationsCanBeReplacedPerInstance) {
    UiFixture f;
    int menus = 0;
    // draw_menu is a callable member of the renderer, not a fixed method, so assigning to it
    // changes this one object; the second fixture still draws its own menu.
    f.ui.draw_menu = [&] { ++menus; };
    f.ui.draw_menu();
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(f.canvas.calls.empty());
    UiFixture other;
    other.ui.draw_menu();
    EXPECT_FALSE(other.canvas.calls.empty());
}
