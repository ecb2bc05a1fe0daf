// MASK_SCENE: the picture the lens editor makes so that the user can draw a
// lens's mask as a picture of its own. A scene is a picture of pixel type 13
// (GRAYA8) over the lens's mask box; its lens preview layer shows the edited
// picture underneath at the box's offset, so that the mask is painted in
// place. White (grey 255) lets the lens's result through, black (grey 0)
// holds it back, as a lens's grey mask reads its values.
//
//  1. The mask box is the lens mask's shape box when the lens's region has a
//     grey mask, else the lens's region box; it is one pixel wider and
//     taller (right and bottom grown by one). Its top-left is the scene's
//     origin in the edited picture.
//  2. create opens the scene with the grey mask's pixels when there is one;
//     otherwise white, with a paste mask painted black (one lens, one fill
//     op at opacity 1.0) when the lens has one.
//  3. updateMask writes the scene back into the lens: as a paste mask when
//     the scene is one black shape painted at full opacity (exactly one op
//     layer, one graphic, one lens, one fill op of kind 39 through the fill
//     interpreter, opacity 1.0, a colour of HSV value 0, no opacity spread
//     on the lens's region) and no grey mask is there; as a grey mask of
//     the scene's pixels otherwise. Every update after the first rolls the
//     edited picture back to its commit before the previous update
//     (restoreLens), so that the masks do not pile up.
//  4. takeSelection brings the edited picture's registered stencil into the
//     scene as a new lens and selects it; without a stencil nothing happens.
//
// Ownership. The scene borrows its lens editor, the lens and (through its
// lens preview layer, which keeps it open) the edited picture. The session
// holds the scenes it made (SESSION::createMaskScene); closing a scene's
// last window deletes it, and the edited picture with it only when no
// window has that picture open any more; files are removed only for
// pictures the program made (PICTURE::isProgramFile).
//
// Failures: every step returns at once after a failed call. Out of memory
// at "PICTURE_DIRECTORY:createMaskScene( char *,MASK_SCENE*,PICTURE **,LENS *
// )" (1) when the scene cannot be made; -3 (invalid invocation) for an
// operation without an editor, an edited picture or a lens.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/picture/picture.h"

class LENS;
class LensEditorService;
class VL_PATH;

class MASK_SCENE : public PICTURE {
public:
    // The scene's pixel type (alpha plus grey).
    static constexpr Otype PIXEL_TYPE = 13;

    // A scene on its own file at the path (nothing on disk is touched until
    // create): mask box (0, 0, -1, -1), no editor, no lens, not applied.
    explicit MASK_SCENE(VL_PATH* path);
    // A scene kept in memory, width x height (no file).
    MASK_SCENE(std::int32_t width, std::int32_t height);
    // Lets the lens preview layer release the edited picture first.
    ~MASK_SCENE() override;
    MASK_SCENE(const MASK_SCENE&) = delete;
    MASK_SCENE& operator=(const MASK_SCENE&) = delete;

    Boolean isMaskScene() const override { return TRUE; }

    // Creates the scene's file in pix_type for the lens the editor edits
    // (see 1 and 2 at the top) and shows the edited picture underneath.
    void create(Otype pix_type, LensEditorService* editor, LENS* lens);
    // The "Update" button (see 3): the editor's window is current while the
    // mask is written and the former current window is current again after
    // (also after a failure, which stays reported).
    void updateMask();
    // The "Re&gister Stencil" command (see 4).
    void takeSelection();
    // The lens preview layer redisplayed over the scene's whole box.
    void redisplay();
    // The edited picture rolled back to its last soft commit, the lens found
    // again by its entity id (the rollback unloaded the loaded objects).
    void restoreLens();
    // TRUE when updateMask would write a paste mask (the test of 3).
    Boolean isPlainShapeMask();

    // The picture the lens preview layer shows (the edited picture; null:
    // none).
    PICTURE* viewSourcePicture() const noexcept;
    LensEditorService* viewLensEditor() const noexcept { return editor_; }
    LENS* viewLens() const noexcept { return lens_; }
    const BBOX& viewMaskBox() const noexcept { return mask_box_; }
    Boolean isMaskApplied() const noexcept { return mask_applied_; }

private:
    // The editor's edited picture; -3 at location when there is no editor,
    // edited picture or lens.
    PICTURE* editedPicture(const char* location) const;
    // The steps of updateMask between the window switches.
    void writeMask(PICTURE* edited);
    // A copy of the region in the scene's file, moved by minus the scene's
    // origin, added as a lens; null after a failure (the copy deleted).
    LENS* addRegionCopy(REGION* region);

    LensEditorService* editor_ = nullptr;  // borrowed
    LENS* lens_ = nullptr;                 // borrowed (the edited picture's)
    BBOX mask_box_ = BBOX(0, 0, -1, -1);
    Boolean mask_applied_ = FALSE;
};
