// Contrast map: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/contrast_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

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
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Maps colour bytes through four lookup tables built from five sets of levels: set 0 is the master
// curve, and sets 1 to 4 each add their own departure from the straight line for one colour byte.
// Parameters and histogram counts live in the effect's body, which readBody and writeBody convert
// to and from a CONTRAST_MAP_PARAMS, while _copyParams filters what callers pass in or get out.
// initEffect builds the tables and has to precede transformRun and _updatePixels, which only look
// levels up. The operation also chooses the area whose pixels are counted for the histogram.
constexpr const char* LOC_DUPLICATE = "CONTRAST_MAP_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr float ONE_TWELFTH = 0.083333336f;

// A NaN fails both comparisons, so it counts as out of range here and in the midtone test below.
bool inUnit(float v) noexcept { return v >= 0.0f && v <= 1.0f; }

bool setInRange(const CONTRAST_LEVELS& s) noexcept {
    return inUnit(s.black_in) && inUnit(s.white_in) && s.midtone >= 0.0f && s.midtone <= 11.0f &&
           inUnit(s.black_out) && inUnit(s.white_out);
}

// The curve of a set: constant parts as whole numbers, sloped parts in
// floating point, unrounded.
void levelsCurve(const CONTRAST_LEVELS& set, double out[256]) noexcept {
    // The ends are cut to whole levels for placing the pieces, while the slopes use the unrounded
    // fractions. Sets read straight from the body are not range checked, so the loops limit their
    // indices to 0..255 themselves.
    const double b_in = set.black_in, w_in = set.white_in, mid = set.midtone;
    const double b_out = set.black_out, w_out = set.white_out;
    const auto ib = static_cast<std::int32_t>(set.black_in * 255.0f);
    const auto iw = static_cast<std::int32_t>(set.white_in * 255.0f);
    const double low = static_cast<std::int32_t>(set.black_out * 255.0f);
    const double high = static_cast<std::int32_t>(set.white_out * 255.0f);
    // Tested first, so equal outputs give a flat curve even when the input ends coincide as well.
    if (set.black_out == set.white_out) {
        for (int i = 0; i < 256; ++i) out[i] = low;
        return;
    }
    // Whole levels are compared, not fractions: 0.5 and 0.501 both become 127, giving low up to
    // 126 and high from 127. Equal ends would otherwise divide by zero in the slope below.
    if (ib == iw) {
        for (int i = 0; i < 256; ++i) out[i] = i < ib ? low : high;
        return;
    }
    // Both axes are scaled by 255, so a slope between fractions also holds between levels.
    const auto s = static_cast<float>((w_out - b_out) / (w_in - b_in));
    for (int i = 0; i <= std::min(ib, 255); ++i)
        if (i >= 0) out[i] = low;
    // next is the first level not yet written, and it only moves up. When black_in lies above
    // white_in the sloped loops find nothing to do: ends 200 and 100 give low through 200 and high
    // from 201.
    std::int32_t next = std::max(ib + 1, 0);
    // A midtone within 0.01 of 1 is one straight line. With inputs 0.2 to 0.8 (levels 51 and 204)
    // and outputs 0 to 1, level 100 becomes 49 x 1.667, about 81.7.
    if (std::fabs(mid - 1.0) < 0.01) {
        for (std::int32_t i = next; i <= std::min(iw, 255); ++i) out[i] = (i - ib) * static_cast<double>(s) + low;
        next = std::max(next, iw + 1);
    } else {
        // Any other midtone bends the line at k: a twelfth of the way along the input range when
        // above 1, nine tenths along when below.
        const double k = mid > 1.0 ? b_in + (w_in - b_in) * static_cast<double>(ONE_TWELFTH) : b_in + (w_in - b_in) * 0.9;
        const double y = b_out + (k - b_in) * static_cast<double>(s);
        // e is the output at the bend. Above 1 it is lifted from the straight line towards
        // white_out by midtone twelfths, at most 11/12 for a midtone in range; below 1 it sinks
        // towards black_out, which it reaches at midtone 0. Over full ranges, midtone 6 puts the
        // bend at 0.083 with output 0.542.
        const auto e = static_cast<float>(mid > 1.0 ? y + (w_out - y) * mid * static_cast<double>(ONE_TWELFTH)
                                                    : y - (y - b_out) * (1.0 - mid));
        const auto ik = static_cast<std::int32_t>(k * 255.0);
        const auto first = static_cast<float>((static_cast<double>(e) - b_out) / (k - b_in));
        for (std::int32_t i = next; i <= std::min(ik, 255); ++i) out[i] = (i - ib) * static_cast<double>(first) + low;
        next = std::max(next, ik + 1);
        // The second piece starts again from the bend's whole level. For midtone 6 over full
        // ranges the slopes are 6.5 and 0.5, the bend is at level 21 and base is 138: level 10
        // gives 65 and level 121 gives 188. Cutting to whole levels can overshoot: midtone 0.5
        // gives 26 x 5.5 + 114 = 257 at level 255, which initEffect's clamp takes back.
        const auto second = static_cast<float>((w_out - static_cast<double>(e)) / (w_in - k));
        const double base = static_cast<std::int32_t>(e * 255.0f);
        for (std::int32_t i = next; i <= std::min(iw, 255); ++i) out[i] = (i - ik) * static_cast<double>(second) + base;
        next = std::max(next, iw + 1);
    }
    for (std::int32_t i = std::max(next, 0); i < 256; ++i) out[i] = high;
}

}  // namespace

// ---------------------------------------------------------------------------
// CONTRAST_MAP_EFFECT

CONTRAST_MAP_EFFECT::CONTRAST_MAP_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A loaded effect keeps its stored parameters; the defaults are for new ones only.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setToDefault();
}

CONTRAST_MAP_PARAMS CONTRAST_MAP_EFFECT::readBody() const {
    CONTRAST_MAP_PARAMS p;
    if (!viewBody()) return p;
    p.channel = viewBodyInt32(CHANNEL_OFFSET);
    for (int s = 0; s < 5; ++s) {
        // A set takes 20 bytes, five floats in the order read here, so set 3 starts 60 bytes after
        // the first. writeBody must keep the same order. Values come back as stored, without a
        // range check.
        const std::size_t at = SETS_OFFSET + 20 * static_cast<std::size_t>(s);
        p.sets[s] = CONTRAST_LEVELS{viewBodyFloat(at), viewBodyFloat(at + 4), viewBodyFloat(at + 8),
                                    viewBodyFloat(at + 12), viewBodyFloat(at + 16)};
    }
    p.histograms.readImage(viewBody() + HISTOGRAMS_OFFSET);
    return p;
}

void CONTRAST_MAP_EFFECT::writeBody(const CONTRAST_MAP_PARAMS& p) {
    if (!viewBody()) return;
    setBodyInt32(CHANNEL_OFFSET, p.channel);
    for (int s = 0; s < 5; ++s) {
        const std::size_t at = SETS_OFFSET + 20 * static_cast<std::size_t>(s);
        setBodyFloat(at, p.sets[s].black_in);
        setBodyFloat(at + 4, p.sets[s].white_in);
        setBodyFloat(at + 8, p.sets[s].midtone);
        setBodyFloat(at + 12, p.sets[s].black_out);
        setBodyFloat(at + 16, p.sets[s].white_out);
    }
    p.histograms.writeImage(viewBody() + HISTOGRAMS_OFFSET);
}

void CONTRAST_MAP_EFFECT::setToDefault() {
    if (!viewBody()) return;
    // The body is read first so that the histogram counts survive; only the channel and the five
    // sets are reset.
    CONTRAST_MAP_PARAMS p = readBody();
    p.channel = 0;
    for (CONTRAST_LEVELS& s : p.sets) s = CONTRAST_LEVELS{};
    writeBody(p);
}

void CONTRAST_MAP_EFFECT::_copyParams(const CONTRAST_MAP_PARAMS& from, CONTRAST_MAP_PARAMS& to) noexcept {
    to.channel = from.channel;
    to.histograms = from.histograms;
    // A set is taken whole or not at all: one value out of range leaves the destination's set as
    // it was. The channel and the counts are copied unchecked.
    for (int s = 0; s < 5; ++s)
        if (setInRange(from.sets[s])) to.sets[s] = from.sets[s];
}

void CONTRAST_MAP_EFFECT::viewParams(CONTRAST_MAP_PARAMS* out) const {
    if (!out) return;
    // For a set refused by _copyParams, the caller's structure keeps what it held before the call.
    _copyParams(readBody(), *out);
}

void CONTRAST_MAP_EFFECT::setParams(const CONTRAST_MAP_PARAMS& in) {
    // Starting from the stored values means that a refused set keeps its previous levels in the
    // body.
    CONTRAST_MAP_PARAMS body = readBody();
    _copyParams(in, body);
    writeBody(body);
}

HISTOGRAM_ARRAY CONTRAST_MAP_EFFECT::viewStoredHistograms() const { return readBody().histograms; }

void CONTRAST_MAP_EFFECT::viewHistogram(const HISTOGRAM_ARRAY** out, GEOM_INTERP* interp, Boolean recompute) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    if (!viewBody()) return;
    if (recompute) {
        HISTOGRAM_ARRAY counts;
        Otype type = 0;
        PIX_STORE* store = nullptr;
        // After a failure the body holds the new counts but *out stays null, so a caller can tell
        // the two results apart.
        counts.updateHistogramArr(interp, TRUE, TRUE, type, store);
        // What was counted stays, also a partial count (the caller sees the
        // failure).
        counts.writeImage(viewBody() + HISTOGRAMS_OFFSET);
        if (statusFailed()) return;
    }
    // The result points at a member of this effect: the next successful call overwrites it, and it
    // must not outlive the effect.
    shown_ = readBody().histograms;
    if (out) *out = &shown_;
}

void CONTRAST_MAP_EFFECT::_computeLevelsTable(const CONTRAST_LEVELS& set, std::int32_t table[256]) noexcept {
    double curve[256];
    levelsCurve(set, curve);
    // Truncated, not rounded: 81.7 becomes 81.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::int32_t>(curve[i]);
}

void CONTRAST_MAP_EFFECT::_addChannelLevels(const CONTRAST_LEVELS& set, std::int32_t table[256]) noexcept {
    double curve[256];
    levelsCurve(set, curve);
    // Adds how far the channel's curve lies from the straight line at the same input level, so a
    // channel curve equal to its input changes nothing. A master value of 100 at level 80 with a
    // channel curve of 90.5 gives 110.5, cut to 110.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::int32_t>(table[i] + curve[i] - i);
}

void CONTRAST_MAP_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const CONTRAST_MAP_PARAMS p = readBody();
    std::int32_t master[256];
    _computeLevelsTable(p.sets[0], master);
    for (int c = 0; c < 4; ++c) {
        // Each table starts from its own copy of the master, because _addChannelLevels changes the
        // table in place.
        std::memcpy(tables_[c], master, sizeof master);
        _addChannelLevels(p.sets[c + 1], tables_[c]);
        // The sum can leave the byte range, for instance a master value of 240 raised by 30.
        // Without the clamp the later casts to a byte would wrap 270 round to 14.
        for (std::int32_t& v : tables_[c]) v = std::clamp(v, 0, 255);
    }
}

void CONTRAST_MAP_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    const std::int32_t b = viewBytesPerPixel();
    // A one-byte pixel has no colour bytes after its first byte, so it stays unchanged.
    if (b <= 1) return;
    const int colours = std::min(b - 1, 4);
    for (std::int32_t i = 0; i < count; ++i, pixels += b) {
        // Clear pixels are skipped here, whereas _updatePixels writes their colours as 0. Other
        // bytes are looked up as they stand, without the scaling by alpha done on that road.
        if (pixels[0] == 0) continue;
        for (int c = 1; c <= colours; ++c) pixels[c] = static_cast<std::uint8_t>(tables_[c - 1][pixels[c]]);
    }
}

void CONTRAST_MAP_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void CONTRAST_MAP_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // Checks the type before it is used as an index; an unknown type or an empty box leaves dst
    // unwritten.
    const std::int32_t n = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (n <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    const int colours = std::min(n - 1, 4);
    // src moves by whole store rows and s walks within one, while dst runs on without a reset, so
    // the result rows are packed.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes) {
        const std::uint8_t* s = src;
        for (std::int32_t x = 0; x < width; ++x, s += n, dst += n) {
            const int a = s[0];
            dst[0] = static_cast<std::uint8_t>(a);
            // For one-byte pixels the loop has no turns, and the byte already copied to dst[0] is
            // the whole result.
            if (a == 0 || n == 1) {
                for (int c = 1; c < n; ++c) dst[c] = 0;
                continue;
            }
            if (a == 255) {
                // v x 255 / 255 and T x 255 / 255 are v and T.
                for (int c = 1; c <= colours; ++c) dst[c] = static_cast<std::uint8_t>(tables_[c - 1][s[c]]);
                continue;
            }
            // The index min(v x 255 / a, 255) looked up; T x a / 255 as
            // (p + 1 + (p >> 8)) >> 8, the same quotient for every p up to
            // 255 x 255.
            const std::uint8_t* level = histogramLevelRow(a);
            for (int c = 1; c <= colours; ++c) {
                // With a = 128, a byte of 64 looks up level 127. If the table gives 200 there, p
                // is 25600 and the result 100. Because table entries stop at 255, no result
                // exceeds the pixel's alpha.
                const int p = tables_[c - 1][level[s[c]]] * a;
                dst[c] = static_cast<std::uint8_t>((p + 1 + (p >> 8)) >> 8);
            }
        }
    }
}

void CONTRAST_MAP_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CONTRAST_MAP_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean CONTRAST_MAP_EFFECT::isEquivalent(const EFFECT* other) {
    // The class is settled before the cast below, which does no check of its own.
    if (!other || other->viewClassId() != CLASS_ID || !POINT_EFFECT::isEquivalent(other)) return FALSE;
    const auto* o = static_cast<const CONTRAST_MAP_EFFECT*>(other);
    if (!viewBody() || !o->viewBody()) return FALSE;
    // The sets are compared as raw bytes, so 0.0 and -0.0 count as different. The histograms come
    // last because they need both bodies decoded, which a difference in the channel or sets
    // avoids.
    return std::memcmp(viewBody() + CHANNEL_OFFSET, o->viewBody() + CHANNEL_OFFSET, 4) == 0 &&
                   std::memcmp(viewBody() + SETS_OFFSET, o->viewBody() + SETS_OFFSET, 100) == 0 &&
                   readBody().histograms == o->readBody().histograms
               ? TRUE
               : FALSE;
}

void CONTRAST_MAP_EFFECT::copyParametersTo(EFFECT* other) {
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    auto* o = static_cast<CONTRAST_MAP_EFFECT*>(other);
    // Going through setParams applies the range check again, so a stored set out of range does not
    // replace the other effect's set.
    o->setParams(readBody());
    copyPointParametersTo(other);
}

Boolean CONTRAST_MAP_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // The entity must have a later version in the second file; otherwise nothing is blended and
    // the body stays as it is.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<CONTRAST_MAP_EFFECT*>(first);
    const auto* b = dynamic_cast<CONTRAST_MAP_EFFECT*>(second);
    if (!a || !b) return FALSE;
    // viewParams leaves out sets that are out of range, so those keep the initial values of pa or
    // pb in the blend.
    CONTRAST_MAP_PARAMS pa, pb;
    a->viewParams(&pa);
    b->viewParams(&pb);
    CONTRAST_MAP_PARAMS mine = readBody();
    // The channel and the counts step over to the first file's values without blending.
    mine.channel = pa.channel;
    mine.histograms = pa.histograms;
    // A stored channel outside 0..4 is read as the master set.
    const int c = pa.channel >= 0 && pa.channel <= 4 ? pa.channel : 0;
    const auto mix = [t](float x, float y) { return x + (y - x) * t; };
    // Only the set of the first file's channel is blended, even if the second file names another
    // channel; the other four sets stay this effect's own.
    const CONTRAST_LEVELS& x = pa.sets[c];
    const CONTRAST_LEVELS& y = pb.sets[c];
    mine.sets[c] = CONTRAST_LEVELS{mix(x.black_in, y.black_in), mix(x.white_in, y.white_in), mix(x.midtone, y.midtone),
                                   mix(x.black_out, y.black_out), mix(x.white_out, y.white_out)};
    writeBody(mine);
    return TRUE;
}

// ---------------------------------------------------------------------------
// CONTRAST_MAP_OP

CONTRAST_MAP_EFFECT* CONTRAST_MAP_OP::viewContrastMapEffect() const noexcept {
    return dynamic_cast<CONTRAST_MAP_EFFECT*>(viewEffect());
}

void CONTRAST_MAP_OP::view(const HISTOGRAM_ARRAY** out, Boolean recompute) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    CONTRAST_MAP_EFFECT* effect = viewContrastMapEffect();
    if (!effect) return;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // Without a session the picture is still null and the call ends here with the stored counts,
    // so the code below can use theSession without testing it.
    if (!picture || !recompute) {
        effect->viewHistogram(out, nullptr, FALSE);
        return;
    }
    GEOM_INTERP* interp = viewBrush();
    // The op's own interpreter is preferred; the session's fill interpreter is the fallback.
    if (!interp) theSession->viewFillInterp(&interp);
    if (statusFailed() || !interp) return;
    REGION_LAYER* layer = picture->viewRegionLayer();
    REGION_LIST* regions = layer ? layer->viewRegionList() : nullptr;
    GEOM_COMP* area = nullptr;
    REGION* first = nullptr;
    std::int32_t shown = 0;
    if (regions) {
        // The walk below moves the list's cursor, so its position is saved first and restored by
        // popCursor.
        regions->pushCursor();
        if (statusFailed()) return;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        // The walk goes on to the end rather than stopping at the first region, since the count
        // decides between no region, one region and an error.
        for (regions->viewFirst(&member, &found); found && !statusFailed(); regions->viewNext(&member, &found)) {
            if (auto* region = dynamic_cast<REGION*>(member)) {
                if (!first) first = region;
                ++shown;
            }
        }
        // The cursor is popped after a failed walk too, to balance pushCursor; the extra level is
        // opened only when a failure is pending.
        if (statusFailed()) openLevel();
        regions->popCursor();
        if (statusFailed()) return;
    }
    // With two or more regions no single area can be chosen, so the call reports the error before
    // anything is counted and the stored histogram stays.
    if (shown >= 2) {
        reportError(CONTRAST_MAP_TWO_REGIONS, MSG_CONTRAST_MAP_TWO_REGIONS, LOC_CONTRAST_MAP_VIEW);
        return;
    }
    // A single region limits the count to its shape; with no region the whole picture's shape is
    // used.
    if (first) {
        area = first->viewShape();
    } else {
        picture->viewPictureShape(&area);
    }
    // The shape must be set before viewHistogram, which passes this interpreter on to the
    // counting. Nothing here puts its previous shape back.
    interp->setShape(area);
    if (statusFailed()) return;
    effect->viewHistogram(out, interp, TRUE);
}

void CONTRAST_MAP_OP::viewParams(GEOM_INTERP** interp, CONTRAST_MAP_PARAMS* out) const {
    if (interp) *interp = viewBrush();
    // Without an effect, out is left untouched, so the caller should fill it beforehand.
    if (const CONTRAST_MAP_EFFECT* effect = viewContrastMapEffect()) effect->viewParams(out);
}

void CONTRAST_MAP_OP::setParams(const CONTRAST_MAP_PARAMS& in) {
    if (CONTRAST_MAP_EFFECT* effect = viewContrastMapEffect()) effect->setParams(in);
}

void registerContrastMapClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<CONTRAST_MAP_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<CONTRAST_MAP_OP>();
    registerEffectPairOf<CONTRAST_MAP_OP, CONTRAST_MAP_EFFECT>();
    // The session's op of the Histogram command.
    registerCachedObject("ContrastMapOp", makeCachedObject<CONTRAST_MAP_OP>);
}
