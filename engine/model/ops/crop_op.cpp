/*
 * Turns the picture's selection into a crop in two calls that share the op's members: locateShape
 * works out the box and puts a copied outline on the rubber-band layer, then crop hands the box to
 * the session's picture folder. Both use _clear, as does the destructor, so the layer never keeps
 * a pointer to an outline that has been deleted. Errors travel on the status stack; cleanup that
 * must run despite a pending error opens a new level first.
 */
#include "engine/model/ops/crop_op.h"

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_LOCATE = "CROP_OP::locateShape()";
constexpr const char* LOC_CROP = "CROP_OP::crop( char * )";

// The region the crop follows: the selection's own in mode 1, the first
// selected lens's in mode 2; null otherwise (found FALSE).
REGION* cropRegion(SELECTION* selection, Boolean* supported) {
    ENGINE_ROUTINE;
    *supported = FALSE;
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        *supported = TRUE;
        return selection->viewRegion();
    }
    if (mode != SELECTION_LENSES) return nullptr;
    *supported = TRUE;
    LINKED_LIST* lenses = selection->viewLensList();
    lenses->pushCursor();
    if (statusFailed()) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    lenses->viewFirst(&member, &found);
    // The cursor is restored before the status is tested, so a caller in the middle of its own
    // walk keeps its place even when the look-up fails.
    lenses->popCursor();
    // With an empty lens list supported stays TRUE and the region null, so locateShape stops
    // silently instead of showing message 4020.
    if (statusFailed() || !found) return nullptr;
    REGION* region = nullptr;
    static_cast<LENS*>(member)->viewGeomComp(&region);
    return region;
}

}  // namespace

CROP_OP::CROP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

CROP_OP::~CROP_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    _clear();
    if (statusFailed()) clearError();
}

Boolean CROP_OP::isUprightRectangle(GEOM_COMP* shape) {
    auto* polygon = dynamic_cast<POLYSTR*>(shape);
    // A null shape fails the cast too and gives FALSE.
    if (!polygon || polygon->viewNumVertices() != 4) return FALSE;
    FLOAT_POINT v[4];
    for (std::int32_t i = 0; i < 4; ++i) polygon->viewVertexAt(i, v[i]);
    // Sides along the axes, starting with a horizontal or a vertical one.
    const bool across = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
    // The coordinates are compared exactly, so a slightly turned rectangle fails. (0,0) (10,0)
    // (10,5) (0,5) passes as across; the same corners listed as (0,0) (0,5) (10,5) (10,0) pass as
    // down.
    const bool down = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
    return across || down ? TRUE : FALSE;
}

void CROP_OP::locateShape() {
    ENGINE_ROUTINE;
    // An outline left from an earlier locateShape without a crop comes off the layer before the
    // new one is made.
    _clear();
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) {
        reportInvalidInvocation(LOC_LOCATE);
        return;
    }
    Boolean supported = FALSE;
    REGION* region = cropRegion(picture->viewSelection(), &supported);
    if (statusFailed()) return;
    if (!supported) {
        askUser(STR_CROP_SELECTION, MSG_CROP_SELECTION, USER_PROMPT_BUTTONS::Ok);
        reportError(STATUS_SILENT, "", LOC_LOCATE);
        return;
    }
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    // The order of the tests matters: a missing shape stops without a question, an upright
    // rectangle goes on without one, and only other shapes ask the user.
    if (!shape || (!isUprightRectangle(shape) &&
                   askUser(STR_CROP_NOT_RECTANGLE, MSG_CROP_NOT_RECTANGLE, USER_PROMPT_BUTTONS::OkCancel) !=
                       USER_PROMPT_ANSWER::Ok)) {
        reportError(STATUS_SILENT, "", LOC_LOCATE);
        return;
    }
    crop_shape_ = shape;
    // The region's float box, each side truncated toward zero, within the
    // picture.
    const FLOAT_BBOX& f = region->viewBBox();
    // BBOX takes top, left, right, bottom in that order. The cast drops the fraction on either
    // side of zero, so -3.7 becomes -3.
    const BBOX box(static_cast<std::int32_t>(f.top), static_cast<std::int32_t>(f.left),
                   static_cast<std::int32_t>(f.right), static_cast<std::int32_t>(f.bottom));
    BBOX whole;
    picture->viewBBox(&whole);
    if (box.isEmpty()) crop_box_ = BBOX();
    else box.intersect(whole, crop_box_);
    // Here crop_shape_ stays set without an outline; _clear then leaves the layer alone, because
    // rband_ and outline_ are null.
    if (crop_box_.isEmpty()) return;
    GEOM_COMP* outline = nullptr;
    Boolean is_new = FALSE;
    shape->duplicate(&outline, nullptr, &is_new);
    if (statusFailed()) {
        // Only a copy that duplicate reports as new may be deleted here.
        if (outline && is_new) delete outline;
        _clear();
        return;
    }
    // Both members are set before the swap so that _clear can undo it if replaceShape fails.
    outline_ = outline;
    rband_ = picture->viewRbandRendLayer();
    rband_->replaceShape(crop_shape_, outline_, RBAND_KIND_SELECTION);
    if (statusFailed()) _clear();
}

void CROP_OP::crop(const char* name) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    PICTURE_DIRECTORY* folder = nullptr;
    if (theSession && picture) theSession->viewCurrentPicDir(&folder);
    if (!statusFailed()) {
        if (!folder) reportInvalidInvocation(LOC_CROP);
        else folder->cropPicture(picture, crop_box_, name);
    }
    // Also after a failure, which stays for the caller.
    if (statusFailed()) openLevel();
    _clear();
}

void CROP_OP::_clear() {
    ENGINE_ROUTINE;
    if (rband_ && outline_) {
        // The selection's outline shows again where the crop outline was.
        if (crop_shape_) rband_->replaceShape(outline_, crop_shape_, RBAND_KIND_SELECTION);
        else rband_->removeShape(outline_, RBAND_KIND_SELECTION);
        // An outline still listed would be left dangling.
        if (statusFailed()) openLevel();
        rband_->removeShape(outline_, RBAND_KIND_SELECTION);
    }
    delete outline_;
    outline_ = nullptr;
    rband_ = nullptr;
    crop_shape_ = nullptr;
    // With every member reset, a second _clear touches nothing, as when the destructor runs after
    // a crop.
    crop_box_ = BBOX();
}
