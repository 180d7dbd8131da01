/*
 * Checks how arrow keys move the focus between rectangles and how the focus ring is drawn around
 * one. The movement tests go from regular card grids through a partly filled last row to free
 * layouts, where a candidate must lie strictly in the pressed direction and is then ranked by
 * distance along it, distance off it and index. The small helpers behind that ranking are checked
 * on their own. The ring is checked twice: as a recorded draw call for its geometry, and as pixels
 * on a real surface.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard_nav.h"
#include "recording_canvas.h"
#include "senior_helpers.h"

namespace {

constexpr SDL_Keycode kArrows[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};

// Used only to label failure messages; the non-arrow keys tried below, such as space and return,
// show up as other.
const char* key_name(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        default:
            return "other";
    }
}

// The game's card grids: 8 cards (2 x 4) or 12 cards (3 x 4) in its card area.
std::vector<Rect> cards(int count) {
    return get_grid_rects({140, 235, 1160, 601}, count, 4, {}, 14);
}

// In a full grid every arrow moves to the adjacent card and stops at the edges.
TEST(MoveRectFocus, GameGridsMoveToTheNeighbourAndStopAtTheEdges) {
    for (const int count : {8, 12}) {
        const std::vector<Rect> rects = cards(count);
        const int rows = count / 4;
        for (int i = 0; i < count; ++i) {
            const int row = i / 4;
            const int col = i % 4;
            // Expected targets follow from row and column, with the index itself where the edge
            // stops the move. For card 5 of 12 (row 1, column 1) they are left 4, right 6, up 1
            // and down 9, while the letter key also gives 9, the bottom of column 1.
            const struct {
                SDL_Keycode key;
                int expected;
            } moves[] = {
                {SDLK_LEFT, col > 0 ? i - 1 : i},
                {SDLK_RIGHT, col < 3 ? i + 1 : i},
                {SDLK_UP, row > 0 ? i - 4 : i},
                {SDLK_DOWN, row < rows - 1 ? i + 4 : i},
                // Any other key takes the fallback of down: the bottom card of the column.
                {SDLK_a, (rows - 1) * 4 + col},
            };
            for (const auto& move : moves) {
                EXPECT_EQ(move_rect_focus(rects, i, move.key), move.expected)
                    << count << " cards, from " << i << ", " << key_name(move.key);
            }
        }
    }
}

TEST(MoveRectFocus, WorkedCases) {
    // Spelled-out moves that don't depend on the row and column arithmetic above. The later rows
    // use starting indices that name no card: index 8 of 8 is the first one past the end, and from
    // there right gives 1, just as it would from card 0.
    const struct {
        int count;
        std::optional<int> from;
        SDL_Keycode key;
        int expected;
    } cases[] = {
        {8, 3, SDLK_RIGHT, 3},
        {8, 4, SDLK_LEFT, 4},
        {8, 7, SDLK_DOWN, 7},
        {8, 0, SDLK_UP, 0},
        {12, 5, SDLK_DOWN, 9},
        {12, 9, SDLK_UP, 5},
        {12, 11, SDLK_DOWN, 11},
        {12, 2, SDLK_UP, 2},
        {12, 0, SDLK_SPACE, 8},
        // An out-of-range or absent current index counts as 0.
        {8, 9, SDLK_RIGHT, 1},
        {8, 8, SDLK_RIGHT, 1},
        {8, -1, SDLK_RIGHT, 1},
        {8, std::nullopt, SDLK_RIGHT, 1},
        {8, 9, SDLK_DOWN, 4},
        {8, -1, SDLK_LEFT, 0},
        {12, 100, SDLK_UP, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_rect_focus(cards(c.count), c.from, c.key), c.expected)
            << c.count << " cards, from " << (c.from ? std::to_string(*c.from) : "absent") << ", "
            << key_name(c.key);
    }
}

// 10 rectangles in 4 columns: rows 0-3, 4-7 and a last row of 8 and 9.
TEST(MoveRectFocus, PartialLastRow) {
    // Two gaps in the last row make the ranking visible. Down from 7 finds 8 and 9 equally far
    // below, and 9 wins as the one less far to the side. Right from 9 has nothing beside it, so
    // the nearest column to the right decides, and in it 6 is closer in height than 2. Right from
    // 7 finds no candidate and stays.
    const std::vector<Rect> rects = get_grid_rects({0, 0, 400, 300}, 10, 4);
    const struct {
        int from;
        SDL_Keycode key;
        int expected;
    } cases[] = {
        {6, SDLK_DOWN, 9},  {7, SDLK_DOWN, 9},  {4, SDLK_DOWN, 8},  {5, SDLK_DOWN, 9},
        {9, SDLK_RIGHT, 6}, {8, SDLK_RIGHT, 9}, {9, SDLK_UP, 5},    {8, SDLK_LEFT, 8},
        {9, SDLK_DOWN, 9},  {3, SDLK_DOWN, 7},  {7, SDLK_RIGHT, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_rect_focus(rects, c.from, c.key), c.expected)
            << "from " << c.from << ", " << key_name(c.key);
    }
}

TEST(MoveRectFocus, EmptyListGivesZero) {
    // The result is 0 whatever the key or the starting index, although an empty list has no
    // element 0, so a caller must check for emptiness before using the result as an index.
    for (const SDL_Keycode key : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RETURN}) {
        for (const std::optional<int> from : {std::optional<int>{}, std::optional<int>{0},
                                              std::optional<int>{3}, std::optional<int>{-1}}) {
            EXPECT_EQ(move_rect_focus({}, from, key), 0) << key_name(key);
        }
    }
}

TEST(MoveRectFocus, SameCentreGoesToTheLowerIndex) {
    // Both rectangles have their centre at (5, 5), so neither lies strictly in any direction from
    // the other and no arrow finds a candidate. The fallback then settles the tie on the lower
    // index, which moves the focus even when it starts on 1.
    const std::vector<Rect> rects{{0, 0, 10, 10}, {-5, -5, 20, 20}};
    for (const int from : {0, 1}) {
        for (const SDL_Keycode key : kArrows) {
            EXPECT_EQ(move_rect_focus(rects, from, key), 0) << from << ", " << key_name(key);
        }
    }
}

// Free layouts (centres given as 2 x 2 rects at centre - 1): the score is compared
// lexicographically, primary first.
TEST(MoveRectFocus, ScoresCompareAlongTheDirectionFirst) {
    // Turns a centre into a rectangle around it: at(50, 20) is {49, 19, 2, 2}, whose centre is
    // again (50, 20).
    const auto at = [](int cx, int cy) { return Rect{cx - 1, cy - 1, 2, 2}; };
    // The focus starts on the first rectangle, at the origin. In the first case the candidates are
    // 100 and 50 away along the direction, so the second wins although it lies 200 off to the
    // side. In the next, both are 50 away, and 20 off beats 30. With both 50 away and 20 off,
    // index 1 wins.
    const struct {
        const char* name;
        std::vector<Rect> rects;
        SDL_Keycode key;
        int expected;
    } cases[] = {
        {"nearer along beats nearer in a line", {at(0, 0), at(100, 0), at(50, 200)}, SDLK_RIGHT, 2},
        {"then least off the direction", {at(0, 0), at(50, -30), at(50, 20)}, SDLK_RIGHT, 2},
        {"then the lower index", {at(0, 0), at(50, 20), at(50, -20)}, SDLK_RIGHT, 1},
        {"up, nearer along", {at(0, 0), at(5, -90), at(-80, -10)}, SDLK_UP, 2},
        {"left", {at(0, 0), at(-40, 0), at(-10, 300), at(10, 0)}, SDLK_LEFT, 2},
        {"down", {at(0, 0), at(0, 40), at(30, 40), at(0, -5)}, SDLK_DOWN, 1},
        // Straight above is neither left nor right: the fallback keeps the focus.
        {"strictly to the right", {at(0, 0), at(0, -100), at(0, 100)}, SDLK_RIGHT, 0},
        {"strictly to the left", {at(0, 0), at(0, -100)}, SDLK_LEFT, 0},
        {"strictly above", {at(0, 0), at(-60, 0), at(60, 0)}, SDLK_UP, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_rect_focus(c.rects, 0, c.key), c.expected) << c.name;
    }
}

TEST(MoveRectFocus, DirectionTable) {
    // A direction matches only on a nonzero offset with the right sign: y grows downwards, so up
    // needs a negative vertical offset. A key that is no arrow matches nothing.
    EXPECT_TRUE(_direction_matches(-1, 0, SDLK_LEFT));
    EXPECT_FALSE(_direction_matches(0, -5, SDLK_LEFT));
    EXPECT_TRUE(_direction_matches(1, 0, SDLK_RIGHT));
    EXPECT_FALSE(_direction_matches(0, 5, SDLK_RIGHT));
    EXPECT_TRUE(_direction_matches(0, -1, SDLK_UP));
    EXPECT_FALSE(_direction_matches(5, 0, SDLK_UP));
    EXPECT_TRUE(_direction_matches(0, 1, SDLK_DOWN));
    EXPECT_FALSE(_direction_matches(-5, 0, SDLK_DOWN));
    EXPECT_FALSE(_direction_matches(1, 1, SDLK_a));
    // For the offset (-3, -7) the primary delta is signed, positive when the target lies in the
    // pressed direction: left gives 3, right gives -3. The secondary delta is the absolute offset
    // on the other axis, so it is the same for opposite keys.
    const struct {
        SDL_Keycode key;
        int primary;
        int secondary;
    } deltas[] = {{SDLK_LEFT, 3, 7}, {SDLK_RIGHT, -3, 7}, {SDLK_UP, 7, 3}, {SDLK_DOWN, -7, 3}};
    for (const auto& d : deltas) {
        EXPECT_EQ(_primary_delta(-3, -7, d.key), d.primary) << key_name(d.key);
        EXPECT_EQ(_secondary_delta(-3, -7, d.key), d.secondary) << key_name(d.key);
    }
    // Halves are cut off: 10 + 5 / 2 is 12 and 20 + 7 / 2 is 23.
    EXPECT_EQ(_rect_center({10, 20, 5, 7}).x, 12);
    EXPECT_EQ(_rect_center({10, 20, 5, 7}).y, 23);
}

TEST(DrawRectFocus, RingGeometry) {
    // The ring is the rectangle grown by the padding on each side, so 10 x 10 with padding 6
    // becomes 22 x 22. Its radius is capped at half the shorter side, here 11, but never falls
    // below 8: the 14 x 14 ring gets 8 although half its side is 7, and a requested 2 also becomes
    // 8.
    const struct {
        Rect rect;
        int padding;
        int width;
        int radius;
        Rect ring;
        int ring_radius;
    } cases[] = {
        {{100, 100, 10, 10}, 6, 4, 18, {94, 94, 22, 22}, 11},
        {{50, 50, 2, 2}, 6, 4, 18, {44, 44, 14, 14}, 8},
        {{433, 542, 279, 293}, 6, 4, 18, {427, 536, 291, 305}, 18},
        {{0, 0, 24, 24}, 6, 4, 18, {-6, -6, 36, 36}, 18},
        {{20, 30, 100, 11}, 6, 4, 18, {14, 24, 112, 23}, 11},
        {{20, 30, 100, 40}, 3, 2, 30, {17, 27, 106, 46}, 23},
        {{20, 30, 100, 40}, 3, 2, 2, {17, 27, 106, 46}, 8},
    };
    const Color color{250, 189, 92};
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        // Rows with these values leave the arguments out, which pins them as the defaults of
        // draw_rect_focus.
        if (c.padding == 6 && c.width == 4 && c.radius == 18) {
            draw_rect_focus(canvas, c.rect, color);
        } else {
            draw_rect_focus(canvas, c.rect, color, c.padding, c.width, c.radius);
        }
        // The focus is a single outline with no fill, so it cannot cover the card; the check also
        // guards the index below.
        ASSERT_EQ(canvas.calls.size(), 1u);
        const DrawCall& ring = canvas.calls[0];
        EXPECT_EQ(ring.kind, DrawKind::outline_rounded_rect);
        EXPECT_EQ(ring.rect, c.ring) << c.rect.w << "x" << c.rect.h;
        EXPECT_EQ(ring.radius, c.ring_radius) << c.rect.w << "x" << c.rect.h;
        EXPECT_EQ(ring.width, c.width);
        EXPECT_EQ(ring.color, color);
    }
}

TEST(DrawRectFocus, PixelsAroundACard) {
    const Color paper{247, 250, 252};
    const Color card{255, 255, 255};
    const Color accent{250, 189, 92};
    SurfacePtr surface = make_surface(200, 120, paper);
    ASSERT_TRUE(surface);
    SaveSurfaceOnFailure keep(surface.get());
    SurfaceCanvas canvas(surface.get());
    // The card covers x 40 to 159 and y 30 to 89. Grown by 6, the ring's outer edge runs from 34
    // to 165 and from 24 to 95. Samples are taken on the middle lines x = 100 and y = 60, clear of
    // the rounded corners.
    const Rect rect{40, 30, 120, 60};
    canvas.fill_rounded_rect(rect, card, 14);
    draw_rect_focus(canvas, rect, accent);
    const auto at = [&](int x, int y) { return pixel_at(surface.get(), x, y); };

    // Ring from 6 px outside the card to 2 px outside it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(100, 24 + i), accent) << "top " << i;
        EXPECT_EQ(at(100, 95 - i), accent) << "bottom " << i;
        EXPECT_EQ(at(34 + i, 60), accent) << "left " << i;
        EXPECT_EQ(at(165 - i, 60), accent) << "right " << i;
    }
    EXPECT_EQ(at(100, 23), paper);
    EXPECT_EQ(at(33, 60), paper);
    EXPECT_EQ(at(166, 60), paper);
    EXPECT_EQ(at(100, 96), paper);
    // Padding 6 less line width 4 leaves two pixels of background between ring and card.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(at(100, 28 + i), paper) << "gap " << i;
        EXPECT_EQ(at(38 + i, 60), paper) << "gap " << i;
    }
    EXPECT_EQ(at(100, 30), card);
    EXPECT_EQ(at(100, 60), card);
    EXPECT_EQ(at(40, 60), card);
    // The corner of the ring's bounding box stays background because the outline is rounded there.
    EXPECT_EQ(at(34, 24), paper);
}

}  // namespace
