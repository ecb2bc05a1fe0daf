// Threshold: the effect, its histograms and its operation (the rules are in
// the header).
#include "engine/effects/tonal/threshold.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/effects/tonal/run_store.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using u8 = std::uint8_t;

// Turns pixels black or white by comparing their grey with a threshold, and keeps histograms of a
// picture's tones. White is written as the pixel's alpha and black as 0, since colours are
// premultiplied. _applyEffect handles pixel vectors and _updatePixels whole areas; the second uses
// a table of limits from fillLimits where the first divides. The histogram counts live in the
// effect's body, with histograms_ as a working copy that is read from and written back to it. The
// operation passes calls on to its effect and chooses which shapes are counted.
constexpr const char* LOC_DUPLICATE = "CONVERT_TO_BW_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The run converter from a colour run type into alpha plus grey (a copy for
// alpha plus grey itself).
void toGreyRun(Otype from, const u8* source, u8* grey, std::int32_t count) {
    // Alpha plus grey takes two bytes a pixel and needs no conversion, so the table is bypassed.
    if (from == GRAYA8) {
        std::memcpy(grey, source, static_cast<std::size_t>(count) * 2);
        return;
    }
    // The table has 15 targets per source type. The entry is called without a null test, so
    // callers may pass only types known to convert: _applyEffect tests isColourRunType first and
    // _updatePixels passes CMYKA8.
    runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + GRAYA8](source, grey, count);
}

// Alpha-plus-grey pixels into a colour run type, the alpha carried.
void fromGreyRun(Otype to, const u8* grey, u8* out, std::int32_t count) {
    if (to == GRAYA8) {
        std::memcpy(out, grey, static_cast<std::size_t>(count) * 2);
        return;
    }
    // The same table read the other way: alpha plus grey picks the row and the wanted type the
    // column.
    runConvertAlphaTable[static_cast<std::size_t>(GRAYA8) * 15 + static_cast<std::size_t>(to)](grey, out, count);
}

}  // namespace

// ---------------------------------------------------------------------------
// CONVERT_TO_BW_EFFECT

CONVERT_TO_BW_EFFECT::CONVERT_TO_BW_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A loaded effect keeps its stored threshold and counts; the defaults below are for a new one
    // with a body.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setThreshold(DEFAULT_THRESHOLD);
    clearHistogram();
}

std::int32_t CONVERT_TO_BW_EFFECT::viewCount(int h, int level) const noexcept {
    // Any index out of range, or a missing body, reads as a count of 0.
    if (h < 0 || h >= THRESHOLD_HISTOGRAMS || level < 0 || level >= THRESHOLD_LEVELS || !viewBody()) return 0;
    // Reads the body directly, so the answer does not depend on histograms_ being up to date. The
    // counts begin 8 bytes into the image, with 4 bytes for each level.
    return viewBodyInt32(HISTOGRAMS_OFFSET + 8 + HISTOGRAM_ARRAY::HISTOGRAM_BYTES * static_cast<std::size_t>(h) +
                         4 * static_cast<std::size_t>(level));
}

const HISTOGRAM_ARRAY* CONVERT_TO_BW_EFFECT::viewHistogram() {
    // The body is the authority, so the working copy is refreshed before it is shown. The returned
    // pointer is to a member: it lives as long as the effect and its contents change with later
    // counts.
    if (viewBody()) histograms_.readImage(viewBody() + HISTOGRAMS_OFFSET);
    return &histograms_;
}

void CONVERT_TO_BW_EFFECT::clearHistogram() noexcept {
    // Both copies are cleared together so that they cannot disagree.
    histograms_.clear();
    if (viewBody()) histograms_.writeImage(viewBody() + HISTOGRAMS_OFFSET);
}

const HISTOGRAM_ARRAY* CONVERT_TO_BW_EFFECT::recountHistogram(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    if (!viewBody()) return &histograms_;
    // Starts without reading the body, unlike addToHistogram, because the earlier counts are not
    // to be kept.
    histograms_.updateHistogramArr(interp, TRUE, TRUE, count_type_, count_store_);
    // The counts as far as they got, also after a failure.
    histograms_.writeImage(viewBody() + HISTOGRAMS_OFFSET);
    return &histograms_;
}

const HISTOGRAM_ARRAY* CONVERT_TO_BW_EFFECT::addToHistogram(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    if (!viewBody()) return &histograms_;
    // Loads the counts stored so far, so that the new area adds to them rather than to whatever
    // the working copy last held.
    histograms_.readImage(viewBody() + HISTOGRAMS_OFFSET);
    histograms_._updateHistogramArrForTiles(interp, count_type_, count_store_, TRUE);
    // Stored without testing the status, so a failure part-way still leaves the partial counts in
    // the body.
    histograms_.writeImage(viewBody() + HISTOGRAMS_OFFSET);
    return &histograms_;
}

void CONVERT_TO_BW_EFFECT::fillLimits() noexcept {
    const std::int32_t t = viewThreshold();
    // The table depends on the threshold alone, so it is rebuilt only when that changes. The flag
    // covers the first call, when limits_threshold_ does not yet describe a filled table.
    if (limits_filled_ && limits_threshold_ == t) return;
    // g x 255 / a > T exactly when g x 255 >= (T + 1) a.
    for (std::int64_t a = 1; a < 256; ++a) {
        // Computed in 64 bits so that a very large threshold cannot overflow the product.
        const std::int64_t need = (static_cast<std::int64_t>(t) + 1) * a;
        // Adding 254 rounds the division up. For T = 127 and alpha 128, need is 16384 and the
        // limit 65: grey 65 un-premultiplies to 129 and passes, 64 gives 127 and does not. A
        // negative threshold gives 0, which every grey reaches.
        const std::int64_t g = need <= 0 ? 0 : (need + 254) / 255;
        // 256 lies above every byte, so it means that no grey passes. The cap also keeps the value
        // within 16 bits.
        limits_[a] = static_cast<std::uint16_t>(std::min<std::int64_t>(g, 256));
    }
    // Alpha 0 is left out of the loop and gets the unreachable limit. The result would be 0 either
    // way, since white is written as the alpha.
    limits_[0] = 256;
    limits_threshold_ = t;
    limits_filled_ = true;
}

void CONVERT_TO_BW_EFFECT::thresholdGreyRun(std::uint8_t* pixels, std::int32_t count) const noexcept {
    const std::int32_t t = viewThreshold();
    for (std::int32_t i = 0; i < count; ++i, pixels += 2) {
        const std::int32_t a = pixels[0];
        // Avoids dividing by zero and leaves the clear pixel as it came.
        if (a == 0) continue;
        // Un-premultiplies before comparing. The comparison is strict, so a grey equal to the
        // threshold turns black: at alpha 255 and threshold 127, 127 gives 0 and 128 gives 255.
        pixels[1] = static_cast<u8>(pixels[1] * 255 / a > t ? a : 0);
    }
}

Boolean CONVERT_TO_BW_EFFECT::performsWholeArea(Otype type) {
    return type == 0 || isColourRunType(type) ? TRUE : FALSE;
}

// ----- The pixel-vector road

void CONVERT_TO_BW_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    // The work type must lie inside the converter range because it indexes the tables further
    // down.
    if (!scan || !edit || count <= 0 || work <= 0 || work >= PIX_CONVERTER_TYPES) return;
    const Otype from = scan->viewPixelType();
    if (isColourRunType(from)) {
        // In runs of at most a buffer of alpha-plus-grey pixels.
        constexpr std::int32_t part = WORK_BUFFER_BYTES / 2;
        u8 buffer[WORK_BUFFER_BYTES];
        for (std::int32_t first = 0; first < count && !statusFailed(); first += part) {
            const std::int32_t n = std::min(part, count - first);
            std::memset(buffer, 0, WORK_BUFFER_BYTES);
            // A stride equal to the pixel size means the pixels lie side by side and convert in
            // one call; with any other stride each has to be fetched separately.
            if (scan->viewStride() == pixBytesPerPixel[from]) {
                toGreyRun(from, scan->pixelAt(first), buffer, n);
            } else {
                for (std::int32_t i = 0; i < n; ++i) toGreyRun(from, scan->pixelAt(first + i), buffer + 2 * i, 1);
            }
            thresholdGreyRun(buffer, n);
            // Handed over as alpha plus grey, whatever the scan's type was.
            storeRunInto(edit, first, GRAYA8, buffer, n);
        }
        return;
    }
    // Pixel by pixel: the stored grey compared as it is. A grey without
    // alpha reads as opaque, a one-channel pixel as its alpha and value.
    const PixToIntFn read =
        from > 0 && from < PIX_CONVERTER_TYPES ? pixToAlphaIntTable[static_cast<std::size_t>(from) * 15 + GRAYA8] : nullptr;
    // These types carry two bytes, alpha then value, and are read by hand below.
    const bool single = from >= RED && from <= VALUE;
    if (!read && from != GRAY8 && !single) {
        // A type the engine reads no grey of passes as it is.
        for (std::int32_t i = 0; i < count && !statusFailed(); ++i) storeRunInto(edit, i, from, scan->pixelAt(i), 1);
        return;
    }
    // May be null for a work type without a packer; the loop then hands over alpha plus grey
    // instead.
    const IntToPixFn pack = alphaIntToPixTable[static_cast<std::size_t>(work) * 15 + GRAYA8];
    const std::int32_t t = viewThreshold();
    const std::size_t wb = static_cast<std::size_t>(pixBytesPerPixel[work]);
    u8 pixel[BLACK_PIXEL_BYTES];
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        const u8* p = scan->pixelAt(i);
        std::int32_t values[8] = {};
        if (read) {
            read(p, values);
        } else if (from == GRAY8) {
            values[0] = 255;
            values[1] = p[0];
        } else {
            values[0] = p[0];
            values[1] = p[1];
        }
        const std::int32_t a = values[0];
        // No division by alpha here, unlike thresholdGreyRun. With threshold 127, a stored grey of
        // 100 at alpha 128 turns black on this branch, while a colour run would raise it to 199
        // and make it white.
        values[1] = a != 0 && values[1] > t ? a : 0;
        if (pack) {
            // Clears the pixel first, so bytes the packer does not set are 0 and not left from the
            // previous pixel.
            std::memset(pixel, 0, wb);
            pack(pixel, values);
            storeRunInto(edit, i, work, pixel, 1);
        } else {
            const u8 grey[2] = {static_cast<u8>(a), static_cast<u8>(values[1])};
            storeRunInto(edit, i, GRAYA8, grey, 1);
        }
    }
}

// ----- The whole-area road

void CONVERT_TO_BW_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    if (box.isEmpty() || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const std::int32_t b = pixBytesPerPixel[type];
    const std::int32_t width = box.viewWidth();
    // Destination rows are packed without padding; the source advances by row_bytes.
    const std::size_t out_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    // Filled once before the rows, as the threshold does not change during the call.
    fillLimits();
    const std::uint16_t* limit = limits_;
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row) {
        const u8* s = src;
        u8* d = dst;
        switch (type) {
            case RGBA8:
                for (std::int32_t x = 0; x < width; ++x, s += 4, d += 4) {
                    const std::uint32_t a = s[0];
                    const std::uint32_t g = pixkern::rgbaGrayInt(s);
                    // One comparison replaces the un-premultiplying division for each pixel. A
                    // clear pixel gives 0 on either side, so it comes out as four zero bytes.
                    const u8 v = static_cast<u8>(g >= limit[a] ? a : 0);
                    d[0] = static_cast<u8>(a);
                    d[1] = d[2] = d[3] = v;
                }
                break;
            case GRAYA8:
                for (std::int32_t x = 0; x < width; ++x, s += 2, d += 2) {
                    const std::uint32_t a = s[0];
                    d[0] = static_cast<u8>(a);
                    d[1] = static_cast<u8>(s[1] >= limit[a] ? a : 0);
                }
                break;
            case CMYKA8: {
                // Row by row through the converters, in buffers of pixels.
                constexpr std::int32_t part = WORK_BUFFER_BYTES / 2;
                u8 grey[WORK_BUFFER_BYTES];
                for (std::int32_t first = 0; first < width; first += part) {
                    const std::int32_t n = std::min(part, width - first);
                    toGreyRun(CMYKA8, s + static_cast<std::ptrdiff_t>(first) * 5, grey, n);
                    for (std::int32_t i = 0; i < n; ++i) {
                        const std::uint32_t a = grey[2 * i];
                        // The grey buffer is changed in place and its alpha bytes stay, as the way
                        // back and the clearing below both need them.
                        grey[2 * i + 1] = static_cast<u8>(grey[2 * i + 1] >= limit[a] ? a : 0);
                    }
                    fromGreyRun(CMYKA8, grey, d + static_cast<std::ptrdiff_t>(first) * 5, n);
                    // A clear pixel must end as five zero bytes, whatever the converter wrote for
                    // its inks.
                    for (std::int32_t i = 0; i < n; ++i)
                        if (grey[2 * i] == 0) std::memset(d + static_cast<std::ptrdiff_t>(first + i) * 5, 0, 5);
                }
                break;
            }
            default: {
                // No converter to grey: each pixel as the per-pixel branch
                // gives it, or as it is when the engine reads no grey of it.
                const PixToIntFn read = pixToAlphaIntTable[static_cast<std::size_t>(type) * 15 + GRAYA8];
                const IntToPixFn pack = alphaIntToPixTable[static_cast<std::size_t>(type) * 15 + GRAYA8];
                if (!read || !pack) {
                    // Copies the whole row at once, clear pixels included, then leaves the switch
                    // for the next row.
                    std::memcpy(dst, src, out_row);
                    break;
                }
                const std::int32_t t = viewThreshold();
                for (std::int32_t x = 0; x < width; ++x, s += b, d += b) {
                    std::int32_t values[8] = {};
                    read(s, values);
                    const std::int32_t a = values[0];
                    // Compares the stored grey directly with the threshold, as the per-pixel
                    // branch of _applyEffect does, so the limits table is not used here.
                    values[1] = a != 0 && values[1] > t ? a : 0;
                    std::memset(d, 0, static_cast<std::size_t>(b));
                    pack(d, values);
                }
                break;
            }
        }
    }
}

void CONVERT_TO_BW_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CONVERT_TO_BW_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean CONVERT_TO_BW_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o =
        other && other->viewClassId() == CLASS_ID ? dynamic_cast<const CONVERT_TO_BW_EFFECT*>(other) : nullptr;
    // The threshold alone decides; two effects with different histogram counts are still
    // equivalent.
    return o && o->viewThreshold() == viewThreshold() ? TRUE : FALSE;
}

void CONVERT_TO_BW_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<CONVERT_TO_BW_EFFECT*>(other) : nullptr;
    // Copying onto itself or without a body on either side does nothing.
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setThreshold(viewThreshold());
    // Moves the counts from body to body by way of this effect's working copy. The target's own
    // working copy catches up when it next reads its body.
    histograms_.readImage(viewBody() + HISTOGRAMS_OFFSET);
    histograms_.writeImage(o->viewBody() + HISTOGRAMS_OFFSET);
    copyPointParametersTo(o);
}

Boolean CONVERT_TO_BW_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Interpolates only if the effect has a later version in the second file than in the first;
    // otherwise the caller gets FALSE and the threshold stays.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_to <= v_from) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    // The second object is fetched only after the first succeeded, so the first failure is the one
    // that remains reported.
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<CONVERT_TO_BW_EFFECT*>(first);
    const auto* b = dynamic_cast<CONVERT_TO_BW_EFFECT*>(second);
    if (!a || !b) return FALSE;
    const std::int32_t t1 = a->viewThreshold(), t2 = b->viewThreshold();
    // Truncates toward zero: from 100 to 201 at t = 0.5 gives 150.5, stored as 150. Only the
    // threshold is interpolated; the histogram is left alone.
    setThreshold(static_cast<std::int32_t>(static_cast<float>(t2 - t1) * t + static_cast<float>(t1)));
    return TRUE;
}

// ---------------------------------------------------------------------------
// CONVERT_TO_BW_OP

CONVERT_TO_BW_EFFECT* CONVERT_TO_BW_OP::viewBwEffect() const noexcept {
    // Null when the op has no effect or one of another class, which is why each caller tests the
    // result.
    return dynamic_cast<CONVERT_TO_BW_EFFECT*>(viewEffect());
}

void CONVERT_TO_BW_OP::setThreshold(std::int32_t threshold) noexcept {
    if (CONVERT_TO_BW_EFFECT* effect = viewBwEffect()) effect->setThreshold(threshold);
}

void CONVERT_TO_BW_OP::viewThreshold(GEOM_INTERP** interp, std::int32_t* threshold) const noexcept {
    if (interp) *interp = const_cast<CONVERT_TO_BW_OP*>(this)->viewBrush();
    if (threshold) {
        const CONVERT_TO_BW_EFFECT* effect = viewBwEffect();
        *threshold = effect ? effect->viewThreshold() : CONVERT_TO_BW_EFFECT::DEFAULT_THRESHOLD;
    }
}

void CONVERT_TO_BW_OP::clearHistogram() noexcept {
    if (CONVERT_TO_BW_EFFECT* effect = viewBwEffect()) effect->clearHistogram();
}

void CONVERT_TO_BW_OP::updateHistogram(Boolean recompute) {
    ENGINE_ROUTINE;
    CONVERT_TO_BW_EFFECT* effect = viewBwEffect();
    if (!recompute) {
        // Without a recount the op just shows what the effect's body already holds, or nothing if
        // there is no effect.
        histogram_ = effect ? effect->viewHistogram() : nullptr;
        return;
    }
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // With no current picture the op keeps the histogram pointer it had.
    if (!picture) return;
    // Points at the effect's own member, so the recounts below show through it without setting it
    // again.
    histogram_ = effect ? effect->viewHistogram() : nullptr;
    GEOM_INTERP* interp = nullptr;
    // theSession needs no test here: a picture can only have come from it.
    theSession->viewFillInterp(&interp);
    if (statusFailed() || !interp || !effect) return;
    REGION_LAYER* layer = picture->viewRegionLayer();
    REGION_LIST* regions = layer ? layer->viewRegionList() : nullptr;
    // With no regions in the picture, its whole frame is counted.
    if (!regions || regions->viewCount() == 0) {
        GEOM_COMP* frame = nullptr;
        picture->viewPictureShape(&frame);
        interp->setShape(frame);
        if (statusFailed()) return;
        effect->recountHistogram(interp);
        return;
    }
    // The regions are gathered first, so the list's cursor is already restored when shapes are set
    // and pixels counted.
    std::vector<REGION*> shown;
    regions->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (regions->viewFirst(&member, &found); found && !statusFailed(); regions->viewNext(&member, &found)) {
        // Members that are not regions are passed over. If none is a region, the loop below runs
        // zero times and the stored counts stay.
        if (auto* region = dynamic_cast<REGION*>(member)) shown.push_back(region);
    }
    // popCursor has to balance pushCursor after a failed walk too, so the early return waits until
    // after it.
    if (statusFailed()) openLevel();
    regions->popCursor();
    if (statusFailed()) return;
    // The first region recounts, every further one adds its area.
    bool first = true;
    for (REGION* region : shown) {
        interp->setShape(region->viewShape());
        if (statusFailed()) return;
        if (first) {
            effect->recountHistogram(interp);
        } else {
            effect->addToHistogram(interp);
        }
        first = false;
        // Stops at the first failure; the body then holds the counts of the regions done so far.
        if (statusFailed()) return;
    }
}

void registerThresholdClasses() {
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_BW_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Uses the non-throwing form, so a lack of memory comes
                                          // back to the factory as null.
                                          return new (std::nothrow) CONVERT_TO_BW_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_BW_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONVERT_TO_BW_OP(ic);
                                      });
    // Ties the operation to its effect in the catalogue, after both classes are known to the
    // factory.
    registerEffectPairOf<CONVERT_TO_BW_OP, CONVERT_TO_BW_EFFECT>();
    // The session's op of the Threshold command.
    registerCachedObject("ConvertToBwOp", makeCachedObject<CONVERT_TO_BW_OP>);
}
