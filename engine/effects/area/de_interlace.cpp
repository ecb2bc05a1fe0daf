// De-interlace (the rules are in the header).
#include "engine/effects/area/de_interlace.h"

#include <algorithm>
#include <cstring>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using u8 = std::uint8_t;

// A coordinate times the single-precision 1 / scale, truncated toward 0.
std::int32_t toStore(std::int32_t v, float f) noexcept { return static_cast<std::int32_t>(static_cast<float>(v) * f); }

// The truncated mean of two rows of n bytes.
void meanRow(const u8* __restrict above, const u8* __restrict below, u8* __restrict out, std::size_t n) noexcept {
    // The bytes are added as ints, so the sum (at most 510) cannot overflow before the shift: 255
    // and 254 give 509 >> 1 = 254.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<u8>((above[i] + below[i]) >> 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// DE_INTERLACE_EFFECT

DE_INTERLACE_EFFECT::DE_INTERLACE_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached object leaves here with the flags its body already holds; only a detached one
    // with a body gets the defaults (odd field, duplication).
    if (statusFailed() || isAttached() || !viewBody()) return;
    setParams(FALSE, FALSE);
}

DE_INTERLACE_EFFECT::~DE_INTERLACE_EFFECT() = default;

void DE_INTERLACE_EFFECT::setParams(Boolean eliminate_even, Boolean interpolate) noexcept {
    // Only the low byte of each flag is stored, and _perform tests it against 0.
    viewBody()[INTERPOLATE_OFFSET] = static_cast<u8>(interpolate & 0xFF);
    viewBody()[ELIMINATE_EVEN_OFFSET] = static_cast<u8>(eliminate_even & 0xFF);
}

void DE_INTERLACE_EFFECT::viewParams(Boolean* interpolate, Boolean* eliminate_even) const noexcept {
    if (interpolate) *interpolate = viewInterpolate();
    if (eliminate_even) *eliminate_even = viewEliminateEven();
}

void DE_INTERLACE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    pixel_size_ = viewBytesPerPixel();
}

void DE_INTERLACE_EFFECT::releaseBuffers() {
    // The empty box makes the next setAttributes take its own region as the pass's. Without it, a
    // later pass lying inside the old region would be treated as a part of it and count its parity
    // from the old top row.
    pass_region_ = BBOX();
    EFFECT::releaseBuffers();
}

void DE_INTERLACE_EFFECT::viewMargin(std::int16_t* margin) { *margin = 1; }

void DE_INTERLACE_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    // Box edges are inclusive, so bottom == top is still one row; only a smaller bottom or right
    // means empty.
    if (box.bottom < box.top || box.right < box.left) {
        region_ = BBOX();
    } else {
        // The scale is held to at least 1, so the division is always defined. At scale 2, picture
        // rows 0..99 become store rows 0..49, as 49.5 truncates to 49.
        const auto f = static_cast<float>(1.0 / static_cast<double>(std::max(viewScaleFactor(), 1)));
        region_ = BBOX(toStore(box.top, f), toStore(box.left, f), toStore(box.right, f), toStore(box.bottom, f));
    }
    // A box inside the pass's region is a run's part of it.
    BBOX inside;
    region_.intersect(pass_region_, inside);
    // With a pass region of rows 0..99, a tile of rows 65..99 intersects to itself, so the pass
    // region stays and row 65 is still counted from row 0. A region that is empty or reaches
    // outside the pass region replaces it.
    if (pass_region_.isEmpty() || region_.isEmpty() || !(inside == region_)) pass_region_ = region_;
}

Boolean DE_INTERLACE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const DE_INTERLACE_EFFECT*>(other);
    if (!o) return FALSE;
    return o->viewInterpolate() == viewInterpolate() && o->viewEliminateEven() == viewEliminateEven() ? TRUE : FALSE;
}

void DE_INTERLACE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<DE_INTERLACE_EFFECT*>(other);
    // Copying onto itself, or onto an effect with another class id, skips the flags; the base's
    // copy runs in every case.
    if (o && o != this && o->viewClassId() == CLASS_ID) {
        o->viewBody()[INTERPOLATE_OFFSET] = viewInterpolate();
        o->viewBody()[ELIMINATE_EVEN_OFFSET] = viewEliminateEven();
    }
    EFFECT::copyParametersTo(other);
}

EFFECT* DE_INTERLACE_EFFECT::newWorkerCopy() {
    EFFECT* copy = EFFECT::newWorkerCopy();
    // The copy needs the pass region before its first setAttributes, or it would take its tile for
    // the whole region and restart the parity at the tile's top.
    if (auto* o = dynamic_cast<DE_INTERLACE_EFFECT*>(copy)) o->pass_region_ = pass_region_;
    return copy;
}

BBOX DE_INTERLACE_EFFECT::viewRowsPictureBox(std::int32_t first, std::int32_t last) const noexcept {
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    // Store row y covers picture rows y * s to (y + 1) * s - 1: at scale 2, store rows 3..4 give
    // picture rows 6..9.
    return BBOX(first * s, region_.left * s, (region_.right + 1) * s - 1, (last + 1) * s - 1);
}

void DE_INTERLACE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    if (!store || bpp <= 0) return;
    // Parity and the unpaired last row are judged against this box, while region_ only says which
    // rows this run rebuilds.
    const BBOX& whole = pass_region_.isEmpty() ? region_ : pass_region_;
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    // The store's rows and columns: rows beyond it count as missing.
    BBOX store_box;
    store->viewBBox(&store_box);
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const float f = static_cast<float>(1.0 / static_cast<double>(s));
    if (!store_box.isEmpty())
        store_box = BBOX(toStore(store_box.top, f), toStore(store_box.left, f), toStore(store_box.right, f),
                         toStore(store_box.bottom, f));
    BBOX rows_there;  // the rows a rebuilt row may read
    whole.intersect(store_box, rows_there);
    BBOX part;  // the rows and columns rebuilt
    region_.intersect(rows_there, part);
    if (session) session->progressBegin();
    // Nothing is allocated yet, so a plain return leaks no buffer; past this point failures must
    // reach the block at the end.
    if (statusFailed()) return;
    const bool interpolate = viewInterpolate() != 0;
    const bool even = viewEliminateEven() != 0;
    const std::int32_t height = whole.isEmpty() ? 0 : whole.viewHeight();
    char* band = nullptr;
    char* mean = nullptr;
    if (!part.isEmpty()) {
        // The two extra rows hold the neighbours beyond the band's ends: a full band of 64 rows
        // needs 66. The one buffer serves all bands, so it is sized for the largest.
        const std::int32_t band_rows = std::min(BAND_ROWS, part.viewHeight()) + 2;
        const BBOX band_box(0, part.left * s, (part.right + 1) * s - 1, band_rows * s - 1);
        store->createPixelBuffer(viewPixelType(), band_box, &band);
        if (!statusFailed() && interpolate)
            store->createPixelBuffer(viewPixelType(), BBOX(0, part.left * s, (part.right + 1) * s - 1, s - 1), &mean);
    }
    const std::size_t row_bytes = part.isEmpty() ? 0 : static_cast<std::size_t>(part.viewWidth()) * bpp;
    const auto rowsBox = [&](std::int32_t first, std::int32_t last) {
        return BBOX(first * s, part.left * s, (part.right + 1) * s - 1, (last + 1) * s - 1);
    };
    // Rounded up, so a short last band is not lost: 130 rows give (130 + 63) / 64 = 3 bands of 64,
    // 64 and 2 rows.
    const std::int32_t bands = part.isEmpty() ? 0 : (part.viewHeight() + BAND_ROWS - 1) / BAND_ROWS;
    for (std::int32_t k = 0; k < bands && !statusFailed() && band; ++k) {
        const std::int32_t y0 = part.top + k * BAND_ROWS;
        const std::int32_t y1 = std::min(y0 + BAND_ROWS - 1, part.bottom);
        // The band's rows and the one beyond each end.
        const std::int32_t a = std::max(y0 - 1, rows_there.top), b = std::min(y1 + 1, rows_there.bottom);
        // Rows used as sources belong to the field that is kept, which this pass never writes, so
        // a band gets the same values whether or not the rows of earlier bands are already
        // written.
        store->copyToPixelBuffer(viewPixelType(), rowsBox(a, b), band, FALSE);
        if (statusFailed()) break;
        const auto row = [&](std::int32_t y) { return band + static_cast<std::size_t>(y - a) * row_bytes; };
        for (std::int32_t y = y0; y <= y1 && !statusFailed(); ++y) {
            const std::int32_t rel = y - whole.top;
            // The part lies inside the whole region, so rel is never negative. rel 0 is row 1, an
            // odd row: it is rebuilt when the odd field goes and skipped when the even one does.
            const bool odd_row = rel % 2 == 0;  // rows 1, 3, 5, ... counted from 1
            if (odd_row == even) continue;
            char* source = nullptr;
            if (!interpolate) {
                // Pair rel / 2: the other row of the pair, when it exists.
                const std::int32_t partner = even ? y - 1 : y + 1;
                // An unpaired last row stays: with height 5, rel 4 gives 5 > 4 and is skipped. For
                // the even field rel is at least 1, so the row above always lies in the region.
                if (!even && rel + 1 > height - 1) continue;
                if (partner < rows_there.top || partner > rows_there.bottom) continue;
                source = row(partner);
            } else {
                // The limits are those of the whole region inside the store, not of this run's
                // part, so a row at a tile's edge still finds its neighbour in the next tile.
                const bool above = y - 1 >= rows_there.top, below = y + 1 <= rows_there.bottom;
                if (above && below) {
                    meanRow(reinterpret_cast<const u8*>(row(y - 1)), reinterpret_cast<const u8*>(row(y + 1)),
                            reinterpret_cast<u8*>(mean), row_bytes);
                    source = mean;
                } else if (above || below) {
                    source = row(above ? y - 1 : y + 1);
                } else {
                    continue;
                }
            }
            writeResult(source, rowsBox(y, y), EFFECT_WRITE_COPY);
        }
        if (statusFailed()) break;
        if (session) session->progressReportCount(k + 1, bands);
    }
    {
        // The loop leaves by break, not return, so both buffers are freed after a failure as well;
        // progress is ended only on success.
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (session && !failed) session->progressEnd();
        if (band) store->freeBuffer(band);
        if (mean) store->freeBuffer(mean);
    }
}

// ---------------------------------------------------------------------------
// DE_INTERLACE_OP

void DE_INTERLACE_OP::setParams(Boolean eliminate_even, Boolean interpolate) {
    if (DE_INTERLACE_EFFECT* effect = viewDeInterlaceEffect()) effect->setParams(eliminate_even, interpolate);
}

void DE_INTERLACE_OP::viewParams(Boolean* eliminate_even, Boolean* interpolate) const {
    if (eliminate_even) *eliminate_even = FALSE;
    if (interpolate) *interpolate = FALSE;
    // The effect's viewParams takes the flags in the opposite order to this method, hence the
    // swapped arguments. The FALSEs set above remain when there is no effect.
    if (const DE_INTERLACE_EFFECT* effect = viewDeInterlaceEffect()) effect->viewParams(interpolate, eliminate_even);
}

void registerDeInterlaceClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<DE_INTERLACE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<DE_INTERLACE_OP>();
    registerEffectPairOf<DE_INTERLACE_OP, DE_INTERLACE_EFFECT>();
    registerCachedObject("DeInterlaceOp", makeCachedObject<DE_INTERLACE_OP>);
}
