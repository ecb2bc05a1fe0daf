/*
 * Scales alpha bytes by one constant opacity held in a persistent object, and notes most other
 * operations by appending their name to a list. A spread comes from create, from duplicate or from
 * the constructors registered at the end. The spread type and angle lie in the persistent body,
 * while the opacity is an ordinary member, so the copying methods carry it over separately. load
 * relies on no earlier initForLoad, which just leaves its record.
 */
#include "engine/geometry/shapes/opacity_spread.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_DUPLICATE = "OPACITY_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )";

// Divides rounding up, so a partly filled last cell still counts: extent 10 at s 4 gives (10 + 3)
// / 4 = 3. The sum is made in 64 bits so that it cannot overflow near the top of the 32-bit range;
// s must be at least 1.
std::int64_t reduced(std::int32_t extent, std::int32_t s) { return (std::int64_t{extent} + s - 1) / s; }

}  // namespace

OPACITY_SPREAD::OPACITY_SPREAD(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(ic.type, BODY_SIZE, LINK_SIZE);
}

OPACITY_SPREAD::~OPACITY_SPREAD() = default;

OPACITY_SPREAD* OPACITY_SPREAD::create(Otype class_id, std::int16_t spread_type, std::uint8_t opacity,
                                       const char* location) {
    ENGINE_ROUTINE;
    auto* spread = new (std::nothrow) OPACITY_SPREAD(ImplConstr::detached(class_id, BODY_SIZE, LINK_SIZE));
    // A constructor cannot return null, so its failure shows in the status alone. Its own error is
    // cleared here, and both failures then take the out-of-memory branch below.
    if (spread && statusFailed()) {
        delete spread;
        spread = nullptr;
        clearError();
    }
    if (!spread) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    spread->setBodyInt16(TYPE_OFFSET, spread_type);
    spread->opacity_ = opacity;
    return spread;
}

void OPACITY_SPREAD::duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    ENGINE_ROUTINE;
    calls.emplace_back("duplicate");
    Boolean made = FALSE;
    // The copy is built with this object's class id, so a line spread stays a line spread.
    const Otype kind = viewClassId();
    OPACITY_SPREAD* copy = _duplicateWith<OPACITY_SPREAD>(mgr, &made, LOC_DUPLICATE, [kind] {
        return new (std::nothrow) OPACITY_SPREAD(ImplConstr::detached(kind, BODY_SIZE, LINK_SIZE));
    });
    // On failure neither out nor is_new is written.
    if (!copy) return;
    copy->setBodyInt16(TYPE_OFFSET, viewSpreadType());
    copy->setBodyInt16(ANGLE_OFFSET, viewAngle());
    copy->opacity_ = opacity_;
    if (is_new) *is_new = made;
    *out = copy;
}

// The spread type is not carried over: the target keeps its own.
void OPACITY_SPREAD::copyTo(OPACITY_SPREAD* other) {
    calls.emplace_back("copyTo");
    other->setBodyInt16(ANGLE_OFFSET, viewAngle());
    other->opacity_ = opacity_;
}

Boolean OPACITY_SPREAD::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) {
    calls.emplace_back("interpolateObjects");
    return FALSE;
}

void OPACITY_SPREAD::setGCIdx(std::int16_t start, std::int16_t end) {
    calls.push_back("setGCIdx(" + std::to_string(start) + "," + std::to_string(end) + ")");
}

Boolean OPACITY_SPREAD::needsInterpolation(INTERPOLATION_CHANGE*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) {
    calls.emplace_back("needsInterpolation");
    return FALSE;
}

void OPACITY_SPREAD::interpolateMatrix(MATRIX_RECEIVER*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) {
    calls.emplace_back("interpolateMatrix");
}

void OPACITY_SPREAD::initForLoad(int) { calls.emplace_back("initForLoad"); }

void OPACITY_SPREAD::load(Otype, char* buffer, const BBOX& tile_box, const int& scale_factor) {
    // Opacity 255 would turn each byte into itself (b * 255 / 255), so the loop is skipped.
    if (!buffer || tile_box.isEmpty() || opacity_ == 255) return;
    const std::int32_t s = scale_factor < 1 ? 1 : scale_factor;
    // A 10 x 6 box at scale 4 covers 3 x 2 = 6 bytes, which the buffer must hold.
    const std::int64_t n = reduced(tile_box.viewWidth(), s) * reduced(tile_box.viewHeight(), s);
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    // The product is an int of at most 65025, and the division drops the fraction: 200 at opacity
    // 128 becomes 25600 / 255 = 100.
    for (std::int64_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] * opacity_ / 255);
}

void OPACITY_SPREAD::endLoad() { calls.emplace_back("endLoad"); }

void OPACITY_SPREAD::moveBy(const FLOAT_POINT&) { calls.emplace_back("moveBy"); }
void OPACITY_SPREAD::rotate(float, const FLOAT_POINT&) { calls.emplace_back("rotate"); }
void OPACITY_SPREAD::flip(float, const FLOAT_POINT&) { calls.emplace_back("flip"); }
void OPACITY_SPREAD::scale(float, float, const FLOAT_POINT&) { calls.emplace_back("scale"); }
void OPACITY_SPREAD::shear(float, float, const FLOAT_POINT&) { calls.emplace_back("shear"); }
void OPACITY_SPREAD::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    calls.emplace_back("bilinear");
}
void OPACITY_SPREAD::perspective(const float[3][3]) { calls.emplace_back("perspective"); }
void OPACITY_SPREAD::setShape(GEOM_COMP*) { calls.emplace_back("setShape"); }

void OPACITY_SPREAD::mapBBox(const BBOX& in, BBOX& out) {
    calls.emplace_back("mapBBox");
    out = in;
}

void registerOpacitySpreadClasses() {
    for (Otype id : {OPACITY_SPREAD::POINT_CLASS_ID, OPACITY_SPREAD::LINE_CLASS_ID, OPACITY_SPREAD::SHAPE_CLASS_ID,
                     OPACITY_SPREAD::UNIFORM_CLASS_ID}) {
        // One constructor serves the four ids, since ic.type tells the kinds apart.
        PERS_CLASS_FACTORY::registerClass(id, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) OPACITY_SPREAD(ic);
        });
    }
}
