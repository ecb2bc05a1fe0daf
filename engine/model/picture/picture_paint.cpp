// PICTURE: rendering. One render with its own progress range (render), the
// tile-by-tile and the in-order passes (_render, _renderInOrder), the fast
// colour fill (_fillFast), the pass they share with the tool-paint protocol,
// and the region layer's alpha.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/picture/render_helpers.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_condition.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

using namespace render_helpers;

namespace {

// Paints an interpreter's geometry into the current layer's store. render picks the road: a flat
// colour with no shape or attenuator is composited box by box, an interpreter flagged for it is
// painted batch by batch, and the rest goes to renderPass, which walks a brush stroke once, a
// plain fill in waves of tiles, and other work tile by tile. The passes share one vector list and
// the boxes effect_box_ and render_box_, so they cannot be nested. Failures travel in the status,
// and cleanup after one runs on a newly opened level.
constexpr const char* LOC_RENDER =
    "PICTURE::_render( int, GEOM_INTERP *, float,  \t\t\t\t   SOURCE *, u_char, u_char, u_char,\t\t\t\t   "
    "u_int, SOURCE *, Boolean, Boolean, Boolean,\t\t\t\t   ATTENUATOR *, EFFECT *, Boolean )";
constexpr const char* LOC_RENDER_IN_ORDER =
    "PICTURE::_renderInOrder( int, GEOM_INTERP *, float,  \t\t\t\t   SOURCE *, u_char, u_char, u_char,\t\t\t\t   "
    "u_int, SOURCE *, Boolean, Boolean, Boolean,\t\t\t\t   ATTENUATOR *, EFFECT * )";
constexpr const char* LOC_VECTORS = "PICTURE::renderVectors( Otype )";

constexpr Status_Code RENDER_UNKNOWN_TYPE = -5504;
constexpr const char* MSG_UNKNOWN_TYPE = "Unknown rendering type";

bool isListEmpty(const PIX_VEC_LIST* list) { return list->viewBBox().isEmpty(); }

// One switch for the whole process, not for one picture. A fill by waves reads it once, before its
// walk, so a change made through useCoveredTileRoad counts from the next such fill.
bool covered_tile_road = true;

// The pixels an upright rectangle covers whole: its corners in order, each
// edge along an axis; empty for any other shape.
BBOX wholePixelsOf(GEOM_COMP* shape) {
    // The class id is compared as well as the cast, so a derived shape that reports an id of its
    // own is turned away and keeps the coverage walk. A null shape comes out of the cast as null
    // and gives an empty box.
    auto* rectangle = dynamic_cast<RECTANGLE*>(shape);
    if (!rectangle || rectangle->viewClassId() != RECTANGLE::CLASS_ID || rectangle->viewNumVertices() != 4)
        return BBOX();
    FLOAT_POINT c[4];
    for (std::int32_t i = 0; i < 4; ++i) rectangle->viewVertexAt(i, c[i]);
    if (statusFailed()) return BBOX();
    // The two chains fit a rectangle whose first edge is horizontal or vertical: corners (0,0),
    // (10,0), (10,5), (0,5) satisfy the first. The comparison is exact, so a rectangle turned by a
    // tiny angle gives an empty box and is left to the coverage walk.
    const bool across = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x;
    const bool down = c[0].x == c[1].x && c[1].y == c[2].y && c[2].x == c[3].x && c[3].y == c[0].y;
    if (!across && !down) return BBOX();
    double left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
    for (const FLOAT_POINT& q : c) {
        // Infinite corners can pass the equality tests above, since infinity equals itself, but
        // they have no pixel number. A NaN corner has already failed those tests.
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return BBOX();
        left = std::min<double>(left, q.x);
        right = std::max<double>(right, q.x);
        top = std::min<double>(top, q.y);
        bottom = std::max<double>(bottom, q.y);
    }
    // Keeps the casts below within 32 bits, and the width too: at most 2e9 from edge to edge,
    // under the limit of about 2.147e9.
    constexpr double far = 1e9;
    if (left < -far || top < -far || right > far || bottom > far) return BBOX();
    // Pixel (x, y) is the unit square from (x, y).
    BBOX whole;
    // Rounds inwards, so a pixel cut by an edge is left out: edges at 1.5 and 6.5 give left 2 and
    // right 6 - 1 = 5, which is pixels 2 to 5. Edges at 1.2 and 1.9 give left 2 and right 0, an
    // inverted box that the return turns into an empty one.
    whole.left = static_cast<std::int32_t>(std::ceil(left));
    whole.top = static_cast<std::int32_t>(std::ceil(top));
    whole.right = static_cast<std::int32_t>(std::floor(right)) - 1;
    whole.bottom = static_cast<std::int32_t>(std::floor(bottom)) - 1;
    return whole.left <= whole.right && whole.top <= whole.bottom ? whole : BBOX();
}

// The values a kernel's condition routine reads.
CONDITION_VALUES conditionOf(const Rend_Params& p) { return CONDITION_VALUES{p.value1, p.value2, p.value3, p.value4}; }

}  // namespace

// ----- What the passes share

PIX_VEC_LIST* PICTURE::renderVectors(Otype type) {
    ENGINE_ROUTINE;
    PIX_VEC_LIST* list = theSession ? theSession->viewSharedPixVecList() : nullptr;
    // A session lends its shared list; without a session the picture makes a list at first need
    // and keeps it. A session with no list to lend gives null, and the picture's own list is not
    // used in its place.
    if (!list && !theSession) {
        if (!own_vectors_) {
            PIX_VEC_LIST* made = new (std::nothrow) PIX_VEC_LIST(65536, GRAY8);
            if (!made) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VECTORS);
                return nullptr;
            }
            own_vectors_.reset(made);
        }
        list = own_vectors_.get();
    }
    if (!list || statusFailed()) return nullptr;
    // The same list is handed out again and again, so this wipes the vectors of whoever had it
    // before: a pass must be done with it before the next one asks. Type and scale are set each
    // time because the last user may have left others.
    list->clear();
    list->setPixelType(type);
    list->setScale(renderScale(*this));
    return statusFailed() ? nullptr : list;
}

Boolean PICTURE::regionsShown() const noexcept {
    return region_layer_ && region_layer_->viewRegionCount() > 0 ? TRUE : FALSE;
}

GEOM_COMP* PICTURE::paintArea(Boolean whole) {
    // The region layer is read below without a null test because regionsShown has found it to
    // exist. Either way out can return null, which render checks before it gives the area's box to
    // an attenuator.
    if (!regionsShown() || whole) {
        GEOM_COMP* frame = nullptr;
        viewPictureShape(&frame);
        return frame;
    }
    RECTANGLE* rectangle = nullptr;
    region_layer_->viewRectangle(&rectangle);
    return rectangle;
}

void PICTURE::maskVectorsBy(PIX_VEC_LIST* list, const BBOX& box, Boolean invert) {
    ENGINE_ROUTINE;
    // With no mask store the vectors stay as they are, and the caller learns of a failure from the
    // status alone. The passes hand the record's mask flag in as invert; in a one-shot render that
    // flag is render's own whole argument.
    PIX_STORE* mask = nullptr;
    viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return;
    // The mask's tiles need not be those of the target: every mask tile
    // under the box masks the part of the vectors inside it.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    mask->viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            mask->viewTile(r, c, &tile);
            if (statusFailed()) return;
            tile->loadPixVecList(list, 0, 0, invert, FALSE);
            if (statusFailed()) {
                mask->releaseTileAfterFailure(tile);
                return;
            }
            mask->releaseTile(tile);
        }
    }
}

// One tile's batch written by the record's type and source.
namespace {

bool writeBatch(TILE* tile, TILE* previous, PIX_VEC_LIST* list, Rend_Params& p, float opacity,
                const char* location) {
    const CONDITION_VALUES condition = conditionOf(p);
    const Boolean plain = p.no_leading ? TRUE : FALSE;
    const auto* second = reinterpret_cast<const std::uint8_t*>(p.second_data);
    const auto* colour = reinterpret_cast<const std::uint8_t*>(p.colour);
    // Preserve transparency: the keep-alpha form of each composite.
    const Boolean keep = p.preserve_alpha ? TRUE : FALSE;
    // fillRecord turns a type other than 1 or 4 into 0, and this is where it is caught, when a
    // batch is first written. A render that covers no pixel therefore ends without this error.
    if (p.type != 1 && p.type != 4) {
        reportError(RENDER_UNKNOWN_TYPE, MSG_UNKNOWN_TYPE, location);
        return false;
    }
    // A flat colour is written straight from the record. With an effect the vectors carry pixels
    // of their own, so the second half of the chain takes over. In both halves type 4 replaces and
    // ignores opacity, while type 1 composites.
    if (colour && !p.effect) {
        if (p.type == 4) {
            tile->replacePixels(list, 0, 0, colour, FALSE, FALSE);
        } else if (opacity == 1.0f) {
            tile->compositePixels(list, 0, 0, colour, FALSE, FALSE, plain, condition, second, keep);
        } else if (p.const_opacity && previous) {
            // Full opacity has been taken by the branch above, on the exact float 1. An opacity
            // below 1 whose code is still 255 gets no previous tile from renderPass, so it falls
            // to the ordinary composite with that code.
            tile->compositePixelForConstOpacity(list, previous, p.opacity_code, colour, plain, condition, second,
                                                keep);
        } else {
            tile->compositePixels(list, 0, 0, colour, p.opacity_code, keep, FALSE, plain, condition, second);
        }
    } else if (p.type == 4) {
        tile->replacePixels(list, 0, 0, FALSE, FALSE);
    } else if (opacity != 1.0f) {
        // The presence of a previous tile decides here, without asking the record for consistent
        // opacity: renderPass fetches one for an effect too, so an effect at partial opacity is
        // composited against it. The wave fill and _renderInOrder pass null and take the other
        // branch.
        if (previous) {
            tile->compositePixelWithConstOpacity(list, previous, p.opacity_code, colour, plain, condition, second,
                                                 keep);
        } else {
            tile->compositePixels(list, 0, 0, p.opacity_code, keep, FALSE, plain, condition, second);
        }
    } else {
        tile->compositePixels(list, 0, 0, FALSE, FALSE, plain, condition, second, FALSE, keep);
    }
    return !statusFailed();
}

// The tile a consistent opacity composites against: the tile itself when
// the record asks for it (and no effect reads the pass's own input), else
// the tile's previous version.
void previousOf(PIX_STORE* target, TILE* tile, std::int32_t r, std::int32_t c, const Rend_Params& p,
                TILE** previous) {
    // When previous is the tile itself the caller has one tile to release, not two, which is why
    // the passes compare the pointers first. A version fetched from the store is released by the
    // caller on its own.
    if (p.previous_is_tile && !p.effect) *previous = tile;
    else target->viewPreviousTile(r, c, previous);
}

SOURCE_RASTER::BAND_SOURCE* bandSourceOf(SOURCE* source) {
    // The type is tested before the cast, so a null source and any source that is not a raster
    // give null, as does a raster without a band. A band found here also makes _render ask for
    // GRAY8 vectors.
    if (!source || source->sourceType() != SOURCE_TYPE_RASTER) return nullptr;
    return static_cast<SOURCE_RASTER*>(source)->bandSource;
}

// The band source's pixels over the render box (where it has some) painted
// through the vectors' coverage with the opacity code.
bool writeBand(TILE* tile, PIX_VEC_LIST* list, const Rend_Params& p, SOURCE_RASTER::BAND_SOURCE& band,
               const BBOX& render_box, std::vector<std::uint8_t>& pixels, const char* location) {
    if (p.type != 1 && p.type != 4) {
        reportError(RENDER_UNKNOWN_TYPE, MSG_UNKNOWN_TYPE, location);
        return false;
    }
    const auto* raster = static_cast<SOURCE_RASTER*>(p.source);
    BBOX part;
    // The band's box is in its own coordinates and is moved by the raster's position to meet the
    // render box. A band of x 0 to 99 placed at 40 lies at 40 to 139; a render box of 100 to 163
    // leaves 100 to 139, read from the band at 60 to 99.
    render_box.intersect(band.viewBox().movedBy(raster->positionX, raster->positionY), part);
    if (part.isEmpty()) return true;
    // Four bytes a pixel, with no padding between rows. The buffer belongs to the caller and
    // serves tile after tile, so it is sized to this part before each read.
    pixels.resize(static_cast<std::size_t>(part.viewWidth()) * part.viewHeight() * 4);
    if (!band.readRGBA(part.movedBy(-raster->positionX, -raster->positionY), pixels.data())) return false;
    // A replacing render is laid here as a composite at code 255 with kept alpha off, still
    // through the vectors' coverage. Type 1 uses the record's code and its kept alpha.
    tile->compositePixels(list, 0, 0, p.type == 4 ? 255 : p.opacity_code, pixels.data(), part, RGBA8,
                          p.preserve_alpha && p.type != 4 ? TRUE : FALSE, FALSE);
    return !statusFailed();
}

}  // namespace

void PICTURE::useCoveredTileRoad(Boolean on) noexcept { covered_tile_road = on != FALSE; }

// One fill as TILE_WAVE::walk drives it. pinTile does the work that needs the stores, the source
// and the one shared interpreter, and leaves finished batches in a slot; computeTile then writes
// them into the slot's own tile, so tiles can be computed side by side. keepTile shows and records
// a result, putBackTile undoes a pinned tile, and putBackKeptTiles undoes those already kept.
class PICTURE::FILL_PASS : public TILE_WAVE_PASS {
public:
    // Holds one tile from its pinning until it is kept or put back. Later waves use the slot
    // again, so pinTile resets written, and both keeping and putting back empty the lists.
    struct SLOT {
        WAVE_EDIT_TILE edit;
        WAVE_BATCHES lists;
        BBOX render;
        std::int32_t row = 0, column = 0;
        bool written = false;  // the covered-tile road wrote it whole
    };

    FILL_PASS(PICTURE& picture, Rend_Params& p, const BBOX& box, Boolean flag, PIX_STORE* target, const char* location)
        : picture_(picture), p_(p), box_(box), flag_(flag), target_(target), location_(location) {
        colour_ = p.colour != 0 && !p.effect;
    }
    // The covered-tile road: an opaque source at full opacity, painted or
    // replacing, with no attenuator, mask, effect, condition or kept alpha,
    // at scale 1 into RGBA8, through an upright rectangle. Tiles wholly
    // inside the pixels it covers whole then need no coverage walk: the
    // source's rows are their pixels. Engine thread, before the walk.
    void prepareCoveredTiles() {
        ENGINE_ROUTINE;
        covered_ = BBOX();
        // One miss leaves covered_ empty and sends every tile through the coverage walk. Opacity
        // is tested both as a float and as a code, because this road copies source bytes and can
        // blend nothing.
        if (!covered_tile_road || colour_ || !p_.source || p_.attenuator || p_.use_mask || p_.effect ||
            p_.preserve_alpha || !p_.no_leading || p_.second_data || (p_.type != 1 && p_.type != 4) ||
            p_.opacity != 1.0f || p_.opacity_code != 255 || target_->pixelType() != RGBA8 ||
            p_.vectors->viewPixelType() != RGBA8 || p_.vectors->viewScale() != 1)
            return;
        GEOM_COMP* shape = nullptr;
        p_.interp->viewShape(&shape);
        if (statusFailed()) return;
        const BBOX whole = wholePixelsOf(shape);
        if (whole.isEmpty()) return;
        // The source has the last word: one that cannot give opaque RGBA8 rows leaves covered_
        // empty. store_box_ is set only past this point, which is enough because pinTile uses what
        // it derives from it only when covered_ holds something.
        if (!p_.source->preparesOpaqueRows(RGBA8) || statusFailed()) return;
        target_->viewBBox(&store_box_);
        whole.intersect(box_, covered_);
    }
    // The tile's pixels from the source's rows, into the tile opened whole.
    bool writeCoveredTile(SLOT& s, std::int32_t row, std::int32_t column) {
        ENGINE_ROUTINE;
        // The tile can be opened whole because pinTile has found the render box equal to its
        // stored pixels: the rows below overwrite every one of them.
        if (!s.edit.open(target_, row, column, true)) return false;
        TILE* tile = s.edit.viewEditTile();
        BBOX full;
        tile->viewBBox(full);
        std::uint8_t* pixels = tile->viewPixels();
        const std::ptrdiff_t row_bytes = tile->viewRowBytes();
        const std::int32_t n = s.render.viewWidth();
        // Offsets count from the tile's own corner, not from the render box, and rows step by the
        // tile's row bytes. In a tile that starts at (256, 512), the row y 514 begins twice
        // row_bytes into the pixels, and x 260 lies 16 bytes along it.
        for (std::int32_t y = s.render.top; y <= s.render.bottom; ++y)
            p_.source->loadOpaqueRow(RGBA8, s.render.left, y, n,
                                     pixels + std::int64_t{y - full.top} * row_bytes +
                                         std::int64_t{s.render.left - full.left} * 4);
        // Some rows may already be overwritten, so the tile is put back before false is returned
        // and the slot holds no edit.
        if (statusFailed()) {
            s.edit.putBack();
            return false;
        }
        s.written = true;
        return true;
    }
    bool allocate(std::int32_t slots) {
        slots_.reset(new (std::nothrow) SLOT[static_cast<std::size_t>(slots)]);
        return slots_ != nullptr;
    }
    bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        BBOX tile_box;
        target_->viewTileBBox(row, column, &tile_box);
        box_.intersect(tile_box, s.render);
        if (s.render.isEmpty()) return false;
        s.written = false;
        // Every stored pixel of the tile is the fill's and covered whole.
        BBOX stored;
        // A tile at the right or bottom edge can reach past the store. In a store 1000 wide, a
        // tile of columns 768 to 1023 stores 768 to 999; the render box must equal that part and
        // the covered box must contain it. One column short, and the tile is walked like any
        // other.
        tile_box.intersect(store_box_, stored);
        if (!covered_.isEmpty() && s.render == stored && covered_.left <= stored.left &&
            covered_.top <= stored.top && covered_.right >= stored.right && covered_.bottom >= stored.bottom) {
            if (!writeCoveredTile(s, row, column)) return false;
            s.row = row;
            s.column = column;
            return true;
        }
        GEOM_INTERP* interp = p_.interp;
        PIX_VEC_LIST* shared = p_.vectors;
        interp->initForInterpreting(1);
        interp->setROI(s.render);
        Boolean complete = FALSE;
        while (!statusFailed() && !complete) {
            // Each batch needs a list of its own, since all the tile's batches wait in the slot
            // until computeTile runs. The record's shared list only lends its type and scale, and
            // the tile's corner becomes the origin.
            PIX_VEC_LIST* list = s.lists.next(shared->viewPixelType(), shared->viewScale(), tile_box.left, tile_box.top);
            if (!list) break;
            interp->interpretGeom(list, &complete, flag_);
            if (statusFailed()) break;
            if (isListEmpty(list)) {
                // An interpreter may yield nothing before it is complete, so an empty batch gives
                // its list back and the walk goes on.
                s.lists.dropLast();
                continue;
            }
            // What reads stores is read here: the attenuator, the region
            // mask and a source's pixels.
            if (p_.attenuator) p_.attenuator->loadPixelData(list);
            if (!statusFailed() && p_.use_mask) picture_.maskVectorsBy(list, s.render, p_.mask_flag);
            if (!statusFailed() && !colour_ && p_.source) p_.source->loadPixelData(list);
        }
        {
            ENGINE_ROUTINE;
            // endInterpreting has to run after a failure too, so a level is opened for it. The
            // surrounding block keeps that level apart from the checks below, which must still see
            // the failure.
            if (statusFailed()) openLevel();
            interp->endInterpreting();
        }
        // The tile is opened for editing last, and only when a batch covers part of it, so a tile
        // that the shape misses is not edited at all.
        if (!statusFailed() && s.lists.viewCount() > 0) s.edit.open(target_, row, column, false);
        if (statusFailed() || s.lists.viewCount() == 0) {
            clearLists(s);
            return false;
        }
        s.row = row;
        s.column = column;
        return true;
    }
    void computeTile(std::int32_t slot, std::int32_t) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        if (s.written) return;
        // A copy for each tile, because writeBatch takes the record by non-const reference while
        // other threads may be reading the same one. No previous tile is passed, as renderPass
        // keeps partial consistent opacity off this road. The batches are written in the order in
        // which the walk made them.
        Rend_Params p = p_;
        for (std::int32_t i = 0; i < s.lists.viewCount(); ++i)
            if (!writeBatch(s.edit.viewEditTile(), nullptr, s.lists[i], p, p.opacity, location_)) return;
    }
    void keepTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        picture_.composeTileForDisplay(s.edit.viewEditTile(), s.render);
        // Noted before the release, while the slot still has the edit, so that a failure in a
        // later tile can bring this one back.
        if (!statusFailed()) kept_.note(s.row, s.column, s.edit);
        s.edit.release();
        clearLists(s);
    }
    void putBackTile(std::int32_t slot) override {
        ENGINE_ROUTINE;
        SLOT& s = slots_[slot];
        s.edit.putBack();
        clearLists(s);
    }
    void reportProgress(std::int32_t done, std::int32_t total) override {
        if (progress_) progressCount(done, total);
    }
    // Set by renderFillByWaves from its own argument. The range is begun and ended by renderPass;
    // the walk only counts inside it.
    bool progress_ = true;
    void putBackKeptTiles() override {
        // keepTile has already shown these tiles with the fill on them, so each one, once
        // restored, is composed for display again over its part of the fill's box.
        kept_.putBackAll(target_, [&](TILE* tile) {
            BBOX b;
            tile->viewBBox(b);
            picture_.composeTileForDisplay(tile, b.clippedTo(box_));
        });
    }

private:
    static void clearLists(SLOT& s) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        s.lists.clear();
    }

    PICTURE& picture_;
    // Held by reference, so the caller's record, with its interpreter, source and vectors, must
    // outlive the pass.
    Rend_Params& p_;
    BBOX box_;
    Boolean flag_;
    PIX_STORE* target_;
    const char* location_;
    bool colour_ = false;
    BBOX covered_;  // tiles inside take the covered-tile road
    BBOX store_box_;
    std::unique_ptr<SLOT[]> slots_;
    WAVE_KEPT_TILES kept_;
};

bool PICTURE::renderFillByWaves(Rend_Params& p, const BBOX& box, Boolean vector_flag, Boolean progress,
                                const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    // No current store means there is nothing to paint, which counts as success unless the status
    // has failed.
    if (statusFailed() || !target) return !statusFailed();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(box, &r0, &c0, &r1, &c1);
    const std::int32_t threads = ENGINE_THREADS::viewThreadCount();
    std::uint32_t tile_width = 0, tile_height = 0;
    target->viewTileSize(&tile_width, &tile_height);
    // Widened to 64 bits before the product is taken. A tile of 256 by 256 at 4 bytes a pixel
    // makes 262144 bytes; waveSize sets this and the thread count against the page budget, and its
    // answer is the number of slots.
    const std::int64_t page_bytes = std::int64_t{tile_width} * tile_height * pixBytesPerPixel[target->pixelType()];
    const std::int32_t wave = TILE_WAVE::waveSize(threads, page_bytes, TILE_WAVE::viewPageBudget());
    FILL_PASS pass(*this, p, box, vector_flag, target, location);
    pass.progress_ = progress != FALSE;
    if (!pass.allocate(wave)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    // Has to come before the walk, because pinTile chooses a tile's road by the box set here. A
    // failure stops the fill before a tile is opened.
    pass.prepareCoveredTiles();
    if (statusFailed()) return false;
    TILE_WAVE::walk(pass, r0, c0, r1, c1, threads, wave);
    return !statusFailed();
}

bool PICTURE::renderPass(Rend_Params& p, Boolean vector_flag, Boolean progress, const char* location) {
    ENGINE_ROUTINE;
    GEOM_INTERP* interp = p.interp;
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target || !interp || !p.vectors) return !statusFailed();
    // The box is narrowed in turn by the interpreter's reach, the picture's active box and a
    // raster source's extent. It is left in effect_box_ even when empty, and an empty one returns
    // success before a progress range is begun.
    BBOX box = clipToActiveBox(*this, interpreterBox(interp));
    if (statusFailed()) return false;
    if (p.source && p.source->sourceType() == SOURCE_TYPE_RASTER) static_cast<SOURCE_RASTER*>(p.source)->clipToExtent(box);
    effect_box_ = box;
    if (box.isEmpty()) return true;
    PIX_VEC_LIST* list = p.vectors;
    const bool colour = p.colour != 0 && !p.effect;
    // Pixels made a band at a time: read over each render box and painted
    // through the vectors' coverage.
    SOURCE_RASTER::BAND_SOURCE* band = bandSourceOf(p.source);
    std::vector<std::uint8_t> band_pixels;
    const Boolean flag = p.effect ? TRUE : vector_flag;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(box, &r0, &c0, &r1, &c1);
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    std::int32_t done_tiles = 0;
    bool ok = true;
    bool walked = false;
    if (progress) progressBegin();
    // A brush tip walks its stroke once: each batch of dabs is painted into
    // the tiles it covers, so every pixel takes the stroke's dabs in their
    // order, as a walk per tile lays them, without walking the path again
    // for every tile. Effects and band sources read their pixels a tile at a
    // time and keep the walk per tile.
    const bool in_order = interp->interpKind == GEOM_INTERP_KIND_BRUSH && !p.effect && !band;
    // A tip's alphas held over the pass: built once, whatever the tiles.
    bool held = false;
    if (interp->interpKind == GEOM_INTERP_KIND_BRUSH) {
        interp->computeAlphas();
        // Remembers that the alphas were really computed, so both ways out release them exactly
        // when there is something to release.
        held = !statusFailed();
        ok = held;
    }
    if (ok && in_order) {
        walked = true;
        interp->initForInterpreting(1);
        if (!statusFailed()) interp->setROI(box);
        Boolean complete = FALSE;
        std::int32_t batches = 0;
        while (!complete && !statusFailed()) {
            // One list is enough for the whole stroke because a batch is painted into all its
            // tiles before the next one is asked for.
            list->clear();
            interp->interpretGeom(list, &complete, flag);
            if (statusFailed()) break;
            ++batches;
            // The number of batches is not known until the last, so the total runs one ahead: the
            // third batch reports 3 of 4, or 3 of 3 if it completes the stroke.
            if (progress) progressCount(batches, complete ? batches : batches + 1);
            if (isListEmpty(list)) continue;
            BBOX batch_box;
            list->viewBBox().intersect(box, batch_box);
            if (batch_box.isEmpty()) continue;
            // Loaded once for the batch, after which every tile under it reads the same vectors.
            // Attenuator, then mask, then source is the order in the other passes too.
            if (p.attenuator) p.attenuator->loadPixelData(list);
            if (!statusFailed() && p.use_mask) maskVectorsBy(list, batch_box, p.mask_flag);
            if (!statusFailed() && !colour && p.source) p.source->loadPixelData(list);
            if (statusFailed()) break;
            target->viewTileRange(batch_box, &r0, &c0, &r1, &c1);
            for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
                for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
                    BBOX tile_box;
                    target->viewTileBBox(r, c, &tile_box);
                    batch_box.intersect(tile_box, render_box_);
                    if (render_box_.isEmpty()) continue;
                    TILE* tile = nullptr;
                    TILE* previous = nullptr;
                    target->editTile(r, c, &tile);
                    if (!statusFailed() && p.const_opacity && p.opacity_code != 255)
                        previousOf(target, tile, r, c, p, &previous);
                    if (!statusFailed() && writeBatch(tile, previous, list, p, p.opacity, location))
                        composeTileForDisplay(tile, render_box_);
                    const bool good = !statusFailed();
                    // previous can be the very tile being edited, which is released once, just
                    // below. After a failure both tiles go back through the failure form of the
                    // release.
                    if (previous && previous != tile) {
                        if (good) target->releaseTile(previous);
                        else target->releaseTileAfterFailure(previous);
                    }
                    if (tile) {
                        if (good) target->releaseTile(tile);
                        else target->releaseTileAfterFailure(tile);
                    }
                }
            }
        }
        ok = !statusFailed();
        // The row range was reused for the batches, so it is made empty here to keep the loop
        // below from painting the last batch's tiles again.
        r1 = r0 - 1;  // no walk per tile
    }
    // A fill composites its tiles in waves on every thread: the same bytes
    // whatever the count. Conditional writes (which read the page's previous
    // version) and consistent opacity stay on the walk per tile.
    if (ok && !walked && interp->interpKind == GEOM_INTERP_KIND_FILL && !p.effect && !band && p.no_leading &&
        !(p.const_opacity && p.opacity_code != 255)) {
        ok = renderFillByWaves(p, box, flag, progress, location);
        r1 = r0 - 1;  // no walk per tile
        walked = true;
    }
    // Left for this loop are effects and band sources, fills with conditional writes or partial
    // consistent opacity, and interpreters that are neither brush nor fill. Tiles are counted
    // before the empty test, so the count still reaches the total when some are skipped.
    for (std::int32_t r = r0; ok && r <= r1; ++r) {
        for (std::int32_t c = c0; ok && c <= c1; ++c) {
            if (progress) progressCount(++done_tiles, total);
            BBOX tile_box;
            target->viewTileBBox(r, c, &tile_box);
            box.intersect(tile_box, render_box_);
            if (render_box_.isEmpty()) continue;
            list->clear();
            list->setOrigin(tile_box.left, tile_box.top);
            // Each tile walks the interpreter afresh over its render box.
            if (walked) interp->endInterpreting();
            // Marks a walk as open, so that the next tile ends it before beginning its own; the
            // last one is ended after the loop.
            walked = true;
            interp->initForInterpreting(1);
            interp->setROI(render_box_);
            Boolean complete = FALSE;
            // Passes over leading empty batches before the tile is opened, so a tile without
            // coverage is not edited. It stops at the first batch with pixels, on completion or on
            // a failure.
            do {
                interp->interpretGeom(list, &complete, flag);
            } while (!statusFailed() && isListEmpty(list) && !complete);
            if (statusFailed()) {
                ok = false;
                break;
            }
            if (isListEmpty(list)) continue;
            TILE* tile = nullptr;
            TILE* previous = nullptr;
            target->editTile(r, c, &tile);
            if (!statusFailed() && ((p.const_opacity && p.opacity_code != 255) || p.effect))
                previousOf(target, tile, r, c, p, &previous);
            // The effect reads the tile's previous version, so batches already painted in this
            // pass do not feed back into its input. When the store has no such version to give,
            // the tile itself serves.
            if (!statusFailed() && p.effect) p.effect->setTile(previous ? previous : tile);
            while (!statusFailed()) {
                if (p.attenuator) p.attenuator->loadPixelData(list);
                if (!statusFailed() && p.use_mask) maskVectorsBy(list, render_box_, p.mask_flag);
                // writeBand fetches the pixels itself, so the source's own load is left out.
                // Attenuator and mask have already worked on the vectors, and through them they
                // limit the band as well.
                if (band) {
                    if (statusFailed() || !writeBand(tile, list, p, *band, render_box_, band_pixels, location)) break;
                } else {
                    if (!statusFailed() && !colour && p.source) p.source->loadPixelData(list);
                    if (!statusFailed() && p.effect) p.effect->loadPixelData(list);
                if (statusFailed() || !writeBatch(tile, previous, list, p, p.opacity, location)) break;
                }
                composeTileForDisplay(tile, render_box_);
                // complete can be set by the same call that returned pixels, so the batch is
                // painted first and the end is tested after.
                if (statusFailed() || complete) break;
                list->clear();
                interp->interpretGeom(list, &complete, flag);
                if (isListEmpty(list)) break;
            }
            ok = !statusFailed();
            if (previous && previous != tile) {
                if (ok) target->releaseTile(previous);
                else target->releaseTileAfterFailure(previous);
            }
            if (tile) {
                if (ok) target->releaseTile(tile);
                else target->releaseTileAfterFailure(tile);
            }
        }
    }
    if (!ok) {
        const bool replaying = replaying_;
        // The cleanup runs on a level of its own so that the failure does not stop it. The answer
        // is then a plain false, because on this level statusFailed no longer speaks for the pass.
        openLevel();
        list->clear();
        interp->endInterpreting();
        if (held) interp->releaseAlphas();
        // A failed replay keeps its range open for the replay to close.
        if (progress && !replaying) progressEnd();
        return false;
    }
    list->clear();
    interp->endInterpreting();
    if (held) interp->releaseAlphas();
    if (progress) progressEnd();
    return !statusFailed();
}

void PICTURE::fillBoxTiles(const BBOX& box, const Rend_Params& p, Boolean progress) {
    ENGINE_ROUTINE;
    // No interpreter or vector list is needed on this road, since each tile is composited over a
    // plain box. The clipped box stays in effect_box_ and is what gets composed for display at the
    // end.
    effect_box_ = clipToActiveBox(*this, box);
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !target || effect_box_.isEmpty()) return;
    PIX_STORE* mask = nullptr;
    if (p.use_mask) {
        viewRegionMaskStore(&mask);
        // A mask that was asked for but is not there paints nothing, as painting without it would
        // run outside the regions.
        if (statusFailed() || !mask) return;
    }
    const CONDITION_VALUES condition = conditionOf(p);
    const auto* colour = reinterpret_cast<const std::uint8_t*>(p.colour);
    const auto* second = reinterpret_cast<const std::uint8_t*>(p.second_data);
    const std::uint8_t skip = p.no_leading ? 1 : 0;
    const Boolean keep = p.preserve_alpha ? TRUE : FALSE;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(effect_box_, &r0, &c0, &r1, &c1);
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    std::int32_t done_tiles = 0;
    if (progress) progressBegin();
    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            if (progress) progressCount(++done_tiles, total);
            BBOX tile_box;
            target->viewTileBBox(r, c, &tile_box);
            effect_box_.intersect(tile_box, render_box_);
            if (render_box_.isEmpty()) continue;
            TILE* tile = nullptr;
            target->editTile(r, c, &tile);
            if (statusFailed()) return;
            if (!mask) {
                // A null mask tile is passed, so the colour goes over the whole render box at the
                // opacity code. The record's type is not read on this road: it composites.
                tile->compositePixels(render_box_, nullptr, GRAY8, colour, p.opacity_code, FALSE, FALSE, skip,
                                      condition, second, keep);
            } else {
                // Every mask tile under the render box limits its part.
                std::int32_t m0 = 0, n0 = 0, m1 = -1, n1 = -1;
                mask->viewTileRange(render_box_, &m0, &n0, &m1, &n1);
                for (std::int32_t mr = m0; mr <= m1 && !statusFailed(); ++mr) {
                    for (std::int32_t mc = n0; mc <= n1 && !statusFailed(); ++mc) {
                        TILE* mask_tile = nullptr;
                        mask->viewTile(mr, mc, &mask_tile);
                        if (statusFailed()) break;
                        tile->compositePixels(render_box_, mask_tile, mask->pixelType(), colour, p.opacity_code, TRUE,
                                              p.mask_flag, skip, condition, second, keep);
                        if (statusFailed()) mask->releaseTileAfterFailure(mask_tile);
                        else mask->releaseTile(mask_tile);
                    }
                }
            }
            if (statusFailed()) {
                target->releaseTileAfterFailure(tile);
                return;
            }
            target->releaseTile(tile);
        }
    }
    if (statusFailed()) return;
    // Composed once over the whole box when every tile is written, where the other passes do it
    // tile by tile. The call takes a non-const pointer, so it gets a copy and effect_box_ keeps
    // the filled box.
    BBOX composed = effect_box_;
    composeAreaForDisplay(&composed);
    if (progress) progressEnd();
}

// ----- One render

void PICTURE::render(std::int32_t type, GEOM_INTERP* interp, GEOM_COMP* shape, Boolean whole, Otype pix_type,
                     SOURCE* source, float opacity, std::uint8_t value1, std::uint8_t value2, std::uint8_t value3,
                     std::uint32_t value4, SOURCE* second, ATTENUATOR* attenuator, EFFECT* effect, Boolean flag,
                     Boolean force_mask, std::uintptr_t word) {
    ENGINE_ROUTINE;
    if (!interp) return;
    progressBegin();
    progressReport(0.1f);
    // Done first, because the count of shown regions and the rectangle to paint are both taken
    // from this layer below.
    if (region_layer_) region_layer_->refresh(TRUE);
    if (statusFailed()) return;
    progressReport(0.5f);
    setViewChannel(pix_type);
    const Boolean regions = regionsShown();
    GEOM_COMP* area = paintArea(whole);
    // The attenuator is fitted to the paint area, that is the picture's frame or the regions'
    // rectangle, and not to the shape being filled. It has to know this before a pass loads
    // through it.
    if (attenuator && area) attenuator->setArea(shapeBox(area));
    if (statusFailed()) return;
    const bool colour = source && source->isColor();
    const bool raster = source && source->sourceType() == SOURCE_TYPE_RASTER;
    if (interp->interpKind == GEOM_INTERP_KIND_FILL) {
        GEOM_COMP* fill = shape ? shape : area;
        progressReport(0.6f);
        // A flat colour over the bare area covers its box evenly and can skip the interpreter. A
        // shape or an attenuator makes the coverage vary inside the box, and a source that is not
        // a colour has pixels to load, so those need the vectors.
        if (!colour || attenuator || shape) {
            interp->setShape(fill);
            effect_box_ = clipToActiveBox(*this, interpreterBox(interp));
            // A true answer from noteRenderBox ends the render with nothing painted, here and at
            // the two other places where it is asked.
            if (statusFailed() || noteRenderBox(*this, effect_box_)) return;
            // In a fill the shown regions mask every source but a raster, which is masked only
            // when force_mask asks for it. The other interpreters, further down, are masked
            // whenever regions are shown.
            const Boolean use_mask = (regions && !raster) || force_mask ? TRUE : FALSE;
            _render(type, interp, opacity, source, value1, value2, value3, value4, second, TRUE, use_mask, whole,
                    attenuator, effect, flag, word);
        } else {
            effect_box_ = clipToActiveBox(*this, shapeBox(fill));
            if (noteRenderBox(*this, effect_box_)) return;
            const std::uint8_t* data = colourOf(source, render_pix_type_);
            if (statusFailed()) return;
            _fillFast(effect_box_, data, opacity, value1, value2, value3, value4, second, regions, whole, 0, word);
        }
    } else {
        interp->setShape(shape);
        effect_box_ = clipToActiveBox(*this, interpreterBox(interp));
        if (statusFailed() || noteRenderBox(*this, effect_box_)) return;
        // The in-order road gets the word as its keep-alpha argument but is not given the
        // consistent-opacity flag: each batch is composited at the render's opacity over the
        // batches before it.
        if (interp->onePlopAtATime) {
            _renderInOrder(type, interp, opacity, source, value1, value2, value3, value4, second, TRUE, regions,
                           whole, attenuator, effect, word ? TRUE : FALSE);
        } else {
            _render(type, interp, opacity, source, value1, value2, value3, value4, second, TRUE, regions, whole,
                    attenuator, effect, flag, word);
        }
    }
    if (statusFailed()) return;
    progressReport(1.0f);
    progressEnd();
}

// The record a one-shot render paints with, prepared as a tool's would be.
namespace {

// Sets what is known without the pixel type. The colour and second data, the vectors and the
// opacity code stay for the caller to fill in, and a pass must not start before they are.
void fillRecord(Rend_Params& p, std::int32_t type, GEOM_INTERP* interp, float opacity, SOURCE* source,
                std::uint8_t value1, std::uint8_t value2, std::uint8_t value3, std::uint32_t value4, SOURCE* second,
                Boolean use_mask, Boolean mask_flag, ATTENUATOR* attenuator, EFFECT* effect) {
    p.interp = interp;
    p.source = source;
    p.opacity = opacity;
    p.type = static_cast<std::uint8_t>(type == 1 || type == 4 ? type : 0);
    p.value1 = value1;
    p.value2 = value2;
    p.value3 = value3;
    p.value4 = value4;
    p.second = second;
    p.attenuator = attenuator;
    p.effect = effect;
    p.use_mask = use_mask ? 1 : 0;
    p.mask_flag = mask_flag ? 1 : 0;
    // Zero in both of the first two values means an unconditional write; the third is not looked
    // at. With either one set, a fill leaves the waves and is walked tile by tile.
    p.no_leading = value1 == 0 && value2 == 0 ? 1 : 0;
}

}  // namespace

void PICTURE::_render(std::int32_t type, GEOM_INTERP* interp, float opacity, SOURCE* source, std::uint8_t value1,
                      std::uint8_t value2, std::uint8_t value3, std::uint32_t value4, SOURCE* second, Boolean,
                      Boolean use_mask, Boolean mask_flag, ATTENUATOR* attenuator, EFFECT* effect,
                      Boolean const_opacity, std::uintptr_t word) {
    ENGINE_ROUTINE;
    Rend_Params p;
    fillRecord(p, type, interp, opacity, source, value1, value2, value3, value4, second, use_mask, mask_flag,
               attenuator, effect);
    p.const_opacity = const_opacity ? 1 : 0;
    p.preserve_alpha = word ? 1 : 0;
    p.second_data = reinterpret_cast<std::uintptr_t>(colourOf(second, render_pix_type_));
    const bool colour = source && source->isColor();
    Otype vector_type = render_pix_type_;
    // GRAY8 vectors hold coverage alone, which is enough when the pixels come from the record's
    // colour or from a band. An RGBA8 picture filled with a flat colour then walks one byte a
    // pixel instead of four. With an effect, or a render type that is not the picture's, a colour
    // gets vectors of the render type.
    if ((colour && render_pix_type_ == viewPixelType() && !effect) || bandSourceOf(source)) vector_type = GRAY8;
    if (colour) p.colour = reinterpret_cast<std::uintptr_t>(colourOf(source, render_pix_type_));
    p.vectors = renderVectors(vector_type);
    if (statusFailed() || !p.vectors) return;
    // Attenuator and effect load into the vectors, so they are set up for the type those were
    // given, and before the pass begins.
    if (attenuator) attenuator->initForLoad(vector_type);
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (effect && target) {
        effect->initEffect(target, vector_type);
        if (!statusFailed()) effect->setInterp(interp);
    }
    if (statusFailed()) return;
    // Coded for the picture's pixel type and not for the vectors' type, which may be GRAY8.
    p.opacity_code = opacityCode(viewPixelType(), opacity);
    renderPass(p, FALSE, TRUE, LOC_RENDER);
    if (effect) {
        // The effect's buffers are released however the pass went, on an opened level after a
        // failure. renderPass's answer can be ignored because the status carries it.
        if (statusFailed()) {
            openLevel();
            effect->releaseBuffers();
        } else {
            effect->releaseBuffers();
        }
    }
}

void PICTURE::_renderInOrder(std::int32_t type, GEOM_INTERP* interp, float opacity, SOURCE* source,
                             std::uint8_t value1, std::uint8_t value2, std::uint8_t value3, std::uint32_t value4,
                             SOURCE* second, Boolean, Boolean use_mask, Boolean mask_flag, ATTENUATOR* attenuator,
                             EFFECT* effect, Boolean preserve_alpha) {
    ENGINE_ROUTINE;
    Rend_Params p;
    fillRecord(p, type, interp, opacity, source, value1, value2, value3, value4, second, use_mask, mask_flag,
               attenuator, effect);
    p.second_data = reinterpret_cast<std::uintptr_t>(colourOf(second, render_pix_type_));
    const bool colour = source && source->isColor();
    Otype vector_type = render_pix_type_;
    if (colour && render_pix_type_ == viewPixelType() && !effect) vector_type = GRAY8;
    if (colour) p.colour = reinterpret_cast<std::uintptr_t>(colourOf(source, render_pix_type_));
    PIX_VEC_LIST* list = renderVectors(vector_type);
    PIX_STORE* target = nullptr;
    viewCurrentLayerStore(&target);
    if (statusFailed() || !list || !target) return;
    // The tip knows the reach of its dabs once it is set up for the walk:
    // the box its dabs are clipped to is taken after.
    interp->initForInterpreting(1);
    // A stop before the walk ends the walk the tip began.
    auto stop = [interp]() {
        // From here on the interpreter has been initialised, so each early return has to end its
        // walk, whether it leaves on a failure or on an empty box.
        if (statusFailed()) openLevel();
        interp->endInterpreting();
    };
    if (statusFailed()) return stop();
    BBOX clip_box = clipToActiveBox(*this, interpreterBox(interp));
    // A raster source paints only where its pixels lie, as in the
    // whole-stroke pass.
    if (!statusFailed() && source && source->sourceType() == SOURCE_TYPE_RASTER)
        static_cast<SOURCE_RASTER*>(source)->clipToExtent(clip_box);
    if (statusFailed() || clip_box.isEmpty()) return stop();
    if (attenuator) attenuator->initForLoad(vector_type);
    if (effect) {
        effect->initEffect(target, vector_type);
        if (!statusFailed()) effect->setInterp(interp);
    }
    if (statusFailed()) return stop();
    p.opacity_code = opacityCode(viewPixelType(), opacity);
    const CONDITION_VALUES condition = conditionOf(p);
    const Boolean plain = p.no_leading ? TRUE : FALSE;
    const auto* colour_data = reinterpret_cast<const std::uint8_t*>(p.colour);
    const auto* second_data = reinterpret_cast<const std::uint8_t*>(p.second_data);
    interp->setROI(clip_box);
    progressBegin();
    Boolean complete = FALSE;
    std::int32_t batch = 0;
    while (!complete && !statusFailed()) {
        list->clear();
        interp->interpretGeom(list, &complete, TRUE);
        if (statusFailed()) break;
        ++batch;
        progressCount(batch, complete ? batch : batch + 1);
        if (isListEmpty(list)) continue;
        // Here effect_box_ is the box of the current batch and changes on every turn, while
        // renderPass keeps the box of the whole pass in it.
        list->viewBBox().intersect(clip_box, effect_box_);
        if (effect_box_.isEmpty()) continue;
        if (attenuator) attenuator->loadPixelData(list);
        if (!statusFailed() && use_mask) maskVectorsBy(list, effect_box_, mask_flag);
        if (!statusFailed() && !colour && source) source->loadPixelData(list);
        // Runs after the earlier batches have been painted into the target, so the turn of loads
        // and writes is part of the result: batches must not be merged or taken out of order.
        if (!statusFailed() && effect) effect->loadPixelData(list);
        if (statusFailed()) break;
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        target->viewTileRange(effect_box_, &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
            for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
                BBOX tile_box;
                target->viewTileBBox(r, c, &tile_box);
                effect_box_.intersect(tile_box, render_box_);
                TILE* tile = nullptr;
                target->editTile(r, c, &tile);
                if (statusFailed()) break;
                // The caller's own type is tested, not the record's. Below, a flat colour without
                // an effect is written directly, and everything else goes through writeBatch with
                // no previous tile.
                if (type != 1 && type != 4) {
                    reportError(RENDER_UNKNOWN_TYPE, MSG_UNKNOWN_TYPE, LOC_RENDER_IN_ORDER);
                } else if (!colour || effect) {
                    // A source's pixels laid as the whole-stroke pass lays them.
                    p.preserve_alpha = preserve_alpha ? 1 : 0;
                    writeBatch(tile, nullptr, list, p, opacity, LOC_RENDER_IN_ORDER);
                } else if (type == 4) {
                    tile->replacePixels(list, 0, 0, colour_data, FALSE, FALSE);
                } else if (opacity != 1.0f) {
                    tile->compositePixels(list, 0, 0, colour_data, p.opacity_code, preserve_alpha, FALSE, plain,
                                          condition, second_data);
                } else {
                    tile->compositePixels(list, 0, 0, colour_data, FALSE, FALSE, plain, condition, second_data,
                                          preserve_alpha);
                }
                if (!statusFailed()) composeTileForDisplay(tile, render_box_);
                if (statusFailed()) target->releaseTileAfterFailure(tile);
                else target->releaseTile(tile);
            }
        }
    }
    // Taken before openLevel, since the status read afterwards is that of the new level. It also
    // decides the last line: a failed replay leaves the progress range open, and every other
    // outcome ends it.
    const bool failed = statusFailed();
    if (failed) openLevel();
    list->clear();
    interp->endInterpreting();
    if (effect) effect->releaseBuffers();
    if (!failed || !replaying_) progressEnd();
}

void PICTURE::_fillFast(const BBOX& box, const std::uint8_t* colour, float opacity, std::uint8_t value1,
                        std::uint8_t value2, std::uint8_t value3, std::uint32_t value4, SOURCE* second,
                        Boolean use_mask, Boolean mask_flag, std::uintptr_t, std::uintptr_t word) {
    ENGINE_ROUTINE;
    if (!colour) return;
    Rend_Params p;
    p.value1 = value1;
    p.value2 = value2;
    p.value3 = value3;
    p.value4 = value4;
    p.no_leading = value1 == 0 && value2 == 0 ? 1 : 0;
    p.use_mask = use_mask ? 1 : 0;
    p.mask_flag = mask_flag ? 1 : 0;
    p.preserve_alpha = word ? 1 : 0;
    p.colour = reinterpret_cast<std::uintptr_t>(colour);
    p.second_data = reinterpret_cast<std::uintptr_t>(colourOf(second, render_pix_type_));
    p.opacity_code = opacityCode(viewPixelType(), opacity);
    // Progress is off because render reports its own steps around this call. The box is clipped
    // once more inside, which changes nothing for one that is clipped already.
    fillBoxTiles(box, p, FALSE);
}

// ----- The coverage of an interpreter, and the region layer's alpha

bool PICTURE::interpreterCoverage(GEOM_INTERP* interp, const BBOX& part, std::uint8_t* cov,
                                  std::unique_ptr<PIX_VEC_LIST>& list, const char* location) {
    ENGINE_ROUTINE;
    // The list stays with the caller between calls, so one made for the first part is used again
    // for the next.
    if (!list) {
        list.reset(new (std::nothrow) PIX_VEC_LIST(16384, GRAY8));
        if (!list) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return false;
        }
        if (statusFailed()) return false;
    }
    const std::int32_t w = part.viewWidth();
    interp->initForInterpreting(1);
    interp->setROI(part);
    Boolean complete = FALSE;
    while (!complete) {
        list->clear();
        interp->interpretGeom(list.get(), &complete, FALSE);
        if (statusFailed()) break;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found && v; list->viewNext(&v, &found)) {
            // The lowest bit of the kind is masked off, so kinds that differ only in it are
            // treated alike. A column runs down from its first pixel; any other vector runs along
            // its row.
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                if (x < part.left || x > part.right || y < part.top || y > part.bottom) continue;
                // Rows follow each other without padding, counted from the part's corner: for a
                // part at (10, 20) that is 5 wide, pixel (12, 21) falls on 1 * 5 + 2 = 7. The
                // range test above keeps the index inside the buffer.
                std::uint8_t& at = cov[static_cast<std::size_t>(y - part.top) * w + (x - part.left)];
                // The greater value stays, so overlapping vectors neither add up nor wipe each
                // other. The old byte is read as well, so the caller must set all width times
                // height bytes, to zero for plain coverage, before the call.
                at = std::max(at, *v->pixelAt(i));
            }
        }
    }
    list->clear();
    if (statusFailed()) {
        openLevel();
        interp->endInterpreting();
        return false;
    }
    interp->endInterpreting();
    return !statusFailed();
}

void PICTURE::rebuildRegionLayerAlpha() {
    // An area beyond every picture: the whole mask.
    constexpr std::int32_t far = std::numeric_limits<std::int32_t>::max();
    rebuildRegionLayerAlpha(BBOX(0, 0, far, far));
}

void PICTURE::rebuildRegionLayerAlpha(const BBOX& area) {
    ENGINE_ROUTINE;
    PIX_STORE* mask = nullptr;
    viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return;
    BBOX whole;
    mask->viewBBox(&whole);
    // A graphic replaying masks its ops with its own region, not with what
    // the picture shows selected: the whole mask becomes its coverage.
    if (REGION* region = replay_graphic_ ? replay_graphic_->viewRegion() : nullptr) {
        std::uint32_t tile_width = 0, tile_height = 0;
        mask->viewTileSize(&tile_width, &tile_height);
        // Room for one mask tile at one byte a pixel, lent to writeAlphas for the length of the
        // call.
        std::vector<char> buffer(std::size_t{tile_width} * tile_height);
        // Cleared first, so that what an earlier graphic or the shown regions left outside this
        // region does not stay in the mask.
        mask->setUniformAlpha(0.0f);
        if (!statusFailed())
            region->writeAlphas(mask, buffer.data(), static_cast<std::int64_t>(buffer.size()), whole, FALSE, nullptr);
        return;
    }
    // With regions shown the mask stays as it is. The test comes after the one for a replay, so
    // the region of a replaying graphic goes before the shown ones.
    if (region_layer_ && region_layer_->viewRegionCount() > 0) return;
    // Opaque where nothing is veiled: only the area read needs it. Tiles
    // opaque already (every render after the first) keep their pages.
    mask->keepUniformAlpha(1.0f, area);
}
