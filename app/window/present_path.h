// How a finished frame reaches the window. On a machine without a GPU driver SDL's default
// renderer is OpenGL on a software rasteriser (Mesa's llvmpipe): tens of megabytes of compiler and
// dozens of threads to show one streamed image. Copying the frame into the window's own surface
// is quicker at the start-up size, about as quick scaled, and takes a fraction of the memory, so
// the desktop game on Linux takes that path; a player's own SDL_RENDER_DRIVER or
// SDL_FRAMEBUFFER_ACCELERATION still decides.
#pragma once

#include <SDL.h>

#include <memory>
#include <string_view>

#include "geometry.h"

// RAII for the window and what shows frames in it.
struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SdlRendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct SdlTextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;

enum class PresentPath {
    // The renderer SDL picks (OpenGL, Direct3D, Metal, WebGL).
    sdl_default,
    // SDL's software renderer drawing straight into the window surface, which the video driver
    // shows without a GPU (shared-memory images on X11).
    window_surface,
    // The browser's: the frame, kept in the canvas's own byte order, put into the page's canvas
    // as one typed-array copy of each changed area, with no SDL renderer and no window surface.
    // SDL's own browser present converts the whole frame, copies it whole and then sets each
    // pixel's alpha in a script loop, which a phone's first frames pay for dearly.
    page_canvas,
};

PresentPath present_path_for(std::string_view platform_id, bool web_build);

// The renderer of `window` for `path`. The window surface path falls back to SDL's default
// renderer (a video driver without window surfaces, such as Wayland's) and that to SDL's software
// renderer; null only when none can be made.
SDL_Renderer* create_frame_renderer(SDL_Window* window, PresentPath path);

// "software", "opengl", ...: the name of the renderer in use, for the benchmark's report.
std::string_view renderer_name(SDL_Renderer* renderer);

// Where a frame of frame_w x frame_h lands in a window of window_w x window_h: scaled to fit with
// its proportions kept and centred, as SDL's logical size places it (so presses map back to the
// same pixels).
Rect fitted_frame_rect(int frame_w, int frame_h, int window_w, int window_h);

// The pixels of the window rectangle `area` (clipped to `dest`) made anew from `frame` scaled
// into `dest`, by bilinear interpolation of pixel centres: any part of the window comes out as
// it does when the whole frame is scaled at once. Both surfaces are 32-bit with red, green and
// blue in the same bytes.
void scale_frame_area(const SDL_Surface* frame, SDL_Surface* window, const Rect& dest,
                      const Rect& area);
