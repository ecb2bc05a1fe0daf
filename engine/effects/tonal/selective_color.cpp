// Selective colour correction: the effect, its record and its operation (the
// rules are in the header).
#include "engine/effects/tonal/selective_color.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/premultiplied_levels.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using u8 = std::uint8_t;

// Shifts the ink plates of pixels according to the colour classes they belong to. The persistent
// body holds the record; readRecord and writeRecord carry it between body and struct, and the
// setters, the check and the comparison work on struct copies. initEffect has to run before pixels
// are corrected: it turns the record into per-class arrays, which buildMoves packs into a short
// list for correctPixels. Both pixel roads, transformRun in place and _updatePixels from a source
// area into packed rows, end in correctPixels. Changing the record leaves the derived data as it
// was until the next initEffect.
constexpr const char* LOC_DUPLICATE = "SCC_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

// Offsets in the body.
constexpr std::size_t AT = SCC_EFFECT::PARAMS_OFFSET;
// The count and two further bytes come first, so correction 0 starts at body byte 16 and
// correction 39 ends at 16 + 40 x 32 = 1296, exactly the body size.
constexpr std::size_t CORRECTIONS = AT + 4;
constexpr std::size_t CORRECTION_BYTES = 32;

// The order must match the stored color2correct numbers, because buildMoves keeps the class index
// as a plain number and correctPixels switches on these names. CUSTOM has no case there and is
// handled by the default branch.
enum ColourClass : int { REDS, GREENS, BLUES, CYANS, MAGENTAS, YELLOWS, WHITES, GREYS, BLACKS, CUSTOM };

inline int atLeastZero(int v) noexcept { return v > 0 ? v : 0; }

inline int absolute(int v) noexcept { return v < 0 ? -v : v; }

}  // namespace

// ---------------------------------------------------------------------------
// The record

int SCC_EFFECT::heldCount(const SCC_PARAMS* params) noexcept {
    if (!params) return 0;
    // A stored count of -1 reads as 0 and one of 41 as 40, so loops bounded by this value stay
    // inside the corrections array.
    return std::clamp<int>(params->count, 0, SCC_PARAMS::MAX_CORRECTIONS);
}

void SCC_EFFECT::_copyParams(SCC_PARAMS* destination, const SCC_PARAMS* source) noexcept {
    if (!destination || !source) return;
    // The held count is what gets written, so a copy never passes on a count outside 0..40.
    // Destination corrections from n onwards keep their old contents, which setParams relies on.
    const int n = heldCount(source);
    destination->count = static_cast<std::int16_t>(n);
    for (int i = 0; i < n; ++i) {
        SCC_CORRECTION& d = destination->corrections[i];
        const SCC_CORRECTION& s = source->corrections[i];
        d.color2correct = s.color2correct;
        for (int c = 0; c < 4; ++c) d.color[c] = s.color[c];
        d.tolerance = s.tolerance;
        d.plate2change = s.plate2change;
        d.mode = s.mode;
        d.amount = s.amount;
    }
}

bool SCC_EFFECT::_sameParams(const SCC_PARAMS* a, const SCC_PARAMS* b) noexcept {
    // A missing record equals nothing, not even another missing one.
    if (!a || !b) return false;
    const int n = heldCount(a);
    if (n != heldCount(b)) return false;
    // Corrections are compared by position, so the same set in a different order counts as
    // different.
    for (int i = 0; i < n; ++i) {
        const SCC_CORRECTION& x = a->corrections[i];
        const SCC_CORRECTION& y = b->corrections[i];
        if (x.color2correct != y.color2correct || x.tolerance != y.tolerance || x.plate2change != y.plate2change ||
            x.mode != y.mode || x.amount != y.amount)
            return false;
        // The colour is compared for every class, although initEffect reads it for the custom
        // class alone.
        for (int c = 0; c < 3; ++c)
            if (x.color[c] != y.color[c]) return false;
    }
    return true;
}

void SCC_EFFECT::readRecord(SCC_PARAMS* params) const {
    // Without a body the caller's struct is left untouched; the callers here pass a
    // default-constructed one, which then reads as having no corrections.
    if (!params || !viewBody()) return;
    // The count is taken raw; whoever loops over the record has to go through heldCount.
    params->count = viewBodyInt16(AT);
    for (int i = 0; i < SCC_PARAMS::MAX_CORRECTIONS; ++i) {
        // For i = 2 this is 16 + 64 = body byte 80, with its tolerance at 100 and its amount at
        // 110.
        const std::size_t at = CORRECTIONS + CORRECTION_BYTES * static_cast<std::size_t>(i);
        SCC_CORRECTION& c = params->corrections[i];
        c.color2correct = viewBodyInt32(at);
        for (int k = 0; k < 4; ++k) c.color[k] = viewBodyFloat(at + 4 + 4 * static_cast<std::size_t>(k));
        c.tolerance = viewBodyInt16(at + 20);
        c.plate2change = viewBodyInt32(at + 24);
        c.mode = viewBody()[at + 28];
        c.amount = viewBodyInt16(at + 30);
    }
}

void SCC_EFFECT::writeRecord(const SCC_PARAMS* params) {
    if (!params || !viewBody()) return;
    setBodyInt16(AT, params->count);
    // All forty slots are written, used or not, so the caller must supply a complete record. Going
    // field by field leaves the uninterpreted body bytes as they are.
    for (int i = 0; i < SCC_PARAMS::MAX_CORRECTIONS; ++i) {
        const std::size_t at = CORRECTIONS + CORRECTION_BYTES * static_cast<std::size_t>(i);
        const SCC_CORRECTION& c = params->corrections[i];
        setBodyInt32(at, c.color2correct);
        for (int k = 0; k < 4; ++k) setBodyFloat(at + 4 + 4 * static_cast<std::size_t>(k), c.color[k]);
        setBodyInt16(at + 20, c.tolerance);
        setBodyInt32(at + 24, c.plate2change);
        viewBody()[at + 28] = c.mode;
        setBodyInt16(at + 30, c.amount);
    }
}

// ---------------------------------------------------------------------------
// SCC_EFFECT

SCC_EFFECT::SCC_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // Done before the attached test, since a loaded effect needs the table as much as a new one
    // does.
    computePercentTable();
    // A loaded effect stops here; going on would overwrite its stored record with the defaults.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setToDefault();
}

SCC_EFFECT::~SCC_EFFECT() { delete[] percent_; }

void SCC_EFFECT::computePercentTable() {
    ENGINE_ROUTINE;
    // Makes the call repeatable: initEffect asks again and gets the existing table at no cost.
    if (percent_) return;
    percent_ = new (std::nothrow) u8[PERCENT_TABLE_BYTES];
    if (!percent_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SCC_PERCENT_TABLE);
        return;
    }
    // The largest entry is 255 x 255 / 255 = 255, so every result fits a byte. Entry (200, 128) is
    // 25600 / 255, truncated to 100.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            percent_[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(b)] = static_cast<u8>(a * b / 255);
}

void SCC_EFFECT::setToDefault() {
    const SCC_PARAMS fresh;
    writeRecord(&fresh);
}

void SCC_EFFECT::setParams(const SCC_PARAMS* params) {
    if (!params || !viewBody()) return;
    SCC_PARAMS record;
    // The old record is read first because writeRecord stores all forty corrections; otherwise the
    // slots past the new count would be reset to defaults.
    readRecord(&record);
    _copyParams(&record, params);
    writeRecord(&record);
}

void SCC_EFFECT::viewParams(SCC_PARAMS* params) const {
    if (!params || !viewBody()) return;
    // Read into a local copy so that the caller's corrections past the count survive; readRecord
    // on the caller's struct would overwrite all forty.
    SCC_PARAMS record;
    readRecord(&record);
    _copyParams(params, &record);
}

void SCC_EFFECT::checkSCCParams() {
    ENGINE_ROUTINE;
    SCC_PARAMS record;
    readRecord(&record);
    // Only used corrections are checked, so leftovers past the count cannot make initEffect fail.
    const int n = heldCount(&record);
    for (int i = 0; i < n; ++i) {
        const SCC_CORRECTION& c = record.corrections[i];
        // The class and the plate later index the derived arrays in initEffect, so both ranges
        // must hold before that code runs.
        if (c.color2correct < 0 || c.color2correct >= CLASSES) {
            reportError(SCC_BAD_PARAMS, MSG_SCC_BAD_CLASS, LOC_SCC_CHECK);
            return;
        }
        if (c.plate2change < 0 || c.plate2change >= PLATES) {
            reportError(SCC_BAD_PARAMS, MSG_SCC_BAD_PLATE, LOC_SCC_CHECK);
            return;
        }
    }
}

void SCC_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // Checking comes before any array is cleared, so a bad record leaves the data of the last
    // successful initEffect in place.
    checkSCCParams();
    if (statusFailed()) return;
    computePercentTable();
    if (statusFailed()) return;
    std::memset(class_flag_, 0, sizeof class_flag_);
    std::memset(tolerance_, 0, sizeof tolerance_);
    std::memset(amount_, 0, sizeof amount_);
    // The modes are single bytes, so filling with 1 makes every entry relative.
    std::memset(mode_, 1, sizeof mode_);
    SCC_PARAMS record;
    readRecord(&record);
    const int n = heldCount(&record);
    // True even if every amount is 0; correctPixels then finds class_count_ at 0 and simply
    // copies.
    has_corrections_ = n > 0;
    for (int i = 0; i < n; ++i) {
        const SCC_CORRECTION& c = record.corrections[i];
        const int j = c.color2correct;
        const int k = c.plate2change;
        if (j == CUSTOM_CLASS) {
            u8 argb[4] = {255, 0, 0, 0};
            // Truncates: 0.5 x 255 = 127.5 gives 127. Byte 0 of the array is the alpha, hence the
            // shift by one.
            for (int q = 0; q < 3; ++q) argb[q + 1] = static_cast<u8>(static_cast<std::int32_t>(c.color[q] * 255.0f));
            u8 hsv[4] = {};
            rgba8ToHsva8(argb, hsv);
            // Skips the alpha byte and keeps hue, saturation and value. There is room for one
            // custom colour, so with several custom corrections the last colour serves them all,
            // while their amounts on different plates add up.
            std::memcpy(custom_hsv_, hsv + 1, 3);
        }
        class_flag_[j] = 1;
        // Tolerance 100 gives 0 and keeps the full class weight; 30 gives 70 x 255 / 100 = 178; 0
        // gives 255, which reduces every weight of the class to nothing.
        tolerance_[j] = static_cast<std::int16_t>((100 - c.tolerance) * 255 / 100);
        // Maps percent to a scale where 100 is 255. An amount of -50 becomes -127, the division
        // truncating toward zero.
        amount_[j][k] = static_cast<std::int16_t>(c.amount * 255 / 100);
        mode_[j][k] = c.mode;
    }
    // Has to come last, as it reads the flags, tolerances, amounts and modes filled above.
    buildMoves();
}

void SCC_EFFECT::buildMoves() {
    class_count_ = 0;
    for (int j = 0; j < CLASSES; ++j) {
        if (!class_flag_[j]) continue;
        // The slot is filled provisionally; class_count_ advances only if the class has at least
        // one move, otherwise the next class reuses it.
        CLASS_MOVES& c = classes_[class_count_];
        c.cls = static_cast<u8>(j);
        // The second index into the percent table. A derived tolerance of 178 leaves a scale of
        // 77.
        c.scale = static_cast<u8>(std::clamp(255 - tolerance_[j], 0, 255));
        // The slot may still hold moves from an earlier initEffect.
        c.count = 0;
        for (int k = 0; k < PLATES; ++k) {
            if (amount_[j][k] == 0) continue;
            // Any mode other than 1 is stored as 0, so the pixel loop tests a plain flag.
            c.moves[c.count++] = MOVE{static_cast<std::int8_t>(k), static_cast<std::int8_t>(mode_[j][k] == 1),
                                      static_cast<std::int16_t>(std::clamp<int>(amount_[j][k], -32767, 32767))};
        }
        if (c.count > 0) ++class_count_;
    }
}

void SCC_EFFECT::correctPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) const noexcept {
    if (!has_corrections_ || class_count_ == 0 || !percent_) {
        // memmove, because source and destination may overlap; when they are the same there is
        // nothing to do.
        if (src != dst) std::memmove(dst, src, static_cast<std::size_t>(count) * 4);
        return;
    }
    const u8* unpremultiplied = unpremultipliedLevels();
    for (std::int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const int a = src[0];
        if (a == 0) {
            if (src != dst) std::memcpy(dst, src, 4);
            continue;
        }
        int r = src[1], g = src[2], b = src[3];
        if (a != 255) {
            // One table row holds the 256 results for a single alpha, so each channel costs one
            // lookup instead of a division.
            const u8* row = unpremultiplied + static_cast<std::size_t>(a) * 256;
            r = row[r];
            g = row[g];
            b = row[b];
        }
        const int mx = std::max(r, std::max(g, b));
        const int mn = std::min(r, std::min(g, b));
        // In plate2change order: cyan, magenta, yellow are the complements of red, green, blue, so
        // a move's plate number indexes this array directly.
        const int plate[3] = {255 - r, 255 - g, 255 - b};
        // Equals the smallest of the three plates, since the largest channel has the smallest
        // complement.
        const int black = 255 - mx;
        // Moves are summed apart from the plates, so each class sees the original pixel and the
        // order of the classes does not matter.
        int move[3] = {0, 0, 0};
        for (int q = 0; q < class_count_; ++q) {
            const CLASS_MOVES& c = classes_[q];
            int w = 0;
            // A pixel can belong to several classes. For r, g, b = 200, 120, 80 reds weigh 80,
            // yellows 40 and greys 255 - (145 + 95) / 2 = 135; the other named classes come out
            // negative and drop out.
            switch (c.cls) {
                case REDS: w = r - std::max(g, b); break;
                case GREENS: w = g - std::max(r, b); break;
                case BLUES: w = b - std::max(r, g); break;
                case CYANS: w = std::min(g, b) - r; break;
                case MAGENTAS: w = std::min(r, b) - g; break;
                case YELLOWS: w = std::min(r, g) - b; break;
                case WHITES: w = 2 * mn - 255; break;
                case BLACKS: w = 255 - 2 * mx; break;
                case GREYS: w = 255 - (absolute(2 * mx - 255) + absolute(2 * mn - 255)) / 2; break;
                default: {
                    const u8 argb[4] = {255, static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
                    u8 hsv[4] = {};
                    rgba8ToHsva8(argb, hsv);
                    int d = absolute(static_cast<int>(hsv[1]) - custom_hsv_[0]);
                    // Takes the shorter way round the hue circle: hues 250 and 5 are 245 apart
                    // directly, but 10 this way.
                    d = std::min(d, 255 - d);
                    // The weight fades with hue distance and ends at d = 43, where 6 x 43 exceeds
                    // 255. Neutral pixels have mx equal to mn and so weigh 0 whatever their hue
                    // byte says.
                    w = (mx - mn) * atLeastZero(255 - 6 * d) / 255;
                    break;
                }
            }
            // Must precede the lookup below, as a negative weight would index in front of the
            // table.
            w = atLeastZero(w);
            // A weight of 80 at scale 77 shrinks to 24; at scale 255 it stays 80.
            w = percent_[static_cast<std::size_t>(w) * 256 + c.scale];
            if (w == 0) continue;
            for (int m = 0; m < c.count; ++m) {
                const MOVE& mv = c.moves[m];
                if (mv.plate < 3) {
                    // With amount 127, plate 135 and weight 80, relative gives 1371600 / 65025 =
                    // 21 and absolute 10160 / 255 = 39. Even 32767 x 255 x 255 still fits a 32-bit
                    // int.
                    move[mv.plate] += mv.relative ? mv.amount * plate[mv.plate] * w / 65025 : mv.amount * w / 255;
                } else {
                    // Relative black scales with the pixel's own black, so a pixel with a channel
                    // at 255 is not moved by it, while absolute black does move it.
                    const int all = mv.relative ? mv.amount * black * w / 65025 : mv.amount * w / 255;
                    move[0] += all;
                    move[1] += all;
                    move[2] += all;
                }
            }
        }
        int out[3];
        // Held only after all moves are summed, so opposite moves cancel before any limit cuts
        // them.
        for (int k = 0; k < 3; ++k) out[k] = 255 - std::clamp(plate[k] + move[k], 0, 255);
        dst[0] = static_cast<u8>(a);
        if (a == 255) {
            dst[1] = static_cast<u8>(out[0]);
            dst[2] = static_cast<u8>(out[1]);
            dst[3] = static_cast<u8>(out[2]);
        } else {
            dst[1] = scaleByAlpha(out[0], a);
            dst[2] = scaleByAlpha(out[1], a);
            dst[3] = scaleByAlpha(out[2], a);
        }
    }
}

void SCC_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    // Corrects in place; runs of other pixel types pass through unchanged.
    if (viewPixelType() == RGBA8) correctPixels(pixels, pixels, count);
}

void SCC_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) { applyByRuns(scan, edit, count); }

void SCC_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // The range test guards the table index; an unknown type yields 0 and ends the call below.
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    const bool corrects = type == RGBA8 && has_corrections_;
    // The bottom row is included. The source advances by its own row size, the destination by
    // tightly packed rows.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed) {
        if (corrects) {
            // Clear pixels stay as the walk cleared them.
            std::int32_t x = 0;
            while (x < width) {
                // Splits the row into stretches of non-clear pixels: alphas 0, 9, 9, 0, 7 give the
                // runs 1..2 and 4..4. Nothing is written for the clear ones.
                if (src[4 * x] == 0) {
                    ++x;
                    continue;
                }
                std::int32_t end = x + 1;
                while (end < width && src[4 * end] != 0) ++end;
                correctPixels(src + 4 * x, dst + 4 * x, end - x);
                x = end;
            }
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(b);
            // A one-byte pixel is copied even when it is 0, because its byte is not treated as an
            // alpha.
            if (b == 1 || src[at] != 0) std::memcpy(dst + at, src + at, static_cast<std::size_t>(b));
        }
    }
}

void SCC_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SCC_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean SCC_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID || !viewBody()) return FALSE;
    const auto* o = dynamic_cast<const SCC_EFFECT*>(other);
    if (!o || !o->viewBody()) return FALSE;
    SCC_PARAMS mine, theirs;
    readRecord(&mine);
    o->readRecord(&theirs);
    // The records decide first, then the base class compares its own values; derived data plays no
    // part.
    if (!_sameParams(&mine, &theirs)) return FALSE;
    return POINT_EFFECT::isEquivalent(other);
}

void SCC_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    auto* target = dynamic_cast<SCC_EFFECT*>(other);
    if (!target) return;
    SCC_PARAMS mine;
    readRecord(&mine);
    // Writes the target's body only; its pixel loop follows after its next initEffect.
    target->setParams(&mine);
    copyPointParametersTo(other);
}

// ---------------------------------------------------------------------------
// SCC_OP

SCC_EFFECT* SCC_OP::viewSccEffect() const noexcept { return dynamic_cast<SCC_EFFECT*>(viewEffect()); }

void SCC_OP::setParams(const SCC_PARAMS* params) {
    if (SCC_EFFECT* effect = viewSccEffect()) effect->setParams(params);
}

void SCC_OP::viewParams(GEOM_INTERP** interp, SCC_PARAMS* params) const {
    if (interp) *interp = viewBrush();
    if (!params) return;
    if (const SCC_EFFECT* effect = viewSccEffect()) {
        // Fills the used corrections only, whereas without an effect the whole record is replaced
        // by defaults.
        effect->viewParams(params);
    } else {
        *params = SCC_PARAMS{};
    }
}

void registerSelectiveColorClasses() {
    PERS_CLASS_FACTORY::registerClass(SCC_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Yields null when memory runs out instead of throwing.
                                          return new (std::nothrow) SCC_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SCC_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SCC_OP(ic);
                                      });
    registerEffectPairOf<SCC_OP, SCC_EFFECT>();
    // The session's op of the Selective Color command.
    registerCachedObject("SccOp", makeCachedObject<SCC_OP>);
}
