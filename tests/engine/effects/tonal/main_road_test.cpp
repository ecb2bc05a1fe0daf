// The engine's main road, headless, one fixture walked by each effect
// operation of a table (Negative, Blur, Sharpen, Brighten, Darken,
// Contrast, End Points, Tone Cast, Grayscale, Posterize, Video color, the
// Histogram levels, Selective Color, Threshold, Crystallize, Average, Maximum,
// Minimum and Median, Add Noise, Equalize, Photo Grain, Diffuse, Trace
// Contours, Motion Blur, De-interlace, Color Correction, which only a file or
// a copy makes, Color Change, Despeckle, Find Edges, Mosaic, Pointillize,
// Emboss and Enhance Edges): a
// picture made in the
// session's picture folder from a PNG image (Enhance Edges from the image
// with sharp steps, which its edges need), shown in an edit window over a
// recording pane; a rectangle made a lens and selected; the operation
// performed through the session and recorded on the lens, the window then
// showing the rectangle as the operation's pixels typed again give it; an
// undo giving the image back and a redo the performed pixels, byte for
// byte; the picture saved under another name, closed and let go of; and a
// new session reading the saved file, whose current store holds the saved
// pixels, as read and after every graphic of the picture was replayed again
// over the whole picture from its base pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/crystallize.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/find_edges.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/enhance_edges.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/de_interlace.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/color_correction.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/model/picture/root_lists.h"
#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/area_reference.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/crystallize_reference.h"
#include "support/diffuse_reference.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/mosaic_reference.h"
#include "support/photo_grain_reference.h"
#include "support/picture_pixels.h"
#include "support/pointillize_reference.h"
#include "support/recording_pane.h"
#include "support/relief_edges_reference.h"
#include "support/served_session_test.h"
#include "support/selective_color_reference.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/tonal_reference.h"
#include "support/trace_motion_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t W = 96;
constexpr std::int32_t H = 72;
// The lens: the rectangle from (17, 11) to (70, 52), which covers the
// pixels 17 to 69 across and 11 to 51 down.
constexpr std::int32_t LEFT = 17, TOP = 11, RIGHT = 70, BOTTOM = 52;

BBOX whole() { return BBOX(0, 0, W - 1, H - 1); }

// Opaque smooth colour (A, R, G, B), as a photograph would give it.
Bytes opaqueSmoothPixels() {
    return opaqueSmoothPicture(W, H, 23);
}

// The PNG written from A, R, G, B pixels (its bytes R, G, B, A).
bool writePngFixture(const std::filesystem::path& path, const Bytes& argb) {
    Bytes rgba(argb.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        rgba[i] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i];
    }
    return golden::writePng(path, rgba, W, H, 4);
}

// The pixels with every colour byte inside the lens rectangle inverted.
Bytes invertedInLens(Bytes pixels) {
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x)
            for (std::size_t b = 1; b < 4; ++b) {
                std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * W + x) * 4 + b];
                byte = static_cast<std::uint8_t>(255 - byte);
            }
    return pixels;
}

// The pixels inside the lens rectangle taken from the whole picture's
// result (a neighbourhood effect reads the pixels around the lens too).
Bytes inLens(Bytes pixels, const Bytes& result) {
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x)
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4 + b;
                pixels[at] = result[at];
            }
    return pixels;
}

// The pixels with a point rule typed again applied to every pixel inside
// the lens rectangle (out holds a copy of in when the rule is called).
Bytes ruleInLens(Bytes pixels, const std::function<void(const std::uint8_t* in, std::uint8_t* out)>& rule) {
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x) {
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * W + x) * 4];
            std::uint8_t in[4];
            std::copy(pixel, pixel + 4, in);
            rule(in, pixel);
        }
    return pixels;
}

// The parameters of the rows whose rules need them.
constexpr long ROAD_CONTOUR_LEVEL = 128;
constexpr std::int16_t ROAD_BRIGHTNESS = 30;
constexpr float ROAD_CONTRAST = 0.4f;
// Selective Color: reds' yellow plate down, greys' black plate up.
const std::vector<scc_reference::Correction> ROAD_SCC = {{0, 90, 2, 1, -80}, {7, 70, 3, 0, 35}};

SCC_PARAMS roadSelectiveColor() {
    SCC_PARAMS p;
    p.count = static_cast<std::int16_t>(ROAD_SCC.size());
    for (std::size_t i = 0; i < ROAD_SCC.size(); ++i) {
        const scc_reference::Correction& c = ROAD_SCC[i];
        p.corrections[i] = SCC_CORRECTION{c.cls, {}, static_cast<std::int16_t>(c.tolerance), {}, c.plate,
                                          static_cast<std::uint8_t>(c.mode), 0, static_cast<std::int16_t>(c.amount)};
    }
    return p;
}

// End Points: the output narrowed to 0.2 .. 0.8 for every component, whose
// table runs from 51 up by 153 / 255 a level.
END_POINTS_PARAMS roadEndPoints() {
    END_POINTS_PARAMS p;
    p.output_low = 0.2f;
    p.output_high = 0.8f;
    return p;
}
tonal_reference::EndPointsTables roadEndPointsTables() {
    tonal_reference::EndPointsTables tables{};
    for (auto& table : tables)
        for (int i = 0; i < 256; ++i)
            table[i] = i == 0 ? 51 : static_cast<std::int32_t>(51.0f + static_cast<float>(i) * (153.0f / 255.0f));
    return tables;
}
// Tone Cast: an inverting master curve, and a flat red curve at 0.5 added
// to it for the red.
TONE_CAST_PARAMS roadToneCast() {
    TONE_CAST_PARAMS p = TONE_CAST_EFFECT::defaultParams();
    p.channel_curve[0] = tonal_reference::castCurve({{0.0f, 1.0f}, {1.0f, 0.0f}});
    p.channel_curve[1] = tonal_reference::castCurve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    return p;
}
tonal_reference::CastTables roadToneCastTables() {
    tonal_reference::CastTables tables{};
    for (int i = 0; i < 256; ++i) {
        tables[1][i] = std::clamp(255 - i + 127 - i, 0, 255);
        tables[2][i] = tables[3][i] = tables[4][i] = 255 - i;
    }
    return tables;
}
// Posterize: three levels of each of red, green and blue.
const tonal_reference::PsLevels ROAD_POSTERIZE{POSTERIZE_EFFECT::MODEL_RGB, {3, 3, 3}};

// Levels: the master set stretching inputs 0.2 .. 0.6 over the whole
// output, in a straight line.
CONTRAST_MAP_PARAMS roadLevels() {
    CONTRAST_MAP_PARAMS p;
    p.sets[0] = CONTRAST_LEVELS{0.2f, 0.6f, 1.0f, 0.0f, 1.0f};
    return p;
}

// The gaussian blur's radius, and the unsharp mask's threshold, sharpness
// and radius.
constexpr float ROAD_GAUSSIAN_RADIUS = 2.5f;
const USM_PARAMS ROAD_USM{8.0f, 150.0f, 2.0f};

area_reference::Picture pictureOf(const Bytes& pixels) { return area_reference::Picture{W, H, 4, pixels}; }

// Threshold: grey (300 R + 590 G + 110 B) / 1000 above 110 is white.
constexpr std::int32_t ROAD_THRESHOLD = 110;
// Crystallize: cells of 9, randomness 60, the session's op drawing from a
// state of its own (a replay must start where the pass started).
constexpr std::int32_t ROAD_CELL = 9, ROAD_RANDOMNESS = 60;
constexpr std::uint32_t ROAD_CRYSTAL_STATE = 0x2545f491u;
// The facets are laid over the interpreter's box of the rectangle (its
// corners included) and written inside the lens only.
Bytes crystallizedLens(const Bytes& image) {
    std::vector<std::uint8_t> lens(static_cast<std::size_t>(W) * H, 0);
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x) lens[static_cast<std::size_t>(y) * W + x] = 255;
    const crystal_reference::Outcome out = crystal_reference::crystallize(
        {W, H, 4, image}, {TOP, LEFT, RIGHT, BOTTOM}, ROAD_CELL, ROAD_RANDOMNESS, ROAD_CRYSTAL_STATE, &lens);
    return out.px;
}

// Photo Grain: grain 4, 6 levels, the session's op drawing from a state of
// its own; the strips are laid over the interpreter's box of the rectangle
// and written inside the lens only.
constexpr std::int32_t ROAD_GRAIN = 4, ROAD_GRAIN_LEVELS = 6;
constexpr std::uint32_t ROAD_GRAIN_STATE = 0x6c078965u;
// Diffuse: blocks of 2, two blocks each way, seeded from a state of its own,
// over the picture's tiles of 16 laid from the box's corner.
constexpr std::int32_t ROAD_DIFFUSE_BLOCK = 2, ROAD_DIFFUSE_SIZE = 10;
constexpr std::uint32_t ROAD_DIFFUSE_STATE = 0x5851f42du;
std::vector<std::uint8_t> roadLensCoverage() {
    std::vector<std::uint8_t> lens(static_cast<std::size_t>(W) * H, 0);
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x) lens[static_cast<std::size_t>(y) * W + x] = 255;
    return lens;
}
Bytes grainedLens(const Bytes& image) {
    const std::vector<std::uint8_t> lens = roadLensCoverage();
    return grain_reference::grain({W, H, 4, 3, image}, TOP, LEFT, RIGHT, BOTTOM, ROAD_GRAIN, ROAD_GRAIN_LEVELS,
                                  ROAD_GRAIN_STATE, &lens)
        .px;
}
Bytes diffusedLens(const Bytes& image) {
    const std::vector<std::uint8_t> lens = roadLensCoverage();
    return diffuse_reference::diffuse(image, W, H, {TOP, LEFT, RIGHT, BOTTOM}, ROAD_DIFFUSE_SIZE, 0, ROAD_DIFFUSE_BLOCK,
                                      ROAD_DIFFUSE_STATE, 16, 16, &lens);
}

// Add Noise: amount 20 from seed -4321. The picture keeps the tiles of the
// store it was made from (16 x 16, support/picture_pixels.h); each tile's
// sequence, from the seed of its row and column, gives each of its pixels
// three draws in row-major order; the lens's pixels take theirs.
constexpr std::int32_t ROAD_NOISE_AMOUNT = 20;
constexpr std::int32_t ROAD_NOISE_SEED = -4321;
constexpr std::int32_t ROAD_NOISE_TILE = 16;
Bytes roadNoiseInLens(const Bytes& image) {
    Bytes pixels = image;
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x) {
            RANDOM_STATE draws;
            draws.seed(ADD_NOISE_EFFECT::tileSeed(ROAD_NOISE_SEED, y / ROAD_NOISE_TILE, x / ROAD_NOISE_TILE));
            const std::int32_t place = (y % ROAD_NOISE_TILE) * ROAD_NOISE_TILE + x % ROAD_NOISE_TILE;
            for (std::int32_t i = 0; i < place * 3; ++i) draws.next();
            for (std::size_t b = 1; b < 4; ++b) {
                std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * W + x) * 4 + b];
                const std::int32_t n = ROAD_NOISE_AMOUNT - 2 * (draws.next() % ROAD_NOISE_AMOUNT);
                byte = static_cast<std::uint8_t>(std::clamp(byte + n, 0, 255));
            }
        }
    return pixels;
}

// Equalize: the lens's pixels counted, the cumulative table of the combined
// counts (S_u / (T f), f = 1/255 in single precision), every component
// through it (the pixels are opaque).
Bytes roadEqualizedInLens(const Bytes& image) {
    std::vector<long long> combined(256, 0);
    long long total = 0;
    for (std::int32_t y = TOP; y < BOTTOM; ++y)
        for (std::int32_t x = LEFT; x < RIGHT; ++x)
            for (std::size_t b = 1; b < 4; ++b) {
                ++combined[image[(static_cast<std::size_t>(y) * W + x) * 4 + b]];
                ++total;
            }
    std::vector<int> table(256);
    long long sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += combined[static_cast<std::size_t>(i)];
        table[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<double>(sum) / (static_cast<double>(total) * 0.0039215688593685627f));
    }
    return ruleInLens(image, [&](const std::uint8_t* in, std::uint8_t* out) {
        for (std::size_t b = 1; b < 4; ++b) out[b] = static_cast<std::uint8_t>(table[in[b]]);
    });
}

// Color Correction as a new op makes it: each component through its line,
// evaluated per component.
Bytes roadCorrectedInLens(const Bytes& image) {
    COLOR_CORR_OP op;
    const std::vector<GRAPH_LINE*> lines = op.viewColorEffect()->viewChannelList()->viewLines();
    const auto mapped = [&](GRAPH_LINE* line, int v) {
        float y = static_cast<float>(v) / 255.0f;
        Boolean found = FALSE;
        line->evaluate(static_cast<float>(v) / 255.0f, y, found);
        return static_cast<std::uint8_t>(static_cast<int>(255.0f * y));
    };
    return ruleInLens(image, [&](const std::uint8_t* in, std::uint8_t* out) {
        out[1] = mapped(lines[2], in[1]);
        out[2] = mapped(lines[1], in[2]);
        out[3] = mapped(lines[0], in[3]);
    });
}

// Color Change in the RGB model: red -30 %, green +40 %, blue +10 %, each
// trunc(c x (1 + amount x 0.01)) held to the alpha.
constexpr std::int16_t ROAD_CHANGE[3] = {-30, 40, 10};
Bytes roadChangedInLens(const Bytes& image) {
    return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
        for (std::size_t b = 1; b < 4; ++b) {
            const float f = 1.0f + static_cast<float>(ROAD_CHANGE[b - 1]) * 0.01f;
            out[b] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(static_cast<float>(in[b]) * f), 0, 255));
        }
    });
}

// Despeckle at threshold 80 over the opaque picture (edges repeated): a
// pixel whose 3 |m - b0| + 2 |m - b1| + 3 |m - b2| against the row below is
// under 80 in every colour takes the truncated mean of its nine.
constexpr long ROAD_DESPECKLE = 80;
Bytes roadDespeckledInLens(const Bytes& image) {
    const area_reference::Picture p = pictureOf(image);
    Bytes out = image;
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            bool smooth = true;
            for (int k = 1; k < 4; ++k) {
                const int m = p.repeated(x, y, k);
                const int d = 3 * std::abs(m - p.repeated(x - 1, y + 1, k)) + 2 * std::abs(m - p.repeated(x, y + 1, k)) +
                              3 * std::abs(m - p.repeated(x + 1, y + 1, k));
                smooth = smooth && d < ROAD_DESPECKLE;
            }
            if (!smooth) continue;
            for (int k = 1; k < 4; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += p.repeated(x + dx, y + dy, k);
                out[(static_cast<std::size_t>(y) * W + x) * 4 + k] = static_cast<std::uint8_t>(sum / 9);
            }
        }
    return inLens(image, out);
}

// Find Edges over the opaque picture (edges repeated): 255 - (|Gx| + |Gy|)
// of the 3 x 3 Prewitt differences, at least 0.
Bytes roadEdgesInLens(const Bytes& image) {
    const area_reference::Picture p = pictureOf(image);
    Bytes out = image;
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x)
            for (int k = 1; k < 4; ++k) {
                int gx = 0, gy = 0;
                for (int d = -1; d <= 1; ++d) {
                    gx += p.repeated(x + 1, y + d, k) - p.repeated(x - 1, y + d, k);
                    gy += p.repeated(x + d, y + 1, k) - p.repeated(x + d, y - 1, k);
                }
                out[(static_cast<std::size_t>(y) * W + x) * 4 + k] =
                    static_cast<std::uint8_t>(std::max(255 - std::abs(gx) - std::abs(gy), 0));
            }
    return inLens(image, out);
}
// The photograph with sharp steps: bands of three columns in seven turned
// over, and lone bright pixels (the edges Enhance Edges works on).
Bytes withSharpSteps(Bytes pixels) {
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * W + x) * 4];
            const bool band = x % 7 < 3, lone = (x * 5 + y * 3) % 17 == 0;
            for (int k = 1; k < 4; ++k) p[k] = lone ? 250 : band ? static_cast<std::uint8_t>(255 - p[k]) : p[k];
        }
    return pixels;
}

// Emboss: light from the upper right, three pixels deep, the colour style.
const relief_reference::EmParams ROAD_EMBOSS{40, 3, 250, 2};

// A neighbourhood operation of the given size.
template <class OP>
std::function<std::unique_ptr<BRED_OP>()> sizedOp(long size) {
    return [size] {
        auto op = std::make_unique<OP>();
        op->setSize(size);
        return op;
    };
}

// The neighbourhood filter's pixels of the whole picture inside the lens.
std::function<Bytes(const Bytes&)> filteredInLens(const char* filter, std::int32_t side) {
    return [filter, side](const Bytes& image) {
        return inLens(image, area_reference::neighbourhood(filter, pictureOf(image), side));
    };
}

// Mosaic: cells of 6 laid from the corner of the interpreter's box of the
// rectangle, written inside the lens.
constexpr std::int32_t ROAD_MOSAIC = 6;
Bytes roadMosaicInLens(const Bytes& image) {
    return inLens(image, mosaic_reference::mosaic({W, H, 4, true, image}, {TOP, LEFT, RIGHT, BOTTOM}, ROAD_MOSAIC));
}
// Pointillize: dots of 4 on the new red background over the picture's
// tiles of 16, from a state of the session's op, over the interpreter's
// box, written inside the lens.
constexpr std::int32_t ROAD_POINT = 4;
constexpr std::uint32_t ROAD_POINT_STATE = 0x6d2b79f5u;
Bytes roadPointillizedInLens(const Bytes& image) {
    pointillize_reference::Settings settings;
    settings.point_size = ROAD_POINT;
    settings.tile_w = settings.tile_h = ROAD_NOISE_TILE;
    return inLens(image, pointillize_reference::pointillize({W, H, 4, true, image}, {TOP, LEFT, RIGHT, BOTTOM},
                                                            settings, ROAD_POINT_STATE)
                             .px);
}

// One operation walked down the road: a new op of its own, the pixels it
// gives the image.
struct RoadRow {
    const char* name;
    std::function<std::unique_ptr<BRED_OP>()> make;
    std::function<Bytes(const Bytes&)> expected;
    // The row's own picture made from the photograph (none: the photograph).
    std::function<Bytes(const Bytes&)> start = nullptr;
};

const RoadRow ROAD_ROWS[] = {
    {"negative", [] { return std::make_unique<NEGATIVE_OP>(); }, invertedInLens},
    {"blur",
     [] {
         auto op = std::make_unique<BLUR_OP>();
         op->setMode(2);
         return op;
     },
     [](const Bytes& image) { return inLens(image, area_reference::blur3x3(pictureOf(image), 2, 1)); }},
    {"sharpen", [] { return std::make_unique<SHARPEN_OP>(); },
     [](const Bytes& image) { return inLens(image, area_reference::sharpen3x3(pictureOf(image), 1)); }},
    {"brighten",
     [] {
         auto op = std::make_unique<BRIGHTEN_OP>();
         op->setBrightness(ROAD_BRIGHTNESS);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             const Bytes shifted = tonal_reference::brtShiftPixel(Bytes(in, in + 4), ROAD_BRIGHTNESS);
             std::copy(shifted.begin(), shifted.end(), out);
         });
     }},
    {"darken",
     [] {
         auto op = std::make_unique<DARKEN_OP>();
         op->setDarkness(ROAD_BRIGHTNESS);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             const Bytes shifted = tonal_reference::brtShiftPixel(Bytes(in, in + 4), -ROAD_BRIGHTNESS);
             std::copy(shifted.begin(), shifted.end(), out);
         });
     }},
    {"contrast",
     [] {
         auto op = std::make_unique<CONTRAST_OP>();
         op->setContrast(ROAD_CONTRAST);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             tonal_reference::contrastRule(ROAD_CONTRAST, in, out, 4, true);
         });
     }},
    {"end_points",
     [] {
         auto op = std::make_unique<END_POINTS_OP>();
         const END_POINTS_PARAMS p = roadEndPoints();
         op->setParams(&p);
         return op;
     },
     [](const Bytes& image) {
         const tonal_reference::EndPointsTables tables = roadEndPointsTables();
         return ruleInLens(image, [&](const std::uint8_t* in, std::uint8_t* out) {
             tonal_reference::endPointsRule(tables, in, out, 4);
         });
     }},
    {"tone_cast",
     [] {
         auto op = std::make_unique<TONE_CAST_OP>();
         const TONE_CAST_PARAMS p = roadToneCast();
         op->setParams(&p);
         return op;
     },
     [](const Bytes& image) {
         const tonal_reference::CastTables tables = roadToneCastTables();
         return ruleInLens(image, [&](const std::uint8_t* in, std::uint8_t* out) {
             tonal_reference::toneCastRule(tables, in, out, 4, true);
         });
     }},
    {"grayscale", [] { return std::make_unique<CONVERT_TO_GRAY_OP>(); },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             const Bytes grey = tonal_reference::gsAreaPixel(RGBA8, in);
             std::copy(grey.begin(), grey.end(), out);
         });
     }},
    {"posterize",
     [] {
         auto op = std::make_unique<POSTERIZE_OP>();
         op->setColorLevels(ROAD_POSTERIZE.model, ROAD_POSTERIZE.counts[0], ROAD_POSTERIZE.counts[1],
                            ROAD_POSTERIZE.counts[2]);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             const Bytes levels = tonal_reference::psPixel(ROAD_POSTERIZE, RGBA8, in, true);
             std::copy(levels.begin(), levels.end(), out);
         });
     }},
    {"video_color", [] { return std::make_unique<VIDEO_COLOR_OP>(); },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             tonal_reference::vcLimit(in + 1, out + 1);
         });
     }},
    {"levels",
     [] {
         auto op = std::make_unique<CONTRAST_MAP_OP>();
         op->setParams(roadLevels());
         return op;
     },
     [](const Bytes& image) {
         const auto table = tonal_reference::levelsLine(0.2f, 0.6f, 0.0f, 1.0f);
         return ruleInLens(image, [&](const std::uint8_t* in, std::uint8_t* out) {
             tonal_reference::levelsRule(table, in, out, 4);
         });
     }},
    {"selective_color",
     [] {
         auto op = std::make_unique<SCC_OP>();
         const SCC_PARAMS p = roadSelectiveColor();
         op->setParams(&p);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             scc_reference::sccRule(ROAD_SCC, in, out);
         });
     }},
    {"threshold",
     [] {
         auto op = std::make_unique<CONVERT_TO_BW_OP>();
         op->setThreshold(ROAD_THRESHOLD);
         return op;
     },
     [](const Bytes& image) {
         return ruleInLens(image, [](const std::uint8_t* in, std::uint8_t* out) {
             const int grey = (300 * in[1] + 590 * in[2] + 110 * in[3]) / 1000 > ROAD_THRESHOLD ? 255 : 0;
             out[1] = out[2] = out[3] = static_cast<std::uint8_t>(grey);
         });
     }},
    {"crystallize",
     [] {
         auto op = std::make_unique<CRYSTALIZE_OP>();
         op->setCellSize(ROAD_CELL);
         op->setRandomness(ROAD_RANDOMNESS);
         op->viewCrystalizeEffect()->setRandomState(ROAD_CRYSTAL_STATE);
         return op;
     },
     crystallizedLens},
    {"average", sizedOp<AVERAGE_OP>(3), filteredInLens("average", 3)},
    {"maximum", sizedOp<MAXIMUM_OP>(3), filteredInLens("maximum", 3)},
    {"minimum", sizedOp<MINIMUM_OP>(3), filteredInLens("minimum", 3)},
    {"median_3", sizedOp<MEDIAN_OP>(3), filteredInLens("median", 3)},
    {"median_5", sizedOp<MEDIAN_OP>(5), filteredInLens("median", 5)},
    {"gaussian_blur",
     [] {
         auto op = std::make_unique<GAUSSIAN_BLUR_OP>();
         op->setRadius(ROAD_GAUSSIAN_RADIUS);
         return op;
     },
     [](const Bytes& image) {
         return inLens(image, area_reference::gaussianBlur(pictureOf(image), ROAD_GAUSSIAN_RADIUS, 1));
     }},
    {"unsharp_mask",
     [] {
         auto op = std::make_unique<USM_OP>();
         op->setParams(&ROAD_USM);
         return op;
     },
     [](const Bytes& image) {
         return inLens(image, area_reference::unsharpMask(pictureOf(image), ROAD_USM.threshold, ROAD_USM.sharpness,
                                                          ROAD_USM.radius));
     }},
    {"add_noise",
     [] {
         auto op = std::make_unique<ADD_NOISE_OP>();
         op->setAmount(ROAD_NOISE_AMOUNT);
         op->viewNoiseEffect()->setSeed(ROAD_NOISE_SEED);
         return op;
     },
     roadNoiseInLens},
    {"equalize", [] { return std::make_unique<EQUALIZE_OP>(); }, roadEqualizedInLens},
    {"color_correction", [] { return std::make_unique<COLOR_CORR_OP>(); }, roadCorrectedInLens},
    {"color_change",
     [] {
         auto op = std::make_unique<COLOR_BRUSH_OP>();
         op->setColorModel(1);
         op->setChannel1(ROAD_CHANGE[0], TRUE);
         op->setChannel2(ROAD_CHANGE[1], TRUE);
         op->setChannel3(ROAD_CHANGE[2], TRUE);
         return op;
     },
     roadChangedInLens},
    {"despeckle",
     [] {
         auto op = std::make_unique<DESPECKLE_OP>();
         op->setThreshold(ROAD_DESPECKLE);
         return op;
     },
     roadDespeckledInLens},
    {"find_edges", [] { return std::make_unique<EDGE_OP>(); }, roadEdgesInLens},
    {"mosaic",
     [] {
         auto op = std::make_unique<MOSAIC_OP>();
         op->setTileSize(ROAD_MOSAIC);
         return op;
     },
     roadMosaicInLens},
    {"pointillize",
     [] {
         auto op = std::make_unique<POINTILLIZE_OP>();
         op->setPointSize(ROAD_POINT);
         op->viewPointillizeEffect()->setRandomState(ROAD_POINT_STATE);
         return op;
     },
     roadPointillizedInLens},
    {"emboss",
     [] {
         auto op = std::make_unique<EMBOSS_OP>();
         op->setParameters(ROAD_EMBOSS.angle, ROAD_EMBOSS.depth, ROAD_EMBOSS.intensity, ROAD_EMBOSS.style);
         return op;
     },
     [](const Bytes& image) {
         const std::uint8_t base[8] = {0, 127, 127, 127};
         return inLens(image, relief_reference::emReference(pictureOf(image), ROAD_EMBOSS, base, false));
     }},
    {"enhance_edges", [] { return std::make_unique<ENHANCE_EDGE_OP>(); },
     [](const Bytes& image) { return inLens(image, relief_reference::eeLaplaceReference(pictureOf(image))); },
     withSharpSteps},
    {"photo_grain",
     [] {
         auto op = std::make_unique<PHOTOGRAIN_OP>();
         op->setGrainSize(ROAD_GRAIN);
         op->setLevels(ROAD_GRAIN_LEVELS);
         op->viewPhotoGrainEffect()->setRandomState(ROAD_GRAIN_STATE);
         return op;
     },
     grainedLens},
    {"diffuse",
     [] {
         auto op = std::make_unique<DIFFUSE_OP>();
         op->setBlockSize(ROAD_DIFFUSE_BLOCK);
         op->setSize(ROAD_DIFFUSE_SIZE);
         op->viewDiffuseEffect()->setRandomState(ROAD_DIFFUSE_STATE);
         return op;
     },
     diffusedLens},
    {"trace_contours",
     [] {
         auto op = std::make_unique<TRACE_CONTOURS_OP>();
         op->setParams(ROAD_CONTOUR_LEVEL, TRUE);
         return op;
     },
     [](const Bytes& image) {
         return inLens(image, trace_motion_reference::traceContours(pictureOf(image), ROAD_CONTOUR_LEVEL, true, false));
     }},
    // The defaults: the tent over 11 pixels, whose truncated products sum
    // below 255 (the opaque picture keeps its alpha of 255 all the same),
    // and a uniform streak of 16 to the right.
    {"motion_blur",
     [] { return std::make_unique<MOTION_BLUR_OP>(); },
     [](const Bytes& image) {
         return inLens(image, trace_motion_reference::motionBlurWholeArea(pictureOf(image),
                                                                         trace_motion_reference::defaultMotionKernel()));
     }},
    {"motion_blur_streak",
     [] {
         auto op = std::make_unique<MOTION_BLUR_OP>();
         op->setParameters(16, 180, TRUE, FALSE);
         return op;
     },
     [](const Bytes& image) {
         const trace_motion_reference::MotionKernel streak{16, 1, 0, 0, std::vector<float>(16, 1.0f / 16.0f)};
         return inLens(image, trace_motion_reference::motionBlurWholeArea(pictureOf(image), streak));
     }},
    // The lens's area: rows 11 .. 52 of the region's box (the rectangle's
    // corner row included), the odd field (11, 13, ..., 51) rebuilt as
    // means.
    {"de_interlace",
     [] {
         auto op = std::make_unique<DE_INTERLACE_OP>();
         op->setParams(FALSE, TRUE);
         return op;
     },
     [](const Bytes& image) {
         return inLens(image,
                       trace_motion_reference::deInterlace(pictureOf(image), TOP, LEFT, RIGHT, BOTTOM, true, false));
     }},
};

bool same(const Bytes& got, const Bytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), W, H, 4, 0, true), GOLDEN_VIEW::of(expected.data(), W, H, 4, 0, true),
                       0, name);
}

class MainRoadTest : public ServedSessionTest {};

TEST_F(MainRoadTest, APngPictureEditedThroughALensIsUndoneRedoneSavedAndReadBackByANewSession) {
    // The image: a PNG file, decoded.
    const Bytes photo = opaqueSmoothPixels();
    const std::filesystem::path png = folder_ / "fixture.png";
    ASSERT_TRUE(writePngFixture(png, photo));
    std::int32_t png_width = 0, png_height = 0;
    const Bytes decoded = golden::readPng(png, PNG_FORMAT_ARGB, &png_width, &png_height);
    ASSERT_EQ(png_width, W);
    ASSERT_EQ(png_height, H);
    ASSERT_EQ(decoded, photo);
    for (const RoadRow& row : ROAD_ROWS) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const Bytes image = row.start ? row.start(decoded) : decoded;
        const Bytes expected = row.expected(image);
        ASSERT_NE(expected, image) << "the operation changes the lens";
        StorePtr source = storeOf(W, H, RGBA8, image);

        // The picture made from it in the picture folder: current, open.
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        ASSERT_NE(directory, nullptr) << pending();
        PICTURE* picture = nullptr;
        directory->createPicture((name + ".vtl").c_str(), source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture, nullptr);
        source.reset();  // a store of this session's page pool
        PICTURE* current = nullptr;
        session_->viewCurrentPicture(&current);
        EXPECT_EQ(current, picture);
        ASSERT_TRUE(same(pixelsOf(picture->viewCurrentStore(), RGBA8, whole()), image, name + "_created"));

        // Its edit window over a pane of the picture's size shows it whole.
        RecordingPane pane(W, H);
        FakeCanvasDoc document(picture);
        session_->openBredByDocument(&pane, &document, FALSE);
        ASSERT_NO_FAILURE();
        BRED* window = pane.bred;
        ASSERT_NE(window, nullptr);
        BRED* current_window = nullptr;
        session_->viewCurrentBred(&current_window);
        EXPECT_EQ(current_window, window);
        Q418_CANVAS* canvas = window->viewCanvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas->viewZoomLevel(), 0);
        ASSERT_EQ(canvas->viewZoomedViewBBox(), whole());
        ASSERT_EQ(pane.width, W);
        ASSERT_EQ(pane.height, H);
        EXPECT_TRUE(same(pane.buffer, image, name + "_shown"));

        // A rectangle made a lens, selected; the operation performed
        // through the session is recorded on the lens.
        REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(LEFT, TOP), LONG_POINT(RIGHT, BOTTOM)), "test");
        LENS* lens = nullptr;
        picture->addLens(region, &lens);
        ASSERT_NO_FAILURE();
        ASSERT_NE(lens, nullptr);
        picture->viewSelection()->addLens(lens, TRUE);
        ASSERT_NO_FAILURE();
        // Shown as the selection tool shows it: outlined, its region on the
        // region layer, which is the area the effect covers.
        picture->showSelectionOutline(FALSE);
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> op = row.make();
        session_->performOnCurrentBred(op.get());
        ASSERT_NO_FAILURE();
        const std::vector<BRED_OP*> recorded = opsOf(lens->viewOpList());
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0]->viewClassId(), op->viewClassId());

        // The picture and the window show the operation's pixels inside the
        // rectangle, the image elsewhere.
        const Bytes saved = pixelsOf(picture->viewCurrentStore(), RGBA8, whole());
        EXPECT_TRUE(same(saved, expected, name + "_performed"));
        EXPECT_TRUE(same(pane.buffer, expected, name + "_shown_after"));

        // Undone: the image; redone: the performed pixels, byte for byte.
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixelsOf(picture->viewCurrentStore(), RGBA8, whole()), image, name + "_undone"));
        REDO_OP redo;
        session_->performOnCurrentBred(&redo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixelsOf(picture->viewCurrentStore(), RGBA8, whole()), saved, name + "_redone"));

        // Saved under another name, its window closed, the picture closed
        // and the cache emptied; a new session reads the saved file: the
        // current store holds the pixels of before the save, over the image
        // as base pixels.
        const std::string target_text = folder_ / (name + " saved.vtl");
        PICTURE* again = nullptr;
        saveAndReadBack(picture, window, target_text, &again);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(std::filesystem::exists(target_text));
        EXPECT_TRUE(same(pixelsOf(again->viewCurrentStore(), RGBA8, whole()), saved, name + "_read_back"));
        EXPECT_TRUE(same(pixelsOf(again->viewFullStore(), RGBA8, whole()), image, name + "_base_pixels"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_EQ(graphics.size(), 1u);
        const std::vector<BRED_OP*> loaded = opsOf(graphics[0]->viewOpList());
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->viewClassId(), op->viewClassId());

        // Forced full replay: the current store overwritten, then the whole
        // picture noted as changed from its first graphic on and updated;
        // the replay from the base pixels gives the saved pixels byte for
        // byte.
        const Bytes replayed = replayedFromBase(again, graphics[0], W, H, 5);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(replayed, saved, name + "_replayed"));
        letGoOfReadBack(again, target_text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
