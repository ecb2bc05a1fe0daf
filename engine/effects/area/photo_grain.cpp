// Photo Grain: the effect and its operation (the rules are in the header).
#include "engine/effects/area/photo_grain.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SET_ATTRIBUTES =
    "PHOTOGRAIN_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean use_alpha, Boolean invert_alpha )";

// The float nearest to 1/255, as the re-premultiplication uses it.
constexpr float INVERSE_255 = 0.003921569f;

// r % d for any 32-bit r and a divisor d from 1 (one multiplication in
// place of a division: the remainder from the fraction r / d kept in 64
// bits).
struct FAST_MODULO {
    // m is 2^64 / d rounded up, so the low 64 bits of m * r hold the fraction of r / d. For a
    // divisor of 1 the sum wraps to 0, which is why of() answers that case by itself. A divisor of
    // 0 would divide by zero here.
    std::uint64_t m = 0;
    std::uint32_t d = 1;
    explicit FAST_MODULO(std::uint32_t divisor) : m(~std::uint64_t{0} / divisor + 1), d(divisor) {}
    std::uint32_t of(std::uint32_t r) const noexcept {
        if (d == 1) return 0;
        // The product is meant to wrap: the whole quotient falls off the top and the fraction
        // stays. With d = 3 and r = 7 about a third of 2^64 is left, and times 3, shifted down by
        // 64, that gives the remainder 1.
        const std::uint64_t low = m * r;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
    }
};

// The strip's pixels un-premultiplied in place (BPP bytes, alpha first,
// C colour bytes after it).
void unpremultiplyStrip(std::uint8_t* p, std::size_t count, std::int32_t bpp) {
    for (std::size_t i = 0; i < count; ++i, p += bpp) {
        const std::int32_t a = p[0];
        // Alpha 0 would divide by zero, and alpha 255 leaves the colours as they are. Otherwise a
        // colour of 64 under alpha 128 becomes 64 * 255 / 128 = 127. A colour no larger than its
        // alpha stays within a byte.
        if (a == 0 || a == 255) continue;
        for (std::int32_t c = 1; c < bpp; ++c) p[c] = static_cast<std::uint8_t>(p[c] * 255 / a);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// PHOTOGRAIN_EFFECT

PHOTOGRAIN_EFFECT::PHOTOGRAIN_EFFECT(const ImplConstr& ic) : REPLAYING_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The defaults go in only when there is a body to hold them and startsReplaying() does not
    // claim the start.
    if (statusFailed() || !viewBody() || startsReplaying()) return;
    setGrainSize(NEW_GRAIN);
    setLevels(NEW_LEVELS);
}

PHOTOGRAIN_EFFECT::~PHOTOGRAIN_EFFECT() = default;

// Derives the cell side and the level step for the pass. It has to run before setAttributes, which
// rounds the area up to multiples of cell_, and before processCell, which divides by step_.
void PHOTOGRAIN_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const std::int32_t scale = std::max(viewScaleFactor(), 1);
    // The grain size is brought to the store's scale and rounded to nearest: grain 5 at scale 2
    // gives 2.5 + 0.5 = 3. The bounds are tested on the double, before the conversion, so a huge
    // size cannot overflow the integer, and a tiny one still gives a cell of 1.
    const double cell = static_cast<double>(viewGrainSize()) / scale + 0.5;
    cell_ = cell < 1.0 ? 1 : cell > CELL_HIGHEST ? CELL_HIGHEST : static_cast<std::int32_t>(cell);
    cell_area_ = cell_ * cell_;
    const std::int32_t levels = std::clamp(viewLevels(), 1, 255);
    // With at most 255 levels and a maximum of at least 255 the step is never below 1, which the
    // modulo and the quantising division rely on. Four levels over 255 give a step of 63.
    step_ = std::max(viewMaxValue(), 255) / levels;
}

void PHOTOGRAIN_EFFECT::releaseBuffers() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::int32_t>().swap(vertical_);
    std::vector<std::int32_t>().swap(horizontal_);
    EFFECT::releaseBuffers();
}

void PHOTOGRAIN_EFFECT::viewMargin(std::int16_t* margin) {
    // The margin is the grain size as set, not the scaled cell_.
    if (margin) *margin = static_cast<std::int16_t>(viewGrainSize());
}

void PHOTOGRAIN_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    // The old carries go first, since their length and contents belong to the previous box.
    releaseBuffers();
    const BBOX in_store = storeBoxOf(box, viewScaleFactor());
    left_ = in_store.left;
    top_ = in_store.top;
    if (in_store.isEmpty()) {
        // Zero sizes make _perform return before it makes a buffer.
        padded_width_ = padded_height_ = 0;
    } else {
        // Rounded up to whole cells, so grainCell never meets a partial one: a width of 10 with
        // cells of 4 becomes 13 / 4 * 4 = 12.
        padded_width_ = (in_store.viewWidth() + cell_ - 1) / cell_ * cell_;
        padded_height_ = (in_store.viewHeight() + cell_ - 1) / cell_ * cell_;
    }
    const std::size_t channels = static_cast<std::size_t>(std::max(viewChannelCount(), 1));
    try {
        // One carry per padded column and channel goes down to the next strip; horizontal_ needs
        // just one per channel, for the cell to the right. Both start at zero, so the first cells
        // inherit no error.
        vertical_.assign(static_cast<std::size_t>(padded_width_) * channels, 0);
        horizontal_.assign(channels, 0);
    } catch (const std::bad_alloc&) {
        // Drops whichever vector was obtained; the size test in _perform then finds the carries
        // too short and skips the pass.
        releaseBuffers();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ATTRIBUTES);
    }
}

namespace {

// One cell of a strip of BPP-byte pixels with C colour channels (alpha
// first when BPP > C), the rules of the header's step 3.
template <int BPP, int C>
void grainCell(std::uint32_t& state, std::uint8_t* strip, std::int32_t row_bytes, std::int32_t s, std::int32_t cell,
               std::int32_t step, const FAST_MODULO& modulo, std::int32_t* vertical, std::int32_t* horizontal) {
    // Known at compile time, so layouts without alpha drop the alpha tests from the pixel loops.
    constexpr bool HAS_ALPHA = BPP > C;
    constexpr int FIRST = BPP - C;
    const std::int32_t area = cell * cell;
    std::int32_t acc[C];
    for (int k = 0; k < C; ++k) {
        // Takes the error left by the cell at the left and empties the slot, so that it is used
        // once and stays zero if this cell sends its own error downwards.
        acc[k] = horizontal[k];
        horizontal[k] = 0;
    }
    std::int32_t* v_carry = vertical + static_cast<std::ptrdiff_t>(s) * C;
    for (std::int32_t l = 0; l < cell; ++l)
        for (int k = 0; k < C; ++k) {
            // Gathers the part each column received from the cell above. Clearing it matters for
            // the same reason: if the error goes right this time, nothing stale reaches the next
            // strip.
            acc[k] += v_carry[l * C + k];
            v_carry[l * C + k] = 0;
        }
    std::int32_t share[C];
    // The inherited error spread over the whole cell, clear pixels included; it shifts the
    // threshold of each pixel below. It must be taken before the pixel values are added to acc.
    for (int k = 0; k < C; ++k) share[k] = acc[k] / area;
    std::int32_t n = area;
    std::uint8_t* first = strip + static_cast<std::ptrdiff_t>(s) * BPP;
    for (std::int32_t y = 0; y < cell; ++y) {
        const std::uint8_t* p = first + static_cast<std::ptrdiff_t>(y) * row_bytes;
        for (std::int32_t x = 0; x < cell; ++x, p += BPP) {
            // n ends as the count of pixels that are not clear, the divisor of the cell's mean.
            if (HAS_ALPHA && p[0] == 0) --n;
            for (int k = 0; k < C; ++k) acc[k] += p[FIRST + k];
        }
    }
    std::int32_t residual[C], level[C];
    for (int k = 0; k < C; ++k) {
        residual[k] = acc[k];
        // The mean cut down to a multiple of step: a sum of 400 over 4 pixels is 100, and with
        // step 63 the level is 63. In a wholly clear cell n is 0, no pixel is written, and the
        // inherited error passes on whole as the residual.
        level[k] = n > 0 ? acc[k] / n / step * step : acc[k];
    }
    // r < v + share - level  <=>  r + level - share < v: the threshold of
    // each channel less the value.
    std::int32_t bias[C];
    // Continuing with level 63 and no share, a pixel of 100 is raised to 126 when r, from 0 to 62,
    // is below 37. That is 37 draws in 63, so the cell averages about 100.
    for (int k = 0; k < C; ++k) bias[k] = level[k] - share[k];
    for (std::int32_t y = 0; y < cell; ++y) {
        std::uint8_t* p = first + static_cast<std::ptrdiff_t>(y) * row_bytes;
        for (std::int32_t x = 0; x < cell; ++x, p += BPP) {
            const std::int32_t a = HAS_ALPHA ? p[0] : 255;
            // Clear pixels stay untouched and draw no random number, so the sequence depends on
            // how many pixels are not clear.
            if (a == 0) continue;
            for (int k = 0; k < C; ++k) {
                // One draw per channel, wrapping modulo 2^32 by unsigned arithmetic.
                state = state * 1664525u + 1013904223u;
                const auto r = static_cast<std::int32_t>(modulo.of(state));
                std::int32_t out = level[k];
                if (r + bias[k] < p[FIRST + k]) out += step;
                // The top level plus a step can pass a byte: 252 + 63 = 315 is held to 255.
                out = std::clamp(out, 0, 255);
                // The error is counted on the clamped colour before alpha is applied, the same
                // un-premultiplied terms in which acc was summed.
                residual[k] -= out;
                // Alpha goes back in, truncated: 126 under alpha 128 becomes 63.
                if (a != 255) out = static_cast<std::int32_t>(static_cast<float>(out * a) * INVERSE_255);
                p[FIRST + k] = static_cast<std::uint8_t>(out);
            }
        }
    }
    // One more draw per cell, made even for a clear one; its lowest bit sends the residual either
    // right or down, never both.
    state = state * 1664525u + 1013904223u;
    if (state & 1u) {
        for (int k = 0; k < C; ++k) horizontal[k] = residual[k];
    } else {
        // Each column below gets an equal part, and the next strip's cell adds them up again.
        // Truncation loses a little: a residual of 11 over 4 columns is 2 each, so 8 comes back.
        for (std::int32_t l = 0; l < cell; ++l)
            for (int k = 0; k < C; ++k) v_carry[l * C + k] = residual[k] / cell;
    }
}

}  // namespace

void PHOTOGRAIN_EFFECT::processCell(std::uint8_t* strip, std::int32_t s) {
    const std::int32_t bpp = viewBytesPerPixel();
    const std::int32_t row_bytes = padded_width_ * bpp;
    const FAST_MODULO modulo(static_cast<std::uint32_t>(step_));
    std::int32_t* v = vertical_.data();
    std::int32_t* h = horizontal_.data();
    // The effect's generator (EFFECT::nextRandom's sequence), held in a
    // local through the cell.
    std::uint32_t state = viewRandomState();
    // Bytes per pixel and colour channels make one key, so each layout runs its own instance of
    // grainCell. A layout not listed leaves the strip's pixels as they were.
    switch (bpp * 8 + viewChannelCount()) {
        case 4 * 8 + 3:
            grainCell<4, 3>(state, strip, row_bytes, s, cell_, step_, modulo, v, h);
            break;
        case 1 * 8 + 1:
            grainCell<1, 1>(state, strip, row_bytes, s, cell_, step_, modulo, v, h);
            break;
        case 2 * 8 + 1:
            grainCell<2, 1>(state, strip, row_bytes, s, cell_, step_, modulo, v, h);
            break;
        case 5 * 8 + 4:
            grainCell<5, 4>(state, strip, row_bytes, s, cell_, step_, modulo, v, h);
            break;
        default:
            break;
    }
    // Stored back so that the next cell continues the sequence instead of repeating it.
    setRandomState(state);
}

void PHOTOGRAIN_EFFECT::_perform() {
    ENGINE_ROUTINE;
    startPassGenerator();
    PIX_STORE* store = viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    // Also catches carries that setAttributes could not allocate, before any cell indexes them.
    if (!store || bpp <= 0 || padded_width_ <= 0 || padded_height_ <= 0 ||
        vertical_.size() < static_cast<std::size_t>(padded_width_) * std::max(viewChannelCount(), 1))
        return;
    const std::int32_t j = std::max(viewScaleFactor(), 1);
    const Otype type = viewPixelType();
    // The box edges are inclusive, hence the - 1. Each strip has this size, so the one buffer made
    // here serves the whole pass.
    BBOX strip_box(top_, left_, left_ + padded_width_ - 1, top_ + cell_ - 1);
    char* buffer = nullptr;
    store->createPixelBuffer(type, pictureBoxOf(strip_box, j), &buffer);
    if (statusFailed() || !buffer) return;
    auto* strip = reinterpret_cast<std::uint8_t*>(buffer);
    const std::size_t strip_pixels = static_cast<std::size_t>(padded_width_) * cell_;
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    // Strips run from top to bottom because each takes the carries of the one above; g moves by
    // whole cells and ends exactly at padded_height_.
    for (std::int32_t g = 0; g < padded_height_ && !statusFailed(); g += cell_) {
        if (session) session->progressReportCount(g + cell_, padded_height_);
        if (statusFailed()) break;
        const BBOX picture_box = pictureBoxOf(strip_box, j);
        // Pixels outside the store read as clear zeros.
        std::memset(strip, 0, strip_pixels * static_cast<std::size_t>(bpp));
        store->copyToPixelBuffer(type, picture_box, buffer, TRUE);
        if (statusFailed()) break;
        // More bytes than channels means an alpha byte. Cells are averaged on plain colours, and
        // grainCell multiplies the alpha back in before the strip is written.
        if (bpp > viewChannelCount()) unpremultiplyStrip(strip, strip_pixels, bpp);
        // The right end of one strip does not adjoin the left end of the next, so the sideways
        // error is dropped here, while vertical_ is kept for the strip below.
        std::fill(horizontal_.begin(), horizontal_.end(), 0);
        for (std::int32_t s = 0; s < padded_width_; s += cell_) processCell(strip, s);
        writeResult(buffer, picture_box, EFFECT_WRITE_COPY);
        if (statusFailed()) break;
        strip_box = BBOX(strip_box.top + cell_, strip_box.left, strip_box.right, strip_box.bottom + cell_);
    }
    {
        ENGINE_ROUTINE;
        // Read before openLevel(), so that the choice rests on how the pass ended. Progress is
        // closed only after success, but the buffer is freed either way.
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (session && !failed) session->progressEnd();
        store->freeBuffer(buffer);
    }
}

Boolean PHOTOGRAIN_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const PHOTOGRAIN_EFFECT*>(other) : nullptr;
    // Only the two settings count; effects that differ just in their recorded random state are
    // equivalent.
    return o && o->viewGrainSize() == viewGrainSize() && o->viewLevels() == viewLevels() ? TRUE : FALSE;
}

void PHOTOGRAIN_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<PHOTOGRAIN_EFFECT*>(other) : nullptr;
    // Copying onto itself, onto another class or without a body on both sides does nothing.
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setGrainSize(viewGrainSize());
    o->setLevels(viewLevels());
    // The random state goes along with the settings, although isEquivalent ignores it.
    o->setRecordedState(viewRecordedState());
    EFFECT::copyParametersTo(o);
}

Boolean PHOTOGRAIN_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const PHOTOGRAIN_EFFECT* a = nullptr;
    const PHOTOGRAIN_EFFECT* b = nullptr;
    // Without a usable pair of key frames the effect keeps its present settings.
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const auto between = [t](std::int32_t from, std::int32_t to) {
        // Linear, with the fraction cut off: from 3 to 8 at t = 0.5 is 5.5, stored as 5.
        return static_cast<std::int32_t>(static_cast<float>(from) + static_cast<float>(to - from) * t);
    };
    setGrainSize(between(a->viewGrainSize(), b->viewGrainSize()));
    setLevels(between(a->viewLevels(), b->viewLevels()));
    return TRUE;
}

// ---------------------------------------------------------------------------
// PHOTOGRAIN_OP

PHOTOGRAIN_EFFECT* PHOTOGRAIN_OP::viewPhotoGrainEffect() const noexcept {
    // Null when there is no effect or it is of another class; the callers below test for that.
    return dynamic_cast<PHOTOGRAIN_EFFECT*>(viewEffect());
}

void PHOTOGRAIN_OP::setGrainSize(std::int32_t grain) noexcept {
    if (PHOTOGRAIN_EFFECT* effect = viewPhotoGrainEffect()) effect->setGrainSize(grain);
}

void PHOTOGRAIN_OP::setLevels(std::int32_t levels) noexcept {
    if (PHOTOGRAIN_EFFECT* effect = viewPhotoGrainEffect()) effect->setLevels(levels);
}

void PHOTOGRAIN_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* grain, std::int32_t* levels) const {
    if (interp) *interp = const_cast<PHOTOGRAIN_OP*>(this)->viewBrush();
    const PHOTOGRAIN_EFFECT* effect = viewPhotoGrainEffect();
    // Each output is optional, and an operation without a grain effect reports 0 for both
    // settings.
    if (grain) *grain = effect ? effect->viewGrainSize() : 0;
    if (levels) *levels = effect ? effect->viewLevels() : 0;
}

void PHOTOGRAIN_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    *margin = 0;
    if (PHOTOGRAIN_EFFECT* effect = viewPhotoGrainEffect()) effect->viewMargin(margin);
}

void PHOTOGRAIN_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateReplaying(mgr, out, is_new);
}

// ---------------------------------------------------------------------------

void registerPhotoGrainClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<PHOTOGRAIN_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<PHOTOGRAIN_OP>();
    registerEffectPairOf<PHOTOGRAIN_OP, PHOTOGRAIN_EFFECT>();
    registerCachedObject("PhotograinOp", makeCachedObject<PHOTOGRAIN_OP>);
}
