// Texts:
//
// 1. A paragraph of 1,000 glyphs (20 lines of 50 letters of running text)
//    of DejaVu Sans at 48 px made into its text composite and the coverage
//    mask of its region (anti-aliased, one byte a pixel over the text's box),
//    beside FreeType loading, decomposing (FT_Outline_Decompose into a
//    counting walk) and rendering (FT_Outline_Render, anti-aliased) the same
//    glyphs at the same pens into one a8 mask of the same box. The masks are
//    compared first: every pixel FreeType covers clearly (above 160 of 255)
//    or leaves clearly (below 96) is so in ours. Both sides hold the face
//    open; our outlines come from the fonts layer's glyph cache, warmed
//    before the rounds, as in the program after the first text. Target:
//    ours within 1.5 x FreeType's time.
// 2. replaceInCurrentVersion over a picture of 200 text lenses (a word each,
//    DejaVu Sans 14 px), the find text in every one, beside building the 200
//    new composites directly with the font manager. Each round replaces the
//    word by another of the same length and back, outside the timed region
//    for the other side. Target: within 1.2 x.
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5);
// ratio = peer time / our time (above 1 we are faster).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/text/atm_font_mgr.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_ops.h"
#include "engine/text/vl_text.h"
#include "platform/fonts/font_outlines.h"

namespace {

using benchpics::interleave;
using benchpics::report;
using benchpics::rounds;

constexpr int TEXT_SIZE = 48;
constexpr int LINES = 20;
constexpr int PER_LINE = 50;

// 20 lines of 50 letters of running text (no spaces: every character a
// glyph).
std::string paragraph() {
    const std::string words = "Glimmoraeditsthelensesofapictureandtheirtextsalike";
    std::string out;
    for (int line = 0; line < LINES; ++line) {
        for (int k = 0; k < PER_LINE; ++k) out.push_back(words[static_cast<std::size_t>((line * 7 + k) % words.size())]);
        if (line + 1 < LINES) out.push_back('\n');
    }
    return out;
}

VL_FONT dejaVu(std::int32_t size) {
    VL_FONT font;
    font.setFaceName("DejaVu Sans");
    font.setStyleName("Book");
    font.setSize(size);
    return font;
}

// Our side of 1: the composite and its region's coverage over box.
std::vector<std::uint8_t> ourMask(VL_TEXT* text, const BBOX& box) {
    ATM_FONT_MGR manager;
    POLY_GC* made = nullptr;
    manager.createTextShape(text, &made, nullptr, nullptr, 60, 0);
    std::unique_ptr<POLY_GC> composite(made);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
    if (!composite) return mask;
    std::unique_ptr<REGION> region(REGION::create(composite.get(), "bench"));
    region->setAntiAliased(TRUE);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(mask.data()), box, box, 1);
    region->endLoadAlphas();
    return mask;
}

struct FreeTypeSide {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FreeTypeSide(const platform::fonts::FACE_MATCH& match) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, match.file.c_str(), match.index, &face);
        FT_Set_Char_Size(face, TEXT_SIZE * 64, TEXT_SIZE * 64, 72, 72);
    }
    ~FreeTypeSide() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // Loads, decomposes and renders every glyph at its pen into one mask.
    std::vector<std::uint8_t> mask(const std::string& text, const BBOX& box, float x0, float y0, long* pieces) {
        const int w = box.viewWidth(), h = box.viewHeight();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(h);
        bitmap.width = static_cast<unsigned>(w);
        bitmap.pitch = w;
        bitmap.buffer = out.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params{};
        params.target = &bitmap;
        params.flags = FT_RASTER_FLAG_AA;
        FT_Outline_Funcs walk{};
        walk.move_to = [](const FT_Vector*, void* u) { ++*static_cast<long*>(u); return 0; };
        walk.line_to = [](const FT_Vector*, void* u) { ++*static_cast<long*>(u); return 0; };
        walk.conic_to = [](const FT_Vector*, const FT_Vector*, void* u) { ++*static_cast<long*>(u); return 0; };
        walk.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* u) {
            ++*static_cast<long*>(u);
            return 0;
        };
        float pen_x = x0, pen_y = y0;
        for (char c : text) {
            if (c == '\n') {
                pen_x = x0;
                pen_y += TEXT_SIZE;
                continue;
            }
            FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline* outline = &face->glyph->outline;
            FT_Outline_Decompose(outline, &walk, pieces);
            // The pen in the mask's rows, y up from its bottom.
            FT_Outline_Translate(outline, static_cast<FT_Pos>((pen_x - box.left) * 64),
                                 static_cast<FT_Pos>((box.bottom + 1 - pen_y) * 64));
            FT_Outline_Render(lib, outline, &params);
            pen_x += static_cast<float>((face->glyph->advance.x + 32) >> 6);
        }
        return out;
    }
};

void BM_TextParagraphAgainstFreeType(benchmark::State& state) {
    SESSION& session = benchSession();
    (void)session;
    platform::fonts::FACE_MATCH match;
    if (!platform::fonts::matchFace("DejaVu Sans", false, false, &match)) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::string text = paragraph();
    const VL_FONT font = dejaVu(TEXT_SIZE);
    const float x0 = 8, y0 = 60;
    const FLOAT_POINT origin(x0, y0);
    std::unique_ptr<VL_TEXT> object(VL_TEXT::create(text.c_str(), &font, &origin, 0, 0, 0, 0, FALSE, "bench"));
    // The box of the text, with room around it.
    const BBOX box(0, 0, 50 * TEXT_SIZE, static_cast<std::int32_t>(y0) + LINES * TEXT_SIZE);
    FreeTypeSide peer(match);
    long pieces = 0;
    // Coverage first, which also warms our glyph cache.
    const std::vector<std::uint8_t> ours = ourMask(object.get(), box);
    const std::vector<std::uint8_t> theirs = peer.mask(text, box, x0, y0, &pieces);
    std::size_t clear = 0, wrong = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const bool in = theirs[i] > 160, out = theirs[i] < 96;
        clear += in || out ? 1 : 0;
        if ((in && ours[i] < 128) || (out && ours[i] >= 128)) ++wrong;
    }
    if (wrong != 0) {
        state.SkipWithError(("coverage differs on " + std::to_string(wrong) + " pixels").c_str());
        return;
    }
    benchpics::SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5), [](bool) {}, [&] { benchmark::DoNotOptimize(ourMask(object.get(), box)); },
            [&] { benchmark::DoNotOptimize(peer.mask(text, box, x0, y0, &pieces)); });
    }
    report(state, t, "freetype");
    state.counters["glyphs"] = LINES * PER_LINE;
    state.counters["pixels_compared"] = static_cast<double>(clear);
    std::printf("text paragraph: ours %.2f ms, FreeType %.2f ms, ratio %.2f (target: FreeType / ours >= 0.67)\n",
                benchpics::median(t.ours) * 1e3, benchpics::median(t.peer) * 1e3,
                benchpics::median(t.peer) / benchpics::median(t.ours));
}

void BM_ReplaceInCurrentVersionAgainstNewComposites(benchmark::State& state) {
    SESSION& session = benchSession();
    registerTextOpParts();
    registerTextSearchPart();
    constexpr int LENSES = 200;
    PICTURE picture(1600, 1200);
    Q418_CANVAS canvas;
    BRED bred(&picture);
    bred.setCanvas(&canvas);
    session.setCurrentPicture(&picture);
    session.setCurrentBred(&bred);
    for (int k = 0; k < LENSES; ++k)
        placeTextThroughSession("alpha", "DejaVu Sans", "Book", 14, LONG_POINT(10 + (k % 10) * 150, 20 + (k / 10) * 55));
    picture.dropSelection(FALSE);
    SEARCH_TEXT_OP* search_op = SEARCH_TEXT_OP::instance();
    SEARCH_STRING to_omega("alpha", "omega", TRUE, TRUE, FALSE, TRUE, TRUE, FALSE, FALSE);
    SEARCH_STRING to_alpha("omega", "alpha", TRUE, TRUE, FALSE, TRUE, TRUE, FALSE, FALSE);
    const VL_FONT font = dejaVu(14);
    std::vector<std::unique_ptr<VL_TEXT>> texts;
    for (int k = 0; k < LENSES; ++k) {
        const FLOAT_POINT origin(static_cast<float>(10 + (k % 10) * 150), static_cast<float>(20 + (k / 10) * 55));
        texts.emplace_back(VL_TEXT::create("omega", &font, &origin, 0, 0, 0, 0, FALSE, "bench"));
    }
    bool at_alpha = true;
    benchpics::SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5),
            [&](bool ours) {
                // Our side always finds the word: the lenses are put back to
                // "alpha" outside the timed region.
                if (ours && !at_alpha) {
                    search_op->replaceInCurrentVersion(&to_alpha, TRUE);
                    at_alpha = true;
                }
            },
            [&] {
                search_op->replaceInCurrentVersion(&to_omega, TRUE);
                at_alpha = false;
            },
            [&] {
                ATM_FONT_MGR manager;
                for (auto& text : texts) {
                    POLY_GC* made = nullptr;
                    manager.createTextShape(text.get(), &made, nullptr, nullptr, 100, 0);
                    delete made;
                }
            });
    }
    session.setCurrentBred(nullptr);
    session.setCurrentPicture(nullptr);
    report(state, t, "composites");
    std::printf("replace in 200 text lenses: ours %.2f ms, new composites %.2f ms, ratio %.2f (target >= 0.83)\n",
                benchpics::median(t.ours) * 1e3, benchpics::median(t.peer) * 1e3,
                benchpics::median(t.peer) / benchpics::median(t.ours));
}

}  // namespace

BENCHMARK(BM_TextParagraphAgainstFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceInCurrentVersionAgainstNewComposites)->Iterations(1)->Unit(benchmark::kMillisecond);
