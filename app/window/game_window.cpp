#include "window/game_window.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "constants.h"
#include "platform_utils.h"
#include "web/page_seam.h"
#include "window/window_icon.h"

namespace {

// The browser build shows its frames on the page's canvas and nowhere else, so SDL's renderers
// and window surface, which only the desktop's windows use, stay out of its download (a tenth of
// the wasm).
constexpr bool PAGE_CANVAS_ALONE = IS_WEB_PLATFORM;

}  // namespace

GameWindow::GameWindow(const std::string& caption, int width, int height, bool web_build) {
    const Uint32 flags = web_build ? 0 : SDL_WINDOW_RESIZABLE;
    // Smaller than the frame only where the frame's size would not fit the display's usable area.
    const WindowOpening opening = window_opening(width, height, web_build);
    const SDL_Rect& at = opening.rect;
    window_.reset(SDL_CreateWindow(caption.c_str(), at.x, at.y, at.w, at.h, flags));
    if (!window_) {
        throw std::runtime_error(SDL_GetError());
    }
    borders_unknown_ = opening.borders_unknown;
    SDL_SetWindowTitle(window_.get(), caption.c_str());
    // No text is read, and a Korean input method in 한글 mode would otherwise take keys such as I.
    // In the browser SDL would then cancel every key's default, the browser's zoom keys too.
    if (!IS_WEB_PLATFORM) {
        SDL_StopTextInput();
    }
    set_window_icon(window_.get());
    const PresentPath path = present_path_for(PLATFORM_ID, web_build);
    page_canvas_ = PAGE_CANVAS_ALONE || path == PresentPath::page_canvas;
    // For the page's canvas the frame keeps its pixels as the canvas's image data does, the bytes
    // red, green, blue and alpha, so that it goes to the canvas as it is. Drawing looks at the
    // format, and paints the same colours, opaque, in either.
    frame_.reset(SDL_CreateRGBSurfaceWithFormat(
        0, width, height, 32, page_canvas_ ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGB888));
    if (!frame_) {
        throw std::runtime_error(SDL_GetError());
    }
    if (PAGE_CANVAS_ALONE || page_canvas_) {
        // The page's canvas is as large as the frame, and the page scales it.
        return;
    }
    // A resized window shows the whole frame scaled to fit, proportions kept, and SDL maps
    // presses back to frame pixels; at the start-up size the frame is copied pixel for pixel.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    renderer_.reset(create_frame_renderer(window_.get(), path));
    if (!renderer_) {
        throw std::runtime_error(SDL_GetError());
    }
    SDL_RenderSetLogicalSize(renderer_.get(), width, height);
    // SDL's software renderer draws into the window surface: frames go there directly, so that
    // a large window need not scale and upload the whole frame for a changed card, and no
    // streaming texture (a second whole frame of memory) is made for them.
    direct_ = renderer_name(renderer_.get()) == "software";
    if (direct_target() == nullptr && streaming_texture() == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    borders_may_be_known();
}

SDL_Texture* GameWindow::streaming_texture() {
    if (!texture_) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, frame_->w, frame_->h));
    }
    return texture_.get();
}

void GameWindow::borders_may_be_known() {
    if (borders_unknown_ && fit_window_to_its_borders(window_.get(), frame_->w, frame_->h)) {
        borders_unknown_ = false;
    }
}

SDL_Surface* GameWindow::direct_target() {
    if (!direct_) {
        return nullptr;
    }
    SDL_Surface* target = SDL_GetWindowSurface(window_.get());
    // The frame's channel layout, 32 bits a pixel.
    if (target == nullptr || SDL_MUSTLOCK(target) || target->format->BytesPerPixel != 4 ||
        target->format->Rmask != frame_->format->Rmask ||
        target->format->Gmask != frame_->format->Gmask ||
        target->format->Bmask != frame_->format->Bmask) {
        return nullptr;
    }
    return target;
}

void GameWindow::present_on_page(const std::vector<Rect>& areas) {
    put_on_page_canvas(static_cast<const std::uint32_t*>(frame_->pixels), frame_->w, frame_->h,
                       areas);
}

void GameWindow::present() {
    if (PAGE_CANVAS_ALONE || page_canvas_) {
        present_on_page({{0, 0, frame_->w, frame_->h}});
        return;
    }
    if (SDL_Surface* target = direct_target()) {
        const Rect dest = fitted_frame_rect(frame_->w, frame_->h, target->w, target->h);
        // The margins beside or above and below the frame.
        const Uint32 background = SDL_MapRGB(target->format, COLORS.BACKGROUND.r,
                                             COLORS.BACKGROUND.g, COLORS.BACKGROUND.b);
        SDL_Rect margins[] = {{0, 0, target->w, dest.y},
                              {0, dest.bottom(), target->w, target->h - dest.bottom()},
                              {0, dest.y, dest.x, dest.h},
                              {dest.right(), dest.y, target->w - dest.right(), dest.h}};
        for (SDL_Rect& margin : margins) {
            if (margin.w > 0 && margin.h > 0) {
                SDL_FillRect(target, &margin, background);
            }
        }
        scale_frame_area(frame_.get(), target, dest, dest);
        SDL_UpdateWindowSurface(window_.get());
        shown_w_ = target->w;
        shown_h_ = target->h;
        return;
    }
    SDL_Texture* texture = streaming_texture();
    if (texture == nullptr) {
        return;
    }
    SDL_UpdateTexture(texture, nullptr, frame_->pixels, frame_->pitch);
    SDL_SetRenderDrawColor(renderer_.get(), COLORS.BACKGROUND.r, COLORS.BACKGROUND.g,
                           COLORS.BACKGROUND.b, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture, nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

Rect GameWindow::window_area_of(const Rect& area, const Rect& dest) const {
    // Widened by a pixel each way: the window pixels at an area's edge mix frame pixels on both
    // sides of it.
    const auto scaled = [](int v, int to, int from, bool up) {
        const std::int64_t product = static_cast<std::int64_t>(v) * to;
        return static_cast<int>(up ? (product + from - 1) / from : product / from);
    };
    const int x0 = dest.x + scaled(area.x, dest.w, frame_->w, false) - 1;
    const int y0 = dest.y + scaled(area.y, dest.h, frame_->h, false) - 1;
    const int x1 = dest.x + scaled(area.right(), dest.w, frame_->w, true) + 1;
    const int y1 = dest.y + scaled(area.bottom(), dest.h, frame_->h, true) + 1;
    const int left = std::max(x0, dest.x);
    const int top = std::max(y0, dest.y);
    return {left, top, std::max(0, std::min(x1, dest.right()) - left),
            std::max(0, std::min(y1, dest.bottom()) - top)};
}

void GameWindow::present(const std::vector<Rect>& areas) {
    if (PAGE_CANVAS_ALONE || page_canvas_) {
        present_on_page(areas);
        return;
    }
    SDL_Surface* target = direct_target();
    if (target == nullptr || target->w != shown_w_ || target->h != shown_h_) {
        present();
        return;
    }
    const Rect dest = fitted_frame_rect(frame_->w, frame_->h, target->w, target->h);
    std::vector<SDL_Rect> shown;
    for (const Rect& area : areas) {
        const Rect part = window_area_of(area, dest);
        if (part.w > 0 && part.h > 0) {
            scale_frame_area(frame_.get(), target, dest, part);
            shown.push_back({part.x, part.y, part.w, part.h});
        }
    }
    if (!shown.empty()) {
        SDL_UpdateWindowSurfaceRects(window_.get(), shown.data(), static_cast<int>(shown.size()));
    }
}
