// Equalize: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/equalize.h"

#include <algorithm>
#include <cstring>
#include "engine/pixels/store/pix_store.h"
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_DUPLICATE = "EQUALIZE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// count pixels of b bytes mapped from src into dst through the levels;
// clear pixels not written (write_clear FALSE) or copied.
inline void equalizeRun(const u8* src, u8* dst, std::int32_t count, std::int32_t b, const u8* levels,
                        bool write_clear) noexcept {
    // Each pixel is alpha first, then b - 1 colour bytes premultiplied by it. Alpha is read before
    // dst is written, so the run also works in place, with src and dst the same pointer.
    for (std::int32_t i = 0; i < count; ++i, src += b, dst += b) {
        const int a = src[0];
        if (a == 0) {
            // An in-place run needs no copy, and memcpy must not be given overlapping ranges.
            // Without write_clear the destination pixel keeps its old bytes.
            if (write_clear && src != dst) std::memcpy(dst, src, static_cast<std::size_t>(b));
            continue;
        }
        dst[0] = static_cast<u8>(a);
        // At alpha 255 both divisions cancel out, so the direct lookup gives the same bytes as the
        // general path below.
        if (a == 255) {
            for (std::int32_t k = 1; k < b; ++k) dst[k] = levels[src[k]];
            continue;
        }
        for (std::int32_t k = 1; k < b; ++k) {
            // For alpha 128 and value 64, u = 16320 / 128 = 127; if levels[127] is 200, the result
            // is 128 x 200 / 255 = 100. The min keeps the index inside the table when a value
            // exceeds its alpha (200 at alpha 100 would give 510). As a level is at most 255, the
            // result never exceeds alpha.
            const int u = std::min(src[k] * 255 / a, 255);
            dst[k] = static_cast<u8>(a * levels[u] / 255);
        }
    }
}

}  // namespace

EQUALIZE_EFFECT::EQUALIZE_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    // The identity is set before the status check, so the table is usable even when the base
    // constructor has failed.
    for (int i = 0; i < 256; ++i) {
        table_.histogram(0).setCount(i, i);
        levels_[i] = static_cast<u8>(i);
    }
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void EQUALIZE_EFFECT::setInterp(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    POINT_EFFECT::setInterp(interp);
    // A worker copy stops here and keeps the table it was given; counting again would replace it
    // with one made from the worker's own interpreter.
    if (from_origin_ || statusFailed()) return;
    // What the pass reads: its source store as last committed.
    PIX_STORE* store = viewSourceStore();
    // With no source store the counts stay cleared, and buildTable then falls back to the
    // identity.
    counts_.clear();
    if (store) counts_._updateHistogramArrForTiles(interp, store->pixelType(), store, FALSE);
    if (statusFailed()) return;
    buildTable(counts_);
}

void EQUALIZE_EFFECT::buildTable(const HISTOGRAM_ARRAY& counts) {
    // setInterp passes counts_ itself, so counts may be the very object assigned to here.
    counts_ = counts;
    // The combined counts in a copy: the counts stay as counted.
    HISTOGRAM_ARRAY combined = counts, out;
    // This also leaves the sum of the histograms in histogram 0 of combined, so the total below
    // must be taken after the call. With two components at level 10, one at 20 and one at 30, the
    // entries are 127, 191 and 254.
    combined.makeCombinedCumulative(out);
    std::int64_t total = 0;
    for (int i = 0; i < 256; ++i) total += combined.histogram(0).count(i);
    HISTOGRAM& table = table_.histogram(0);
    for (int i = 0; i < 256; ++i) {
        const std::int32_t entry = total > 0 ? out.histogram(0).count(i) : i;
        table.setCount(i, entry);
        // levels_ is the byte form that the pixel loops read; it must change together with table_.
        levels_[i] = static_cast<u8>(std::clamp(entry, 0, 255));
    }
}

EFFECT* EQUALIZE_EFFECT::newWorkerCopy() {
    EFFECT* copy = POINT_EFFECT::newWorkerCopy();
    // The cast gives null for a null copy as well as for another class. The copy takes the table
    // as it is now, so it has to be made after setInterp has built it.
    if (auto* mine = dynamic_cast<EQUALIZE_EFFECT*>(copy)) {
        mine->counts_ = counts_;
        mine->table_ = table_;
        std::memcpy(mine->levels_, levels_, sizeof levels_);
        mine->from_origin_ = true;
    }
    return copy;
}

void EQUALIZE_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    transformRun(pixels, count, 0, 0);
}

void EQUALIZE_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    const std::int32_t b = viewBytesPerPixel();
    // A one-byte pixel has no alpha to divide by and is left alone.
    if (b <= 1) return;
    equalizeRun(pixels, pixels, count, b, levels_, true);
}

void EQUALIZE_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    // ARGB in and out, as the picture's vectors come: mapped into the edit
    // vector directly.
    if (scan && edit && count > 0 && viewPixelType() == RGBA8 && scan->viewPixelType() == RGBA8 &&
        edit->viewPixelType() == RGBA8 && scan->viewStride() == 4 && edit->viewStride() == 4) {
        // The edit vector must receive every pixel, so clear ones are copied too, unlike in
        // _updatePixels.
        equalizeRun(scan->pixelAt(0), edit->pixelAt(0), count, 4, levels_, true);
        return;
    }
    applyByRuns(scan, edit, count);
}

void EQUALIZE_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // The range test comes before the lookup, so an unknown type gives 0 bytes and the method
    // returns without writing.
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    // The box includes its bottom row. Source rows are row_bytes apart while destination rows are
    // packed: 10 pixels of 4 bytes advance dst by 40, whatever row_bytes is.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed) {
        if (b == 1) {
            std::memcpy(dst, src, packed);  // no alpha: unchanged
            continue;
        }
        equalizeRun(src, dst, width, b, levels_, false);
    }
}

void EQUALIZE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<EQUALIZE_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean EQUALIZE_EFFECT::isEquivalent(const EFFECT* other) {
    // The class is compared first, so the point effect's comparison runs only between two equalize
    // effects; null gives FALSE.
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void EQUALIZE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

void registerEqualizeClasses() {
    // The nothrow new makes a loader return null when memory runs out, instead of throwing through
    // the factory.
    PERS_CLASS_FACTORY::registerClass(EQUALIZE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) EQUALIZE_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(EQUALIZE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) EQUALIZE_OP(ic);
                                      });
    registerEffectPairOf<EQUALIZE_OP, EQUALIZE_EFFECT>();
    // The session's op of the Equalize command.
    registerCachedObject("EqualizeOp", makeCachedObject<EQUALIZE_OP>);
}
