// The dab walk of the brush tips: a pass over a stroke sets up the point
// interval and brush shape of the stroke, takes the stroke's points in
// batches of up to 4096 (with their opacities when the stroke keeps them),
// places one dab of the alpha store on every point, scattered and faded when
// asked, clips it to the region of interest and delivers its rows as pixel
// vectors, resuming at the exact pixel where a full list stopped it.
//
// The pass state lives in the tip (BRUSH_PASS): inStroke and strokeDone start
// set, so a walk before initForInterpreting fails with -1006.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_INTERPRET = "BRUSH::interpretGeom(PIX_VEC_LIST*, Boolean*, Boolean)";
constexpr const char* LOC_INIT = "BRUSH::initForInterpreting( long )";
constexpr std::int32_t ALPHA_TILE = 128;
const BBOX EMPTY_BOX(0, 0, -1, -1);

// a + d held within 32 bits.
std::int32_t moved(std::int32_t a, std::int64_t d) {
    // The sum is made in 64 bits and then clamped, so a box edge near the end of the range stops
    // there instead of wrapping to the other side: 2147483600 moved by 100 gives 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + d, INT32_MIN, INT32_MAX));
}

// Rounds toward zero, so -5 at factor 2 gives -2. A factor of 0 or 1 returns the value as it is,
// which also keeps a factor of 0 out of the division.
std::int32_t truncDiv(std::int32_t v, long f) { return f > 1 ? static_cast<std::int32_t>(v / f) : v; }

// Truncated toward zero to a multiple of 128.
std::int32_t cellOrigin(std::int32_t v) { return v / ALPHA_TILE * ALPHA_TILE; }

}  // namespace

// ---------------------------------------------------------------------------
// Shape, boxes and queries

void BRUSH::setShape(GEOM_COMP* shape_ptr) {
    // shape_ is assigned before the notice because noteShapeChanged builds the new iterator from
    // it. Setting the same shape again leaves the iterator and the current batch alone.
    GEOM_COMP* old = shape_;
    shape_ = shape_ptr;
    if (shape_ptr != old) noteShapeChanged();
}

// Drops what was read from the former shape: the iterator, the batch of points and their
// opacities. With a null shape the tip is left without an iterator.
void BRUSH::noteShapeChanged() {
    ENGINE_ROUTINE;
    delete iterator_;
    iterator_ = nullptr;
    if (pass_.points) pass_.points->setPointCount(0);
    if (pass_.opacities) pass_.opacities->empty();
    pass_.consumed = 0;
    if (!shape_) return;
    // The path box starts empty; setROI gives the shape the real one.
    shape_->setPointPathBox(EMPTY_BOX);
    iterator_ = shape_->createPointPathIterator(isContinuousSpray());
}

// Turns a box of path points into the box of the pixels their dabs can touch. The box is in
// unreduced coordinates while width and height are multiplied by the reduce factor to match. An
// empty box stays empty.
void BRUSH::growBox(BBOX& box) const {
    if (box.isEmpty()) return;
    const long f = reduceFactor_ > 0 ? reduceFactor_ : 1;
    const float W = static_cast<float>(viewWidth()) * static_cast<float>(f);
    const float H = static_cast<float>(viewHeight()) * static_cast<float>(f);
    if (!(viewWidth() == 1 && viewHeight() == 1)) {
        // The halves follow placeDab: a 10 pixel wide tip at factor 1 reaches 5 pixels left of its
        // point and 9 - 5 = 4 right of it, 10 pixels with the point itself.
        const std::int64_t hw = truncateToInt32(W * 0.5f), hh = truncateToInt32(H * 0.5f);
        box.top = moved(box.top, -hh);
        box.left = moved(box.left, -hw);
        box.right = moved(box.right, std::int64_t{truncateToInt32(W - 1.0f)} - hw);
        box.bottom = moved(box.bottom, std::int64_t{truncateToInt32(H - 1.0f)} - hh);
    }
    // The scatter distance is a percentage of the shorter side, held to 0..2^20, and the box grows
    // by one pixel more. A 40 x 20 tip at 50 percent has s = 10, so each side moves out by 11.
    if (viewScatter() != 0) {
        const std::int64_t s = std::clamp<std::int64_t>(
            std::int64_t{truncateToInt32(std::min(W, H))} * viewScatter() / 100, 0, 1 << 20);
        // This value is in unreduced pixels; interpretGeom computes it again from the alpha
        // store's size when a walk starts.
        scatterPixels_ = static_cast<std::int32_t>(s);
        box.top = moved(box.top, -(s + 1));
        box.left = moved(box.left, -(s + 1));
        box.right = moved(box.right, s + 1);
        box.bottom = moved(box.bottom, s + 1);
    }
}

// The box of the whole stroke grown by the tip's reach; it is empty without a shape. If the shape
// fails, its box is returned without growth.
void BRUSH::viewOpBBox(BBOX& op_bbox) {
    ENGINE_ROUTINE;
    op_bbox = EMPTY_BOX;
    if (!shape_) return;
    shape_->viewBBox(op_bbox);
    if (statusFailed()) return;
    growBox(op_bbox);
}

void BRUSH::viewAffectedBBox(const LONG_POINT& point, BBOX& box) const {
    // BBOX takes top, left, right, bottom, so y, x, x, y makes a box of one pixel at the point.
    box = BBOX(point.y, point.x, point.x, point.y);
    growBox(box);
}

void BRUSH::viewCurrBrushPoint(LONG_POINT& point) { point = pass_.current; }

// This is the capacity of the opacity array, not the number of opacities in the current batch.
int BRUSH::viewOpacityCount() { return pass_.opacities ? pass_.opacities->viewCapacity() : 0; }

// Hands out an address rather than a value. It is null when no pass has made the opacity array
// yet, and *val is left unwritten when the lookup fails.
void BRUSH::viewOpacityAt(std::int16_t** val, Ordinal ord) {
    ENGINE_ROUTINE;
    if (!pass_.opacities) {
        *val = nullptr;
        return;
    }
    std::uint8_t* address = pass_.opacities->viewValueAddress(static_cast<std::int32_t>(ord));
    if (statusFailed()) return;
    *val = reinterpret_cast<std::int16_t*>(address);
}

// Estimates how far along the path the current dab lies by interpolating between the path
// positions at the start and end of the batch. With positions 1000 and 3000, 4096 points, a batch
// ordinal of 100 and a current flag of 2148, the answer is 1000 + 2000 x 2048 / 4096 = 2000. An
// empty batch answers 0, before the division by count.
long BRUSH::viewPathPosition() {
    const std::int32_t count = pass_.points ? pass_.points->viewPointCount() : 0;
    if (count <= 0 || !iterator_) return 0;
    const std::int64_t position = iterator_->viewAuxValue();
    return static_cast<long>(batchPathPos_ + (position - batchPathPos_) *
                                                 (std::int64_t{pass_.current.flag} - batchOrdinal_) / count);
}

// ---------------------------------------------------------------------------
// Pass set-up

void BRUSH::setROI(const BBOX& roi_bbox) {
    // Two boxes come from the one region: pass_.roi in reduced coordinates, which clips the dabs,
    // and the shape's path box in unreduced ones. At factor 4 a left edge of 10 becomes 2 in
    // pass_.roi.
    ENGINE_ROUTINE;
    const long f = reduceFactor_ > 0 ? reduceFactor_ : 1;
    if (!roi_bbox.isEmpty()) {
        const float s = 1.0f / static_cast<float>(f);
        pass_.roi = BBOX(truncateToInt32(roi_bbox.top * s), truncateToInt32(roi_bbox.left * s),
                         truncateToInt32(roi_bbox.right * s), truncateToInt32(roi_bbox.bottom * s));
    } else {
        pass_.roi = EMPTY_BOX;
    }
    // Makes the next interpretGeom start a walk: it resets the ordinal, the consumed count and the
    // dab cursor. A call in the middle of a stroke therefore loses the place where a full list
    // stopped.
    pass_.inStroke = false;
    // The path box is grown by the tip's reach because a point outside the region can still lay
    // part of its dab inside.
    BBOX grown = roi_bbox;
    growBox(grown);
    if (shape_) shape_->setPointPathBox(grown);
}

void BRUSH::initForInterpreting(long reduce_fact) {
    ENGINE_ROUTINE;
    // Stored before computeAlphas, since elliptic alphas are sized by the reduce factor. The
    // holder that computeAlphas counts is given back by releaseAlphas in endInterpreting.
    reduceFactor_ = reduce_fact;
    computeAlphas();
    if (statusFailed()) return;
    const long n = reduceFactor_ > 0 ? reduceFactor_ : 1;
    const LONG_POINT hot = viewHotSpot();
    // The point interval is the distance from the hot spot to the far corner of the tip, cut down
    // by the overlap. A 30 x 40 tip with hot spot (15, 20) and overlap 75 gives sqrt(15² + 20²) =
    // 25, times 25 percent, so 6.25.
    const double dx = static_cast<double>(viewWidth()) - hot.x, dy = static_cast<double>(viewHeight()) - hot.y;
    const auto interval = static_cast<float>(std::sqrt(dx * dx + dy * dy) * (100.0 - viewOverlap()) * 0.01);
    if (shape_) shape_->setFrequency(interval);
    if (statusFailed()) return;
    float r = 1.0f, a = 0.0f;
    viewEllipse(r, a);
    // A roundness of 0 is passed on to the shape as 1.
    if (r == 0.0f) r = 1.0f;
    float nw = 0, nh = 0;
    viewNominalSize(nw, nh);
    // A nominal side that was not set falls back to the tip's width or height.
    if (nw == 0.0f) nw = static_cast<float>(viewWidth());
    if (nh == 0.0f) nh = static_cast<float>(viewHeight());
    constexpr double PI = 3.14159265358979323846;
    const double phi = std::fabs(a) * PI / 180.0;
    double c = 0;
    // The angle is folded to its distance from the nearest axis, at most 45 degrees, and c is the
    // cosine of that: 60 degrees gives cos 30 = 0.866.
    if (phi < PI / 4) c = std::cos(phi);
    else if (phi <= PI / 2) c = std::cos(PI / 2 - phi);
    else if (phi <= 3 * PI / 4) c = std::cos(phi - PI / 2);
    else c = std::cos(PI - phi);
    // 0.6108652 radians is 35 degrees, so c stays at or above 0.819. At 45 degrees c would be
    // 0.707 and is raised to 0.819, which limits how much the division below enlarges t.
    c = std::max(c, std::cos(0.6108652));
    const float size = viewTipSize();
    const double t = static_cast<double>(n) * std::max(nw, nh) / c;
    // The ratio stays 1 when t is within one pixel of the size. The test for size 0 also keeps
    // that size out of the division.
    const double ratio = std::fabs(t - size) <= 1.0 || size == 0.0f ? 1.0 : (t - 1.0) / size;
    // With size 40, overlap 75 and ratio 1 this is 1.414 x 25 x 40 x 0.01 = 14.14; a result below
    // 1 is raised to 1.
    const auto L = static_cast<float>(std::max(1.0, ratio * std::sqrt(2.0) * (100.0 - viewOverlap()) * size * 0.01));
    if (shape_) shape_->setBrushShape(L, r, a);
    if (statusFailed()) return;
    scatterPixels_ = scatterOf(viewWidth(), viewHeight());
    // The whole stroke is the default region; a caller that wants less calls setROI after this
    // method.
    if (shape_) {
        BBOX box;
        shape_->viewBBox(box);
        if (statusFailed()) return;
        setROI(box);
        if (statusFailed()) return;
    }
    // Repeated for a tip without a shape, for which setROI was not called above.
    pass_.inStroke = false;
    // Both arrays are made once and kept for later passes; only their contents are reset.
    if (!pass_.points) pass_.points = POINT_ARRAY::create(BRUSH_PASS::BATCH);
    if (!pass_.opacities && pass_.points) {
        pass_.opacities = new (std::nothrow) PERS_SHORT_ARRAY(
            BRUSH_PASS::BATCH,
            ImplConstr::detached(PERS_SHORT_ARRAY::CLASS_ID, PERS_SHORT_ARRAY::BODY_SIZE, PERS_SHORT_ARRAY::LINK_SIZE));
        // A failed construction is cleared and the array dropped, so the test below reports it as
        // out of memory from here and a later pass can try again.
        if (pass_.opacities && statusFailed()) {
            clearError();
            delete pass_.opacities;
            pass_.opacities = nullptr;
        }
    }
    if (!pass_.points || !pass_.opacities) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    pass_.points->setPointCount(0);
    pass_.consumed = 0;
    // No dab of this pass laid yet (nor of an earlier stroke's).
    pass_.ordinal = 0;
    pass_.sequence = 0;
    batchPathPos_ = 0;
    batchOrdinal_ = 0;
    // Every pass walks the stroke from its start with an iterator of its own
    // (a finished walk cannot be rewound).
    delete iterator_;
    iterator_ = shape_ ? shape_->createPointPathIterator(isContinuousSpray()) : nullptr;
    if (statusFailed()) return;
    shapeKeepsOpacities_ = shape_ && shape_->hasOpacityLists();
    if (iterator_) {
        // The first batch is fetched here and interpretGeom takes its first point from it; refill
        // fetches the later ones.
        if (shapeKeepsOpacities_) {
            pass_.opacities->empty();
            iterator_->next(pass_.points, pass_.opacities);
        } else {
            iterator_->next(pass_.points);
        }
        if (statusFailed()) return;
    }
    PIX_STORE* store = viewStoredAlphas();
    if (statusFailed()) return;
    // The dab's size is read from the alpha store itself, because the walk addresses the store's
    // bytes and must stay inside its box.
    alphaWidth_ = alphaHeight_ = 0;
    if (store && store->isSet()) {
        BBOX b;
        store->viewBBox(&b);
        alphaWidth_ = b.viewWidth();
        alphaHeight_ = b.viewHeight();
    }
    // A store of at most 128 x 128 fits in one tile, which stays open and held until
    // endInterpreting. A larger one, such as 129 x 40, is read through rowTiles_ instead. Testing
    // cachedTile_ avoids a second open when a pass is set up twice.
    if (store && alphaWidth_ > 0 && alphaHeight_ > 0 && alphaWidth_ <= ALPHA_TILE && alphaHeight_ <= ALPHA_TILE &&
        !cachedTile_) {
        store->open(TRUE);
        if (statusFailed()) return;
        store->viewTile(0, 0, &cachedTile_);
        // The open is undone when the tile cannot be had, so opens and closes stay paired.
        if (statusFailed()) {
            cachedTile_ = nullptr;
            store->close(TRUE);
        }
    }
}

// Gives back the tiles of the held row and closes the store if alphaRow opened it. Calling it with
// nothing held changes nothing, so every exit of the walk can use it. Row -1 matches no tile row
// and forces the next read to load its tiles.
void BRUSH::releaseWalkTiles() {
    PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object);
    for (TILE* tile : rowTiles_)
        if (tile && store) store->releaseTile(tile);
    rowTiles_.clear();
    rowTilesRow_ = -1;
    if (rowTilesOpen_ && store) store->close(TRUE);
    rowTilesOpen_ = false;
}

void BRUSH::endInterpreting() {
    ENGINE_ROUTINE;
    // After a finished walk strokeDone is set too, and the two together make interpretGeom refuse
    // to run until initForInterpreting or setROI clears this flag.
    pass_.inStroke = true;
    if (iterator_) iterator_->reset();
    // Tiles go back and the store is closed before releaseAlphas, which may free the store they
    // belong to.
    releaseWalkTiles();
    if (cachedTile_) {
        if (PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object)) {
            store->releaseTile(cachedTile_);
            cachedTile_ = nullptr;
            store->close(TRUE);
        }
        cachedTile_ = nullptr;
    }
    releaseAlphas();
}

// ---------------------------------------------------------------------------
// The walk

void BRUSH::fadeStep() {
    // One step keeps (10000 - fade²) / 10000 of the opacity. Fade 20 takes 255 to 255 x 9600 /
    // 10000 = 244, then 234; fade 100 takes it to 0.
    const auto fade = static_cast<std::uint32_t>(static_cast<std::int32_t>(viewFade()) * viewFade());
    dabOpacity_ = static_cast<std::int32_t>((10000u - fade) * static_cast<std::uint32_t>(dabOpacity_) / 10000u);
}

// Rebuilds the opacity for a given ordinal with one step for every three dabs, so ordinal 7 gets
// two. The steps are repeated rather than raised to a power because each truncates, and the result
// must match the one reached dab by dab in interpretGeom.
void BRUSH::fadeTo(std::int16_t ordinal) {
    dabOpacity_ = 255;
    for (std::int32_t i = 0, steps = ordinal / 3; i < steps; ++i) fadeStep();
}

void BRUSH::scatterDab() {
    const std::int32_t s = scatterPixels_;
    // The seed is the point's own sequence number, so the offset does not depend on which dabs
    // were laid before. The number and order of draws decide the result and must stay as they are.
    random_.seed(static_cast<std::uint32_t>(static_cast<std::int32_t>(pass_.current.flag)));
    for (int i = 0; i < 4; ++i) random_.next();
    // The remainder gives a shift from -s to s. With s = 10 and sequence number 1 the fifth draw
    // is 19169, so dx = 17 - 10 = 7; the tenth is 24464, so dy = 20 - 10 = 10.
    const std::int32_t dx = random_.next() % (2 * s + 1) - s;
    for (int i = 0; i < 4; ++i) random_.next();
    const std::int32_t dy = random_.next() % (2 * s + 1) - s;
    BBOX moved(pass_.dab.top + dy, pass_.dab.left + dx, pass_.dab.right + dx, pass_.dab.bottom + dy);
    if (cachedTile_) {
        // The moved dab stays within the 128-pixel cell that holds the
        // unmoved dab's centre, or it does not move.
        const std::int32_t ox = cellOrigin((pass_.dab.left + pass_.dab.right) / 2);
        const std::int32_t oy = cellOrigin((pass_.dab.top + pass_.dab.bottom) / 2);
        // A dab over 120..139 has its centre at 129, so its cell is 128..255. A shift of 7 would
        // put it at 127..146, which starts outside the cell, and it stays at 120..139.
        const BBOX cell(oy, ox, ox + ALPHA_TILE - 1, oy + ALPHA_TILE - 1);
        if (!(moved.left >= cell.left && moved.right <= cell.right && moved.top >= cell.top &&
              moved.bottom <= cell.bottom))
            return;
    }
    pass_.dab = moved;
}

void BRUSH::placeDab() {
    releaseWalkTiles();
    // The box is inclusive and in reduced coordinates: an alpha store 9 wide at x = 100 covers
    // 96..104.
    const std::int32_t left = pass_.current.x - alphaWidth_ / 2;
    const std::int32_t top = pass_.current.y - alphaHeight_ / 2;
    pass_.dab = BBOX(top, left, left + alphaWidth_ - 1, top + alphaHeight_ - 1);
    // Cleared first, so the early returns below leave a dab that the walk passes over.
    pass_.dabActive = false;
    // A dab an earlier walk laid already.
    if (firstDabAfter_ > 0 && pass_.ordinal <= firstDabAfter_) return;
    // Scatter comes before clipping, since the shift can carry a dab into the region or out of it.
    if (viewScatter() != 0 && !pass_.dab.isEmpty()) scatterDab();
    if (pass_.dab.isEmpty() || pass_.roi.isEmpty()) return;
    BBOX clip;
    pass_.dab.intersect(pass_.roi, clip);
    pass_.clip = clip;
    if (!clip.isEmpty()) {
        pass_.dabActive = true;
        pass_.row = clip.top;
        pass_.column = clip.left;
    }
}

bool BRUSH::nextPoint() {
    const long f = reduceFactor_ > 0 ? reduceFactor_ : 1;
    LONG_POINT p;
    pass_.points->viewPointAt(pass_.consumed, p);
    if (statusFailed()) return false;
    ++pass_.consumed;
    const auto sequence = static_cast<std::uint16_t>(p.flag);
    // The 16-bit difference carries the ordinal across a wrap: from sequence 65535 to 1 the
    // difference is 2, and the ordinal goes from 65535 to 65537. This holds while neighbouring
    // points are less than 65536 apart.
    pass_.ordinal += static_cast<std::uint16_t>(sequence - pass_.sequence);
    pass_.sequence = sequence;
    // The whole point is copied so that the flag, which scatter and fade use, comes along; only x
    // and y are then reduced.
    pass_.current = p;
    pass_.current.x = truncDiv(p.x, f);
    pass_.current.y = truncDiv(p.y, f);
    return true;
}

// Fetches the next batch and places its first dab. The end of the stroke is a success that clears
// morePoints; false means a failure.
bool BRUSH::refill() {
    if (!iterator_ || iterator_->isDone()) {
        pass_.iteratorDone = true;
        pass_.morePoints = false;
        return true;
    }
    // Both values are taken before the iterator moves on, as the start of the batch for
    // viewPathPosition.
    batchPathPos_ = iterator_->viewAuxValue();
    batchOrdinal_ = pass_.current.flag;
    pass_.points->setPointCount(0);
    if (shapeKeepsOpacities_) pass_.opacities->empty();
    if (!pass_.iteratorDone) {
        if (shapeKeepsOpacities_) iterator_->next(pass_.points, pass_.opacities);
        else iterator_->next(pass_.points);
        if (statusFailed()) return false;
        pass_.iteratorDone = iterator_->isDone();
    }
    pass_.consumed = 0;
    if (pass_.points->viewPointCount() > 0) {
        if (!nextPoint()) return false;
        // The opacity is built again from the ordinal here, while inside a batch it is stepped.
        if (viewFade() != 0) fadeTo(pass_.current.flag);
        placeDab();
    } else {
        // An empty batch does not end the stroke; the loop in interpretGeom calls refill again
        // until the iterator is done.
        pass_.dab = EMPTY_BOX;
        pass_.dabActive = false;
    }
    return true;
}

// Fills the list until it is full, one dab is finished in single-dab mode, or the stroke ends.
// *is_complete is FALSE when the caller must use the list and call again, since each call clears
// it.
void BRUSH::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time) {
    ENGINE_ROUTINE;
    if (pass_.inStroke && pass_.strokeDone) {
        reportError(BRUSH_NOT_INITIALIZED, MSG_BRUSH_NOT_INITIALIZED, LOC_INTERPRET);
        return;
    }
    if (!pass_.points) {
        reportError(BRUSH_NOT_INITIALIZED, MSG_BRUSH_NOT_INITIALIZED, LOC_INTERPRET);
        return;
    }
    // Clearing inStroke makes the call after a failure start the walk anew instead of resuming
    // from a half-finished dab.
    auto failed = [this] {
        releaseWalkTiles();
        pass_.inStroke = false;
    };
    if (!pass_.inStroke) {
        pass_.strokeDone = false;
        pass_.inStroke = true;
        pass_.morePoints = true;
        pass_.dabActive = false;
        pass_.iteratorDone = false;
        pass_.consumed = 0;
        pass_.ordinal = 0;
        pass_.sequence = 0;
        // The dab is in reduced pixels, so its scatter distance is taken from the alpha store's
        // reduced size.
        if (viewScatter() != 0) scatterPixels_ = scatterOf(alphaWidth_, alphaHeight_);
        if (pass_.points->viewPointCount() > 0) {
            if (!nextPoint()) return failed();
            if (viewFade() != 0) fadeTo(pass_.current.flag);
            placeDab();
        } else {
            pass_.dab = EMPTY_BOX;
            pass_.dabActive = false;
        }
    }
    list->clear();
    *is_complete = TRUE;
    // The linked store is used as it stands; going through viewAlphaStore could compute the alphas
    // again and reset the holder count in mid-stroke.
    PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object);
    // Without a cached tile, a row buffer for this call.
    std::unique_ptr<std::uint8_t[]> row_buffer;
    if (!cachedTile_) {
        // One full store row is enough, as a clipped run is no longer than that; the minimum of 1
        // covers an empty store.
        row_buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max(alphaWidth_, 1))]);
        if (!row_buffer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
            return failed();
        }
    }
    const Otype type = list->viewPixelType();
    const KERNEL_PAIR copy = kernelPairOf(GRAY8, type, OP_COPY);
    const KERNEL_PAIR faded = kernelPairOf(GRAY8, type, OP_COPY_OPACITY);
    const long f = reduceFactor_ > 0 ? reduceFactor_ : 1;

    // The alpha bytes of store row sy from column sx on, n of them.
    auto alphaRow = [&](std::int32_t sy, std::int32_t sx, std::int32_t n) -> const std::uint8_t* {
        // With the cached tile the bytes are read in place, without a copy.
        if (cachedTile_) {
            BBOX tb;
            cachedTile_->viewBBox(tb);
            return cachedTile_->viewPixels() + (sy - tb.top) * cachedTile_->viewRowBytes() + (sx - tb.left);
        }
        if (!store) return nullptr;
        const std::int32_t tile_row = sy / ALPHA_TILE;
        // One row of tiles is held at a time, so store rows 128..255 share a single load.
        if (tile_row != rowTilesRow_) {
            releaseWalkTiles();
            store->open(TRUE);
            if (statusFailed()) return nullptr;
            // Set before the tiles are fetched, so that releaseWalkTiles closes the store even if
            // one of them fails.
            rowTilesOpen_ = true;
            // Rounded up: a width of 300 needs (300 + 127) / 128 = 3 columns.
            const std::int32_t columns = (alphaWidth_ + ALPHA_TILE - 1) / ALPHA_TILE;
            rowTiles_.assign(static_cast<std::size_t>(columns), nullptr);
            for (std::int32_t c = 0; c < columns; ++c) {
                store->viewTile(tile_row, c, &rowTiles_[static_cast<std::size_t>(c)]);
                if (statusFailed()) return nullptr;
            }
            // Recorded after the last column is loaded, so a partly loaded row is not taken for a
            // complete one.
            rowTilesRow_ = tile_row;
        }
        for (std::int32_t x = sx; x < sx + n;) {
            TILE* tile = rowTiles_[static_cast<std::size_t>(x / ALPHA_TILE)];
            BBOX tb;
            tile->viewBBox(tb);
            // The run is cut at tile edges: 60 bytes from column 100 are 28 from the first tile
            // and 32 from the second.
            const std::int32_t take = std::min(sx + n, tb.right + 1) - x;
            std::memcpy(row_buffer.get() + (x - sx),
                        tile->viewPixels() + (sy - tb.top) * tile->viewRowBytes() + (x - tb.left),
                        static_cast<std::size_t>(take));
            x += take;
        }
        return row_buffer.get();
    };

    while (pass_.morePoints) {
        if (pass_.dabActive) {
            // row and column live in the pass, so a resumed call enters the loop at the pixel
            // where the last one stopped.
            for (; pass_.row <= pass_.clip.bottom; ++pass_.row, pass_.column = pass_.clip.left) {
                const std::int32_t run = pass_.clip.right - pass_.column + 1;
                const std::uint8_t* alphas =
                    alphaRow(pass_.row - pass_.dab.top, pass_.column - pass_.dab.left, run);
                if (statusFailed() || !alphas) {
                    if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
                    return failed();
                }
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                // The list takes unreduced positions but counts the run in reduced pixels: column
                // 25 at factor 4 is sent as 100.
                list->addPixRow(static_cast<std::int32_t>(pass_.column * f), static_cast<std::int32_t>(pass_.row * f),
                                run, &row, full);
                if (statusFailed()) return failed();
                // The list may accept less than the run, so only the part it took is written.
                const std::int32_t taken = row ? row->viewCount() : 0;
                if (taken > 0) {
                    if (viewFade() == 0) {
                        if (!copy.isEmpty())
                            runKernelPair(copy, alphas, row->viewDataPtr(), 0, nullptr, 1, taken, 0, row->viewStride(),
                                          0, 1);
                        else
                            row->storeMaskBytes(0, taken, alphas);
                    } else {
                        runKernelPair(faded, alphas, row->viewDataPtr(), dabOpacity_, nullptr, 1, taken, 0,
                                      row->viewStride(), 0, 1);
                    }
                }
                if (full) {
                    // If 30 of 50 pixels were taken, the next call goes on 30 columns further in
                    // the same row; if all were, it starts the next row. Without this move pixels
                    // would be laid twice or lost.
                    if (taken < run) {
                        pass_.column += taken;
                    } else {
                        ++pass_.row;
                        pass_.column = pass_.clip.left;
                    }
                    *is_complete = FALSE;
                    releaseWalkTiles();
                    return;
                }
            }
            // Cleared before the return below, so that the next call does not lay the same dab
            // again.
            pass_.dabActive = false;
            if (onePlopAtATime || one_plop_at_a_time) {
                // The next call goes on with the next point.
                *is_complete = FALSE;
                releaseWalkTiles();
                return;
            }
        }
        releaseWalkTiles();
        if (pass_.consumed < pass_.points->viewPointCount()) {
            if (!nextPoint()) return failed();
            // Steps the fade at every third ordinal, in agreement with fadeTo.
            if (viewFade() != 0 && pass_.current.flag % 3 == 0) fadeStep();
            placeDab();
        } else if (!refill()) {
            return failed();
        }
    }
    // inStroke is still set, so a further call fails with -1006 until a new pass or region is set.
    pass_.strokeDone = true;
    releaseWalkTiles();
}
