/*
 * Draws a veil of one colour over a picture, with a mask of region alphas deciding where it shows.
 * An edit takes the pending boxes from the picture, grows box_a_ (areas to write) or box_b_ (areas
 * left behind), clears the mask there and stores the boxes back with the pending flag set. The
 * mask itself is rewritten later, by a refresh or by supplyPixels, which then combines its tiles
 * with the filled canvas. Clears can be held back while clears_held_ is above zero and are made
 * before the mask is handed out. Failures travel through the status stack, so calls that may fail
 * are followed by a statusFailed test.
 */
#include "engine/model/layers/region_layer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "REGION_LAYER::REGION_LAYER( )";
constexpr const char* LOC_UPDATE_ALPHA = "REGION_LAYER::_updateAlpha( const BBOX & )";
constexpr const char* LOC_PIXEL_TYPE = "REGION_LAYER::setPixelType( Otype )";

// The opacity as a value of the RGBA8 type: x 255 truncated, within 0..255.
std::int32_t opacityValue(float opacity) noexcept {
    // Written as a negated comparison so that a NaN opacity also gives 0. An opacity of 0.5 gives
    // 127.5, truncated to 127.
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    return static_cast<std::int32_t>(std::trunc(static_cast<double>(opacity) * 255.0));
}

// A region's float box with each edge truncated.
BBOX truncatedBox(const REGION* region) {
    BBOX box;
    box.setFromFloatBBox(region->viewBBox());
    return box;
}

// Growing one box by a pixel makes neighbours count as touching, since box edges are inclusive:
// columns 0 to 9 grow to reach 10 and so meet a box starting at column 10, but not one starting at
// 11.
bool touches(const BBOX& a, const BBOX& b) {
    BBOX grown = a;
    grown.inflate(1);
    BBOX meet;
    grown.intersect(b, meet);
    return !meet.isEmpty();
}

}  // namespace

// The colour is kept as a pointer and its four bytes are read again at every opacity change, so
// the array must stay valid while the layer is in use. If the rectangle can't be made, the list is
// deleted as well and regions_ is null, which the edits test before they touch it.
REGION_LAYER::REGION_LAYER(VL_PATH* path, PICTURE* picture, float opacity, const char* colour)
    : REND_LAYER(path), picture_(picture), opacity_(opacity), colour_(colour) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    pixel_type_ = RGBA8;
    regions_ = REGION_LIST::create(LOC_CONSTRUCTOR);
    if (statusFailed()) return;
    rectangle_ = new (std::nothrow) RECTANGLE(
        ImplConstr::detached(RECTANGLE::CLASS_ID, RECTANGLE::BODY_SIZE, RECTANGLE::LINK_SIZE));
    // An allocation can succeed while the constructor fails through the status stack. That object
    // is dropped and its failure cleared, so both cases end in the one out-of-memory report below.
    if (rectangle_ && statusFailed()) {
        delete rectangle_;
        rectangle_ = nullptr;
        clearError();
    }
    if (!rectangle_) {
        delete regions_;
        regions_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    opacity_value_ = opacityValue(opacity);
    computeDisplayColour();
    selectRoutines(RGBA8, OP_MASK_OUT);
    _updateRectangle();
}

REGION_LAYER::~REGION_LAYER() {
    ENGINE_ROUTINE;
    // The list is emptied before it is deleted, and a failure during the teardown is cleared at
    // the end so that deleting the layer leaves none behind.
    if (regions_) regions_->removeAll();
    delete regions_;
    delete rectangle_;
    if (statusFailed()) clearError();
}

// Scales all four bytes, the last included, by the opacity. The cast to unsigned matters because
// char may be signed: a byte of 200 at opacity value 127 gives 25400 / 255, truncated to 99. Must
// run again whenever opacity_value_ changes.
void REGION_LAYER::computeDisplayColour() noexcept {
    if (!colour_) return;
    for (int i = 0; i < 4; ++i) {
        display_colour_[i] =
            static_cast<char>(static_cast<std::uint8_t>(colour_[i]) * static_cast<std::uint32_t>(opacity_value_) / 255);
    }
}

void REGION_LAYER::selectRoutines(Otype type, std::int32_t op) {
    const std::size_t cell = pixOpIndex(type, RGBA8, op);
    // A cell is usable when either table has a routine for it, so one of the two pointers may end
    // up null. On failure both members keep their former routines.
    if (!pixOpTable[cell] && !blockOpTable[cell]) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_PIXEL_TYPE);
        return;
    }
    pixel_routine_ = pixOpTable[cell];
    block_routine_ = blockOpTable[cell];
}

// ---------------------------------------------------------------------------
// Reading

Boolean REGION_LAYER::isEmpty() { return !regions_ || regions_->viewCount() == 0 ? TRUE : FALSE; }

std::int32_t REGION_LAYER::viewRegionCount() const noexcept { return regions_ ? regions_->viewCount() : 0; }

Boolean REGION_LAYER::isShown(const REGION* region) {
    ENGINE_ROUTINE;
    if (!regions_) return FALSE;
    // The search moves the list's cursor, so it is pushed and popped around it to leave a walk in
    // progress undisturbed.
    regions_->pushCursor();
    if (statusFailed()) return FALSE;
    Boolean found = FALSE;
    regions_->find(const_cast<REGION*>(region), &found);
    regions_->popCursor();
    return found;
}

// Held clears are made first, so whoever receives the mask doesn't see alphas that should already
// be gone. Without a picture the pointer is left as it was, which is why callers set it to null
// beforehand.
void REGION_LAYER::viewDisplayStore(PIX_STORE** store_ptr) {
    flushClears();
    if (picture_) picture_->viewRegionMaskStore(store_ptr);
}

void REGION_LAYER::viewDisplayColorArray(char** colors_ptr) { *colors_ptr = colour_ ? display_colour_ : nullptr; }

void REGION_LAYER::viewRectangleBBox(BBOX* out) const noexcept {
    FLOAT_BBOX box;
    if (rectangle_) rectangle_->viewBBox(box);
    out->setFromFloatBBox(box);
}

// Goes through viewDisplayStore, so asking for the box also makes the held clears. The box is
// empty without a store or after a failure.
BBOX REGION_LAYER::maskBBox() {
    PIX_STORE* store = nullptr;
    viewDisplayStore(&store);
    BBOX box;
    if (store && !statusFailed()) store->viewBBox(&box);
    return box;
}

// ---------------------------------------------------------------------------
// Pending boxes

void REGION_LAYER::loadBoxes() {
    // Between edits the pending boxes live in the picture; box_a_ and box_b_ are working copies.
    // An edit must load them before growing them, or storeBoxes would overwrite areas still
    // waiting there.
    if (picture_) picture_->viewRegionLayerBoxes(&box_a_, &box_b_);
}

// Setting the pending flag is what makes the next refresh or supplyPixels rebuild the mask over
// these boxes.
void REGION_LAYER::storeBoxes() {
    if (!picture_) return;
    picture_->setRegionLayerBoxes(box_a_, box_b_);
    picture_->setRegionLayerPending(TRUE);
}

// Turning the veil changes pixels far outside the pending boxes, so mode_changed_ is set to make
// _showPending update the whole picture.
void REGION_LAYER::turnBack() {
    if (!turned_around_) return;
    selectRoutines(pixel_type_, OP_MASK_OUT);
    turned_around_ = FALSE;
    mode_changed_ = TRUE;
}

// The boxes are stored before anything is shown, so the pending work is already recorded in the
// picture if the display update fails.
void REGION_LAYER::finishEdit(Boolean now, Boolean turn_back) {
    ENGINE_ROUTINE;
    storeBoxes();
    if (turn_back) turnBack();
    if (now) _showPending();
    if (statusFailed()) return;
    _updateRectangle();
}

void REGION_LAYER::_updateRectangle() {
    ENGINE_ROUTINE;
    FLOAT_BBOX total;
    if (regions_) {
        regions_->pushCursor();
        if (statusFailed()) return;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (regions_->viewFirst(&member, &found); found && !statusFailed(); regions_->viewNext(&member, &found)) {
            if (auto* region = dynamic_cast<REGION*>(member)) total.expandToInclude(region->viewBBox());
        }
        // The cursor pushed above must be popped even when the walk failed; openLevel goes first
        // in that case. The same pattern guards the other walks and the tile releases.
        if (statusFailed()) openLevel();
        regions_->popCursor();
    }
    if (statusFailed() || !rectangle_) return;
    // An unchanged union is skipped, compared byte for byte with the box last set.
    if (rectangle_set_ && std::memcmp(&total, &rectangle_box_, sizeof total) == 0) return;
    // Dropped before the corners are set, so that a failing setCorners leaves no box marked as
    // current and the next call tries again.
    rectangle_set_ = false;
    rectangle_->setCorners(FLOAT_POINT(total.left, total.top), FLOAT_POINT(total.right, total.bottom));
    if (statusFailed()) return;
    rectangle_box_ = total;
    rectangle_set_ = true;
}

// ---------------------------------------------------------------------------
// Edits

void REGION_LAYER::addRegion(REGION* region, Boolean now) {
    ENGINE_ROUTINE;
    if (!region || !regions_) return;
    // A region already in the list isn't appended twice, but its box is still marked, so adding it
    // again forces a rebuild there.
    const Boolean shown = isShown(region);
    if (statusFailed()) return;
    loadBoxes();
    const BBOX box = truncatedBox(region);
    // The count is tested before the append, so the first region causes no clear.
    if (regions_->viewCount() > 0) _clearAlpha(box);
    if (statusFailed()) return;
    if (!shown) regions_->addAtEnd(region);
    if (statusFailed()) return;
    box_a_.expandToInclude(box);
    storeBoxes();
    turnBack();
    if (now && displayed_) _showPending();
    if (statusFailed()) return;
    _updateRectangle();
}

void REGION_LAYER::appendRegion(REGION* region) {
    ENGINE_ROUTINE;
    if (!region || !regions_) return;
    regions_->addAtEnd(region);
    if (statusFailed()) return;
    // The box is gathered in the batch only: no clear, no pending flag and no display update until
    // flushBatch. Unlike addRegion, nothing here tests whether the region is already in the list.
    batch_a_.expandToInclude(truncatedBox(region));
    turnBack();
    _updateRectangle();
}

void REGION_LAYER::removeRegion(REGION* region, Boolean now) {
    ENGINE_ROUTINE;
    if (!region || !regions_) return;
    loadBoxes();
    regions_->removeMember(region);
    if (statusFailed()) return;
    const BBOX box = truncatedBox(region);
    // The clear below also wipes the alphas of remaining regions that overlap this box; keeping
    // the box in box_b_ makes the rebuild write them again.
    box_b_.expandToInclude(box);
    _clearAlpha(box);
    if (statusFailed()) return;
    finishEdit(now, TRUE);
}

void REGION_LAYER::removeAllRegions(Boolean now) {
    ENGINE_ROUTINE;
    if (!regions_) return;
    loadBoxes();
    if (regions_->viewCount() > 0) {
        // The rectangle still covers all the regions at this point. It has to be read before the
        // list is emptied, because finishEdit shrinks it to what is left.
        BBOX all;
        viewRectangleBBox(&all);
        box_b_.expandToInclude(all);
    }
    while (regions_->viewCount() > 0 && !statusFailed()) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        regions_->viewFirst(&member, &found);
        if (!found || statusFailed()) break;
        regions_->remove();
        auto* region = dynamic_cast<REGION*>(member);
        if (!region || statusFailed()) continue;
        BBOX box = truncatedBox(region);
        // In fast mode the clear is limited to the refresh box, which can leave nothing to clear
        // for a region outside it. An empty refresh box sets no limit.
        if (picture_ && picture_->isFastMode()) {
            BBOX refresh;
            picture_->viewFastModeRefreshBBox(&refresh);
            if (!refresh.isEmpty()) box.intersect(refresh, box);
        }
        if (!box.isEmpty()) _clearAlpha(box);
    }
    if (statusFailed()) return;
    finishEdit(now, TRUE);
}

// Empties the list without clearing the mask, storing boxes in the picture or updating the
// display.
void REGION_LAYER::dropAllRegions() {
    ENGINE_ROUTINE;
    if (regions_ && regions_->viewCount() > 0) {
        BBOX all;
        viewRectangleBBox(&all);
        box_b_.expandToInclude(all);
        regions_->removeAll();
        _updateRectangle();
    }
    turnBack();
}

void REGION_LAYER::updateRegion(REGION* region, Boolean now) {
    ENGINE_ROUTINE;
    if (!region) return;
    loadBoxes();
    // A region that moved leaves coverage at its former box, so both places are cleared: the
    // former one goes to box_b_, the present one to box_a_. Without a previous box the present one
    // stands for both.
    BBOX before = region->viewPreviousBBox();
    if (before.isEmpty()) before = truncatedBox(region);
    box_b_.expandToInclude(before);
    _clearAlpha(before);
    if (statusFailed()) return;
    const BBOX present = truncatedBox(region);
    if (!present.isEmpty()) {
        box_a_.expandToInclude(present);
        _clearAlpha(present);
        if (statusFailed()) return;
    }
    // A changed region leaves the veil turned as it is, unlike adding or removing one.
    finishEdit(now, FALSE);
}

void REGION_LAYER::addDamage(const BBOX& box, Boolean now) {
    ENGINE_ROUTINE;
    loadBoxes();
    box_a_.expandToInclude(box);
    _clearAlpha(box);
    if (statusFailed()) return;
    finishEdit(now, FALSE);
}

void REGION_LAYER::refresh(Boolean show) {
    ENGINE_ROUTINE;
    // Held clears are made by the rebuild, or here when none follows.
    if (!picture_ || picture_->isUpdatesSuspended() || !picture_->isRegionLayerPending()) {
        flushClears();
        return;
    }
    loadBoxes();
    _rebuildPending(show);
    if (statusFailed()) return;
    // Reached only after a successful rebuild, so a failed one stays pending. The rebuild has
    // emptied both boxes, and storing them empties the picture's copies too.
    picture_->setRegionLayerPending(FALSE);
    picture_->setRegionLayerBoxes(box_a_, box_b_);
}

// Updates the display for the pending boxes without rebuilding the mask here or dropping the
// pending flag.
void REGION_LAYER::flushDisplay() {
    ENGINE_ROUTINE;
    loadBoxes();
    _showPending();
}

void REGION_LAYER::flushBatch() {
    ENGINE_ROUTINE;
    // The batch boxes replace the working copies for this one update; the picture's stored boxes
    // aren't changed, and the next loadBoxes brings them back.
    box_a_ = batch_a_;
    box_b_ = batch_b_;
    _showPending();
    batch_a_ = BBOX();
    batch_b_ = BBOX();
}

void REGION_LAYER::refreshAll() {
    ENGINE_ROUTINE;
    if (!picture_) return;
    BBOX all;
    viewRectangleBBox(&all);
    if (picture_->isRegionLayerPending()) {
        loadBoxes();
        // Boxes still pending are joined with the full rectangle, since they may cover places that
        // regions have left and the rectangle no longer includes.
        box_a_.expandToInclude(all);
    } else {
        box_a_ = all;
    }
    _rebuildPending(TRUE);
    if (statusFailed()) return;
    picture_->setRegionLayerPending(FALSE);
    picture_->setRegionLayerBoxes(box_a_, box_b_);
}

// ---------------------------------------------------------------------------
// Settings

void REGION_LAYER::setOpacity(float opacity) {
    ENGINE_ROUTINE;
    opacity_ = opacity;
    opacity_value_ = opacityValue(opacity);
    computeDisplayColour();
    // The alphas in the mask don't depend on the opacity, so nothing is rebuilt; the whole mask
    // area is only shown again with the new colour.
    const BBOX box = maskBBox();
    if (statusFailed() || box.isEmpty()) return;
    updateDisplay(box, FALSE);
}

void REGION_LAYER::veilInside() {
    ENGINE_ROUTINE;
    if (turned_around_) return;
    selectRoutines(pixel_type_, OP_MASK);
    if (statusFailed()) return;
    // Set before the update because supplyPixels reads the flag to decide whether tiles without
    // regions take part.
    turned_around_ = TRUE;
    const BBOX box = maskBBox();
    if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
    if (statusFailed()) turned_around_ = FALSE;
}

void REGION_LAYER::veilOutside() {
    ENGINE_ROUTINE;
    if (!turned_around_) return;
    selectRoutines(pixel_type_, OP_MASK_OUT);
    if (statusFailed()) return;
    turned_around_ = FALSE;
    const BBOX box = maskBBox();
    if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
    if (statusFailed()) turned_around_ = TRUE;
}

void REGION_LAYER::setPixelType(Otype type) {
    ENGINE_ROUTINE;
    // The type is recorded only once routines for it are found, so pixel_type_ and the routines in
    // use stay in step. The veil's direction is kept.
    selectRoutines(type, turned_around_ ? OP_MASK : OP_MASK_OUT);
    if (statusFailed()) return;
    pixel_type_ = type;
}

// ---------------------------------------------------------------------------
// The mask

void REGION_LAYER::releaseClears() {
    // Holds nest: with two open, the first release only counts down to 1 and the second makes the
    // clears.
    if (clears_held_ > 0) --clears_held_;
    if (clears_held_ == 0) flushClears();
}

void REGION_LAYER::flushClears() { _flushClears(nullptr, 0); }

void REGION_LAYER::_flushClears(const BBOX* written, int written_count) {
    ENGINE_ROUTINE;
    if (held_clears_.empty()) return;
    std::vector<BBOX> boxes;
    // The list is taken over at the start, so held_clears_ is already empty when the clears below
    // run.
    boxes.swap(held_clears_);
    // What of a box the rebuild writes whole anyway is left out: each box
    // less a written box is up to four boxes around it.
    for (int k = 0; k < written_count; ++k) {
        const BBOX& w = written[k];
        if (w.isEmpty()) continue;
        std::vector<BBOX> rest;
        for (const BBOX& b : boxes) {
            BBOX common;
            b.intersect(w, common);
            if (common.isEmpty()) {
                rest.push_back(b);
                continue;
            }
            // Edges are inclusive, hence the steps of one. For a held box of rows and columns 0 to
            // 99 and a common part of rows 20 to 49, columns 10 to 59, the rest is rows 0 to 19
            // and 50 to 99 at full width, then columns 0 to 9 and 60 to 99 within rows 20 to 49.
            // The four parts never overlap.
            if (b.top < common.top) rest.emplace_back(b.top, b.left, b.right, common.top - 1);
            if (common.bottom < b.bottom) rest.emplace_back(common.bottom + 1, b.left, b.right, b.bottom);
            if (b.left < common.left) rest.emplace_back(common.top, b.left, common.left - 1, common.bottom);
            if (common.right < b.right) rest.emplace_back(common.top, common.right + 1, b.right, common.bottom);
        }
        boxes.swap(rest);
    }
    // The hold count is set to zero for the loop, or _clearAlpha would put each box back on the
    // held list instead of clearing it. The summary is saved because _clearAlpha resets it; both
    // are restored afterwards, even when a clear fails.
    const std::int32_t held = clears_held_;
    clears_held_ = 0;
    const std::uint32_t summary = summary_;
    for (const BBOX& box : boxes) {
        _clearAlpha(box);
        if (statusFailed()) break;
    }
    summary_ = summary;
    clears_held_ = held;
}

void REGION_LAYER::_clearAlpha(const BBOX& box) {
    ENGINE_ROUTINE;
    summary_ = 0;
    PIX_STORE* store = picture_ ? picture_->viewExistingRegionMaskStore() : nullptr;
    if (!store || box.isEmpty()) return;
    // While clears are held the box is only noted. The list keeps no box lying inside another: a
    // new one already covered is dropped, and a new one covering older ones replaces them. Partly
    // overlapping boxes are both kept.
    if (clears_held_ > 0) {
        auto within = [](const BBOX& inner, const BBOX& outer) {
            return inner.top >= outer.top && inner.left >= outer.left && inner.right <= outer.right &&
                   inner.bottom <= outer.bottom;
        };
        for (const BBOX& held : held_clears_)
            if (within(box, held)) return;
        std::erase_if(held_clears_, [&](const BBOX& held) { return within(held, box); });
        held_clears_.push_back(box);
        return;
    }
    // The range starts out empty (last before first), so the loops do nothing unless the store
    // sets it.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            store->editTile(r, c, &tile);
            if (statusFailed()) return;
            tile->refreshAlphas(box);
            if (statusFailed()) openLevel();
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void REGION_LAYER::_updateAlpha(const BBOX& box) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    // Fetching the store makes the held clears before any alpha is written; made later, they would
    // wipe the new coverage.
    viewDisplayStore(&store);
    if (statusFailed() || !store || !regions_) return;
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    std::vector<char> buffer;
    try {
        // One byte for each pixel of a tile, shared by all the regions: 65536 bytes for tiles of
        // 256 by 256. The width is widened before multiplying so that the product doesn't overflow
        // 32 bits.
        buffer.resize(static_cast<std::size_t>(tw) * th);
    } catch (...) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE_ALPHA);
        return;
    }
    regions_->pushCursor();
    if (statusFailed()) return;
    std::int32_t drawn = 0;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (regions_->viewFirst(&member, &found); found && !statusFailed(); regions_->viewNext(&member, &found)) {
        auto* region = dynamic_cast<REGION*>(member);
        if (!region) continue;
        // The flags are gathered from every region in the list, including those outside the box,
        // and add to what earlier areas of the same rebuild set.
        if (region->isAntiAliased()) summary_ |= SUMMARY_ANTIALIASED;
        if (region->viewSoftEdge() != 0) summary_ |= SUMMARY_SOFT_EDGE;
        if (region->viewOpacitySpread()) summary_ |= SUMMARY_SPREAD;
        if (region->hasPasteMask()) summary_ |= SUMMARY_PASTE_MASK;
        // The flag is FALSE for the first region, which starts the coverage, and TRUE for those
        // after it, which join what is already written. List order therefore matters.
        region->writeAlphas(store, buffer.data(), static_cast<std::int64_t>(buffer.size()), box,
                            drawn > 0 ? TRUE : FALSE, nullptr);
        ++drawn;
    }
    if (statusFailed()) openLevel();
    regions_->popCursor();
    if (drawn > 1) summary_ |= SUMMARY_SEVERAL;
}

void REGION_LAYER::_splitPending(BBOX* area1, BBOX* area2) const noexcept {
    *area1 = BBOX();
    *area2 = BBOX();
    // Boxes lying apart stay two areas, so the space between them isn't rebuilt; touching or
    // overlapping ones become one, so no pixel is handled twice. A single pending box goes to
    // area1.
    const bool a = !box_a_.isEmpty(), b = !box_b_.isEmpty();
    if (a && b) {
        if (!touches(box_a_, box_b_)) {
            *area1 = box_b_;
            *area2 = box_a_;
        } else {
            *area1 = box_a_;
            area1->expandToInclude(box_b_);
        }
    } else if (a) {
        *area1 = box_a_;
    } else if (b) {
        *area1 = box_b_;
    }
}

void REGION_LAYER::_rebuildPending(Boolean show) {
    ENGINE_ROUTINE;
    const std::int32_t count = viewRegionCount();
    BBOX areas[2];
    _splitPending(&areas[0], &areas[1]);
    if (!held_clears_.empty()) {
        // The first region shown is copied into the mask over all of its box
        // within each area rebuilt (unless it unites its coverage with what
        // is there): the held clears there would only be written over.
        BBOX written[2];
        PIX_STORE* existing = picture_ ? picture_->viewExistingRegionMaskStore() : nullptr;
        // Otherwise both written boxes stay empty and the held clears are made in full.
        if (existing && existing->scaleFactor() <= 1 && regions_) {
            REGION* first = nullptr;
            regions_->pushCursor();
            if (statusFailed()) return;
            PERS_OBJECT* member = nullptr;
            Boolean found = FALSE;
            for (regions_->viewFirst(&member, &found); found && !first; regions_->viewNext(&member, &found))
                first = dynamic_cast<REGION*>(member);
            regions_->popCursor();
            if (statusFailed()) return;
            if (first && !(first->viewStoredSoftEdge() != 0 && first->viewOpacitySpread())) {
                const BBOX own = truncatedBox(first);
                for (int k = 0; k < 2; ++k)
                    if (!areas[k].isEmpty()) own.intersect(areas[k], written[k]);
            }
        }
        // Has to come before viewDisplayStore, which would flush the held clears without the
        // written boxes and lose the saving.
        _flushClears(written, 2);
        if (statusFailed()) return;
    }
    PIX_STORE* store = nullptr;
    viewDisplayStore(&store);
    if (statusFailed()) return;
    bool rebuilt = false;
    for (const BBOX& area : areas) {
        if (area.isEmpty()) continue;
        _updateAlpha(area);
        if (statusFailed()) return;
        rebuilt = true;
        // With two or more regions each area is shown as soon as it is rebuilt. With one or none,
        // the whole mask area is shown once after the loop.
        if (count >= 2 && show) updateDisplay(area, FALSE);
        if (statusFailed()) return;
    }
    if (count <= 1 && show && rebuilt) {
        const BBOX whole = maskBBox();
        if (!whole.isEmpty()) updateDisplay(whole, count == 0 ? TRUE : FALSE);
        if (statusFailed()) return;
    }
    // Emptied only at the end, so a rebuild that fails on the way keeps its boxes.
    box_a_ = BBOX();
    box_b_ = BBOX();
}

void REGION_LAYER::_showPending() {
    ENGINE_ROUTINE;
    BBOX whole;
    if (picture_) picture_->viewBBox(&whole);
    // After a turn of the veil the pending boxes say too little about what changed, so they are
    // passed over and the whole picture is updated.
    if (mode_changed_) {
        updateDisplay(whole, FALSE);
        return;
    }
    BBOX areas[2];
    _splitPending(&areas[0], &areas[1]);
    const std::int32_t count = viewRegionCount();
    const bool pending = !areas[0].isEmpty() || !areas[1].isEmpty();
    // Several regions update only the pending areas. With no region the whole picture is updated
    // even if nothing is pending; with exactly one, only if something is.
    if (count >= 2) {
        for (const BBOX& area : areas) {
            if (!area.isEmpty()) updateDisplay(area, FALSE);
            if (statusFailed()) return;
        }
    } else if (count == 0 || pending) {
        updateDisplay(whole, FALSE);
    }
}

// ---------------------------------------------------------------------------
// Showing

void REGION_LAYER::supplyPixels(CANVAS_LAYER* cv, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    viewDisplayStore(&store);
    if (statusFailed()) return;
    // The canvas starts fully veiled and the mask then takes parts away, so with no regions this
    // plain fill is the final result.
    cv->fill(colour_ ? display_colour_ : nullptr);
    if (isEmpty() || !store) return;
    if (picture_ && picture_->isRegionLayerPending()) {
        loadBoxes();
        // Rebuilt without showing, since the canvas is being supplied right now and an update
        // would ask for the display again.
        _rebuildPending(FALSE);
        if (statusFailed()) return;
        picture_->setRegionLayerPending(FALSE);
        picture_->setRegionLayerBoxes(box_a_, box_b_);
    }
    // The boxes of the shown regions, for the tiles that meet none.
    std::vector<BBOX> boxes;
    regions_->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (regions_->viewFirst(&member, &found); found && !statusFailed(); regions_->viewNext(&member, &found)) {
        if (auto* region = dynamic_cast<REGION*>(member)) {
            try {
                // An exception from the vector is turned into a status failure, which also ends
                // the walk.
                boxes.push_back(truncatedBox(region));
            } catch (...) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "REGION_LAYER::supplyPixels( )");
            }
        }
    }
    if (statusFailed()) openLevel();
    regions_->popCursor();
    if (statusFailed()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(roi_bbox, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            BBOX tile_box;
            store->viewTileBBox(r, c, &tile_box);
            // Normally a tile that meets no region keeps its plain fill and can be skipped. With
            // the veil turned around such tiles must be processed too, or the fill would remain
            // outside the regions.
            bool meets = turned_around_ != FALSE;
            for (const BBOX& box : boxes) {
                if (meets) break;
                BBOX meet;
                tile_box.intersect(box, meet);
                meets = !meet.isEmpty();
            }
            if (!meets) continue;
            TILE* tile = nullptr;
            store->viewTile(r, c, &tile);
            if (statusFailed()) return;
            cv->updatePixels(tile, LONG_POINT(), pixel_routine_, block_routine_, opacity_value_, display_colour_);
            if (statusFailed()) openLevel();
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}
