// The tile-parallel effect passes with the landed effects: Negative on the
// picture's whole-area road (plain, and through a shown feathered region and
// an attenuator) and on its vector road, Add Noise (whose draws follow the
// tiles: every thread count against one thread at each tile size) and
// Threshold, the tonal effects (Brighten, Darken, Contrast, End Points, Tone
// Cast, Grayscale, Posterize, Video color, Threshold, the levels, Equalize,
// Color Correction) through a shown feathered region on
// both roads, the neighbourhood filters (Average, Maximum, Minimum, Median),
// Color Change, Despeckle and Find Edges, Emboss and Enhance Edges (and its
// older 3 x 3 convolution), Trace Contours, Motion Blur (both roads) and
// De-interlace (duplication and interpolation, and on the store) through it
// on the whole-area road (and the vector road where they have one), Blur and
// Sharpen in both modes (whose neighbourhoods reach into the neighbouring
// tiles) on the whole-area road, on the vector road through a feathered
// region (prepared for vectors, and prepared for whole areas) and on the
// store, the Gaussian Blur (radii 2 and 12: neighbourhoods reaching
// tiles away) and the Unsharp Mask on the whole-area road, through the
// region and on the store, the Gaussian by vectors, and the store's two
// roads (Threshold on its whole-area road too), Photo Grain and Diffuse
// (one-threaded), at 1, 2 and 8 threads over tiles of 64,
// 96, 128 and 256: the bytes of the one-thread, one-tile pass every time. A failure at tile k
// of any road and thread count: k's failure reported, the tiles before k
// written, k and every later tile as before. A cancelled Negative or Magnify
// performed through the edit controller leaves the picture as it was and
// records nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/blur_sharpen.h"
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
#include "engine/effects/area/unsharp_mask.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/effects/tonal/brighten.h"
#include "engine/effects/tonal/color_correction.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/root_lists.h"
#include "engine/model/session/progress_bar.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region_list.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/grey_mask_store.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/session_service_fakes.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

constexpr std::int32_t PW = 300, PH = 200;
const BBOX ALL(0, 0, PW - 1, PH - 1);
constexpr std::int32_t THREAD_COUNTS[] = {1, 2, 8};
constexpr std::uint32_t TILE_SIDES[] = {64, 96, 128, 256};

GOLDEN_VIEW viewOf(const Bytes& bytes) { return GOLDEN_VIEW::of(bytes.data(), PW, PH, 4, 0, true); }

// A Negative that fails on every tile from a given one on (in row-major
// order of its source store's tiles), with the tile's number in the
// message: its integer parameter is that first tile, its float parameter
// chooses the road (above 0.5 whole areas, else vectors only). Both
// parameters go to the workers' copies with copyParametersTo.
class FAILING_NEGATIVE : public NEGATIVE_EFFECT {
public:
    explicit FAILING_NEGATIVE(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : NEGATIVE_EFFECT(ic) {}
    Boolean performsWholeArea(Otype) override { return viewFloat() > 0.5f ? TRUE : FALSE; }
    void loadPixelData(PIX_VEC_LIST* list) override {
        std::int32_t row = 0, column = 0;
        viewTile()->viewTileIndex(&row, &column);
        if (fails(row, column)) return;
        NEGATIVE_EFFECT::loadPixelData(list);
    }
    void _perform() override {
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        viewSourceStore()->viewTileRange(viewAttributeBox(), &r0, &c0, &r1, &c1);
        if (fails(r0, c0)) return;
        NEGATIVE_EFFECT::_perform();
    }
    static std::string messageAt(std::int32_t tile) { return "injected at tile " + std::to_string(tile); }

private:
    bool fails(std::int32_t row, std::int32_t column) {
        std::uint32_t rows = 0, columns = 0;
        viewSourceStore()->viewTileCounts(&rows, &columns);
        const std::int32_t tile = row * static_cast<std::int32_t>(columns) + column;
        if (tile < viewInteger()) return false;
        reportError(-424242, messageAt(tile).c_str(), "FAILING_NEGATIVE::run( )");
        return true;
    }
};

// While it lives, the factory makes FAILING_NEGATIVEs for the Negative's
// class id (the workers' copies are made that way).
class FailingNegativeClass {
public:
    FailingNegativeClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            NEGATIVE_EFFECT::CLASS_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new FAILING_NEGATIVE(ic); });
    }
    ~FailingNegativeClass() { PERS_CLASS_FACTORY::registerClass(NEGATIVE_EFFECT::CLASS_ID, previous_); }

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// One pass of a case over the picture (or its store) made by makePicture.
// A case whose draws follow the tiles (Add Noise) is compared, at each tile
// size, with one thread over tiles of that size.
struct PassCase {
    std::string name;
    std::function<void(PICTURE*, PIX_STORE*)> run;
    bool follows_tiles = false;
};

class ParallelEffectsTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        before_ = smoothPicture(PW, PH, RGBA8, 11);
    }
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        dropPicture();
        mask_store_.reset();
        GraphicTest::TearDown();
    }
    void dropPicture() {
        if (picture_) {
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
    }
    // The cut-out picture in a store of tiles tw x th, committed (what an
    // effect reads is the committed version), shown by a new picture.
    void makePicture(std::uint32_t tw, std::uint32_t th) {
        dropPicture();
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(PW, PH, RGBA8, tw, th, 0);
        store_->putPixelBuffer(RGBA8, ALL, reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
        picture_ = std::make_unique<PICTURE>(PW, PH);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    Bytes pixels() const { return pixelsOf(store_.get(), RGBA8, ALL); }
    // A feathered region shown by the picture.
    void showFeatheredRegion() {
        REGION* r = region(30, 40, 260, 170);
        r->setSoftEdge(12);
        picture_->viewRegionLayer()->addRegion(r, TRUE);
    }
    // A mask falling from 255 to 0 over 30 pixels at its edges.
    std::unique_ptr<MASK> featheredMask() {
        if (!mask_store_) {
            mask_store_ = makeGreyStore(session_, 200, 150, [](std::int32_t x, std::int32_t y) {
                const std::int32_t d = std::min(std::min(x, 199 - x), std::min(y, 149 - y));
                return static_cast<u8>(std::min(255, d * 255 / 30));
            });
        }
        std::unique_ptr<MASK> mask(MASK::create("test"));
        mask->create(mask_store_.get(), BBOX(0, 0, 199, 149), LONG_POINT(50, 30), nullptr);
        EXPECT_NO_FAILURE();
        return mask;
    }

    // Each case at every thread count and tile size gives the bytes of one
    // thread over one tile.
    void expectOneThreadOneTileBytes(const std::vector<PassCase>& CASES) {
        for (const PassCase& c : CASES) {
            SCOPED_TRACE(c.name);
            // One picture for each tile size, its pixels put back before each
            // pass.
            const auto runAt = [&](std::int32_t threads) {
                ENGINE_THREADS::setThreadCount(threads);
                store_->putPixelBuffer(RGBA8, ALL, reinterpret_cast<char*>(before_.data()), FALSE);
                store_->commit();
                c.run(picture_.get(), store_.get());
                Bytes out = pixels();
                picture_->viewRegionLayer()->removeAllRegions(FALSE);
                return out;
            };
            makePicture(PW, PH);
            const Bytes whole_tile = runAt(1);
            ASSERT_NO_FAILURE();
            EXPECT_NE(whole_tile, before_) << "the effect changed the picture";
            for (std::uint32_t side : TILE_SIDES) {
                makePicture(side, side);
                const Bytes reference = c.follows_tiles ? runAt(1) : whole_tile;
                for (std::int32_t threads : THREAD_COUNTS) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                    const Bytes got = runAt(threads);
                    ASSERT_NO_FAILURE();
                    EXPECT_TRUE(imagesMatch(viewOf(got), viewOf(reference), 0,
                                            (c.name + "_" + std::to_string(threads) + "_" +
                                             std::to_string(side))
                                                .c_str()));
                }
            }
        }
    }

    // Every pass case of the table below whose place in it is `shard`
    // modulo `shards`: the table's thirds run as suites of their own, side
    // by side.
    void expectEveryPassCase(std::size_t shard, std::size_t shards);

    Bytes before_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    OwnedGreyStore mask_store_;
};

// A neighbourhood filter of the given size.
template <class E>
std::unique_ptr<EFFECT> neighbourhoodOf(long size) {
    auto made = std::make_unique<E>();
    made->setSize(size);
    return made;
}


void ParallelEffectsTest::expectEveryPassCase(std::size_t shard, std::size_t shards) {
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
    const auto applyOn = [](PICTURE* picture, EFFECT* effect, GEOM_COMP* area, float opacity, ATTENUATOR* mask) {
        FILL_INTERP fill;
        picture->softCommitActiveStore();
        picture->applyEffect(&fill, area, FALSE, 0, effect, opacity, 0, 0, mask);
    };
    // A 3 x 3 blur or sharpen in a mode, prepared for vectors or not.
    const auto blurOrSharpen = [](bool sharpen, std::int32_t mode, bool own_tile_buffer) -> std::unique_ptr<EFFECT> {
        std::unique_ptr<EFFECT> effect;
        if (sharpen) {
            auto made = std::make_unique<SHARP_3X3_EFFECT>();
            made->setMode(mode);
            effect = std::move(made);
        } else {
            auto made = std::make_unique<BLUR_3X3_EFFECT>();
            made->setMode(mode);
            effect = std::move(made);
        }
        effect->setOwnTileBuffer(own_tile_buffer ? TRUE : FALSE);
        return effect;
    };
    std::vector<PassCase> CASES = {
        {"negative_whole_area",
         [&](PICTURE* picture, PIX_STORE*) {
             NEGATIVE_EFFECT negative;
             applyOn(picture, &negative, nullptr, 1.0f, nullptr);
         }},
        {"negative_whole_area_feathered_region_attenuated",
         [&](PICTURE* picture, PIX_STORE*) {
             showFeatheredRegion();
             std::unique_ptr<MASK> mask = featheredMask();
             NEGATIVE_EFFECT negative;
             applyOn(picture, &negative, nullptr, 0.7f, mask.get());
         }},
        {"negative_vectors_feathered_region_attenuated",
         [&](PICTURE* picture, PIX_STORE*) {
             showFeatheredRegion();
             std::unique_ptr<MASK> mask = featheredMask();
             NEGATIVE_EFFECT negative;
             applyOn(picture, &negative, shape.get(), 0.6f, mask.get());
         }},
        {"add_noise_over_the_frame",
         [&](PICTURE* picture, PIX_STORE*) {
             ADD_NOISE_EFFECT noise;
             noise.setAmount(40);
             noise.setSeed(-777);
             applyOn(picture, &noise, nullptr, 1.0f, nullptr);
         },
         true},
        {"add_noise_shape_feathered_region",
         [&](PICTURE* picture, PIX_STORE*) {
             showFeatheredRegion();
             ADD_NOISE_EFFECT noise;
             noise.setAmount(25);
             noise.setSeed(-31);
             applyOn(picture, &noise, shape.get(), 1.0f, nullptr);
         },
         true},
        {"threshold_feathered_region",
         [&](PICTURE* picture, PIX_STORE*) {
             showFeatheredRegion();
             CONVERT_TO_BW_EFFECT threshold;
             threshold.setThreshold(110);
             applyOn(picture, &threshold, nullptr, 1.0f, nullptr);
         }},
        {"store_negative",
         [&](PICTURE*, PIX_STORE* store) {
             NEGATIVE_EFFECT negative;
             store->effect(BBOX(5, 3, 290, 196), &negative, 255);
         }},
        {"store_threshold",
         [&](PICTURE*, PIX_STORE* store) {
             CONVERT_TO_BW_EFFECT threshold;
             threshold.setThreshold(140);
             store->effect(BBOX(5, 3, 290, 196), &threshold, 255);
         }},
        {"store_add_noise",
         [&](PICTURE*, PIX_STORE* store) {
             ADD_NOISE_EFFECT noise;
             noise.setAmount(33);
             noise.setSeed(-5);
             store->effect(BBOX(5, 3, 290, 196), &noise, 255);
         },
         true},
        // Cells of 7 from the box's corner, cut by the tiles of every size.
        {"store_mosaic",
         [&](PICTURE*, PIX_STORE* store) {
             MOSAIC_EFFECT mosaic;
             mosaic.setTileSize(7);
             store->effect(BBOX(5, 3, 290, 196), &mosaic, 255);
         }},
        // One-threaded: the grain's carries and its one sequence run through
        // the pass whatever the tiles; the diffuse draws follow the tiles.
        {"photo_grain_feathered_region",
         [&](PICTURE* picture, PIX_STORE*) {
             showFeatheredRegion();
             PHOTOGRAIN_EFFECT grain;
             grain.setGrainSize(4);
             grain.setLevels(6);
             applyOn(picture, &grain, nullptr, 1.0f, nullptr);
         }},
        {"diffuse_blocks_of_3",
         [&](PICTURE* picture, PIX_STORE*) {
             DIFFUSE_EFFECT diffuse;
             diffuse.setBlockSize(3);
             applyOn(picture, &diffuse, nullptr, 1.0f, nullptr);
         },
         true},
        {"store_diffuse_if_lighter",
         [&](PICTURE*, PIX_STORE* store) {
             DIFFUSE_EFFECT diffuse;
             diffuse.setSize(5);
             diffuse.setMode(1);
             store->effect(BBOX(5, 3, 290, 196), &diffuse, 255);
         },
         true},
    };
    // The tonal effects, each with parameters that change the picture,
    // through the feathered region over the whole area and by vectors.
    struct Tonal {
        const char* name;
        std::function<std::unique_ptr<EFFECT>()> make;
        bool vectors = true;
    };
    const Tonal TONAL[] = {
        {"brighten",
         [] {
             auto made = std::make_unique<BRIGHTEN_EFFECT>();
             made->setLevel(130);
             return made;
         }},
        {"darken",
         [] {
             auto made = std::make_unique<BRIGHTEN_EFFECT>();
             made->setLevel(70);
             return made;
         }},
        {"contrast",
         [] {
             auto made = std::make_unique<CONTRAST_EFFECT>();
             made->setContrast(0.4f);
             return made;
         }},
        {"end_points",
         [] {
             auto made = std::make_unique<END_POINTS_EFFECT>();
             END_POINTS_PARAMS p;
             p.output_low = 0.2f;
             p.output_high = 0.8f;
             p.input[2] = {0.25f, 0.75f};
             made->setParams(&p);
             return made;
         }},
        {"tone_cast",
         [] {
             auto made = std::make_unique<TONE_CAST_EFFECT>();
             TONE_CAST_PARAMS p = TONE_CAST_EFFECT::defaultParams();
             // A master curve through (0, 0.1), (0.4, 0.7) and (1, 0.9).
             const float xs[] = {0.0f, 0.4f, 1.0f}, ys[] = {0.1f, 0.7f, 0.9f};
             p.channel_curve[0].num_pts = 3;
             for (int i = 0; i < 3; ++i) {
                 p.channel_curve[0].x[i] = xs[i];
                 p.channel_curve[0].y[i] = ys[i];
             }
             made->setParams(&p);
             return made;
         }},
        {"grayscale", [] { return std::make_unique<CONVERT_TO_GRAY_EFFECT>(); }},
        {"posterize",
         [] {
             auto made = std::make_unique<POSTERIZE_EFFECT>();
             made->setColorLevels(POSTERIZE_EFFECT::MODEL_RGB, 3, 3, 3);
             return made;
         }},
        {"video_color", [] { return std::make_unique<VIDEO_COLOR_EFFECT>(); }},
        {"equalize", [] { return std::make_unique<EQUALIZE_EFFECT>(); }},
        {"color_correction",
         [] {
             // A new op's effect: the three channel lines turning every level
             // over, the green line bent into a curve.
             COLOR_CORR_OP op;
             std::unique_ptr<EFFECT> made;
             EFFECT* copy = nullptr;
             op.viewEffect()->duplicate(&copy);
             made.reset(copy);
             auto* effect = static_cast<COLOR_CORR_EFFECT*>(copy);
             GRAPH_LINE* green = effect->viewChannelList()->viewLineAt(1);
             green->setCurveMode(1);
             green->viewPoints()->setPointAt(3, FLOAT_POINT(64.0f, 20.0f));
             return made;
         }},
        {"threshold",
         [] {
             auto made = std::make_unique<CONVERT_TO_BW_EFFECT>();
             made->setThreshold(90);
             return made;
         }},
        {"levels",
         [] {
             auto made = std::make_unique<CONTRAST_MAP_EFFECT>();
             CONTRAST_MAP_PARAMS p;
             p.sets[0] = CONTRAST_LEVELS{0.1f, 0.8f, 1.6f, 0.05f, 0.95f};
             p.sets[2] = CONTRAST_LEVELS{0.0f, 1.0f, 0.7f, 0.2f, 1.0f};
             made->setParams(p);
             return made;
         }},
        {"selective_color",
         [] {
             auto made = std::make_unique<SCC_EFFECT>();
             SCC_PARAMS p;
             p.count = 2;
             p.corrections[0] = SCC_CORRECTION{0, {}, 80, {}, 2, 1, 0, -70};
             p.corrections[1] = SCC_CORRECTION{7, {}, 60, {}, 3, 0, 0, 45};
             made->setParams(&p);
             return made;
         }},
        {"average", [] { return neighbourhoodOf<AVERAGE_EFFECT>(3); }},
        {"maximum", [] { return neighbourhoodOf<MAXIMUM_EFFECT>(3); }},
        {"minimum", [] { return neighbourhoodOf<MINIMUM_EFFECT>(3); }},
        {"median_3", [] { return neighbourhoodOf<MEDIAN_EFFECT>(3); }, false},
        {"median_5", [] { return neighbourhoodOf<MEDIAN_EFFECT>(5); }, false},
        {"color_change_hsv",
         [] {
             auto made = std::make_unique<COLOR_BRUSH_EFFECT>();
             made->setColorModel(14);
             made->setChannel1(-60, TRUE);
             made->setChannel2(35, TRUE);
             made->setChannel3(-15, TRUE);
             return made;
         }},
        {"despeckle",
         [] {
             auto made = std::make_unique<DESPECKLE_EFFECT>();
             made->setThreshold(90);
             return made;
         }},
        {"find_edges", [] { return std::make_unique<GRADIENT_EFFECT>(); }},
        {"mosaic",
         [] {
             auto made = std::make_unique<MOSAIC_EFFECT>();
             made->setTileSize(9);
             return made;
         }},
        {"emboss",
         [] {
             auto made = std::make_unique<EMBOSS_EFFECT>();
             made->setParameters(30, 4, 300, 2);
             return made;
         }},
        {"enhance_edges", [] { return std::make_unique<QD_EDGE_EFFECT>(); }},
        {"enhance_edges_3x3", [] { return std::make_unique<ENHANCE_EDGE_EFFECT>(); }},
        {"trace_contours",
         [] {
             auto made = std::make_unique<TRACE_CONTOURS_EFFECT>();
             made->setParams(110, TRUE);
             return made;
         }},
        {"motion_blur",
         [] {
             auto made = std::make_unique<MOTION_BLUR_EFFECT>();
             made->setParameters(9, 135, FALSE, TRUE);
             return made;
         }},
        {"de_interlace_duplication",
         [] {
             auto made = std::make_unique<DE_INTERLACE_EFFECT>();
             made->setParams(TRUE, FALSE);
             return made;
         },
         false},
        {"de_interlace_interpolation",
         [] {
             auto made = std::make_unique<DE_INTERLACE_EFFECT>();
             made->setParams(FALSE, TRUE);
             return made;
         },
         false},
    };
    for (const Tonal& t : TONAL) {
        const std::string name = t.name;
        const auto make = t.make;
        CASES.push_back({name + "_whole_area_feathered_region", [=, this](PICTURE* picture, PIX_STORE*) {
                             showFeatheredRegion();
                             std::unique_ptr<EFFECT> effect = make();
                             applyOn(picture, effect.get(), nullptr, 1.0f, nullptr);
                         }});
        if (!t.vectors) continue;
        CASES.push_back({name + "_vectors_feathered_region", [=, &shape, this](PICTURE* picture, PIX_STORE*) {
                             showFeatheredRegion();
                             std::unique_ptr<EFFECT> effect = make();
                             applyOn(picture, effect.get(), shape.get(), 1.0f, nullptr);
                         }});
    }
    struct Neighbourhood {
        const char* name;
        bool sharpen;
        std::int32_t mode;
    };
    for (const Neighbourhood& n : {Neighbourhood{"blur_1", false, 1}, Neighbourhood{"blur_2", false, 2},
                                   Neighbourhood{"sharpen_1", true, 1}, Neighbourhood{"sharpen_2", true, 2}}) {
        const std::string name = n.name;
        CASES.push_back({name + "_whole_area", [=](PICTURE* picture, PIX_STORE*) {
                             std::unique_ptr<EFFECT> effect = blurOrSharpen(n.sharpen, n.mode, true);
                             applyOn(picture, effect.get(), nullptr, 1.0f, nullptr);
                         }});
        CASES.push_back({name + "_whole_area_feathered_region_attenuated", [=, this](PICTURE* picture, PIX_STORE*) {
                             showFeatheredRegion();
                             std::unique_ptr<MASK> mask = featheredMask();
                             std::unique_ptr<EFFECT> effect = blurOrSharpen(n.sharpen, n.mode, true);
                             applyOn(picture, effect.get(), nullptr, 0.7f, mask.get());
                         }});
        for (bool own_tile_buffer : {false, true}) {
            CASES.push_back({name + (own_tile_buffer ? "_vectors_prepared_for_areas" : "_vectors_feathered_region"),
                             [=, &shape, this](PICTURE* picture, PIX_STORE*) {
                                 showFeatheredRegion();
                                 std::unique_ptr<EFFECT> effect = blurOrSharpen(n.sharpen, n.mode, own_tile_buffer);
                                 applyOn(picture, effect.get(), shape.get(), 0.8f, nullptr);
                             }});
        }
        CASES.push_back({name + "_store", [=](PICTURE*, PIX_STORE* store) {
                             std::unique_ptr<EFFECT> effect = blurOrSharpen(n.sharpen, n.mode, true);
                             store->effect(BBOX(5, 3, 290, 196), effect.get(), 255);
                         }});
    }
    CASES.push_back({"de_interlace_store", [](PICTURE*, PIX_STORE* store) {
                         DE_INTERLACE_EFFECT effect;
                         effect.setParams(TRUE, TRUE);
                         store->effect(BBOX(5, 3, 290, 196), &effect, 255);
                     }});
    std::vector<PassCase> slice;
    for (std::size_t i = shard; i < CASES.size(); i += shards) slice.push_back(CASES[i]);
    expectOneThreadOneTileBytes(slice);
}

class ParallelEffectsSecondThirdTest : public ParallelEffectsTest {};
class ParallelEffectsLastThirdTest : public ParallelEffectsTest {};

TEST_F(ParallelEffectsTest, EveryThreadCountAndTileSizeGivesTheOneThreadOneTileBytes) { expectEveryPassCase(0, 3); }
TEST_F(ParallelEffectsSecondThirdTest, EveryThreadCountAndTileSizeGivesTheOneThreadOneTileBytes) {
    expectEveryPassCase(1, 3);
}
TEST_F(ParallelEffectsLastThirdTest, EveryThreadCountAndTileSizeGivesTheOneThreadOneTileBytes) {
    expectEveryPassCase(2, 3);
}

// A suite of its own, so that the test runner runs it beside the others.
class ParallelGaussianTest : public ParallelEffectsTest {};

// The Gaussian Blur and the Unsharp Mask alike.
TEST_F(ParallelGaussianTest, TheGaussianAndUnsharpMaskGiveTheOneThreadOneTileBytes) {
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
    const auto applyOn = [](PICTURE* picture, EFFECT* effect, GEOM_COMP* area, float opacity, ATTENUATOR* mask) {
        FILL_INTERP fill;
        picture->softCommitActiveStore();
        picture->applyEffect(&fill, area, FALSE, 0, effect, opacity, 0, 0, mask);
    };
    std::vector<PassCase> CASES;
    // The gaussian blur and the unsharp mask, whose neighbourhoods reach
    // several tiles away at the larger radii: over the frame, through the
    // feathered region attenuated, by vectors (the gaussian) and on the
    // store.
    const auto gaussianOf = [](float radius, bool own_tile_buffer) {
        auto made = std::make_unique<GAUSSIAN_BLUR_EFFECT>();
        made->setRadius(radius);
        made->setOwnTileBuffer(own_tile_buffer ? TRUE : FALSE);
        return made;
    };
    const auto unsharpOf = [](const USM_PARAMS& p) {
        auto made = std::make_unique<USM_EFFECT>();
        made->setParams(&p);
        return made;
    };
    for (float radius : {2.0f, 12.0f}) {
        const std::string name = "gaussian_" + std::to_string(static_cast<int>(radius));
        if (radius < 5.0f) {
            CASES.push_back({name + "_whole_area", [=](PICTURE* picture, PIX_STORE*) {
                                 auto effect = gaussianOf(radius, true);
                                 applyOn(picture, effect.get(), nullptr, 1.0f, nullptr);
                             }});
        }
        CASES.push_back({name + "_whole_area_feathered_region_attenuated", [=, this](PICTURE* picture, PIX_STORE*) {
                             showFeatheredRegion();
                             std::unique_ptr<MASK> mask = featheredMask();
                             auto effect = gaussianOf(radius, true);
                             applyOn(picture, effect.get(), nullptr, 0.7f, mask.get());
                         }});
        CASES.push_back({name + "_store", [=](PICTURE*, PIX_STORE* store) {
                             auto effect = gaussianOf(radius, true);
                             store->effect(BBOX(5, 3, 290, 196), effect.get(), 255);
                         }});
        const USM_PARAMS usm{radius > 5.0f ? 3.0f : 20.0f, 180.0f, radius};
        if (radius < 5.0f) {
            CASES.push_back({"unsharp_" + name.substr(9) + "_whole_area_feathered_region",
                             [=, this](PICTURE* picture, PIX_STORE*) {
                                 showFeatheredRegion();
                                 auto effect = unsharpOf(usm);
                                 applyOn(picture, effect.get(), nullptr, 1.0f, nullptr);
                             }});
        } else {
            CASES.push_back({"unsharp_" + name.substr(9) + "_store", [=](PICTURE*, PIX_STORE* store) {
                                 auto effect = unsharpOf(usm);
                                 store->effect(BBOX(5, 3, 290, 196), effect.get(), 255);
                             }});
        }
    }
    for (bool own_tile_buffer : {false, true}) {
        CASES.push_back({std::string("gaussian_3_vectors") + (own_tile_buffer ? "_prepared_for_areas" : "_feathered_region"),
                         [=, &shape, this](PICTURE* picture, PIX_STORE*) {
                             showFeatheredRegion();
                             auto effect = gaussianOf(3.0f, own_tile_buffer);
                             applyOn(picture, effect.get(), shape.get(), 0.8f, nullptr);
                         }});
    }
    expectOneThreadOneTileBytes(CASES);
}

// A failure at tile k on each road: k's failure on the stack (not that of
// a later tile, which every worker meets too), every tile before k
// inverted, k and every later tile as before.
TEST_F(ParallelEffectsTest, AFailureAtTileKKeepsTheTilesBeforeAndLeavesTheRest) {
    FailingNegativeClass failing_class;
    constexpr std::uint32_t SIDE = 64;  // 5 x 4 tiles
    struct Road {
        const char* name;
        bool whole_area;
        bool on_store;
    };
    const Road ROADS[] = {{"picture_whole_area", true, false},
                          {"picture_vectors", false, false},
                          {"store_whole_area", true, true},
                          {"store_vectors", false, true}};
    const auto runWith = [&](const Road& road, std::int32_t first_failing) {
        makePicture(SIDE, SIDE);
        FAILING_NEGATIVE negative;
        negative.setFloat(road.whole_area ? 1.0f : 0.0f);
        negative.setInteger(first_failing);
        if (road.on_store) {
            store_->effect(ALL, &negative, 255);
        } else {
            FILL_INTERP fill;
            picture_->softCommitActiveStore();
            picture_->applyEffect(&fill, nullptr, FALSE, 0, &negative, 1.0f, 0, 0, nullptr);
        }
    };
    for (const Road& road : ROADS) {
        SCOPED_TRACE(road.name);
        ENGINE_THREADS::setThreadCount(1);
        runWith(road, 1000);
        ASSERT_NO_FAILURE();
        const Bytes inverted = pixels();
        ASSERT_NE(inverted, before_);
        for (std::int32_t threads : THREAD_COUNTS) {
            for (std::int32_t k : {0, 6, 19}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, failing from tile " + std::to_string(k));
                ENGINE_THREADS::setThreadCount(threads);
                runWith(road, k);
                EXPECT_EQ(statusCode(), -424242);
                EXPECT_EQ(std::string(statusMessage()), FAILING_NEGATIVE::messageAt(k));
                EXPECT_STREQ(statusLocation(), "FAILING_NEGATIVE::run( )");
                clearError();
                if (session_->viewProgressDepth() > 0) session_->endAllProgress();
                const Bytes got = pixels();
                Bytes want = before_;
                for (std::int32_t y = 0; y < PH; ++y) {
                    for (std::int32_t x = 0; x < PW; ++x) {
                        const std::int32_t tile = (y / static_cast<std::int32_t>(SIDE)) * 5 + x / static_cast<std::int32_t>(SIDE);
                        if (tile >= k) continue;
                        const std::size_t at = (static_cast<std::size_t>(y) * PW + x) * 4;
                        std::copy(inverted.begin() + static_cast<std::ptrdiff_t>(at),
                                  inverted.begin() + static_cast<std::ptrdiff_t>(at + 4), want.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
                EXPECT_TRUE(imagesMatch(viewOf(got), viewOf(want), 0,
                                        (std::string("failing_") + road.name + "_" + std::to_string(threads) + "_" +
                                         std::to_string(k))
                                            .c_str()));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// A cancel through the edit controller

// Cancels at the given report (0: never), counts the reports and looks at
// the picture at each.
class CANCELLING_PROGRESS : public HeadlessProgressService {
public:
    bool report(double done, double total) override {
        ++reports;
        if (look) look(reports);
        if (cancel_at > 0 && reports >= cancel_at) return false;
        return HeadlessProgressService::report(done, total);
    }
    int reports = 0;
    int cancel_at = 0;
    std::function<void(int)> look;
};

// A picture on its own file shown in an edit window, as the program edits
// it: a lens drawn from a square template and selected, a Negative
// performed on it through the session.
class ParallelCancelTest : public SessionScratchTest {
protected:
    static constexpr std::int32_t CW = 96, CH = 72;
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setPictureFolderParent(folder_.path());
        session_->setMessageService(&messages_);
        session_->setCursorService(&cursors_);
        const FLOAT_POINT corners[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(8, 0), FLOAT_POINT(8, 6), FLOAT_POINT(0, 6)};
        square_.reset(POLYSTR::create(TRUE, corners, 4));
        ASSERT_NE(square_, nullptr);
        template_op_.setTemplateShape(square_.get());
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        closeAll();
        session_->setCurrentTool(nullptr);
        session_->setMessageService(nullptr);
        session_->setProgressService(nullptr);
        session_->setCursorService(nullptr);
        SessionScratchTest::TearDown();
    }
    void closeAll() {
        if (window_) session_->closeBred(window_);
        window_ = nullptr;
        if (picture_)
            while (picture_->viewOpenCount() > 0) picture_->close(FALSE);
        picture_ = nullptr;
    }
    // A picture of smooth opaque colour in tiles of 8 x 8 (many waves at
    // every thread count), its window open, a lens over most of it
    // selected.
    void makePicture(const std::string& name) {
        closeAll();
        image_ = smoothPicture(CW, CH, RGBA8, 31);
        for (std::size_t i = 0; i < image_.size(); i += 4) image_[i] = 255;
        StorePtr source(FAST_RASTER::make("cancel"));
        source->createBlank(CW, CH, RGBA8, 8, 8, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, CW - 1, CH - 1), reinterpret_cast<char*>(image_.data()), FALSE);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        ASSERT_NE(directory, nullptr);
        directory->createPicture(name.c_str(), source.get(), &picture_, nullptr, 0, nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture_, nullptr);
        pane_ = std::make_unique<RecordingPane>(CW, CH);
        document_ = std::make_unique<FakeCanvasDoc>(picture_);
        session_->openBredByDocument(pane_.get(), document_.get(), FALSE);
        ASSERT_NO_FAILURE();
        window_ = pane_->bred;
        ASSERT_NE(window_, nullptr);
        session_->setCurrentTool(&template_op_);
        EXPECT_TRUE(drive(*window_, "D4,4 G40,30 U88,66")) << statusMessage();
        session_->setCurrentTool(nullptr);
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
        ASSERT_EQ(graphics.size(), 1u);
        picture_->dropSelection(FALSE);
        picture_->selectGraphic(graphics[0], TRUE);
        ASSERT_NO_FAILURE();
    }
    Bytes shown() { return pixelsOf(picture_->viewCurrentStore(), RGBA8, BBOX(0, 0, CW - 1, CH - 1)); }
    // The op performed through the session: a Negative, or a Magnify 2
    // about the lens's box (its pinned source boxes a tile away).
    void perform(CANCELLING_PROGRESS& progress, bool magnify) {
        session_->setProgressService(&progress);
        if (magnify) {
            MAGNIFY_OP op;
            op.setFactor(2);
            session_->performOnCurrentBred(&op);
        } else {
            NEGATIVE_OP op;
            session_->performOnCurrentBred(&op);
        }
        session_->setProgressService(nullptr);
    }
    // The ops recorded on the lens.
    std::int32_t recorded() {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
        auto* lens = graphics.size() == 1 ? dynamic_cast<LENS*>(graphics[0]) : nullptr;
        return lens && lens->viewOpList() ? lens->viewOpList()->viewCount() : -1;
    }

    TempFolder folder_;
    FakeMessageService messages_;
    FakeCursorService cursors_;
    std::unique_ptr<POLYSTR> square_;
    TEMPLATE_SHAPE_OP template_op_;
    Bytes image_;
    PICTURE* picture_ = nullptr;
    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
    BRED* window_ = nullptr;
};

TEST_F(ParallelCancelTest, ACancelMidPassLeavesThePictureAsBefore) {
    for (const bool magnify : {false, true}) {
        for (std::int32_t threads : THREAD_COUNTS) {
            const std::string name = std::string(magnify ? "magnify" : "negative") + std::to_string(threads);
            SCOPED_TRACE(name);
            ENGINE_THREADS::setThreadCount(threads);
            // The reports at which part of the lens shows the effect: those
            // between two waves of the pass.
            makePicture("counted_" + name);
            std::vector<Bytes> seen;
            CANCELLING_PROGRESS counting;
            counting.look = [&](int) { seen.push_back(shown()); };
            perform(counting, magnify);
            ASSERT_NO_FAILURE();
            const Bytes done = shown();
            EXPECT_NE(done, image_) << "the effect ran";
            EXPECT_EQ(recorded(), 1);
            int between = 0;
            for (std::size_t i = 0; i < seen.size() && !between; ++i)
                if (seen[i] != image_ && seen[i] != done) between = static_cast<int>(i) + 1;
            ASSERT_GT(between, 0) << "a report comes between two waves";

            makePicture("cancelled_" + name);
            CANCELLING_PROGRESS cancelling;
            cancelling.cancel_at = between;
            bool part_written = false;
            cancelling.look = [&](int report) {
                if (report == between) part_written = shown() != image_;
            };
            perform(cancelling, magnify);
            takeFailureForDisplay();
            EXPECT_TRUE(part_written) << "the cancel came after a wave was written";
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown().data(), CW, CH, 4, 0, true),
                                    GOLDEN_VIEW::of(image_.data(), CW, CH, 4, 0, true), 0, "cancelled_" + name))
                << "the picture as before the perform";
            EXPECT_EQ(recorded(), 0) << "a cancelled perform records nothing";
            // The pass let its pages go: the same effect again runs to the
            // end and gives the uncancelled pixels.
            CANCELLING_PROGRESS again;
            perform(again, magnify);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown().data(), CW, CH, 4, 0, true),
                                    GOLDEN_VIEW::of(done.data(), CW, CH, 4, 0, true), 0, "again_" + name));
        }
    }
}

// A Ripple on the lens (the whole-area road: the copy's tiles in waves,
// written back at the end) cancelled halfway through its reports: the
// picture as before, nothing recorded, and the same op again gives the
// uncancelled pixels.
TEST_F(ParallelCancelTest, ACancelledRippleLeavesThePictureAsBefore) {
    const auto ripple = [this](CANCELLING_PROGRESS& progress) {
        session_->setProgressService(&progress);
        RIPPLE_OP op;
        op.setParameters(6, 30, 20, TRUE);
        session_->performOnCurrentBred(&op);
        session_->setProgressService(nullptr);
    };
    for (std::int32_t threads : THREAD_COUNTS) {
        SCOPED_TRACE(threads);
        ENGINE_THREADS::setThreadCount(threads);
        makePicture("ripple_counted" + std::to_string(threads));
        CANCELLING_PROGRESS counting;
        ripple(counting);
        ASSERT_NO_FAILURE();
        const Bytes done = shown();
        EXPECT_NE(done, image_) << "the ripple ran";
        ASSERT_GT(counting.reports, 4) << "reports through the pass";
        makePicture("ripple_cancelled" + std::to_string(threads));
        CANCELLING_PROGRESS cancelling;
        cancelling.cancel_at = counting.reports / 2;
        ripple(cancelling);
        takeFailureForDisplay();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown().data(), CW, CH, 4, 0, true),
                                GOLDEN_VIEW::of(image_.data(), CW, CH, 4, 0, true), 0, "ripple_cancelled"))
            << "the picture as before the perform";
        EXPECT_EQ(recorded(), 0) << "a cancelled perform records nothing";
        CANCELLING_PROGRESS again;
        ripple(again);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown().data(), CW, CH, 4, 0, true),
                                GOLDEN_VIEW::of(done.data(), CW, CH, 4, 0, true), 0, "ripple_again"));
    }
}

// A Magnify or Reduce performed through the session with a second region
// shown beside the selected lens's: -31403 "Two regions in region layer.",
// the picture's pixels and its file byte-identical, nothing recorded.
class WarpRefusalTest : public ParallelCancelTest {
protected:
    std::string fileBytes() const {
        VL_PATH* path = picture_ && picture_->viewStore() ? picture_->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }
};

TEST_F(WarpRefusalTest, TwoRegionsLeaveThePictureAndItsFile) {
    for (const bool magnify : {true, false}) {
        SCOPED_TRACE(magnify ? "magnify" : "reduce");
        makePicture(magnify ? "two_magnify" : "two_reduce");
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(60, 40), LONG_POINT(90, 70)));
        std::unique_ptr<REGION> second(REGION::create(shape.get(), "second"));
        picture_->viewRegionLayer()->addRegion(second.get(), TRUE);
        ASSERT_NO_FAILURE();
        ASSERT_GE(picture_->viewRegionLayer()->viewRegionList()->viewCount(), 2);
        const std::string file = fileBytes();
        ASSERT_FALSE(file.empty());
        const Bytes before = shown();
        if (magnify) {
            MAGNIFY_OP op;
            session_->performOnCurrentBred(&op);
        } else {
            REDUCE_OP op;
            op.setFactor(3);
            session_->performOnCurrentBred(&op);
        }
        EXPECT_EQ(statusCode(), -31403);
        EXPECT_STREQ(statusMessage(), "Two regions in region layer.");
        EXPECT_STREQ(statusLocation(), magnify ? "MAGNIFY_OP::_perform(  )" : "REDUCE_OP::_perform(  )");
        EXPECT_TRUE(takeFailureForDisplay());
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(recorded(), 0);
        EXPECT_TRUE(fileBytes() == file) << "the picture's file changed";
        picture_->viewRegionLayer()->removeRegion(second.get(), FALSE);
        ASSERT_NO_FAILURE();
    }
}

}  // namespace
