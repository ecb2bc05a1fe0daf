// What the engine asks of the application's lens editor, as an interface the
// application implements (optional, like the brush services of
// engine/model/session/brush_services.h).
//  - LensEditorService::removeObject: takes an op out of the lens that holds
//    it through the editor, so that the Operation List follows; failures go
//    on the status stack. The editor removes ops through the picture's own
//    edits, inside the undo step of the operation that asks.
// Without a service the session removes the op from its lens itself
// (GRAPHIC::removeOp).
//  - LensEditorService::viewEditedPicture and viewEditorBred: the picture
//    whose lens the editor is working on and the editor's edit window; a
//    mask scene the editor opens (engine/model/picture/mask_scene.h) writes
//    the mask into that picture with that window made current. Null: none.
#pragma once

class BRED;
class BRED_OP;
class PICTURE;

class LensEditorService {
public:
    virtual ~LensEditorService() = default;
    // Removes the op from the lens it belongs to.
    virtual void removeObject(BRED_OP* op) = 0;
    // The edited picture and the editor's window (null: none).
    virtual PICTURE* viewEditedPicture() { return nullptr; }
    virtual BRED* viewEditorBred() { return nullptr; }
};
