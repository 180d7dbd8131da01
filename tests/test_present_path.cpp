#include "present_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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
                         Case{"emscripten", true, PresentPath::sdl_default},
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
