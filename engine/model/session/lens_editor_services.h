// What the engine asks of the application's lens editor, as an interface the
// application implements (optional, like the brush services of
// engine/model/session/brush_services.h).
//  - LensEditorService::removeObject: takes an op out of the lens that holds
//    it through the editor, so that the Operation List follows; failures go
//    on the status stack. The editor removes ops through the picture's own
//    edits, inside the undo step of the operation that asks.
// Without a service the session removes the op from its lens itself
// (GRAPHIC::removeOp).
#pragma once

class BRED_OP;

class LensEditorService {
public:
    virtual ~LensEditorService() = default;
    // Removes the op from the lens it belongs to.
    virtual void removeObject(BRED_OP* op) = 0;
};
