// BRIGHTEN_EFFECT (the rules are in the header).
#include "engine/effects/tonal/brighten.h"

#include <algorithm>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

constexpr const char* LOC_DUPLICATE = "BRIGHTEN_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The float nearest to 1/255, as the premultiplication uses it.
constexpr float INVERSE_255 = 0.003921569f;

// The range test guards the index into pixBytesPerPixel. A type outside the table gives 0, which
// _updatePixels and transformRun take as nothing to do.
inline std::int32_t bytesOf(Otype type) noexcept {
    return type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
}

// count pixels of b bytes shifted through the rows of a table, src to dst.
inline void shiftByTable(const BRIGHTEN_SHIFT_TABLE& table, const std::uint8_t* src, std::uint8_t* dst,
                         std::int32_t count, std::int32_t b) noexcept {
    // Four-byte pixels get an unrolled copy of the general loop below, with the same result. All
    // three colours are looked up before any byte is written.
    if (b == 4) {
        for (std::int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
            const std::uint8_t a = src[0];
            const std::uint8_t* row = table.row(a);
            const std::uint8_t c1 = row[src[1]], c2 = row[src[2]], c3 = row[src[3]];
            dst[0] = a;
            dst[1] = c1;
            dst[2] = c2;
            dst[3] = c3;
        }
        return;
    }
    // With b = 1 the inner loop does not run, so such a pixel is copied unchanged.
    for (std::int32_t i = 0; i < count; ++i, src += b, dst += b) {
        const std::uint8_t a = src[0];
        const std::uint8_t* row = table.row(a);
        dst[0] = a;
        for (std::int32_t k = 1; k < b; ++k) dst[k] = row[src[k]];
    }
}

// The same byte by byte through the formula (when the table cannot be had).
inline void shiftByFormula(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, std::int32_t b,
                           std::int32_t d) noexcept {
    for (std::int32_t i = 0; i < count; ++i, src += b, dst += b) {
        const std::uint8_t a = src[0];
        dst[0] = a;
        for (std::int32_t k = 1; k < b; ++k) dst[k] = BRIGHTEN_EFFECT::shiftByte(a, src[k], d);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// BRIGHTEN_SHIFT_TABLE

bool BRIGHTEN_SHIFT_TABLE::prepare(std::int32_t d) {
    // The 65536-byte block is allocated once and refilled in place when D changes. On failed
    // memory bytes_ stays null, so isReadyFor keeps answering false and a later call tries again.
    if (isReadyFor(d)) return true;
    if (!bytes_) bytes_.reset(new (std::nothrow) std::uint8_t[256 * 256]);
    if (!bytes_) return false;
    // Row a starts at a x 256, so for D = 20 the entry for alpha 128 and colour 64 is at 32832 and
    // holds 73. Row 0 is all zeros.
    for (std::int32_t a = 0; a < 256; ++a) {
        std::uint8_t* row = bytes_.get() + (static_cast<std::size_t>(a) << 8);
        for (std::int32_t c = 0; c < 256; ++c) row[c] = BRIGHTEN_EFFECT::shiftByte(a, c, d);
    }
    // D is recorded after the fill, so that isReadyFor matches the bytes now in the table.
    d_ = d;
    return true;
}

// ---------------------------------------------------------------------------
// BRIGHTEN_EFFECT

BRIGHTEN_EFFECT::BRIGHTEN_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the body it was stored with; the defaults below go into a detached
    // one that has a body.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setBodyInt16(PRESET_OFFSET, 1);
    setBodyInt16(SHADOW_THRESHOLD_OFFSET, 80);
    setBodyInt16(HIGHLIGHT_THRESHOLD_OFFSET, 180);
    setBodyInt16(LEVEL_OFFSET, 120);
    setBodyInt16(SHADOW_LEVEL_OFFSET, 0);
    setBodyInt16(MIDTONE_LEVEL_OFFSET, 0);
    setBodyInt16(HIGHLIGHT_LEVEL_OFFSET, 0);
    std::uint8_t* body = viewBody();
    body[ADAPTIVE_OFFSET] = 1;
    body[ADAPTIVE_OFFSET + 1] = 0;
}

// Besides storing the level this ends the adaptive mode, so code that must keep the flag writes
// LEVEL_OFFSET directly, as storeLastLevel and copyParametersTo do.
void BRIGHTEN_EFFECT::setLevel(std::int16_t value) noexcept {
    setBodyInt16(LEVEL_OFFSET, value);
    setAdaptive(FALSE);
}

void BRIGHTEN_EFFECT::viewZones(BRIGHTEN_ZONES* zones) const noexcept {
    if (!zones) return;
    zones->preset = viewBodyInt16(PRESET_OFFSET);
    zones->shadow_threshold = viewBodyInt16(SHADOW_THRESHOLD_OFFSET);
    zones->highlight_threshold = viewBodyInt16(HIGHLIGHT_THRESHOLD_OFFSET);
    zones->shadow_level = viewBodyInt16(SHADOW_LEVEL_OFFSET);
    zones->midtone_level = viewBodyInt16(MIDTONE_LEVEL_OFFSET);
    zones->highlight_level = viewBodyInt16(HIGHLIGHT_LEVEL_OFFSET);
}

void BRIGHTEN_EFFECT::setZoneDefaults(std::int16_t kind) noexcept {
    if (isAttached() || !hasBody()) return;
    // The two levels lie equally far from 100: 120 gives D = 20 and 80 gives D = -20 in all three
    // zones.
    const std::int16_t level = kind == BRIGHTEN_KIND ? 120 : 80;
    setShadowLevel(level);
    setMidtoneLevel(level);
    setHighlightLevel(level);
}

// Example with a = 128, c = 64, D = 20: u = trunc(127.5) = 127, then 128 x 147 = 18816, and times
// 1/255 that is 73.8, so the byte is 73. With a = 255, c = 250 the sum 270 is held to 255. The
// first test also keeps the division from meeting a zero alpha, and the upper limit is a, not 255,
// because a premultiplied colour may not exceed its alpha.
std::uint8_t BRIGHTEN_EFFECT::shiftByte(std::int32_t a, std::int32_t c, std::int32_t d) noexcept {
    if (a <= 0) return 0;
    const auto u = -static_cast<std::int32_t>(static_cast<double>(c) * -255.0 / static_cast<double>(a));
    const auto v = static_cast<std::int32_t>(static_cast<float>(a * (u + d)) * INVERSE_255);
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > a ? a : v);
}

std::int32_t BRIGHTEN_EFFECT::passShift(Otype type) const noexcept {
    const std::int32_t d = viewLevel() - 100;
    return type == CMYKA8 ? -d : d;
}

void BRIGHTEN_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // The table of the whole-area road's D, made here on the engine thread
    // (a worker's copy is prepared here too); without it the bytes are
    // shifted one by one.
    if (!isAdaptive()) table_.prepare(passShift(viewSourceType()));
}

void BRIGHTEN_EFFECT::releaseBuffers() {
    POINT_EFFECT::releaseBuffers();
    // Assigning an empty table frees its block; the next prepare allocates and fills a new one.
    table_ = BRIGHTEN_SHIFT_TABLE();
}

std::int32_t BRIGHTEN_EFFECT::adaptiveShift(const std::uint8_t* pixel, std::int32_t b, bool cmyk) noexcept {
    std::int32_t h = 0;
    for (std::int32_t k = 1; k < b; ++k) h = std::max<std::int32_t>(h, pixel[k]);
    // With thresholds 80 and 180, h = 80 is still shadow, 81 to 179 are midtone and 180 is already
    // highlight. The highlight test comes first, so it wins if the thresholds overlap.
    const std::int16_t zone = h >= viewBodyInt16(HIGHLIGHT_THRESHOLD_OFFSET) ? viewBodyInt16(HIGHLIGHT_LEVEL_OFFSET)
                              : h > viewBodyInt16(SHADOW_THRESHOLD_OFFSET)   ? viewBodyInt16(MIDTONE_LEVEL_OFFSET)
                                                                             : viewBodyInt16(SHADOW_LEVEL_OFFSET);
    std::int16_t level = zone;
    // Each step goes half way to the zone level: from 120 towards 80 the levels run 100, 90, 85,
    // 82, 81, 80. Truncation makes the way up end one short, so from 80 towards 120 it settles at
    // 119. A previous level of -1 means none, so the first pixel takes its zone level unsmoothed.
    if (previous_level_ != -1 && previous_level_ != zone)
        level = static_cast<std::int16_t>(static_cast<std::int32_t>((zone + previous_level_) * 0.5));
    // The level is remembered before the CMYK turn, so smoothing compares it with zone levels on
    // the same scale. running_level_ is taken after the turn, so for CMYK the level stored at the
    // end is the turned one.
    previous_level_ = level;
    if (cmyk) level = static_cast<std::int16_t>(200 - level);
    running_level_ = level;
    return level - 100;
}

void BRIGHTEN_EFFECT::shiftAdaptive(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, std::int32_t b,
                                    bool cmyk) noexcept {
    // Pixels must be handled one after another in this order, since each level depends on the one
    // before; splitting or reordering the run changes the bytes.
    for (std::int32_t i = 0; i < count; ++i, src += b, dst += b) {
        // D is worked out before any byte of the pixel is written, because it reads all the colour
        // bytes and src may be dst.
        const std::int32_t d = adaptiveShift(src, b, cmyk);
        const std::uint8_t a = src[0];
        dst[0] = a;
        for (std::int32_t k = 1; k < b; ++k) dst[k] = shiftByte(a, src[k], d);
    }
}

void BRIGHTEN_EFFECT::storeLastLevel() noexcept {
    if (running_level_ == viewLevel()) return;
    // A worker's task never touches the tables of an object file.
    if (isAttached() && ENGINE_THREADS::isWorkerTask()) return;
    // Written directly rather than through setLevel, which would clear the adaptive flag and make
    // the next pass non-adaptive.
    setBodyInt16(LEVEL_OFFSET, running_level_);
}

void BRIGHTEN_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    previous_level_ = -1;
    const Otype type = viewSourceType();
    const std::int32_t b = bytesOf(type);
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    // The two sides step differently: source rows are row_bytes apart, while destination rows
    // follow each other without a gap. The box includes its bottom row.
    const std::ptrdiff_t packed = static_cast<std::ptrdiff_t>(width) * b;
    const bool cmyk = type == CMYKA8;
    if (isAdaptive()) {
        running_level_ = viewLevel();
        // The smoothing is not restarted at a row's start, so the first pixel of a row is blended
        // with the last pixel of the row above.
        for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed)
            shiftAdaptive(src, dst, width, b, cmyk);
        storeLastLevel();
        return;
    }
    const std::int32_t d = passShift(type);
    // Normally the table from initEffect is still valid here; if the level or the type has changed
    // since, it is refilled for the new D.
    if (table_.prepare(d)) {
        for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed)
            shiftByTable(table_, src, dst, width, b);
        return;
    }
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed)
        shiftByFormula(src, dst, width, b, d);
}

void BRIGHTEN_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    previous_level_ = -1;
    // Starting from the stored level means that storeLastLevel finds no difference and writes
    // nothing when no pixel took the adaptive step.
    running_level_ = viewLevel();
    // Decided once for the whole call, before applyByRuns, because transformRun reads it to choose
    // its rule. A null scan selects the pixel-by-pixel rule.
    block_branch_ = scan && convertsRun(scan->viewPixelType(), viewPixelType());
    applyByRuns(scan, edit, count);
    if (block_branch_) storeLastLevel();
}

void BRIGHTEN_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    const Otype type = viewPixelType();
    const std::int32_t b = bytesOf(type);
    if (b <= 0) return;
    const bool cmyk = type == CMYKA8;
    if (block_branch_) {
        shiftAdaptive(pixels, pixels, count, b, cmyk);
        return;
    }
    // Pixel by pixel: the channel values moved by D and held to the alpha.
    const std::int32_t d = passShift(type);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(b) * i;
        const std::int32_t a = p[0];
        // The sum is formed in int, so it cannot wrap before the clamp: with alpha 128, 120 + 20
        // becomes 128 and 10 - 20 becomes 0. A clear pixel ends with all colours at 0.
        for (std::int32_t k = 1; k < b; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(p[k] + d, 0, a));
    }
}

void BRIGHTEN_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<BRIGHTEN_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean BRIGHTEN_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID) return FALSE;
    const auto* o = dynamic_cast<const BRIGHTEN_EFFECT*>(other);
    if (!o || !o->hasBody() || !hasBody()) return FALSE;
    // The loop covers the level too, which an adaptive pass overwrites, so two effects with equal
    // settings can compare as different once one of them has run. It relies on these fields being
    // adjacent shorts.
    for (std::size_t at = PRESET_OFFSET; at <= HIGHLIGHT_LEVEL_OFFSET; at += 2)
        if (o->viewBodyInt16(at) != viewBodyInt16(at)) return FALSE;
    if (o->isAdaptive() != isAdaptive()) return FALSE;
    return POINT_EFFECT::isEquivalent(other);
}

void BRIGHTEN_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other->viewClassId() != CLASS_ID) return;
    auto* o = dynamic_cast<BRIGHTEN_EFFECT*>(other);
    if (!o || o == this || !o->hasBody() || !hasBody()) return;
    copyPointParametersTo(o);
    if (statusFailed()) return;
    // The raw shorts are copied first and the flag separately, so an adaptive source yields an
    // adaptive copy with its level intact.
    for (std::size_t at = PRESET_OFFSET; at <= HIGHLIGHT_LEVEL_OFFSET; at += 2)
        o->setBodyInt16(at, viewBodyInt16(at));
    o->setAdaptive(isAdaptive());
}

Boolean BRIGHTEN_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const BRIGHTEN_EFFECT* a = nullptr;
    const BRIGHTEN_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    // This effect's own flag picks the branch, not the flags of the two versions read from the
    // files.
    if (isAdaptive()) {
        if (a->viewBodyInt16(PRESET_OFFSET) != b->viewBodyInt16(PRESET_OFFSET)) return FALSE;
        // The two thresholds and the three zone levels, rounded.
        for (std::size_t at = SHADOW_THRESHOLD_OFFSET; at <= HIGHLIGHT_LEVEL_OFFSET; at += 2) {
            // The level lies between the thresholds and the zone levels but is skipped, as an
            // adaptive pass derives it from the pixels.
            if (at == LEVEL_OFFSET) continue;
            const float x1 = a->viewBodyInt16(at), x2 = b->viewBodyInt16(at);
            // Adding 0.5 before truncating rounds values from zero up to the nearest: 80 to 85 at
            // t = 0.5 gives 83.
            setBodyInt16(at, static_cast<std::int16_t>(static_cast<std::int32_t>(x1 + (x2 - x1) * t + 0.5f)));
        }
        return TRUE;
    }
    const float x1 = a->viewLevel(), x2 = b->viewLevel();
    // No half is added here, so 100 to 105 at t = 0.5 gives 102.
    setLevel(static_cast<std::int16_t>(static_cast<std::int32_t>(x1 + (x2 - x1) * t)));
    return TRUE;
}

void registerBrightenEffectClass() {
    PERS_CLASS_FACTORY::registerClass(BRIGHTEN_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The non-throwing new makes the constructor function
                                          // return null when memory runs out, instead of raising
                                          // an exception.
                                          return new (std::nothrow) BRIGHTEN_EFFECT(ic);
                                      });
}
