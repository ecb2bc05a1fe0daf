// The whole-picture operations: RESIZE_PIC_OP and ROTATE_PIC_OP. Performed,
// each makes a new picture file in the session's picture folder holding the
// current picture resized (to a width, height and resolution) or turned by
// whole degrees; the picture layer does the pixel work and makes the new
// picture the session's current picture (PICTURE_DIRECTORY::resizePicture,
// rotatePicture). They are brush-driven ops that bypass the painting road:
// performOn only runs _perform, on the session's current picture, whatever
// controller it is given. Being whole-picture ops, their recorded copies go
// on the picture's own op list (BRED::_record) and run _perform again when
// that list is replayed.
//
// Stored bodies extend GRAPHIST_GI_OP's 204 bytes (little-endian, 32-bit
// signed, 0 on a new op); the links are GRAPHIST_GI_OP's 20 bytes.
//   RESIZE_PIC_OP (class 221, body 216, kind 221): 204 the new width,
//     208 the new height, 212 the new resolution (handed on as a float).
//   ROTATE_PIC_OP (class 203, body 208, kind 49 "Rotate Picture"): 204 the
//     angle in degrees (taken modulo 360 with its sign: 450 turns by 90).
//
// The Rotate Image dialog keeps one ROTATE_PIC_OP for the whole run (the
// session's, SESSION::viewRotatePicOp) and performs it through the current
// edit window (rotatePictureFromDialog).
#pragma once

#include <cstdint>

#include "engine/model/ops/graphist_gi_op.h"

class PICTURE;
class PICTURE_DIRECTORY;

// What the two whole-picture ops share: the predicates, the perform road,
// the duplicate protocol and the steps of _perform up to the picture
// folder's call, which each class makes in _performIn.
class WHOLE_PICTURE_OP : public GRAPHIST_GI_OP {
public:
    Boolean isWholePicture() override { return TRUE; }
    // _perform only; the controller is not used.
    void performOn(BRED* bred) override;
    // The picture folder's path, the session's current picture (the op's
    // picture while it works), a new unique "pic_" name in the folder, the
    // picture's selection dropped, then _performIn. The picture member gets
    // its previous value back afterwards.
    void _perform() override;

protected:
    // Registers the class's id and sizes; a new op (no file behind it) gets
    // the class's fields after GRAPHIST_GI_OP's body set to 0.
    WHOLE_PICTURE_OP(const ImplConstr& ic, const char* perform_location, Otype class_id, std::uint32_t body_size,
                     std::uint32_t link_size);
    // The copy of this op for a record or a duplication pass: T's own new op
    // (or the pass's copy of this one), this op's raster manager set to mgr
    // when the copy is new, GRAPHIST_GI_OP's copy step and then the class's
    // fields (T::copyFieldsTo). Out of memory: 1 at location.
    template <class T>
    void _duplicateAs(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location);
    // Checks made before any file is named (a refusal leaves nothing on
    // disk): nothing here.
    virtual Boolean _checkBeforePerform() { return TRUE; }
    // The picture folder's call with the picture and the new file's name.
    virtual void _performIn(PICTURE_DIRECTORY* folder, PICTURE* picture, const char* name) = 0;

    const char* perform_location_;
};

class RESIZE_PIC_OP : public WHOLE_PICTURE_OP {
public:
    static constexpr Otype CLASS_ID = 221;
    static constexpr std::uint32_t BODY_SIZE = 216;
    static constexpr std::uint32_t LINK_SIZE = 20;
    static constexpr std::int16_t KIND = 221;
    static constexpr std::size_t WIDTH_OFFSET = 204;
    static constexpr std::size_t HEIGHT_OFFSET = 208;
    static constexpr std::size_t RESOLUTION_OFFSET = 212;

    // A new op in no file: width, height and resolution 0.
    RESIZE_PIC_OP();
    // New (no file in ic) or loaded.
    explicit RESIZE_PIC_OP(const ImplConstr& ic);

    std::int32_t viewWidth() const noexcept { return viewBodyInt32(WIDTH_OFFSET); }
    std::int32_t viewHeight() const noexcept { return viewBodyInt32(HEIGHT_OFFSET); }
    std::int32_t viewResolution() const noexcept { return viewBodyInt32(RESOLUTION_OFFSET); }
    void setSize(std::int32_t width, std::int32_t height, std::int32_t resolution) noexcept;

    std::int16_t viewKind() const override { return KIND; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyFieldsTo(RESIZE_PIC_OP* other) const noexcept;

protected:
    // A width or height below 1 is refused here (PICTURE_BAD_NEW_SIZE at
    // "RESIZE_PIC_OP::_perform(  )"), before a file is named.
    Boolean _checkBeforePerform() override;
    void _performIn(PICTURE_DIRECTORY* folder, PICTURE* picture, const char* name) override;
};

class ROTATE_PIC_OP : public WHOLE_PICTURE_OP {
public:
    static constexpr Otype CLASS_ID = 203;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::uint32_t LINK_SIZE = 20;
    static constexpr std::int16_t KIND = 49;  // OP_KIND_ROTATE_PICTURE
    static constexpr std::size_t ANGLE_OFFSET = 204;

    // A new op in no file: angle 0.
    ROTATE_PIC_OP();
    explicit ROTATE_PIC_OP(const ImplConstr& ic);

    std::int32_t viewAngle() const noexcept { return viewBodyInt32(ANGLE_OFFSET); }
    void setAngle(std::int32_t degrees) noexcept { setBodyInt32(ANGLE_OFFSET, degrees); }
    void addAngle(std::int32_t degrees) noexcept { setBodyInt32(ANGLE_OFFSET, viewAngle() + degrees); }

    std::int16_t viewKind() const override { return KIND; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // A rotation recorded right after this one: its angle is added to this
    // record's (nothing for an op of another class).
    void addTurnOf(BRED_OP* later) override;
    void copyFieldsTo(ROTATE_PIC_OP* other) const noexcept;

protected:
    void _performIn(PICTURE_DIRECTORY* folder, PICTURE* picture, const char* name) override;
};

// Registers the load constructors of both classes with the class factory.
void registerPictureOpClasses();

// The Rotate Image dialog's OK with the angle of its edit field: 0 does
// nothing; a negative angle gets 360 added; the progress display opens with
// "Rotating Operation...", the session's ROTATE_PIC_OP takes the angle and
// is performed through the current edit window. Failures stay on the status
// stack for the dialog to show.
void rotatePictureFromDialog(long angle);
