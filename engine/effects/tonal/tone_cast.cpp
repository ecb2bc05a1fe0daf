// Tone Cast: the effect, its curves and tables, and its operation (the rules
// are in the header).
#include "engine/effects/tonal/tone_cast.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/premultiplied_levels.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_DUPLICATE = "TONE_CAST_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_MAP = "TONE_CAST_EFFECT::_setMapArray( int *map_array, const ChannelSpec chan_spec)";
constexpr const char* LOC_CHANNEL = "TONE_CAST_EFFECT::_setChannelArray( int *map_array, const ChannelSpec chan_spec)";

// Offsets in the body.
constexpr std::size_t CHANNEL_AT = TONE_CAST_EFFECT::PARAMS_OFFSET;
// The curve blocks follow the 4-byte channel word at a fixed stride. Block 0 is the master curve
// that goes into every colour table; block k from 1 on belongs to colour byte k of a pixel.
constexpr std::size_t specAt(int s) { return CHANNEL_AT + 4 + TONE_CAST_EFFECT::SPEC_BYTES * static_cast<std::size_t>(s); }
// Offsets inside one curve block: the smooth flag is the byte at 0, and the x and y arrays are 64
// bytes apart, room for 16 floats.
constexpr std::size_t NUM_PTS = 4;
constexpr std::size_t XS = 8;
constexpr std::size_t YS = 72;

// A level held to 0..1 (NaN as 0).
float heldLevel(float f) noexcept { return f > 1.0f ? 1.0f : f >= 0.0f ? f : 0.0f; }

// The smooth flag as its stored byte.
std::uint8_t smoothByte(std::int32_t mode) noexcept {
    // A plain cast would turn a mode of 256 into 0 and make a smooth curve straight, so a nonzero
    // mode that does not fit a byte is stored as 1.
    if (mode == 0) return 0;
    return mode > 0 && mode < 256 ? static_cast<std::uint8_t>(mode) : 1;
}

// The count is unsigned, so a negative stored count arrives as a huge number and is refused as
// well.
bool countCopied(std::uint32_t n) noexcept { return n >= 1 && n <= TONE_CURVE_MAX_POINTS; }

// y of a rendered curve at x: straight lines between its points, the first
// y before them and the last y beyond them.
float sampleCurve(const ToneCastCurve& curve, float x) noexcept {
    const std::int32_t n = curve.count;
    if (n <= 0) return 0.0f;
    // Written as a negated test so that a NaN x also takes the first y.
    if (!(x > curve.x[0])) return curve.y[0];
    for (std::int32_t j = 0; j + 1 < n; ++j) {
        if (x <= curve.x[j + 1]) {
            const float dx = curve.x[j + 1] - curve.x[j];
            // Keeps a zero or NaN width out of the division below. With points (0, 0) and (0.5,
            // 1), x = 0.25 gives 0 + 0.25 x 1 / 0.5 = 0.5.
            if (!(dx > 0.0f)) return curve.y[j + 1];
            return curve.y[j] + (x - curve.x[j]) * (curve.y[j + 1] - curve.y[j]) / dx;
        }
    }
    return curve.y[n - 1];
}

// One segment of a straight table: the levels s..e (held to the table) of
// the segment from (x0, y0) to (x1, y1), each given by write(i, value of
// the line before truncation: (i - s) slope + Y as a float).
template <class WRITE>
void walkSegment(float x0, float y0, float x1, float y1, WRITE write) {
    // Both axes run 0..1, so the slope holds for levels too. The caller must have checked x1 > x0,
    // or this divides by zero. From (0, 0) to (0.5, 1) the slope is 2, s is 0 and e is 127, and
    // level 100 gets 200.
    const float slope = (y1 - y0) / (x1 - x0);
    const auto s = static_cast<std::int32_t>(x0 * 255.0f);
    const auto e = static_cast<std::int32_t>(x1 * 255.0f);
    const auto y = static_cast<std::int32_t>(y0 * 255.0f);
    for (std::int32_t i = std::max(s, 0); i <= std::min(e, 255); ++i)
        write(i, static_cast<float>(i - s) * slope + static_cast<float>(y));
}

// count pixels of b bytes (alpha first), the pixel-vector rule in place:
// colour bytes of every pixel with some alpha looked up directly.
template <int B>
inline void lookUpDirect(std::uint8_t* p, std::int32_t count, int b, const std::uint8_t (*levels)[256]) {
    // A positive B fixes the pixel size at compile time; b counts only when B is 0.
    const int bytes = B > 0 ? B : b;
    for (std::int32_t i = 0; i < count; ++i, p += bytes) {
        // A table may map level 0 to something above 0, which would put colour into a clear pixel;
        // such pixels are skipped.
        if (p[0] == 0) continue;
        for (int k = 1; k < bytes; ++k) p[k] = levels[k - 1][p[k]];
    }
}

// count pixels of b bytes, the whole-area rule from src into the cleared
// dst: alpha kept, colours looked up un-premultiplied (a level the table
// keeps keeps its byte).
template <int B>
inline void lookUpUnpremultiplied(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, int b,
                                  const std::uint8_t (*levels)[256]) {
    const int bytes = B > 0 ? B : b;
    const std::uint8_t* unpremultiplied = unpremultipliedLevels();
    for (std::int32_t i = 0; i < count; ++i, src += bytes, dst += bytes) {
        const int a = src[0];
        dst[0] = static_cast<std::uint8_t>(a);
        // Only the alpha byte has been written here, so the colour bytes of a clear pixel are
        // whatever dst held; this is why dst must come in cleared.
        if (a == 0) continue;
        // At full alpha the premultiplied and the plain level are the same, so the table is used
        // without the way there and back.
        if (a == 255) {
            for (int k = 1; k < bytes; ++k) dst[k] = levels[k - 1][src[k]];
            continue;
        }
        // The un-premultiplied levels are laid out as 256 entries per alpha, so the row is picked
        // once per pixel and then indexed by the colour byte.
        const std::uint8_t* row = unpremultiplied + static_cast<std::size_t>(a) * 256;
        for (int k = 1; k < bytes; ++k) {
            const std::uint8_t u = row[src[k]];
            const std::uint8_t h = levels[k - 1][u];
            // A level the table keeps keeps its byte: the way back from the
            // un-premultiplied level would lose up to one.
            dst[k] = h == u ? src[k] : scaleByAlpha(h, a);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TONE_CAST_EFFECT

TONE_CAST_EFFECT::TONE_CAST_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // Only a detached new effect gets the default curves; an attached one keeps the body it came
    // with.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setToDefault();
}

TONE_CAST_PARAMS TONE_CAST_EFFECT::defaultParams() noexcept {
    TONE_CAST_PARAMS p;
    for (ToneCastChannelSpec& channel_curve : p.channel_curve) {
        channel_curve = ToneCastChannelSpec{};
        // Two points ending at (1, 1) with the mode left at its initial value; the remaining
        // points keep what the value-initialised spec gives them.
        channel_curve.num_pts = 2;
        channel_curve.x[1] = 1.0f;
        channel_curve.y[1] = 1.0f;
    }
    return p;
}

void TONE_CAST_EFFECT::setToDefault() {
    if (!viewBody()) return;
    const TONE_CAST_PARAMS fresh = defaultParams();
    setBodyInt32(CHANNEL_AT, fresh.channel);
    for (int s = 0; s < TONE_CAST_CURVES; ++s) {
        const std::size_t at = specAt(s);
        std::memset(viewBody() + at, 0, 4);  // straight, padding 0
        setBodyInt32(at + NUM_PTS, static_cast<std::int32_t>(fresh.channel_curve[s].num_pts));
        // All point slots are written, not just the two in use, because isEquivalent compares the
        // unused slots too.
        for (std::size_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
            setBodyFloat(at + XS + 4 * i, fresh.channel_curve[s].x[i]);
            setBodyFloat(at + YS + 4 * i, fresh.channel_curve[s].y[i]);
        }
    }
}

// Changes the stored body only. The lookup tables are built from it by initEffect, so new curves
// show in pixels after the next initEffect.
void TONE_CAST_EFFECT::setParams(const TONE_CAST_PARAMS* params) {
    if (!params || !viewBody()) return;
    setBodyInt32(CHANNEL_AT, params->channel);
    for (int s = 0; s < TONE_CAST_CURVES; ++s) {
        const ToneCastChannelSpec& channel_curve = params->channel_curve[s];
        // A curve whose count is 0 or too large is passed over and its stored block stays as it
        // was; interpolateObjects uses this to write a single curve.
        if (!countCopied(channel_curve.num_pts)) continue;
        const std::size_t at = specAt(s);
        viewBody()[at] = smoothByte(channel_curve.mode);
        setBodyInt32(at + NUM_PTS, static_cast<std::int32_t>(channel_curve.num_pts));
        // Slots past the count keep their earlier values.
        for (std::size_t i = 0; i < channel_curve.num_pts; ++i) {
            setBodyFloat(at + XS + 4 * i, channel_curve.x[i]);
            setBodyFloat(at + YS + 4 * i, channel_curve.y[i]);
        }
    }
}

namespace {

// Curve s of a body as it is stored (the count whatever it is; every x and
// y).
ToneCastChannelSpec storedCurve(const PERS_OBJECT& effect, int s) {
    ToneCastChannelSpec channel_curve;
    const std::size_t at = specAt(s);
    channel_curve.mode = effect.viewBody()[at];
    // The count is taken unchecked, so a caller must test it before using it as a loop bound.
    channel_curve.num_pts = static_cast<std::uint32_t>(effect.viewBodyInt32(at + NUM_PTS));
    for (std::size_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
        channel_curve.x[i] = effect.viewBodyFloat(at + XS + 4 * i);
        channel_curve.y[i] = effect.viewBodyFloat(at + YS + 4 * i);
    }
    return channel_curve;
}

}  // namespace

void TONE_CAST_EFFECT::viewParams(TONE_CAST_PARAMS* params) const {
    if (!params || !viewBody()) return;
    params->channel = viewBodyInt32(CHANNEL_AT);
    for (int s = 0; s < TONE_CAST_CURVES; ++s) {
        const ToneCastChannelSpec stored = storedCurve(*this, s);
        // A stored curve with an unusable count leaves the caller's curve untouched, so params
        // should hold sensible values before the call.
        if (!countCopied(stored.num_pts)) continue;
        ToneCastChannelSpec& channel_curve = params->channel_curve[s];
        channel_curve.mode = stored.mode;
        channel_curve.num_pts = stored.num_pts;
        for (std::size_t i = 0; i < stored.num_pts; ++i) {
            channel_curve.x[i] = stored.x[i];
            channel_curve.y[i] = stored.y[i];
        }
    }
}

void TONE_CAST_EFFECT::renderCurve(const ToneCastChannelSpec& channel_curve, ToneCastCurve& curve) {
    // The limits are applied to a copy, so stored or passed points outside 0..1 stay as they are
    // and only the rendering sees them held. Failures of the rendering are left on the status
    // stack for the caller to test.
    ToneCastChannelSpec held = channel_curve;
    for (std::size_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
        held.x[i] = heldLevel(held.x[i]);
        held.y[i] = heldLevel(held.y[i]);
    }
    VL_UTILITIES::handleToneCurve(held, curve);
}

// Writes the curve's output levels straight into the table, replacing what is there. Levels that
// no segment reaches are not written, so initEffect clears the table first.
void TONE_CAST_EFFECT::_setMapArray(std::int32_t* map_array, const ToneCastChannelSpec& chan_spec) {
    ENGINE_ROUTINE;
    ToneCastCurve curve;
    renderCurve(chan_spec, curve);
    if (statusFailed()) return;
    const std::int32_t n = curve.count;
    // A smooth curve rendered to the full number of steps has a y for each level and needs no
    // segments; y = 0.5 becomes 127, as 127.5 is truncated. With another count the points are
    // joined by straight lines below.
    if (chan_spec.mode != 0 && n == TONE_CURVE_STEPS) {
        for (std::int32_t i = 0; i < 256; ++i) map_array[i] = static_cast<std::int32_t>(curve.y[i] * 255.0f);
        return;
    }
    if (n < 2 || n > 255) {
        reportError(TONE_CAST_TABLE_FAILED, MSG_TONE_CAST_NUM_PTS, LOC_MAP);
        return;
    }
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        // x must rise strictly, since walkSegment divides by the difference. The test runs segment
        // by segment, so a failure can leave the table partly filled; initEffect stops on the
        // reported status.
        if (!(curve.x[k + 1] > curve.x[k])) {
            reportError(TONE_CAST_TABLE_FAILED, MSG_TONE_CAST_INPUT, LOC_MAP);
            return;
        }
        // Neighbouring segments share the level at their joint, and the later segment's value is
        // the one that stays.
        walkSegment(curve.x[k], curve.y[k], curve.x[k + 1], curve.y[k + 1],
                    [map_array](std::int32_t i, float line) { map_array[i] = static_cast<std::int32_t>(line); });
    }
}

// Adds to a table already filled by _setMapArray how far this channel's curve departs from the
// diagonal. If the master gives 140 at level 100 and the channel curve 127, the entry becomes 140
// + 127 - 100 = 167. A straight diagonal departs by 0 and leaves the master's table alone.
void TONE_CAST_EFFECT::_setChannelArray(std::int32_t* map_array, const ToneCastChannelSpec& chan_spec) {
    ENGINE_ROUTINE;
    ToneCastCurve curve;
    renderCurve(chan_spec, curve);
    if (statusFailed()) return;
    const std::int32_t n = curve.count;
    if (chan_spec.mode != 0 && n == TONE_CURVE_STEPS) {
        for (std::int32_t i = 0; i < 256; ++i)
            map_array[i] = map_array[i] + static_cast<std::int32_t>(255.0f * curve.y[i]) - i;
    } else {
        if (n < 2 || n > 256) {
            reportError(TONE_CAST_TABLE_FAILED, MSG_TONE_CAST_INPUT, LOC_CHANNEL);
            return;
        }
        for (std::int32_t k = 0; k + 1 < n; ++k) {
            if (!(curve.x[k + 1] > curve.x[k])) {
                reportError(TONE_CAST_TABLE_FAILED, MSG_TONE_CAST_INPUT, LOC_CHANNEL);
                return;
            }
            walkSegment(curve.x[k], curve.y[k], curve.x[k + 1], curve.y[k + 1],
                        [map_array](std::int32_t i, float line) {
                            // The sum is formed in float and truncated once, so the fraction of
                            // the line is not dropped before the table's value is added.
                            map_array[i] = static_cast<std::int32_t>(line - static_cast<float>(i) +
                                                                     static_cast<float>(map_array[i]));
                        });
        }
    }
    // Sums can leave the byte range: 240 + 230 - 200 is 270 and is held at 255. initEffect narrows
    // these entries to bytes and would otherwise wrap them to wrong levels.
    for (std::int32_t i = 0; i < 256; ++i) map_array[i] = std::clamp(map_array[i], 0, 255);
}

// Turns the stored curves into byte tables before pixels are processed. The master must go into
// the tables first, because the channel pass adds to what it finds there.
void TONE_CAST_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed() || !viewBody()) return;
    const ToneCastChannelSpec master = storedCurve(*this, 0);
    for (int k = 1; k < TONE_CAST_CURVES; ++k) {
        // Clears what an earlier initEffect left, which would otherwise survive at levels the
        // master curve does not reach.
        std::fill(std::begin(tables_[k]), std::end(tables_[k]), 0);
        _setMapArray(tables_[k], master);
        if (statusFailed()) return;
    }
    for (int k = 1; k < TONE_CAST_CURVES; ++k) {
        _setChannelArray(tables_[k], storedCurve(*this, k));
        if (statusFailed()) return;
        // The byte tables count from 0 while the curves count from 1: levels_[0] serves colour
        // byte 1, the one after alpha.
        for (int i = 0; i < 256; ++i) levels_[k - 1][i] = static_cast<std::uint8_t>(tables_[k][i]);
    }
}

const std::int32_t* TONE_CAST_EFFECT::viewTable(int k) const noexcept {
    // Index 0 is the master curve, which has no table of its own, so it gives null like an index
    // out of range.
    return k >= 1 && k < TONE_CAST_CURVES ? tables_[k] : nullptr;
}

void TONE_CAST_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    // The sizes 2, 4 and 5 have alpha in byte 0 followed by 1, 3 or 4 colour bytes; each gets a
    // loop with its size fixed.
    switch (viewBytesPerPixel()) {
        case 4:
            lookUpDirect<4>(pixels, count, 4, levels_);
            return;
        case 2:
            lookUpDirect<2>(pixels, count, 2, levels_);
            return;
        case 5:
            lookUpDirect<5>(pixels, count, 5, levels_);
            return;
        default:
            return;  // no alpha (GRAY8): unchanged
    }
}

void TONE_CAST_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void TONE_CAST_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // The type is checked before it indexes the size table; an unknown type ends with nothing
    // written.
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    // Destination rows follow one another without gaps, while source rows are row_bytes apart.
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed) {
        switch (b) {
            case 4:
                lookUpUnpremultiplied<4>(src, dst, width, b, levels_);
                break;
            case 2:
                lookUpUnpremultiplied<2>(src, dst, width, b, levels_);
                break;
            case 5:
                lookUpUnpremultiplied<5>(src, dst, width, b, levels_);
                break;
            default:
                std::memcpy(dst, src, packed);  // no alpha: unchanged
                break;
        }
    }
}

void TONE_CAST_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<TONE_CAST_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean TONE_CAST_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID || !other->viewBody() || !viewBody()) return FALSE;
    if (!POINT_EFFECT::isEquivalent(other) || other->viewBodyInt32(CHANNEL_AT) != viewBodyInt32(CHANNEL_AT))
        return FALSE;
    for (int s = 0; s < TONE_CAST_CURVES; ++s) {
        const ToneCastChannelSpec mine = storedCurve(*this, s);
        const ToneCastChannelSpec theirs = storedCurve(*other, s);
        if (mine.mode != theirs.mode || mine.num_pts != theirs.num_pts) return FALSE;
        // Floats are compared exactly and over all slots, so two effects that draw the same curve
        // but differ in an unused point count as different. The built tables take no part.
        for (std::size_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i)
            if (mine.x[i] != theirs.x[i] || mine.y[i] != theirs.y[i]) return FALSE;
    }
    return TRUE;
}

void TONE_CAST_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    auto* target = dynamic_cast<TONE_CAST_EFFECT*>(other);
    if (!target || !viewBody()) return;
    TONE_CAST_PARAMS p;
    p.channel = viewBodyInt32(CHANNEL_AT);
    // The curves are taken raw, but setParams then filters them: one with an unusable count leaves
    // the target's own curve in place, and points past the count are not carried over.
    for (int s = 0; s < TONE_CAST_CURVES; ++s) p.channel_curve[s] = storedCurve(*this, s);
    target->setParams(&p);
    copyPointParametersTo(other);
}

Boolean TONE_CAST_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to || !viewBody()) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Goes on only when the object is in a newer version in the second file; with equal or older
    // versions this effect is left unchanged and the answer is FALSE.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<TONE_CAST_EFFECT*>(first);
    const auto* b = dynamic_cast<TONE_CAST_EFFECT*>(second);
    if (!a || !b || !a->viewBody() || !b->viewBody()) return FALSE;
    const std::int32_t channel = a->viewBodyInt32(CHANNEL_AT);
    // A channel number outside the curves blends the master curve, but the number itself is still
    // stored as it was read.
    const int c = channel >= 0 && channel < TONE_CAST_CURVES ? channel : 0;
    const ToneCastChannelSpec sa = storedCurve(*a, c);
    const ToneCastChannelSpec sb = storedCurve(*b, c);
    // Both curves must render (their counts and order checked).
    ToneCastCurve ra, rb;
    renderCurve(sa, ra);
    if (!statusFailed()) renderCurve(sb, rb);
    if (statusFailed()) return FALSE;
    // The blend keeps the first version's smooth mode, whatever the second one has.
    ToneCastChannelSpec mixed = sa;
    // The version with more points supplies the x positions, so none of its points is lost, and
    // the other is sampled there. From a two-point diagonal to a curve with a point at (0.5, 0.8),
    // t = 0.5 samples 0.5 and stores 0.5 + 0.5 x 0.3 = 0.65.
    if (sa.num_pts < sb.num_pts) {
        mixed.num_pts = sb.num_pts;
        for (std::uint32_t i = 0; i < sb.num_pts; ++i) {
            const float x = sb.x[i];
            const float at = sampleCurve(ra, x);
            mixed.x[i] = x;
            mixed.y[i] = at + t * (sb.y[i] - at);
        }
    } else {
        // On equal counts the first version's x positions are kept; its stored y values move
        // towards the second's rendered curve, and t = 0 returns them as they were.
        for (std::uint32_t i = 0; i < sa.num_pts; ++i) {
            const float x = sa.x[i];
            mixed.x[i] = x;
            mixed.y[i] = sa.y[i] + t * (sampleCurve(rb, x) - sa.y[i]);
        }
    }
    // Only the channel and the blended curve are written.
    TONE_CAST_PARAMS only;
    only.channel = channel;
    for (int s = 0; s < TONE_CAST_CURVES; ++s) only.channel_curve[s].num_pts = 0;  // not copied
    only.channel_curve[c] = mixed;
    setParams(&only);
    return TRUE;
}

// ---------------------------------------------------------------------------
// TONE_CAST_OP

TONE_CAST_EFFECT* TONE_CAST_OP::viewToneCastEffect() const noexcept {
    // Null when the op has no effect or one of another class, so the callers below test it.
    return dynamic_cast<TONE_CAST_EFFECT*>(viewEffect());
}

void TONE_CAST_OP::setParams(const TONE_CAST_PARAMS* params) {
    if (TONE_CAST_EFFECT* effect = viewToneCastEffect()) effect->setParams(params);
}

void TONE_CAST_OP::viewParams(GEOM_INTERP** interp, TONE_CAST_PARAMS* params) const {
    // The interpreter is handed out even without an effect; params is then left as the caller set
    // it.
    if (interp) *interp = viewBrush();
    if (const TONE_CAST_EFFECT* effect = viewToneCastEffect()) effect->viewParams(params);
}

// Both classes need a load constructor, as the operation and its effect are separate persistent
// objects with their own class ids.
void registerToneCastClasses() {
    PERS_CLASS_FACTORY::registerClass(TONE_CAST_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) TONE_CAST_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(TONE_CAST_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) TONE_CAST_OP(ic);
                                      });
    registerEffectPairOf<TONE_CAST_OP, TONE_CAST_EFFECT>();
    // The session's op of the Tone Cast command.
    registerCachedObject("ToneCastOp", makeCachedObject<TONE_CAST_OP>);
}
