// The drawing seam shared by the family of games: a UI font and a canvas to draw on. The game draws
// on an SDL surface through `SurfaceCanvas`; tests draw on a recorder, so layout can be checked
// without a display.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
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

// A font of SDL2_ttf. It owns its TTF_Font, and keeps the sizes of the texts it measured last.
class TtfFont final : public Font {
public:
    static constexpr std::size_t KEPT_SIZES = 512;

    explicit TtfFont(TtfFontPtr font) : font_(std::move(font)) {}
    int line_height() const override;
    TextSize text_size(std::string_view text) const override;
    SurfacePtr render(std::string_view text, Color color) const override;
    TTF_Font* get() const { return font_.get(); }
    std::size_t kept_sizes() const { return sizes_.size(); }

private:
    TtfFontPtr font_;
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
};

// Draws on an SDL surface that the caller owns (the frame surface of the game). Rounded edges are
// antialiased by pixel coverage; straight edges stay pixel-exact.
//
// Frames: between begin_frame() and end_frame() the calls are recorded, and end_frame() draws
// them; a frame that starts by filling the surface and makes exactly the calls of the frame the
// surface holds already leaves the pixels as they are. While a canvas draws frames it must be the
// only writer of its surface, and the fonts of a frame's texts must live until its end_frame().
//
// A changed frame repaints only the areas where its calls differ from those of the frame the
// surface holds (the calls both frames share, in the same order, leave the same pixels elsewhere),
// and damage() tells which areas those are, so that only they need to be shown anew.
//
// What does not change between frames is kept, within fixed bounds: the rendered texts by font,
// colour and text, the corner coverage of the rounded shapes by radius and outline width, the
// panels and texts that lie on one colour, blended onto it once and kept as runs of pixels (made
// after their second use, in a frame that changes nothing), and the colour that the veil gives a
// freshly filled surface.
// `Caching::off` draws everything from scratch, call by call, with the same results.
class SurfaceCanvas final : public Canvas {
public:
    enum class Caching { on, off };
    static constexpr std::size_t KEPT_TEXTS = 512;
    static constexpr std::size_t KEPT_TEXT_BYTES = std::size_t{12} * 1024 * 1024;
    static constexpr std::size_t KEPT_CORNERS = 32;
    static constexpr std::size_t KEPT_PANELS = 24;
    static constexpr std::size_t KEPT_PANEL_BYTES = std::size_t{2} * 1024 * 1024;
    static constexpr std::size_t KEPT_GROUNDED_TEXT_BYTES = std::size_t{2} * 1024 * 1024;

    explicit SurfaceCanvas(SDL_Surface* surface, Caching caching = Caching::on);
    int width() const override { return surface_->w; }
    int height() const override { return surface_->h; }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void outline_rounded_rect(const Rect& rect, Color color, int radius, int width) override;
    void panel(const Rect& rect, Color fill_color, Color border_color, int radius,
               int border_width) override;
    void draw_text(const Font& font, std::string_view text, Color color, int x, int y) override;
    void veil(Color color, std::uint8_t alpha) override;
    SDL_Surface* surface() const { return surface_; }

    void begin_frame();
    // Draws the recorded frame; false when the pixels are those of the previous frame and
    // nothing asked for them to be shown again.
    bool end_frame();
    // The areas of the surface, within its clip rectangle, that the last frame end_frame()
    // reported changed has to show anew: the whole clip rectangle unless it was repainted in part.
    // They do not overlap.
    const std::vector<Rect>& damage() const { return damage_; }
    // Whatever shows the surface has lost it (a window was uncovered, say): the next frame is
    // reported as changed, all of it.
    void invalidate() { shown_stale_ = true; }
    // The surface's pixels are not known any more: the next frame is drawn whole.
    void forget() { shown_valid_ = false; }
    // Switching caching off also forgets what was kept.
    void set_caching(Caching caching);
    // Renders `text` into the kept texts ahead of the frame that draws it.
    void prepare_text(const Font& font, std::string_view text, Color color);

    struct KeptSizes {
        std::size_t texts = 0;
        std::size_t text_bytes = 0;
        std::size_t corners = 0;
        std::size_t panels = 0;
        std::size_t panel_bytes = 0;
        std::size_t grounded_texts = 0;
        std::size_t grounded_text_bytes = 0;
    };
    KeptSizes kept() const;

private:
    enum class Op { fill, fill_rounded_rect, outline_rounded_rect, panel, text, veil };
    // One recorded call; `rect` holds the text's position for a text, `border` a panel's border
    // colour and `width` an outline's width.
    struct Call {
        Op op = Op::fill;
        Rect rect{};
        Color color{};
        Color border{};
        int radius = 0;
        int width = 0;
        std::uint8_t alpha = 0;
        const Font* font = nullptr;
        std::uint64_t font_identity = 0;
        std::string text{};
        // The pixels the call may change, once known: the surface for a fill or a veil, the
        // rendered size for a text.
        std::optional<Rect> box{};
        // By the font's identity: the font of an older frame may be gone.
        bool operator==(const Call& other) const {
            return op == other.op && rect == other.rect && color == other.color &&
                   border == other.border && radius == other.radius && width == other.width &&
                   alpha == other.alpha && font_identity == other.font_identity &&
                   text == other.text;
        }
    };
    struct Frame {
        SDL_Rect clip{};
        std::vector<Call> calls;
    };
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
    // A panel image: width, height, fill, border, radius, border width and the raw pixel under it.
    using PanelKey = std::tuple<int, int, std::uint32_t, std::uint32_t, int, int, std::uint32_t>;
    // A panel or text drawn over one colour, kept as runs along each row: a run with a pixel is
    // filled with it, one without is copied from `pixels`; what no run covers is left as it is.
    struct PixelRuns {
        static constexpr std::uint32_t FILLED = std::numeric_limits<std::uint32_t>::max();
        struct Run {
            std::int32_t x = 0;
            std::int32_t length = 0;
            std::uint32_t pixel = 0;
            // Where the run's pixels start in `pixels`, or FILLED for a run of `pixel`.
            std::uint32_t offset = FILLED;
        };
        int w = 0;
        int h = 0;
        std::vector<Run> runs;
        std::vector<std::size_t> row_starts;  // h + 1 indices into `runs`
        std::vector<std::uint32_t> pixels;
        std::size_t bytes() const { return runs.size() * sizeof(Run) + pixels.size() * 4; }
    };
    // The raw pixel a veil leaves on a surface filled with one colour.
    struct VeiledFill {
        Color fill;
        Color veil;
        std::uint8_t alpha = 0;
        std::optional<std::uint32_t> pixel;
    };

    void record_or_draw(Call call);
    // Draws the calls, only those that reach `area` when one is given; the unknown boxes of the
    // calls drawn become known.
    void replay(std::vector<Call>& calls, const std::optional<Rect>& area);
    void draw(Call& call, std::optional<std::uint32_t> under);
    // Where the calls of the recorded frame differ from those of the shown one, or nothing when
    // the whole frame is to be drawn.
    std::optional<std::vector<Rect>> changed_areas();
    // The raw pixel under each panel and text of `calls` that lies on one colour only: on the
    // first fill with nothing drawn over it since, or a text inside the plain fill of a panel.
    std::vector<std::optional<std::uint32_t>> grounds_of(std::vector<Call>& calls);
    Rect box_of(Call& call);
    // The kept rendering of a text, rendered and kept first when it is not.
    SDL_Surface* text_rendering(const Font& font, std::string_view text, Color color);
    void paint_rounded_rect(SDL_Surface* target, const Rect& rect, Color color, int radius);
    void paint_outline(SDL_Surface* target, const Rect& rect, Color color, int radius, int width);
    void paint_panel(const Call& call, std::optional<std::uint32_t> under);
    // `ground`: the pixel an image was drawn on, whose runs are left out.
    static PixelRuns runs_of(const SDL_Surface* image, std::optional<std::uint32_t> ground);
    void copy_runs(const PixelRuns& image, int x, int y);
    void paint_grounded_text(const Call& call, std::uint32_t ground);
    // Makes the images of the panels and texts seen a second time.
    void make_pending_images();
    // Returns where the text landed.
    Rect paint_text(const Font& font, std::string_view text, Color color, int x, int y);
    void paint_veil(Color color, std::uint8_t alpha);
    const Corner& corner(int radius, int width);
    std::optional<std::uint32_t> veiled_fill(Color fill, Color veil, std::uint8_t alpha);

    SDL_Surface* surface_;
    Caching caching_;
    bool recording_ = false;
    Frame frame_;
    // The frame whose outcome the surface holds, when `shown_valid_`: it started with a fill, so
    // its pixels depend on its calls alone.
    Frame shown_;
    bool shown_valid_ = false;
    bool shown_stale_ = false;
    std::vector<Rect> damage_;
    std::vector<std::optional<std::uint32_t>> grounds_;
    LruCache<TextKey, SurfacePtr, TextOrder> texts_{KEPT_TEXTS, KEPT_TEXT_BYTES};
    LruCache<CornerKey, Corner> corners_{KEPT_CORNERS};
    // Absent images were seen once: they are made at their second use.
    LruCache<PanelKey, std::optional<PixelRuns>> panels_{KEPT_PANELS, KEPT_PANEL_BYTES};
    // Texts blended onto the one colour under them: font, colour, ground pixel and text.
    using TextImageKey = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::string>;
    LruCache<TextImageKey, std::optional<PixelRuns>> grounded_texts_{KEPT_TEXTS,
                                                                     KEPT_GROUNDED_TEXT_BYTES};
    static constexpr std::size_t MOST_PENDING = 32;
    std::vector<PanelKey> pending_panels_;
    std::vector<TextImageKey> pending_texts_;
    bool pending_waited_ = false;
    SurfacePtr unkept_text_;
    std::optional<VeiledFill> veiled_fill_;
};
