#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "geometry.h"
#include "window/present_path.h"

// The window the game is shown in and the path by which a finished frame reaches it: the SDL
// window, its renderer, the frame surface and, where the renderer shows frames, its streaming
// texture, all at the start-up size
// (the window opens smaller on a display too small for it). A window of another size shows the
// whole frame scaled to fit, proportions kept.
class GameWindow {
public:
    GameWindow(const std::string& caption, int width, int height, bool web_build);
    SDL_Window* get() const { return window_.get(); }
    SDL_Renderer* renderer() const { return renderer_.get(); }
    // Every frame is laid out and drawn here, then shown in the window.
    SDL_Surface* frame() const { return frame_.get(); }
    // Shows the whole frame, the window's margins cleared.
    void present();
    // Shows the frame where it changed, in `areas` of frame pixels: a large window then scales
    // and uploads only those. The whole frame when the window's size changed meanwhile.
    void present(const std::vector<Rect>& areas);
    // On a window event: a window that opened with no window manager known to frame it is moved
    // or shrunk once, as soon as SDL tells its real borders, if they leave the usable area.
    void borders_may_be_known();

private:
    // The areas of the frame put into the page's canvas.
    void present_on_page(const std::vector<Rect>& areas);
    // The window surface, when frames are scaled into it here rather than by the renderer.
    SDL_Surface* direct_target();
    // Made on first use: the window surface path needs none while its surface serves.
    SDL_Texture* streaming_texture();
    Rect window_area_of(const Rect& area, const Rect& dest) const;

    WindowPtr window_;
    // None in the browser, where frames go to the page's canvas as RGBA pixels.
    RendererPtr renderer_;
    bool page_canvas_ = false;
    TexturePtr texture_;
    SurfacePtr frame_;
    bool direct_ = false;
    bool borders_unknown_ = false;
    // The window surface's size at the last whole present.
    int shown_w_ = 0;
    int shown_h_ = 0;
};
