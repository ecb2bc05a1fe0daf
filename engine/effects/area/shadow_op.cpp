// SHADOW_OP: the drop and inner shadows of regions (the rules are in the
// header).
#include "engine/effects/area/shadow_op.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"

namespace {

// The double serves the fmod in reducedAngle, the float its last step of one turn, which is done
// in single precision.
constexpr double TWO_PI = 6.283185307179586;
constexpr float TWO_PI_FLOAT = 6.2831855f;
// The kinds that choose a road below: curves and text outlines can be copied as polylines in
// copyOfShape, and a pixel map makes drawInner turn its frame into a mask too.
constexpr GEOM_KIND KIND_CURVES = static_cast<GEOM_KIND>(901);
constexpr GEOM_KIND KIND_PIX_MAP = static_cast<GEOM_KIND>(903);
constexpr GEOM_KIND KIND_TEXT_OUTLINE = static_cast<GEOM_KIND>(904);

// The anti-aliasing of a shape set when it differs.
void setAntiAliasing(GEOM_COMP* shape, Boolean on) {
    // Accepts a null shape, and leaves a shape that already has the wanted setting untouched.
    if (shape && shape->isAntiAliased() != on) shape->setAntiAliased(on);
}

// A restoring step that runs whether or not a failure is pending (the
// failure stays the current error).
template <class STEP>
void restoring(STEP step) {
    ENGINE_ROUTINE;
    // With a failure pending a level is opened first, so that the statusFailed() tests inside the
    // step do not stop it at once. Without one the step runs on the current level.
    if (statusFailed()) openLevel();
    step();
}

// The first region the picture's region layer shows.
REGION* firstShownRegion(PICTURE* picture) {
    // Each link of the chain may be missing: no picture, layer, list or first entry gives null,
    // and so does a first entry that is not a REGION. _perform then draws nothing.
    REGION_LAYER* layer = picture ? picture->viewRegionLayer() : nullptr;
    REGION_LIST* list = layer ? layer->viewRegionList() : nullptr;
    if (!list) return nullptr;
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&first, &found);
    return found ? dynamic_cast<REGION*>(first) : nullptr;
}

}  // namespace

// A new op, one without a file, gets its starting values from initNew; a loaded one keeps its
// stored body. Both roads need the body, so a failed base constructor or version check leaves
// before the first field is touched.
SHADOW_OP::SHADOW_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!viewFile()) initNew();
    // A converted body may hold its softness as an integer in the older field: 7 there becomes
    // 7.0f. Zero or a negative number leaves the float softness as it is.
    if (isConverted() && viewBodyInt32(OLD_SOFTNESS_OFFSET) > 0)
        setBodyFloat(SOFTNESS_OFFSET, static_cast<float>(viewBodyInt32(OLD_SOFTNESS_OFFSET)));
}

void SHADOW_OP::initNew() {
    setBodyFloat(DISTANCE_OFFSET, 0.0f);
    setBodyFloat(ANGLE_OFFSET, 0.0f);
    setBodyFloat(SOFTNESS_OFFSET, 0.0f);
    viewBody()[COLOUR_SET_OFFSET] = 0;
    viewBody()[INNER_OFFSET] = 0;
    // No box yet: nothing drawn, nothing to rescale from.
    setBodyBBox(SHADOW_BOX_OFFSET, BBOX());
}

SHADOW_OP::~SHADOW_OP() = default;

// ---------------------------------------------------------------------------
// Parameters

float SHADOW_OP::reducedAngle(double angle) noexcept {
    // Brings the angle into the half-open range above -PI up to PI. The fmod leaves less than one
    // turn either way, so a single correction is enough: 7.0 gives 0.7168, 4.0 gives -2.2832 and
    // -4.0 gives 2.2832.
    if (std::fabs(angle) > TWO_PI) angle = std::fmod(angle, TWO_PI);
    auto reduced = static_cast<float>(angle);
    if (static_cast<double>(reduced) > static_cast<double>(PI)) {
        reduced -= TWO_PI_FLOAT;
    } else if (static_cast<double>(reduced) <= -static_cast<double>(PI)) {
        reduced += TWO_PI_FLOAT;
    }
    return reduced;
}

void SHADOW_OP::setParams(float opacity, float angle, float distance, float softness, COLOR* colour,
                          Boolean colour_set, GEOM_COMP* shape, Boolean inner) {
    ENGINE_ROUTINE;
    setOpacity(opacity);
    setBodyFloat(DISTANCE_OFFSET, distance);
    setBodyFloat(SOFTNESS_OFFSET, softness);
    setSource(colour);
    // A colour that could not be set ends the call here, with opacity, distance and softness
    // already changed but flags, angle and box still the old ones.
    if (statusFailed()) return;
    viewBody()[COLOUR_SET_OFFSET] = colour_set ? 1 : 0;
    viewBody()[INNER_OFFSET] = inner ? 1 : 0;
    // Angle and distance have to be in the body before viewShadowVector is asked below, since it
    // is given nothing but the op to work from.
    setBodyFloat(ANGLE_OFFSET, reducedAngle(angle));
    // Without a shape the box stays as constructed, the same "no box" value that initNew stores.
    BBOX box;
    if (shape) {
        shape->viewBBox(box);
        if (statusFailed()) return;
    }
    // An inner shadow keeps the box of the shape itself; a drop shadow's box is moved by the
    // shadow vector, cut to whole pixels towards zero. A vector of (3.7, -2.2) moves it 3 right
    // and 2 up.
    if (!inner && !box.isEmpty()) {
        long double dx = 0, dy = 0;
        viewShadowVector(&dx, &dy);
        const auto x = static_cast<std::int32_t>(std::trunc(dx));
        const auto y = static_cast<std::int32_t>(std::trunc(dy));
        // The constructor takes top, left, right, bottom, so the vertical offset goes to the first
        // and last arguments.
        box = BBOX(box.top + y, box.left + x, box.right + x, box.bottom + y);
    }
    setBodyBBox(SHADOW_BOX_OFFSET, box);
    setModeByte(0, 1);
    setModeByte(1, 0);
    setModeByte(2, 0);
    setModeByte(3, 0);
}

// Every output is optional and skipped when null. The colour is passed on as viewSource returns
// it, which can be null for a shadow that was never given one.
void SHADOW_OP::viewParams(float* opacity, float* angle, float* distance, float* softness, COLOR** colour,
                           Boolean* colour_set, Boolean* inner) const {
    if (opacity) viewOpacity(opacity);
    if (angle) *angle = viewAngle();
    if (distance) *distance = viewDistance();
    if (softness) *softness = viewSoftness();
    if (colour) *colour = viewSource();
    if (colour_set) *colour_set = viewBody()[COLOUR_SET_OFFSET] ? TRUE : FALSE;
    if (inner) *inner = isInner();
}

// Rescales distance and softness to a shape whose size changed, while the current picture is
// running an animation import; at other times it does nothing. The stored box is compared but not
// rewritten here, so a second call with the same shape scales again.
void SHADOW_OP::noteShapeScale(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture || !picture->isAnimationImportRunning() || !shape) return;
    BBOX box;
    shape->viewBBox(box);
    if (statusFailed()) return;
    const BBOX kept = viewStoredShadowBox();
    // A shadow box without an area: nothing to compare the shape with.
    if (kept.isEmpty() || box.isEmpty()) return;
    // The mean of the width and height ratios. A stored box of 100 x 50 against a shape of 200 x
    // 100 gives r = 2.
    const long double r = (static_cast<long double>(box.viewWidth()) / kept.viewWidth() +
                           static_cast<long double>(box.viewHeight()) / kept.viewHeight()) *
                          0.5L;
    // The distance follows half of the size change, the softness below all of it: with r = 2 a
    // distance of 10 becomes 15 and a softness of 4 becomes 8.
    auto distance = static_cast<float>(((r - 1.0L) * 0.5L + 1.0L) * viewDistance());
    if (distance > MOST_DISTANCE) distance = MOST_DISTANCE;
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(distance >= 0.0f)) distance = 0.0f;
    // The drawing uses whole pixels, so a small but present distance is lifted to 1 (0.6 becomes
    // 1), while an exact 0 stays 0.
    if (distance > 0.0f && distance < 1.0f) distance = 1.0f;
    auto softness = static_cast<float>(r * viewSoftness());
    if (softness > MOST_DISTANCE) softness = MOST_DISTANCE;
    // A softness below 1 would be truncated to a soft edge of 0 when drawn, losing the softening.
    if (softness > 0.0f && softness < 1.0f) softness = 1.0f;
    setBodyFloat(DISTANCE_OFFSET, distance);
    setBodyFloat(SOFTNESS_OFFSET, softness);
}

void SHADOW_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    if (border) *border = 0;
    if (extra) *extra = 0;
    if (margin) *margin = viewMargin();
    // The refresh has to come before the stored box is read, or the caller could be given an
    // outdated one.
    refreshShadowBox();
    box = viewStoredShadowBox();
}

// ---------------------------------------------------------------------------
// Copies, comparison, interpolation

void SHADOW_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // duplicateOp is handed two steps: one makes an empty op, null when memory runs out, and the
    // other fills it through copyTo.
    duplicateOp<SHADOW_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) SHADOW_OP; },
                           [this](SHADOW_OP* copy, Boolean) { copyTo(copy); });
}

void SHADOW_OP::duplicateShadow(OP_RASTER_MGR* mgr, REGION_SHADOW** out, Boolean* created) {
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    duplicate(mgr, &made, &is_new);
    // After a failure neither output is written, so the caller's variables keep what they held.
    if (statusFailed() || !made) return;
    if (created) *created = is_new;
    *out = static_cast<SHADOW_OP*>(made);
}

void SHADOW_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* shadow = dynamic_cast<SHADOW_OP*>(other);
    // The class id must match exactly: a target of another class, a derived one included, is
    // silently left alone, as is the op itself.
    if (!shadow || shadow == this || other->viewClassId() != CLASS_ID) return;
    PAINT_OP::copyTo(shadow);
    if (statusFailed()) return;
    shadow->setBodyFloat(ANGLE_OFFSET, viewAngle());
    shadow->setBodyFloat(DISTANCE_OFFSET, viewDistance());
    shadow->viewBody()[COLOUR_SET_OFFSET] = viewBody()[COLOUR_SET_OFFSET];
    shadow->setBodyBBox(SHADOW_BOX_OFFSET, viewStoredShadowBox());
    shadow->viewBody()[INNER_OFFSET] = viewBody()[INNER_OFFSET];
    shadow->setBodyFloat(SOFTNESS_OFFSET, viewSoftness());
}

Boolean SHADOW_OP::isEquivalent(const BRED_OP* other) {
    const auto* shadow = dynamic_cast<const SHADOW_OP*>(other);
    if (!shadow) return FALSE;
    // Floats are compared exactly, without a tolerance, while the colour-set bytes count as equal
    // when both are non-zero. The shadow box takes no part in this comparison.
    if (shadow->viewAngle() != viewAngle() || shadow->viewDistance() != viewDistance() ||
        shadow->viewSoftness() != viewSoftness() ||
        (shadow->viewBody()[COLOUR_SET_OFFSET] != 0) != (viewBody()[COLOUR_SET_OFFSET] != 0) ||
        shadow->isInner() != isInner())
        return FALSE;
    COLOR* mine = viewSource();
    COLOR* theirs = shadow->viewSource();
    // Two shadows without a colour match; one with and one without do not. This test also
    // guarantees that isEqual below never receives a null.
    if ((mine == nullptr) != (theirs == nullptr)) return FALSE;
    if (mine && !mine->isEqual(theirs)) return FALSE;
    // Names GRAPHIST_GI_OP rather than the direct base PAINT_OP, so nothing PAINT_OP itself may
    // define for this slot is run. Interpolation does the same.
    return GRAPHIST_GI_OP::isEquivalent(other);
}

// Blends the shadow's own numbers when the second file holds a newer version of this op. The
// colour and the base are asked in either case, as they can change while the op's version does
// not. TRUE means that something was set.
Boolean SHADOW_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    const std::int32_t id = viewId();
    std::int32_t vf = 0, vt = 0;
    if (id <= 0 || !from || !to || !PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &vf, &vt)) return FALSE;
    Boolean result = FALSE;
    if (vf < vt) {
        std::int32_t own = -1;
        if (!viewFile() || !viewFile()->viewEntityVersion(id, &own)) return FALSE;
        // When this object already is the first file's version it serves as the starting point
        // itself; otherwise that version is loaded.
        const SHADOW_OP* a = this;
        if (own != vf) {
            PERS_OBJECT* loaded = nullptr;
            from->viewObject(id, &loaded);
            if (statusFailed()) return FALSE;
            a = dynamic_cast<SHADOW_OP*>(loaded);
        }
        PERS_OBJECT* loaded_b = nullptr;
        to->viewObject(id, &loaded_b);
        if (statusFailed()) return FALSE;
        const auto* b = dynamic_cast<SHADOW_OP*>(loaded_b);
        // Null here means that the id belongs to an object of another class in one of the files.
        if (!a || !b) return FALSE;
        // All six values are read before the first is written: a may be this very object, and
        // writing early would change the start of the blend.
        const float s1 = a->viewSoftness(), s2 = b->viewSoftness();
        // The angle takes the smaller turn between the two: from 3.0 to -3.0 the difference of
        // -6.0 reduces to 0.2832, so t = 0.5 stores about 3.1416 and t = 1 about 3.2832, which
        // lies past PI.
        const float a1 = a->viewAngle(), a2 = b->viewAngle();
        const float d1 = a->viewDistance(), d2 = b->viewDistance();
        setBodyFloat(SOFTNESS_OFFSET, s1 + (s2 - s1) * t);
        // The short way round; the sum stays as it is.
        setBodyFloat(ANGLE_OFFSET, a1 + reducedAngle(static_cast<double>(a2 - a1)) * t);
        setBodyFloat(DISTANCE_OFFSET, d1 + (d2 - d1) * t);
        result = TRUE;
    }
    if (COLOR* colour = viewSource()) {
        if (colour->interpolateObjects(from, to, t)) result = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (GRAPHIST_GI_OP::interpolateObjects(from, to, t)) result = TRUE;
    if (statusFailed()) return FALSE;
    return result;
}

// ---------------------------------------------------------------------------
// Drawing

void SHADOW_OP::performOn(BRED* bred) { GRAPHIST_GI_OP::performOn(bred); }

void SHADOW_OP::paint(PICTURE* picture, GEOM_INTERP* interp, GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    SOURCE* colour = viewSource();
    // A shadow whose colour was never given is black, as the dialogs make it.
    std::unique_ptr<RGB_COLOR> black;
    if (!colour) {
        // The black colour is owned by this call and has to live until render returns.
        black.reset(new (std::nothrow) RGB_COLOR);
        if (!black || statusFailed()) {
            // An error already pending is kept; the memory failure is reported only when there is
            // none.
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return;
        }
        colour = black.get();
    }
    const std::uint8_t* body = viewBody();
    // The mode bytes go in the order 2, 1, 3, not ascending.
    picture->render(1, interp, shape, FALSE, viewBodyInt32(PIXEL_TYPE_OFFSET), colour, opacity, body[MODE_OFFSET + 2],
                    body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, nullptr, viewAttenuator(), viewPaintEffect(),
                    TRUE, FALSE, 0);
}

void SHADOW_OP::_perform() {
    ENGINE_ROUTINE;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    // Leaves before the region is touched, so there is nothing to put back.
    if (opacity <= LEAST_OPACITY) return;
    PICTURE* picture = viewPicture();
    REGION* region = firstShownRegion(picture);
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape) return;
    GEOM_INTERP* interp = viewBrush();
    if (!interp) interp = viewDefaultFillInterp();
    if (!interp) return;
    // The drawing moves and softens the region and puts it back, each step
    // clearing its boxes in the region mask: a box is cleared once between
    // two reads of the mask.
    REGION_LAYER* layer = picture->viewRegionLayer();
    // From here to releaseClears there must be no early return: the lens mask, the anti-aliasing
    // and the held clears are all given back at the end.
    if (layer) layer->holdClears();
    // The lens mask is unlinked for the drawing and kept in this local variable, the one place
    // from which it is linked again.
    PERS_OBJECT* lens_mask = region->viewLinkSlot(REGION::LENS_MASK_LINK).object;
    region->setLinkAt(REGION::LENS_MASK_LINK, nullptr);
    const Boolean anti_aliased = shape->isAntiAliased();
    long double dx = 0, dy = 0;
    viewShadowVector(&dx, &dy);
    if (isInner()) {
        drawInner(picture, region, shape, interp, dx, dy);
    } else {
        drawDrop(picture, region, shape, interp, dx, dy);
    }
    // Each step of the putting back runs whatever failed before it.
    region->setLinkAt(REGION::LENS_MASK_LINK, lens_mask);
    restoring([&] { setAntiAliasing(shape, anti_aliased); });
    // The region is updated after its link and anti-aliasing are back, so that the mask is built
    // from the restored state, and before the clears are released.
    restoring([&] {
        if (layer) layer->updateRegion(region, FALSE);
    });
    if (layer) restoring([&] { layer->releaseClears(); });
}

// A copy of the shape outside any graph copy (curves and text outlines as
// polylines when asked); null after a failure.
GEOM_COMP* SHADOW_OP::copyOfShape(GEOM_COMP* shape, bool as_polyline) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
    // With no current entity table the copy stays out of any graph copy under way. The table is
    // set again below before the status is looked at, so a failure cannot leave it missing.
    ENTITY_TABLE::setCurrent(nullptr);
    const GEOM_KIND kind = shape->viewKind();
    if (as_polyline && (kind == KIND_CURVES || kind == KIND_TEXT_OUTLINE)) {
        shape->generatePolyStr(&copy, 0.35f);
    } else {
        Boolean made = FALSE;
        shape->duplicate(&copy, nullptr, &made);
    }
    ENTITY_TABLE::setCurrent(table);
    // A copy left half made by a failure is deleted here, so callers get either a usable shape,
    // which they own, or null.
    if (statusFailed() && copy) {
        restoring([&] { delete copy; });
        copy = nullptr;
    }
    return copy;
}

void SHADOW_OP::drawDrop(PICTURE* picture, REGION* region, GEOM_COMP* shape, GEOM_INTERP* interp, long double dx,
                         long double dy) {
    ENGINE_ROUTINE;
    REGION_LAYER* layer = picture->viewRegionLayer();
    const std::int32_t soft_edge = region->viewSoftEdge();
    const float softness = viewSoftness();
    const FLOAT_POINT there(static_cast<float>(dx), static_cast<float>(dy));
    const FLOAT_POINT back(-there.x, -there.y);
    // The region's outline is moved as a copy, all its elements shown: the
    // object's own shape is never moved, so no rounding creeps into it.
    std::unique_ptr<GEOM_COMP> moved(copyOfShape(shape, false));
    // Nothing of the region has been changed yet, so this return needs no putting back.
    if (!moved) return;
    // Each flag is raised once its step has been tried, even if that step failed, and the putting
    // back undoes exactly the flagged ones.
    bool reshaped = false, noted = false, softened = false;
    moved->setGCIdx(-1, -1);
    if (!statusFailed()) moved->moveBy(there);
    if (!statusFailed()) {
        // The region is lent the copy, which moved still owns. The region's own shape must be set
        // again before this method returns and frees it.
        region->setShape(moved.get());
        reshaped = true;
    }
    if (!statusFailed()) {
        region->_noteMoved(there);
        noted = true;
    }
    if (!statusFailed()) layer->updateRegion(region, FALSE);
    if (!statusFailed() && softness > 0.0f) {
        softened = true;
        // Anti-aliasing is switched off on the copy while the soft edge shapes the border; the
        // copy is discarded, so this needs no undoing. A softness of 4.7 gives a soft edge of 4.
        setAntiAliasing(moved.get(), FALSE);
        if (!statusFailed()) region->setCurrentSoftEdge(static_cast<std::int32_t>(std::trunc(softness)));
        if (!statusFailed()) layer->updateRegion(region, FALSE);
    }
    // The shape painted is the op's stroke shape, not the moved copy: the offset reaches the
    // drawing through the region.
    if (!statusFailed()) paint(picture, interp, viewStrokeShape());
    // Everything put back as it was, drawn or not.
    if (softened) restoring([&] { region->setCurrentSoftEdge(soft_edge); });
    if (noted) restoring([&] { region->_noteMoved(back); });
    if (reshaped) restoring([&] { region->setShape(shape); });
    // Comes last, once soft edge, position and shape are back, so that the mask matches the
    // original region.
    restoring([&] { layer->updateRegion(region, FALSE); });
}

void SHADOW_OP::drawInner(PICTURE* picture, REGION* region, GEOM_COMP* shape, GEOM_INTERP* interp, long double dx,
                          long double dy) {
    ENGINE_ROUTINE;
    REGION_LAYER* layer = picture->viewRegionLayer();
    const Boolean anti_aliased = shape->isAntiAliased();
    const std::int32_t soft_edge = region->viewSoftEdge();
    const float softness = viewSoftness();
    const FLOAT_POINT there(static_cast<float>(dx), static_cast<float>(dy));
    const FLOAT_POINT back(-there.x, -there.y);

    // C: a copy of S outside any graph copy.
    GEOM_COMP* copy = copyOfShape(shape, true);
    if (!copy) return;
    std::unique_ptr<GEOM_COMP> owned_copy(copy);

    // I: what of a box around S and C lies outside the moved C.
    GEOM_COMP* inverted = nullptr;
    copy->moveBy(there);
    // A vertex-based copy can be inverted directly within a box. The box takes in both the shape
    // and the moved copy, so the inverted area covers all of the shape that the copy has left. If
    // both boxes are empty, inverted stays null and nothing is drawn.
    if (!statusFailed() && copy->isVertexBased()) {
        BBOX a, b;
        shape->viewBBox(a);
        copy->viewBBox(b);
        BBOX around = a.isEmpty() ? b : a;
        if (!a.isEmpty() && !b.isEmpty()) around.expandToInclude(b);
        around.inflate(2);
        if (!statusFailed() && !around.isEmpty()) copy->invertDuplicateIntoGeomCompByBBox(&inverted, around);
    } else if (!statusFailed()) {
        // Other copies are subtracted from a rectangle of the whole picture instead.
        BBOX whole;
        picture->viewBBox(&whole);
        std::unique_ptr<GEOM_COMP> frame(
            RECTANGLE::create(LONG_POINT(whole.left, whole.top), LONG_POINT(whole.right, whole.bottom)));
        if (!frame && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
        // For a pixel-map copy the rectangle is first filled into a pixel map, so that both sides
        // of the subtraction are masks.
        if (!statusFailed() && copy->viewKind() == KIND_PIX_MAP) {
            OP_RASTER_MGR* mgr = nullptr;
            picture->viewOpRasterMgr(&mgr);
            std::unique_ptr<PIX_MAP> mask(new (std::nothrow) PIX_MAP(mgr));
            std::unique_ptr<FILL_INTERP> fill(new (std::nothrow) FILL_INTERP);
            if (!mask || !fill) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            if (!statusFailed()) mask->add(fill.get(), frame.get());
            if (!statusFailed()) frame.reset(mask.release());
        }
        if (!statusFailed()) frame->minus(*copy, &inverted);
    }
    // The copy goes back whether or not the inversion worked, because it is painted at its
    // original place.
    restoring([&] { copy->moveBy(back); });
    std::unique_ptr<GEOM_COMP> owned_inverted(inverted);
    // Either result already has an owner, so leaving here frees both, and the region has not been
    // touched yet.
    if (statusFailed() || !inverted) return;

    // The region is I while C, back in place, is painted.
    bool reshaped = false, softened = false;
    setAntiAliasing(copy, anti_aliased);
    if (!statusFailed()) setAntiAliasing(inverted, anti_aliased);
    if (!statusFailed()) {
        region->setShape(inverted);
        reshaped = true;
    }
    if (!statusFailed()) layer->updateRegion(region, FALSE);
    if (!statusFailed() && softness > 0.0f) {
        softened = true;
        setAntiAliasing(inverted, FALSE);
        if (!statusFailed()) region->setCurrentSoftEdge(static_cast<std::int32_t>(std::trunc(softness)));
        if (!statusFailed()) layer->updateRegion(region, FALSE);
    }
    // Painting the unmoved copy through the inverted region leaves just the shadow's edge. With a
    // vector of (5, 0) and a shape over columns 0 to 100, the moved copy covers 5 to 105 and the
    // strip from 0 to 5 is painted.
    if (!statusFailed()) paint(picture, interp, copy);
    restoring([&] { setAntiAliasing(shape, anti_aliased); });
    if (reshaped) restoring([&] { region->setShape(shape); });
    restoring([&] { layer->updateRegion(region, FALSE); });
    // The soft edge is put back after the shape, so the region needs a second update to rebuild
    // its mask without the softening.
    if (softened) {
        restoring([&] { region->setCurrentSoftEdge(soft_edge); });
        restoring([&] { layer->updateRegion(region, FALSE); });
    }
    // The copy is freed on return, so the interpreter is given the region's own shape and cannot
    // be left holding the copy.
    restoring([&] { interp->setShape(shape); });
}

void registerShadowOpClass() { PERS_CLASS_FACTORY::registerLoadOf<SHADOW_OP>(); }
