#include "window/present_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "canvas.h"

namespace {

class PresentPathWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window.reset(SDL_CreateWindow("present", 0, 0, 320, 200, SDL_WINDOW_RESIZABLE));
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        window.reset();
        unsetenv("SDL_RENDER_DRIVER");
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    WindowPtr window;
};

}  // namespace

TEST(PresentPath, TheDesktopGameOnLinuxShowsItsFramesThroughTheWindowSurface) {
    struct Case {
        const char* platform;
        bool web_build;
        PresentPath path;
    };
    for (const Case c : {Case{"linux", false, PresentPath::window_surface},
                         Case{"linux", true, PresentPath::sdl_default},
                         Case{"emscripten", true, PresentPath::page_canvas},
                         Case{"win32", false, PresentPath::sdl_default},
                         Case{"darwin", false, PresentPath::sdl_default}}) {
        EXPECT_EQ(present_path_for(c.platform, c.web_build), c.path)
            << c.platform << (c.web_build ? ", browser build" : "");
    }
}

TEST_F(PresentPathWindow, TheWindowSurfacePathAsksSdlForNoGpuTexture) {
    RendererPtr renderer(create_frame_renderer(window.get(), PresentPath::window_surface));
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    EXPECT_EQ(renderer_name(renderer.get()), "software");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "software");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
}

TEST_F(PresentPathWindow, APlayersOwnRenderDriverWinsAndAFailingOneStillGivesARenderer) {
    // No such driver: SDL's own choice takes over.
    setenv("SDL_RENDER_DRIVER", "no-such-driver", 1);
    RendererPtr renderer(create_frame_renderer(window.get(), PresentPath::window_surface));
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "no-such-driver");
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    EXPECT_NE(renderer_name(renderer.get()), "none");
}

// The frame lands where SDL's logical size puts it, so that presses map back to its pixels.
TEST_F(PresentPathWindow, TheFrameLandsWhereTheRenderersLogicalSizePutsIt) {
    struct Case {
        int window_w;
        int window_h;
        Rect expected;
    };
    for (const Case c :
         {Case{1440, 900, {0, 0, 1440, 900}}, Case{2560, 1440, {128, 0, 2304, 1440}},
          Case{3840, 2160, {192, 0, 3456, 2160}}, Case{2880, 1800, {0, 0, 2880, 1800}},
          Case{1440, 1200, {0, 150, 1440, 900}}, Case{1000, 1000, {0, 187, 1000, 625}}}) {
        EXPECT_EQ(fitted_frame_rect(1440, 900, c.window_w, c.window_h), c.expected)
            << c.window_w << "x" << c.window_h;
        RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        SDL_SetWindowSize(window.get(), c.window_w, c.window_h);
        SDL_RenderSetLogicalSize(renderer.get(), 1440, 900);
        SDL_Rect viewport{};
        SDL_RenderGetViewport(renderer.get(), &viewport);
        float scale = 0;
        SDL_RenderGetScale(renderer.get(), &scale, nullptr);
        // The viewport is kept in whole frame pixels: within one of them.
        EXPECT_NEAR(viewport.x * scale, c.expected.x, scale) << c.window_w << "x" << c.window_h;
        EXPECT_NEAR(viewport.y * scale, c.expected.y, scale) << c.window_w << "x" << c.window_h;
    }
}

// A part of the window made anew from the frame is the same part of the whole frame scaled at
// once, to the last bit: a changed card shows exactly as the frame drawn whole would show it.
TEST(PresentPath, APartOfTheWindowScaledAloneEqualsTheWholeFrameScaled) {
    const auto surface = [](int w, int h) {
        return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    };
    const SurfacePtr frame = surface(97, 61);
    ASSERT_TRUE(frame);
    std::mt19937 random(5);
    for (int y = 0; y < frame->h; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(frame->pixels) + y * frame->pitch);
        for (int x = 0; x < frame->w; ++x) {
            row[x] = random() & 0xFFFFFF;
        }
    }
    for (const auto& [w, h] :
         {std::pair{97, 61}, std::pair{250, 140}, std::pair{331, 207}, std::pair{60, 40}}) {
        const SurfacePtr whole = surface(w, h);
        const SurfacePtr parts = surface(w, h);
        ASSERT_TRUE(whole && parts);
        SDL_FillRect(parts.get(), nullptr, 0x123456);
        const Rect dest = fitted_frame_rect(frame->w, frame->h, w, h);
        scale_frame_area(frame.get(), whole.get(), dest, dest);
        // Tiles of odd sizes that cover the window, some reaching past it.
        for (int y = -3; y < h; y += 23) {
            for (int x = -5; x < w; x += 31) {
                scale_frame_area(frame.get(), parts.get(), dest, {x, y, 31, 23});
            }
        }
        int differing = 0;
        for (int y = dest.y; y < dest.bottom(); ++y) {
            for (int x = dest.x; x < dest.right(); ++x) {
                const auto at = [&](const SurfacePtr& s) {
                    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                           y * s->pitch)[x] &
                           0xFFFFFF;
                };
                differing += at(whole) != at(parts);
            }
        }
        EXPECT_EQ(differing, 0) << w << "x" << h;
        if (w == frame->w) {
            EXPECT_EQ(std::memcmp(whole->pixels, frame->pixels, frame->pitch * frame->h), 0)
                << "at the frame's own size the window shows the frame as it is";
        }
    }
}

// The window pixels to the bit as the plain bilinear scale makes them, pixel by pixel: each
// window pixel's centre mapped into the frame, the two frame rows around it mixed, then the two
// columns, every mix truncated to whole 256ths. The fast scaler (four and two pixels at a time
// where the processor allows) must give exactly these, at the frame's edges, in odd widths and
// when the window is smaller than the frame.
TEST(PresentPath, TheScaledWindowIsThePlainBilinearScaleToTheBit) {
    const auto surface = [](int w, int h) {
        return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    };
    const auto pixel = [](SDL_Surface* s, int x, int y) -> Uint32& {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
    };
    // Frame pixel `first` and the one after it (the last repeats) and the second's 256ths.
    const auto tap = [](int at_window, int dest, int frame) {
        const long long at = ((2LL * at_window + 1) * frame * 128) / dest - 128;
        const long long first = at < 0 ? -1 : at / 256;
        const int weight = at < 0 ? 0 : static_cast<int>(at - first * 256);
        const int a = static_cast<int>(std::max(first, 0LL));
        return std::tuple{a, std::min(a + 1, frame - 1), weight};
    };
    const auto mix = [](Uint32 a, Uint32 b, int weight) {
        Uint32 out = 0;
        for (const int shift : {0, 8, 16}) {
            const int ca = static_cast<int>((a >> shift) & 0xFF);
            const int cb = static_cast<int>((b >> shift) & 0xFF);
            out |= static_cast<Uint32>((ca * (256 - weight) + cb * weight) >> 8) << shift;
        }
        return out;
    };
    std::mt19937 random(11);
    // Random pixels, and plain panels: bands of rows alike, where the window's rows repeat.
    for (const auto& [fw, fh, panels] : {std::tuple{144, 90, false}, std::tuple{97, 61, false},
                                         std::tuple{144, 90, true}, std::tuple{97, 61, true}}) {
        const SurfacePtr frame = surface(fw, fh);
        ASSERT_TRUE(frame);
        const Uint32 paper = random();
        const Uint32 ink = random();
        for (int y = 0; y < fh; ++y) {
            const Uint32 band = random();
            for (int x = 0; x < fw; ++x) {
                // Random colours, and a byte above them that must not show; on the panels a
                // row of its own colour now and then, and a mark near the right edge.
                const bool mark = y % 9 == 4 && x > fw * 3 / 4;
                pixel(frame.get(), x, y) = !panels || mark    ? random()
                                           : (y / 9) % 3 == 1 ? band
                                           : x % 23 < 17      ? paper
                                                              : ink;
            }
        }
        for (const auto& [w, h] : {std::pair{256, 144}, std::pair{384, 216}, std::pair{331, 207},
                                   std::pair{60, 40}, std::pair{145, 91}}) {
            const SurfacePtr window = surface(w, h);
            ASSERT_TRUE(window);
            const Rect dest = fitted_frame_rect(fw, fh, w, h);
            scale_frame_area(frame.get(), window.get(), dest, dest);
            int differing = 0;
            for (int y = dest.y; y < dest.bottom(); ++y) {
                const auto [upper, lower, wy] = tap(y - dest.y, dest.h, fh);
                for (int x = dest.x; x < dest.right(); ++x) {
                    const auto [left, right, wx] = tap(x - dest.x, dest.w, fw);
                    const Uint32 expected = mix(
                        mix(pixel(frame.get(), left, upper), pixel(frame.get(), left, lower), wy),
                        mix(pixel(frame.get(), right, upper), pixel(frame.get(), right, lower), wy),
                        wx);
                    differing += (pixel(window.get(), x, y) & 0xFFFFFF) != expected;
                }
            }
            EXPECT_EQ(differing, 0)
                << fw << "x" << fh << (panels ? " of panels" : "") << " into " << w << "x" << h;
        }
    }
}
