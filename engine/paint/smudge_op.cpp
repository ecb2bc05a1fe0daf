// The smudge effect and its operation (the rules are in the header).
#include "engine/paint/smudge_op.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/paint/dab_buffer.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Blends each dab with the bytes carried from the dab before, using two 256-entry fixed-point
// tables in place of per-byte multiplication. initForStroke makes the tables, setAttributes sizes
// the carried buffer for the dab, and _perform blends, writes the result and keeps it for the next
// dab. The pick-up flag links them: while it is set the tables pass the picture through unchanged,
// and the first dab written switches them to the real weights. Dabs must run in stroke order,
// since each one depends on the carried bytes left by the last.
constexpr const char* LOC_INIT_STROKE = "SMUDGE_EFFECT::initForStroke(  )";
constexpr const char* LOC_ATTRIBUTES = "SMUDGE_EFFECT::setAttributes( const BBOX&, const BBOX&, Boolean, Boolean )";
constexpr const char* LOC_PERFORM = "SMUDGE_EFFECT::_perform( )";
constexpr const char* LOC_DUPLICATE = "SMUDGE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// round(v x weight x 65536) as + 0.5 and truncation.
std::int32_t tableEntry(int v, float weight) noexcept {
    // With weights 0.7 and 0.3 the entries for 255 are 11698176 and 5013504, whose sum is exactly
    // 255 x 65536, so a white byte blended with white stays 255 after the shift.
    return static_cast<std::int32_t>(static_cast<double>(v) * static_cast<double>(weight) * 65536.0 + 0.5);
}

}  // namespace

SMUDGE_EFFECT::SMUDGE_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SMUDGE_EFFECT::~SMUDGE_EFFECT() = default;

void SMUDGE_EFFECT::fillTables(float carried, float source) noexcept {
    for (int v = 0; v < 256; ++v) {
        carried_table_[static_cast<std::size_t>(v)] = tableEntry(v, carried);
        source_table_[static_cast<std::size_t>(v)] = tableEntry(v, source);
    }
}

void SMUDGE_EFFECT::freeTables() noexcept {
    carried_table_.reset();
    source_table_.reset();
}

void SMUDGE_EFFECT::initForStroke() {
    ENGINE_ROUTINE;
    carried_weight_ = CARRIED_WEIGHT;
    source_weight_ = SOURCE_WEIGHT;
    // Zero capacity makes the next non-empty dab allocate a zeroed buffer, so no colour leaks in
    // from an earlier stroke.
    capacity_ = 0;
    carried_table_.reset(new (std::nothrow) std::int32_t[256]);
    source_table_.reset(new (std::nothrow) std::int32_t[256]);
    if (!carried_table_ || !source_table_) {
        freeTables();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT_STROKE);
        return;
    }
    fillTables(0.0f, 1.0f);
    pick_up_ = TRUE;
}

void SMUDGE_EFFECT::endStroke() {
    freeTables();
    carried_.reset();
    capacity_ = 0;
}

void SMUDGE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SMUDGE_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean SMUDGE_EFFECT::isEquivalent(const EFFECT* other) {
    // The class alone decides, as the effect has no parameters that could differ.
    return other && other->viewClassId() == CLASS_ID ? TRUE : FALSE;
}

void SMUDGE_EFFECT::setAttributes(const BBOX& box, const BBOX& dab, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, dab, use_alpha, invert_alpha);
    dab_box_ = storeBoxOf(dab, viewScaleFactor());
    dab_count_ = dab_box_.isEmpty() ? 0 : dab_box_.viewWidth() * dab_box_.viewHeight();
    // Capacity counts pixels, not sides: after a 10 x 10 dab, a 9 x 11 dab (99) keeps the buffer
    // and its bytes, while a 12 x 9 dab (108) gets a new one.
    if (dab_count_ <= capacity_) return;
    carried_.reset();
    capacity_ = 0;
    const std::size_t bytes = static_cast<std::size_t>(dab_count_) * static_cast<std::size_t>(viewBytesPerPixel());
    carried_.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!carried_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ATTRIBUTES);
        return;
    }
    std::memset(carried_.get(), 0, bytes);
    capacity_ = dab_count_;
    // The new buffer holds zeros, and blending those in at the carried weight would darken the
    // dab, so the tables go back to passing the source through.
    if (!pick_up_ && carried_table_ && source_table_) {
        fillTables(0.0f, 1.0f);
        pick_up_ = TRUE;
    }
}

void SMUDGE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    if (!store || bpp <= 0 || dab_count_ <= 0 || !carried_ || !carried_table_ || !source_table_) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    DAB_BUFFER dab;
    // When nothing is read, the carried bytes and the pick-up flag stay as they are for the next
    // dab.
    if (!dab.read(store, viewPixelType(), bpp, s, dab_box_, TRUE, LOC_PERFORM)) return;
    std::uint8_t* p = dab.data();
    std::uint8_t* c = carried_.get();
    const std::int32_t* st = source_table_.get();
    const std::int32_t* ct = carried_table_.get();
    const std::size_t bytes = static_cast<std::size_t>(dab_count_) * static_cast<std::size_t>(bpp);
    for (std::size_t i = 0; i < bytes; ++i) {
        // Source 100 over carried 200 gives (1966080 + 9175040) >> 16 = 170.
        const auto v = static_cast<std::uint8_t>((st[p[i]] + ct[c[i]]) >> 16);
        p[i] = v;
        c[i] = v;
    }
    writeResult(reinterpret_cast<char*>(p), pictureBoxOf(dab_box_, s), EFFECT_WRITE_COPY);
    if (statusFailed()) return;
    // The switch waits until the result is written, so a failed first dab leaves pick-up in force.
    if (pick_up_) {
        fillTables(carried_weight_, source_weight_);
        pick_up_ = FALSE;
    }
}

SMUDGE_OP::SMUDGE_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setDefaultBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setUserBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setDefaultSpacing(NEW_SPACING);
    setUserSpacing(NEW_SPACING);
}

void registerSmudgeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<SMUDGE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<SMUDGE_OP>();
    registerCachedObject("SmudgeOp", makeCachedObject<SMUDGE_OP>);
}
