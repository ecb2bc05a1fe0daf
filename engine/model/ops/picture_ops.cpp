/*
 * Carries out the two whole-picture operations by handing the session's current picture to the
 * picture folder, which writes the result under a new name. The shared _perform looks up the
 * folder and the picture, runs the class's check, obtains a name, drops the selection and only
 * then calls _performIn, where resizing and rotating differ. Both duplicate methods go through
 * _duplicateAs, which ends in the class's own copyFieldsTo. registerPictureOpClasses gives the
 * class factory a creator for each class id, and rotatePictureFromDialog runs the session's rotate
 * op inside a progress display.
 */
#include "engine/model/ops/picture_ops.h"

#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_RESIZE_PERFORM = "RESIZE_PIC_OP::_perform(  )";
constexpr const char* LOC_ROTATE_PERFORM = "ROTATE_PIC_OP::_perform(  )";
constexpr const char* LOC_RESIZE_DUPLICATE = "RESIZE_PIC_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";
constexpr const char* LOC_ROTATE_DUPLICATE = "ROTATE_PIC_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";
constexpr const char* PICTURE_NAME_PREFIX = "pic_";
constexpr const char* ROTATING_TEXT = "Rotating Operation...";
// The size of the name the unique-name service fills.
constexpr std::size_t PICTURE_NAME_SIZE = 64;

}  // namespace

// ---------------------------------------------------------------------------
// WHOLE_PICTURE_OP

WHOLE_PICTURE_OP::WHOLE_PICTURE_OP(const ImplConstr& ic, const char* perform_location, Otype class_id,
                                   std::uint32_t body_size, std::uint32_t link_size)
    : GRAPHIST_GI_OP(FALSE, ic), perform_location_(perform_location) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(class_id, body_size, link_size);
    // An op loaded from a file has an id of 0 or more and keeps the body it was read with;
    // clearing it would lose the stored values. For a new op the loop steps in 4-byte fields: a
    // resize body of 216 bytes clears 204, 208 and 212, a rotate body of 208 clears only 204.
    if (statusFailed() || !viewBody() || (isAttached() && viewId() >= 0)) return;
    // A new op: the class's fields after the base's body are 0.
    for (std::size_t at = GRAPHIST_GI_OP::BODY_SIZE; at + 4 <= body_size; at += 4) setBodyInt32(at, 0);
}

void WHOLE_PICTURE_OP::performOn(BRED*) { _perform(); }

void WHOLE_PICTURE_OP::_perform() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    if (!theSession) {
        reportInvalidInvocation(perform_location_);
        return;
    }
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    if (statusFailed()) return;
    auto* path = folder ? new (std::nothrow) VL_PATH(*folder->viewPath()) : nullptr;
    if (!path) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, perform_location_);
        return;
    }
    path->setCompressionMode(folder->viewPath()->viewCompressionMode());
    // From here on the method has no early return, so the previous picture is put back and the
    // path deleted whether or not the work succeeds.
    PICTURE* const previous = viewPicture();
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    setPicture(picture);
    if (!picture) reportInvalidInvocation(perform_location_);
    else if (_checkBeforePerform()) {
        // The name starts empty so that the cleanup below can tell whether one was ever filled in:
        // with name[0] still 0 there is no file to remove.
        char name[PICTURE_NAME_SIZE] = "";
        OS_FILE::genUniqueName(path, name, sizeof name, PICTURE_NAME_PREFIX);
        if (!statusFailed()) picture->dropSelection(TRUE);
        if (!statusFailed()) _performIn(folder, picture, name);
        if (statusFailed() && name[0]) {
            // The folder takes the empty file of the name away when its copy
            // fails; a failure before the call leaves that to us.
            VL_PATH file(*path);
            file.setName(name);
            PICTURE_DIRECTORY::dropEmptyFile(file);
        }
    }
    delete path;
    setPicture(previous);
}

template <class T>
void WHOLE_PICTURE_OP::_duplicateAs(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location) {
    ENGINE_ROUTINE;
    if (!out) {
        reportInvalidInvocation(location);
        return;
    }
    // Records whether _duplicateWith created the copy in this call or handed back one that already
    // existed; only a copy created here may be deleted on failure.
    Boolean made = FALSE;
    T* copy = _duplicateWith<T>(mgr, &made, location, [] { return new (std::nothrow) T; });
    if (!copy) return;
    if (is_new) *is_new = made;
    if (!is_new || *is_new) setOpRasterMgr(mgr);
    _copyTo(copy);
    if (!statusFailed()) static_cast<T*>(this)->copyFieldsTo(copy);
    if (statusFailed()) {
        // A copy made while an entity table is current is left alone, as is one that existed
        // before. Otherwise it is deleted on a new status level, because the failure is still
        // pending.
        if (made && !ENTITY_TABLE::viewCurrent()) {
            openLevel();
            delete copy;
        }
        return;
    }
    // Ownership and the out pointer are set last, so a caller whose duplicate failed finds *out as
    // it was.
    copy->setLinksOwned(TRUE);
    *out = copy;
}

// ---------------------------------------------------------------------------
// RESIZE_PIC_OP

RESIZE_PIC_OP::RESIZE_PIC_OP() : RESIZE_PIC_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

RESIZE_PIC_OP::RESIZE_PIC_OP(const ImplConstr& ic)
    : WHOLE_PICTURE_OP(ic, LOC_RESIZE_PERFORM, CLASS_ID, BODY_SIZE, LINK_SIZE) {}

void RESIZE_PIC_OP::setSize(std::int32_t width, std::int32_t height, std::int32_t resolution) noexcept {
    setBodyInt32(WIDTH_OFFSET, width);
    setBodyInt32(HEIGHT_OFFSET, height);
    setBodyInt32(RESOLUTION_OFFSET, resolution);
}

void RESIZE_PIC_OP::copyFieldsTo(RESIZE_PIC_OP* other) const noexcept {
    other->setSize(viewWidth(), viewHeight(), viewResolution());
}

void RESIZE_PIC_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    _duplicateAs<RESIZE_PIC_OP>(mgr, out, is_new, LOC_RESIZE_DUPLICATE);
}

Boolean RESIZE_PIC_OP::_checkBeforePerform() {
    return checkNewPictureSize(viewWidth(), viewHeight(), LOC_RESIZE_PERFORM);
}

void RESIZE_PIC_OP::_performIn(PICTURE_DIRECTORY* folder, PICTURE* picture, const char* name) {
    folder->resizePicture(picture, viewWidth(), viewHeight(), viewResolution(), name);
}

// ---------------------------------------------------------------------------
// ROTATE_PIC_OP

ROTATE_PIC_OP::ROTATE_PIC_OP() : ROTATE_PIC_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

ROTATE_PIC_OP::ROTATE_PIC_OP(const ImplConstr& ic)
    : WHOLE_PICTURE_OP(ic, LOC_ROTATE_PERFORM, CLASS_ID, BODY_SIZE, LINK_SIZE) {}

void ROTATE_PIC_OP::copyFieldsTo(ROTATE_PIC_OP* other) const noexcept { other->setAngle(viewAngle()); }

void ROTATE_PIC_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    _duplicateAs<ROTATE_PIC_OP>(mgr, out, is_new, LOC_ROTATE_DUPLICATE);
}

void ROTATE_PIC_OP::addTurnOf(BRED_OP* later) {
    // The sum is stored unreduced: a turn of 90 followed by one of 300 leaves 390 in this record.
    if (auto* turn = dynamic_cast<ROTATE_PIC_OP*>(later)) addAngle(turn->viewAngle());
}

void ROTATE_PIC_OP::_performIn(PICTURE_DIRECTORY* folder, PICTURE* picture, const char* name) {
    folder->rotatePicture(picture, viewAngle(), name);
}

// ---------------------------------------------------------------------------

void registerPictureOpClasses() {
    // The class id given here must be the one the class passes to VERSION_CONTROL. Creation uses
    // nothrow new, so lack of memory gives the factory a null object instead of an exception.
    PERS_CLASS_FACTORY::registerClass(RESIZE_PIC_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) RESIZE_PIC_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(ROTATE_PIC_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ROTATE_PIC_OP(ic);
                                      });
}

void rotatePictureFromDialog(long angle) {
    ENGINE_ROUTINE;
    if (angle == 0 || !theSession) return;
    // The dialog's -90 becomes 270, the same turn counted the other way.
    if (angle < 0) angle += 360;
    ROTATE_PIC_OP* op = nullptr;
    theSession->viewRotatePicOp(&op);
    if (statusFailed()) return;
    // There is no return between opening and closing the progress display, so it is closed even
    // when the rotation fails.
    theSession->beginProgressDisplay(1, ROTATING_TEXT);
    // The op belongs to the session and is used again for later rotations, so its angle must be
    // set before each performance.
    op->setAngle(static_cast<std::int32_t>(angle));
    theSession->performOnCurrentBred(op);
    theSession->endProgressDisplay();
}
