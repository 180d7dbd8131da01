// The shipped font is cut down to the game's texts; every text any screen draws must find its
// glyphs there, or a machine without a Korean system font would show empty boxes.
#include <gtest/gtest.h>

#include <iconv.h>

#include <set>

#include "game_driver.h"
#include "recording_canvas.h"
#include "web/web_dom_overlay.h"

namespace {

// Decodes UTF-8 by taking the sequence length from the lead byte and shifting in six bits per
// following byte. Bytes are not validated, so the text must be well-formed. For 가 (EA B0 80) the
// length is 3, the lead gives 0xA, then 0x2B0, then 0xAC00.
std::vector<Uint32> code_points(std::string_view text) {
    std::vector<Uint32> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        Uint32 point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The size check keeps a sequence cut off at the end of the text from reading past the
        // view.
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// The shipped font, noting every character it is asked to draw without having a glyph for it.
class GlyphCheckingFont final : public Font {
public:
    // The set is borrowed and must outlive the font; the test declares it before the game so that
    // it is destroyed after it.
    GlyphCheckingFont(std::unique_ptr<TtfFont> font, std::set<std::string>* missing)
        : font_(std::move(font)), missing_(missing) {}
    int line_height() const override { return font_->line_height(); }
    TextSize text_size(std::string_view text) const override { return font_->text_size(text); }
    // Only rendered text is checked; measuring alone records nothing.
    SurfacePtr render(std::string_view text, Color color) const override {
        check(font_->get(), text, *missing_);
        return font_->render(text, color);
    }

    // Static, so that texts which never pass through a Font can be checked too. The whole text is
    // stored rather than the character, and the set folds repeats from later frames into one
    // entry. A newline breaks the line and needs no glyph.
    static void check(TTF_Font* font, std::string_view text, std::set<std::string>& missing) {
        for (const Uint32 point : code_points(text)) {
            if (point != '\n' && TTF_GlyphIsProvided32(font, point) == 0) {
                missing.insert(std::string(text));
            }
        }
    }

private:
    std::unique_ptr<TtfFont> font_;
    std::set<std::string>* missing_;
};

}  // namespace

TEST(ShippedFont, HoldsEveryTextTheScreensDraw) {
    std::set<std::string> missing;
    GameSetup setup;
    const auto log_dir = fresh_test_dir("logs");
    setup.log_dir = log_dir;
    setup.seed = 5;
    // The report's note with the longest folder line a player's home can give.
    setup.open_file = [](const std::filesystem::path&) -> OpenRequest {
        return [] { return OpenOutcome::failed; };
    };
    // SDL_ttf must be initialised before a font is opened, and repeated calls are counted, so each
    // size can do it. Fonts of all sizes report into the same set.
    setup.font_loader = [&missing](int size) -> std::unique_ptr<Font> {
        TTF_Init();
        auto font =
            std::make_unique<TtfFont>(TtfFontPtr(TTF_OpenFont(DALVO_TEST_FONT, size)), size);
        return std::make_unique<GlyphCheckingFont>(std::move(font), &missing);
    };
    Game game(settings_for_screen({1440, 900}), std::move(setup));
    game.run_frame();
    // Wheel events keep the window ID at the same place in the union as key events, so this serves
    // both. Running a frame after each event draws the screen it leads to.
    const auto send = [&game](SDL_Event event) {
        event.key.windowID = SDL_GetWindowID(game.window());
        SDL_PushEvent(&event);
        game.run_frame();
    };
    // The rectangles are read afresh for each press, since the layout follows the current trial.
    const auto press = [&](int card) {
        const Rect rect = card_rects(describe(game)).at(static_cast<std::size_t>(card));
        SDL_Event click = click_event(rect.centerx(), rect.centery());
        click.button.windowID = SDL_GetWindowID(game.window());
        SDL_PushEvent(&click);
        game.run_frame();
    };
    send(key_event(SDLK_i));
    // Six turns of 5 add up to 30 notches, with a frame drawn after each, so lines further down
    // are rendered as well.
    for (int offset = 0; offset < 30; offset += 5) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -5;
        send(wheel);
    }
    send(key_event(SDLK_ESCAPE));
    ASSERT_EQ(describe(game).screen, "menu");
    for (const int level : {0, 7, 19}) {
        game.start_level(level);
        game.run_frame();
        const Trial& trial = *game.level_manager().get_current_trial();
        // The second card comes first to draw the response to a press out of order, then the right
        // one.
        press(trial.sequence[1]);
        press(trial.sequence[0]);
        for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
            for (int index : game.level_manager().get_current_trial()->sequence) {
                press(index);
            }
            // The toast goes away only through updates, so these run without drawing until it has
            // gone; the frame after them draws what follows.
            while (describe(game).toast.has_value()) {
                game.update();
            }
            game.run_frame();
        }
    }
    EXPECT_EQ(describe(game).screen, "game_complete");
    // The records screen, with the rows of that game, then its line about the report.
    send(key_event(SDLK_ESCAPE));
    send(key_event(SDLK_SPACE));
    ASSERT_EQ(describe(game).screen, "menu");
    send(key_event(SDLK_r));
    ASSERT_EQ(describe(game).screen, "records");
    send(key_event(SDLK_p));
    // The message is evaluated only on failure, so an empty set is never dereferenced. "First"
    // means first in the set's sort order, not first drawn.
    EXPECT_TRUE(missing.empty()) << "first text without glyphs: " << *missing.begin();
}

TEST(ShippedFont, HoldsThePageDialogTexts) {
    // Declared before the font, so that the font is closed while the session still exists.
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    TtfFontPtr font(TTF_OpenFont(DALVO_TEST_FONT, 30));
    ASSERT_TRUE(font);
    std::set<std::string> missing;
    for (const ModalRecord& modal :
         {_capture_level_complete({}, false), _capture_level_complete({}, true),
          _capture_game_complete(), _capture_license()}) {
        // An empty label has no code points and passes.
        for (const std::string& text : {modal.modalKicker, modal.modalTitle, modal.modalBody,
                                        modal.primaryLabel, modal.secondaryLabel}) {
            GlyphCheckingFont::check(font.get(), text, missing);
        }
    }
    EXPECT_TRUE(missing.empty()) << "first text without glyphs: " << *missing.begin();
}

// Every syllable of the Korean two-byte code, as the C library decodes it: any name in a folder,
// such as a player's account, can be drawn.
std::string ks_x_1001_syllables() {
    std::string encoded;
    // 25 rows of 94 cells give 2350 syllables, or 4700 bytes.
    for (int row = 0xB0; row <= 0xC8; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            encoded += static_cast<char>(row);
            encoded += static_cast<char>(cell);
        }
    }
    iconv_t convert = iconv_open("UTF-8", "EUC-KR");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    // Each two-byte code becomes three bytes in UTF-8, so 7050 of these 9400 bytes are filled and
    // the resize below drops the rest.
    std::string decoded(encoded.size() * 2, '\0');
    char* in = encoded.data();
    std::size_t in_left = encoded.size();
    char* out = decoded.data();
    std::size_t out_left = decoded.size();
    const std::size_t result = iconv(convert, &in, &in_left, &out, &out_left);
    // Closed before the result is examined, so both ways out release the converter. A failure
    // returns an empty string, which the caller's count check catches.
    iconv_close(convert);
    if (result == static_cast<std::size_t>(-1) || in_left != 0) {
        return {};
    }
    decoded.resize(decoded.size() - out_left);
    return decoded;
}

TEST(ShippedFont, HoldsEveryHangulSyllableANameCanHold) {
    const std::string syllables = ks_x_1001_syllables();
    const std::vector<Uint32> points = code_points(syllables);
    // Must stop the test on a mismatch, because front and back need a non-empty vector.
    ASSERT_EQ(points.size(), 2350u);
    EXPECT_EQ(points.front(), 0xAC00u);  // 가
    EXPECT_EQ(points.back(), 0xD79Du);   // 힝
    TtfSession ttf;
    ASSERT_TRUE(ttf.ok());
    TtfFontPtr font(TTF_OpenFont(DALVO_TEST_FONT, 30));
    ASSERT_TRUE(font);
    for (const Uint32 point : {Uint32{0xAE40} /* 김 */, Uint32{0xD76C} /* 희 */}) {
        EXPECT_NE(TTF_GlyphIsProvided32(font.get(), point), 0) << std::hex << point;
    }
    int absent = 0;
    for (const Uint32 point : points) {
        // Adds one per absent glyph, so a failure shows how many are missing.
        absent += TTF_GlyphIsProvided32(font.get(), point) == 0;
    }
    EXPECT_EQ(absent, 0);
}
