// The drawing seam shared by the family of games: a UI font and a canvas to draw on. The game draws
// on an SDL surface through `SurfaceCanvas`; tests draw on a recorder, so layout can be checked
// without a display.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry.h"
#include "lru_cache.h"

// RAII for the SDL resources the games hold.
struct SdlSurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct TtfFontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;
using TtfFontPtr = std::unique_ptr<TTF_Font, TtfFontDeleter>;

// A typeface opened at one size. The width and height of a rendered text place it; all vertical
// spacing is computed from line_height(). A font never changes once made, so what it measures
// and renders may be kept under its identity.
class Font {
public:
    Font() : identity_(next_identity()) {}
    // A copy is a font of its own: it may be changed without touching what was kept for the
    // original.
    Font(const Font&) : identity_(next_identity()) {}
    Font& operator=(const Font&) {
        identity_ = next_identity();
        return *this;
    }
    virtual ~Font() = default;
    virtual int line_height() const = 0;
    virtual TextSize text_size(std::string_view text) const = 0;
    // The text rendered antialiased with per-pixel alpha; null for an empty text or a double.
    virtual SurfacePtr render(std::string_view text, Color color) const = 0;
    // Unique among all fonts of the run, including those already gone: a font made where a closed
    // one lived never takes over its kept renderings.
    std::uint64_t identity() const { return identity_; }

private:
    static std::uint64_t next_identity();
    std::uint64_t identity_;
};

// One opened face of a font file, shared by the fonts of every size made from it: each open face
// of a font collection holds megabytes of its tables, so sizes are switched on one face instead.
class TtfFace {
public:
    // `size`: the size the face was opened at.
    TtfFace(TtfFontPtr font, int size) : font_(std::move(font)), size_(size) {}
    // The face set to `size` points.
    TTF_Font* at_size(int size);

private:
    TtfFontPtr font_;
    int size_;
};

// A font of SDL2_ttf at one size, on a face it may share with fonts of other sizes. It keeps the
// sizes of the texts it measured last.
class TtfFont final : public Font {
public:
    static constexpr std::size_t KEPT_SIZES = 512;

    TtfFont(std::shared_ptr<TtfFace> face, int size) : face_(std::move(face)), size_(size) {}
    // A face of its own, opened at `size`.
    TtfFont(TtfFontPtr font, int size)
        : TtfFont(std::make_shared<TtfFace>(std::move(font), size), size) {}
    int line_height() const override;
    TextSize text_size(std::string_view text) const override;
    SurfacePtr render(std::string_view text, Color color) const override;
    TTF_Font* get() const { return face_->at_size(size_); }
    int size() const { return size_; }
    const std::shared_ptr<TtfFace>& face() const { return face_; }
    std::size_t kept_sizes() const { return sizes_.size(); }

private:
    std::shared_ptr<TtfFace> face_;
    int size_;
    // Measuring shapes the whole text; the screens measure the same texts frame after frame.
    mutable LruCache<std::string, TextSize> sizes_{KEPT_SIZES};
};

// What the screens draw with. Outlines lie inside their rectangle: the outer edge is the
// rectangle's edge.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void fill(Color color) = 0;
    virtual void fill_rounded_rect(const Rect& rect, Color color, int radius) = 0;
    virtual void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) = 0;
    // A rounded panel: the rectangle filled, then outlined over the edge of the fill.
    virtual void panel(const Rect& rect, Color fill_color, Color border_color, int radius,
                       int border_width) {
        fill_rounded_rect(rect, fill_color, radius);
        outline_rounded_rect(rect, border_color, radius, border_width);
    }
    // Renders `text` and blends it with its top-left corner at (x, y).
    virtual void draw_text(const Font& font, std::string_view text, Color color, int x, int y) = 0;
    // A screen-sized layer of one colour at `alpha` blended over everything.
    virtual void veil(Color color, std::uint8_t alpha) = 0;
    // Renders `text` ahead of its drawing where renderings are kept, so that the frame that
    // first draws it only blends it. A canvas that keeps nothing does nothing.
    virtual void keep_text(const Font& /*font*/, std::string_view /*text*/, Color /*color*/) {}
};

// Draws on an SDL surface that the caller owns (the frame surface of the game). Rounded edges are
// antialiased by pixel coverage; straight edges stay pixel-exact.
//
// What is cheap to keep and dear to redo is kept, within fixed bounds: the rendered texts by font,
// colour and text, and the corner coverage of the rounded shapes by radius and outline width. A
// veil laid right over a fill gives one colour, which is filled at once rather than blended pixel
// by pixel. The fonts of the kept texts are known by their identity, so a font may go at any time.
class SurfaceCanvas final : public Canvas {
public:
    static constexpr std::size_t KEPT_TEXTS = 512;
    static constexpr std::size_t KEPT_TEXT_BYTES = std::size_t{12} * 1024 * 1024;
    static constexpr std::size_t KEPT_CORNERS = 32;

    explicit SurfaceCanvas(SDL_Surface* surface) : surface_(surface) {}
    int width() const override { return surface_->w; }
    int height() const override { return surface_->h; }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) override;
    void draw_text(const Font& font, std::string_view text, Color color, int x, int y) override;
    void veil(Color color, std::uint8_t alpha) override;
    void keep_text(const Font& font, std::string_view text, Color color) override {
        text_rendering(font, text, color);
    }
    SDL_Surface* surface() const { return surface_; }

    struct KeptSizes {
        std::size_t texts = 0;
        std::size_t text_bytes = 0;
        std::size_t corners = 0;
    };
    KeptSizes kept() const { return {texts_.size(), texts_.cost(), corners_.size()}; }

private:
    struct TextKey {
        std::uint64_t font = 0;
        std::uint32_t color = 0;
        std::string text;
    };
    struct TextKeyView {
        std::uint64_t font = 0;
        std::uint32_t color = 0;
        std::string_view text;
    };
    // Orders keys and their views alike, so that a lookup copies no text.
    struct TextOrder {
        using is_transparent = void;
        static TextKeyView view(const TextKey& key) { return {key.font, key.color, key.text}; }
        static TextKeyView view(const TextKeyView& key) { return key; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            const TextKeyView x = view(a);
            const TextKeyView y = view(b);
            return std::tie(x.font, x.color, x.text) < std::tie(y.font, y.color, y.text);
        }
    };
    // The coverage of the top-left corner square of a rounded shape; the other corners mirror
    // it. Width 0 is a filled shape.
    using CornerKey = std::pair<int, int>;
    using Corner = std::vector<double>;
    // The raw pixel a veil leaves on a surface filled with one colour, if it leaves one.
    struct VeiledFill {
        Color fill;
        Color veil;
        std::uint8_t alpha = 0;
        std::optional<std::uint32_t> pixel;
    };

    // The kept rendering of a text, rendered and kept first when it is not.
    SDL_Surface* text_rendering(const Font& font, std::string_view text, Color color);
    const Corner& corner(int radius, int width);
    std::optional<std::uint32_t> veiled_fill(Color fill, Color veil, std::uint8_t alpha);

    SDL_Surface* surface_;
    // The colour of the last fill while nothing has been drawn over it.
    std::optional<Color> plain_fill_;
    LruCache<TextKey, SurfacePtr, TextOrder> texts_{KEPT_TEXTS, KEPT_TEXT_BYTES};
    LruCache<CornerKey, Corner> corners_{KEPT_CORNERS};
    SurfacePtr unkept_text_;
    std::optional<VeiledFill> veiled_fill_;
};
