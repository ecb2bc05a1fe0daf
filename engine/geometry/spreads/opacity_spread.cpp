/*
 * Gives a shape's opacity a gradient by holding one spread object behind SPREAD_LINK and passing
 * calls on to it. The four kinds differ mainly in the spread class that makeSpread puts in the
 * link; the base class owns that spread, replaces it in _copyTo and deletes it in its destructor.
 * Beside the spread it keeps a kind word and a whole-degree angle, which rotate, flip, shear and
 * perspective bring up to date once the spread has taken the transform. Failures travel through
 * the shared status, so steps that can fail are followed by statusFailed before anything more is
 * stored. Most forwarders do nothing when the link is empty.
 */
#include "engine/geometry/spreads/opacity_spread.h"

#include <cmath>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/spreads/color_spread.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/pixels/color/color.h"

namespace {

constexpr const char* LOC_DUPLICATE = "OPACITY_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )";
constexpr const char* LOC_CREATE = "OPACITY_SPREAD::create( Otype class_id )";

// An int16 word from a whole number of degrees (16-bit addition wraps).
std::int16_t wordOf(double v) noexcept {
    // Casting NaN, an infinity or a value too large for the integer type is undefined, so such
    // input gives 0 before the cast is reached.
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9) return 0;
    // The fraction is cut toward zero, then the low 16 bits are kept: 57.3 gives 57, and 40000
    // gives 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(v)));
}

// The start opacity of an opacity spread read from a file.
bool startOpacityIn(PERS_OBJECT_FILE* file, std::int32_t id, float* start) {
    // Returns false and leaves *start alone when the lookup fails, when the object is of another
    // class, or when it holds no spread.
    PERS_OBJECT* object = nullptr;
    file->viewObject(id, &object);
    if (statusFailed()) return false;
    // dynamic_cast of a null pointer gives null, so an id that yields no object falls into the
    // same test as one of the wrong class.
    auto* o = dynamic_cast<OPACITY_SPREAD*>(object);
    SPREAD* spread = o ? o->viewSpread() : nullptr;
    if (!spread) return false;
    *start = spread->viewKey(0, 0);
    return true;
}

// True only when both files are given, versions are found for the id and both start keys can be
// read. On false, a may already have been written while b has not, so callers must not use either
// value.
bool startOpacities(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, std::int32_t id, float* a, float* b) {
    std::int32_t va = 0, vb = 0;
    if (!from || !to || !PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &va, &vb)) return false;
    return startOpacityIn(from, id, a) && startOpacityIn(to, id, b);
}

}  // namespace

// The kinds run this constructor first, so an object not built from a file reaches makeSpread with
// an empty link. When ic.file is set the link is left untouched.
OPACITY_SPREAD::OPACITY_SPREAD(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (!ic.file) setLinkAt(SPREAD_LINK, nullptr);
}

// An unloaded object returns before its link is looked at; otherwise the spread is owned here and
// goes with the object.
OPACITY_SPREAD::~OPACITY_SPREAD() {
    if (isUnloaded()) return;
    deleteSpread();
}

// The spread is released while it is still whole, and the link is cleared before the delete so
// that it does not point at freed memory. An empty link makes this a no-op, so it may be called
// repeatedly.
void OPACITY_SPREAD::deleteSpread() noexcept {
    SPREAD* spread = viewSpread();
    if (!spread) return;
    spread->releaseSpread();
    setLinkAt(SPREAD_LINK, nullptr);
    delete spread;
}

// Shared body of the kinds' constructors. The template is defined in this source file, so a kind
// built elsewhere would need an explicit instantiation here.
template <class SPREAD_KIND>
void OPACITY_SPREAD::makeSpread(const ImplConstr& ic, const char* location) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(ic.type, BODY_SIZE, LINK_SIZE);
    // An object built from a file gets no new spread here, as setting one would overwrite its
    // link.
    if (statusFailed() || ic.file) return;
    auto* spread = new (std::nothrow) SPREAD_KIND(SPREAD::OPACITY_SOURCE);
    // A constructor reports failure through the status, so a non-null pointer may still be a
    // half-made spread. It is deleted and the link stays empty.
    if (spread && statusFailed()) {
        delete spread;
        return;
    }
    if (!spread) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setLinkAt(SPREAD_LINK, spread);
}

// Makes an opacity spread of the given class, which the caller then owns. An unknown class id, a
// failed constructor or lack of memory gives null, with the status telling why. The location names
// the caller in error reports and may be null.
OPACITY_SPREAD* OPACITY_SPREAD::create(Otype class_id, const char* location) {
    ENGINE_ROUTINE;
    OPACITY_SPREAD* made = nullptr;
    switch (class_id) {
        case POINT_CLASS_ID: made = new (std::nothrow) OPACITY_POINT_SPREAD(); break;
        case LINE_CLASS_ID: made = new (std::nothrow) OPACITY_LINE_SPREAD(); break;
        case SHAPE_CLASS_ID: made = new (std::nothrow) OPACITY_SHAPE_SPREAD(); break;
        case UNIFORM_CLASS_ID: made = new (std::nothrow) OPACITY_UNIFORM_SPREAD(); break;
        default: reportInvalidInvocation(location ? location : LOC_CREATE); return nullptr;
    }
    if (made && statusFailed()) {
        delete made;
        return nullptr;
    }
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location ? location : LOC_CREATE);
        return nullptr;
    }
    return made;
}

// The base has no concrete kind to build, so the call is refused; the four kinds override it
// through duplicateAs.
void OPACITY_SPREAD::duplicate(OPACITY_SPREAD**, OP_RASTER_MGR*, Boolean*) { reportInvalidInvocation(LOC_DUPLICATE); }

// Copies in one of three ways. Spreads of the same class are copied in place; a different or
// absent target spread is replaced by a duplicate; with no spread here, the target keeps its own.
// For example, copying a line kind onto an object holding a point spread takes the duplicate path.
void OPACITY_SPREAD::_copyTo(OPACITY_SPREAD* other) {
    ENGINE_ROUTINE;
    SPREAD* mine = viewSpread();
    SPREAD* theirs = other->viewSpread();
    if (mine && theirs && theirs->viewClassId() == mine->viewClassId()) {
        OP_RASTER_MGR* mgr = nullptr;
        other->viewOpRasterMgr(&mgr);
        // A failed manager lookup is not fatal, so its error is cleared; left standing, it would
        // make the statusFailed test after the copy give up.
        clearError();
        theirs->setOpRasterMgr(mgr);
        mine->copyTo(theirs);
        if (statusFailed()) return;
    } else if (mine) {
        OP_RASTER_MGR* mgr = nullptr;
        other->viewOpRasterMgr(&mgr);
        clearError();
        SPREAD* copy = nullptr;
        Boolean made = FALSE;
        mine->duplicate(&copy, mgr, &made);
        if (statusFailed()) return;
        // If duplicate hands back the spread the target already holds, deleting it would leave the
        // link pointing at freed memory. The old spread is deleted only after the duplicate has
        // succeeded, so a failure leaves the target unchanged.
        if (copy != theirs) {
            other->deleteSpread();
            other->setLinkAt(SPREAD_LINK, copy);
        }
    }
    // Reached only when the spread was dealt with successfully, so kind word and angle do not
    // change after a failed copy.
    other->setKindWord(viewKindWord());
    other->setAngle(viewAngle());
}

Boolean OPACITY_SPREAD::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const OPACITY_SPREAD* a = nullptr;
    const OPACITY_SPREAD* b = nullptr;
    if (PERS_OBJECT_FILE::viewKeyFrames<OPACITY_SPREAD>(from, to, viewId(), &a, &b)) {
        // Key frames of different kind words are not blended, and the spread's own interpolation
        // is skipped as well.
        if (a->viewKindWord() != b->viewKindWord()) return FALSE;
        const int angle_a = a->viewAngle();
        // The step is cut to whole degrees before it is added: from 10 to 15 at t = 0.5 the step
        // 2.5 becomes 2, giving 12.
        setAngle(wordOf(angle_a + static_cast<std::int64_t>(static_cast<float>(b->viewAngle() - angle_a) * t)));
        changed = TRUE;
    }
    if (statusFailed()) return FALSE;
    // The spread blends its own data even when no key frames were found for this object, so either
    // part can make the result TRUE.
    if (SPREAD* spread = viewSpread()) {
        if (spread->interpolateObjects(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    return changed;
}

Boolean OPACITY_SPREAD::isBorderSpread() {
    SPREAD* spread = viewSpread();
    return spread ? spread->isBorderSpread() : FALSE;
}

// Both outputs are preset to -1, which is what the caller sees when there is no spread. Either
// pointer may be null as far as this method is concerned.
void OPACITY_SPREAD::viewGCIdx(std::int16_t* a, std::int16_t* b) {
    if (a) *a = -1;
    if (b) *b = -1;
    if (SPREAD* spread = viewSpread()) spread->viewGCIdx(a, b);
}

void OPACITY_SPREAD::setGCIdx(std::int16_t a, std::int16_t b) {
    if (SPREAD* spread = viewSpread()) spread->setGCIdx(a, b);
}

// The base reports no change; OPACITY_UNIFORM_SPREAD overrides this and interpolateOpacityInto,
// where one opacity value can be handed to the shape.
Boolean OPACITY_SPREAD::isOpacityChanged(INTERPOLATION_CHANGE*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) { return FALSE; }

void OPACITY_SPREAD::interpolateOpacityInto(FLASH_SHAPE*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) {}

// ---------------------------------------------------------------------------
// Forwarders

void OPACITY_SPREAD::initForSpread(int sc_fact) {
    if (SPREAD* spread = viewSpread()) spread->initForSpread(sc_fact);
}

void OPACITY_SPREAD::releaseSpread() {
    if (SPREAD* spread = viewSpread()) spread->releaseSpread();
}

void OPACITY_SPREAD::applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    if (SPREAD* spread = viewSpread()) spread->applySpreadOnMask(ignored, mask, box, step);
}

// Without a spread the input box is passed through, so *out is written in that case too.
void OPACITY_SPREAD::viewSpreadBBox(const BBOX& in, BBOX* out) {
    if (SPREAD* spread = viewSpread())
        spread->viewSpreadBBox(in, out);
    else
        *out = in;
}

void OPACITY_SPREAD::updateShape(GEOM_COMP* shape) {
    if (SPREAD* spread = viewSpread()) spread->updateShape(shape);
}

// Without a spread neither output is written, so the caller should set them beforehand.
void OPACITY_SPREAD::viewOpacities(float* start, float* end) {
    if (SPREAD* spread = viewSpread()) spread->viewOpacities(start, end);
}

void OPACITY_SPREAD::setOpacity(float start, float end) {
    if (SPREAD* spread = viewSpread()) spread->setOpacity(start, end);
}

// Moving, scaling and bilinear mapping are passed to the spread and leave the stored angle as it
// was.
void OPACITY_SPREAD::moveBy(const FLOAT_POINT& offset) {
    if (SPREAD* spread = viewSpread()) spread->moveBy(offset);
}

void OPACITY_SPREAD::scale(float sx, float sy, const FLOAT_POINT& centre) {
    if (SPREAD* spread = viewSpread()) spread->scale(sx, sy, centre);
}

void OPACITY_SPREAD::bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) {
    if (SPREAD* spread = viewSpread()) spread->bilinear(a, b, c, d);
}

// Turns the spread first and changes the angle only if that succeeded, so the two stay in step.
void OPACITY_SPREAD::rotate(float angle, const FLOAT_POINT& centre) {
    ENGINE_ROUTINE;
    SPREAD* spread = viewSpread();
    if (!spread) return;
    spread->rotate(angle, centre);
    if (statusFailed()) return;
    // The angle comes in radians and is subtracted as whole degrees. From -170, a quarter turn of
    // +pi/2 gives -260; the remainder by 360 keeps it, and adding 360 gives 100.
    std::int16_t word = static_cast<std::int16_t>(viewAngle() + wordOf(angle * -57.29577951308232));
    word = static_cast<std::int16_t>(word % 360);
    // The remainder lies between -359 and 359, so one correction is enough to bring it into -179
    // to 180. Exactly -180 becomes 180.
    if (word > 180)
        word = static_cast<std::int16_t>(word - 360);
    else if (word <= -180)
        word = static_cast<std::int16_t>(word + 360);
    setAngle(word);
}

// Adds 180 degrees less twice the flip angle, given in radians. With angle 0 a stored 30 becomes
// 210; the sum is stored without the folding that rotate does.
void OPACITY_SPREAD::flip(float angle, const FLOAT_POINT& centre) {
    ENGINE_ROUTINE;
    SPREAD* spread = viewSpread();
    if (!spread) return;
    spread->flip(angle, centre);
    if (statusFailed()) return;
    setAngle(static_cast<std::int16_t>(viewAngle() + wordOf(-2.0 * angle * 57.29577951308232 + 180.0)));
}

// The spread hands back an angle in radians, which replaces the stored one instead of being added
// to it. The last factor is 1/pi, so 1.0 radian gives 57.29 and is stored as 57.
void OPACITY_SPREAD::shear(float shx, float shy, const FLOAT_POINT& centre) {
    ENGINE_ROUTINE;
    SPREAD* spread = viewSpread();
    if (!spread) return;
    float angle = 0.0f;
    spread->shear(shx, shy, centre, &angle);
    if (statusFailed()) return;
    setAngle(wordOf(angle * 180.0 * 0.3183098861837907));
}

void OPACITY_SPREAD::perspective(const float matrix[9]) {
    ENGINE_ROUTINE;
    SPREAD* spread = viewSpread();
    if (!spread) return;
    // Preset so that a spread which writes no angle leads to a stored 0 instead of an undefined
    // value.
    float angle = 0.0f;
    spread->perspective(matrix, &angle);
    if (statusFailed()) return;
    setAngle(wordOf(angle * 180.0 * 0.3183098861837907));
}

// Has an effect only when the link holds a LINE_SPREAD; with another kind or an empty link the
// call is silently ignored.
void OPACITY_SPREAD::setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    if (auto* line = dynamic_cast<LINE_SPREAD*>(viewSpread())) line->setBaseline(start_pt, end_pt);
}

// Likewise limited to a SHAPE_SPREAD.
void OPACITY_SPREAD::setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole) {
    if (auto* shape = dynamic_cast<SHAPE_SPREAD*>(viewSpread())) shape->setBorder(outer, depth, width, whole);
}

// One less than the depth the shape spread holds, so 5 there reads as 4 here; 0 when the spread is
// of another kind or absent.
std::int32_t OPACITY_SPREAD::viewDepth() const noexcept {
    auto* shape = dynamic_cast<SHAPE_SPREAD*>(viewSpread());
    return shape ? shape->viewDepth() - 1 : 0;
}

// ---------------------------------------------------------------------------
// The kinds

OPACITY_POINT_SPREAD::OPACITY_POINT_SPREAD(const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    makeSpread<POINT_SPREAD>(ic, "OPACITY_POINT_SPREAD::OPACITY_POINT_SPREAD( ImplConstr )");
}
// The unnamed Boolean just selects this overload. It does the version step for the kind but makes
// no spread, so a new object keeps an empty link, which _copyTo can fill with a duplicate.
OPACITY_POINT_SPREAD::OPACITY_POINT_SPREAD(Boolean, const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void OPACITY_POINT_SPREAD::duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<OPACITY_POINT_SPREAD>(out, mgr, is_new,
                                      "OPACITY_POINT_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )");
}

OPACITY_LINE_SPREAD::OPACITY_LINE_SPREAD(const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    makeSpread<LINE_SPREAD>(ic, "OPACITY_LINE_SPREAD::OPACITY_LINE_SPREAD( ImplConstr )");
}
OPACITY_LINE_SPREAD::OPACITY_LINE_SPREAD(Boolean, const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void OPACITY_LINE_SPREAD::duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<OPACITY_LINE_SPREAD>(out, mgr, is_new,
                                     "OPACITY_LINE_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )");
}

OPACITY_SHAPE_SPREAD::OPACITY_SHAPE_SPREAD(const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    makeSpread<SHAPE_SPREAD>(ic, "OPACITY_SHAPE_SPREAD::OPACITY_SHAPE_SPREAD( ImplConstr )");
}
OPACITY_SHAPE_SPREAD::OPACITY_SHAPE_SPREAD(Boolean, const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void OPACITY_SHAPE_SPREAD::duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<OPACITY_SHAPE_SPREAD>(out, mgr, is_new,
                                      "OPACITY_SHAPE_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )");
}

// A uniform opacity is also kept in a spread, so the forwarders work unchanged and startOpacityIn
// can read its value as key 0.
OPACITY_UNIFORM_SPREAD::OPACITY_UNIFORM_SPREAD(const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    makeSpread<UNIFORM_SPREAD>(ic, "OPACITY_UNIFORM_SPREAD::OPACITY_UNIFORM_SPREAD( ImplConstr )");
}
OPACITY_UNIFORM_SPREAD::OPACITY_UNIFORM_SPREAD(Boolean, const ImplConstr& ic) : OPACITY_SPREAD(ic) {
    ENGINE_ROUTINE;
    if (!statusFailed()) VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}
void OPACITY_UNIFORM_SPREAD::duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<OPACITY_UNIFORM_SPREAD>(
        out, mgr, is_new, "OPACITY_UNIFORM_SPREAD::duplicate( OPACITY_SPREAD **opacity_spread_ptr_ptr )");
}

// Compares the start opacity in the two files exactly. Values that cannot be read count as
// unchanged.
Boolean OPACITY_UNIFORM_SPREAD::isOpacityChanged(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from,
                                                 PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    float a = 0.0f, b = 0.0f;
    if (!startOpacities(from, to, viewId(), &a, &b) || a == b) return FALSE;
    // The bit is added with OR so that changes already noted by others survive; change may be null
    // when just the answer is wanted.
    if (change) change->flag_word |= FLASH_SHAPE::CHANGE_OPACITY;
    return TRUE;
}

// Writes the blended opacity into the shape, not into the spread. Equal or unreadable values leave
// the shape as it is.
void OPACITY_UNIFORM_SPREAD::interpolateOpacityInto(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to,
                                                    float t) {
    ENGINE_ROUTINE;
    float a = 0.0f, b = 0.0f;
    if (!shape || !startOpacities(from, to, viewId(), &a, &b) || a == b) return;
    // Linear between the two files: 0.25 and 0.75 at t = 0.5 give 0.5.
    shape->setOpacity(a + (b - a) * t);
}

// ---------------------------------------------------------------------------

void registerSpreadClasses() {
    // The spread classes are registered as well as the opacity classes that hold them, since both
    // are objects with class ids of their own. A new opacity kind needs an entry here and a case
    // in create.
    PERS_CLASS_FACTORY::registerLoadOf<POINT_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<LINE_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<SHAPE_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<UNIFORM_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<OPACITY_POINT_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<OPACITY_LINE_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<OPACITY_SHAPE_SPREAD>();
    PERS_CLASS_FACTORY::registerLoadOf<OPACITY_UNIFORM_SPREAD>();
    registerColorSpreadClasses();
}
