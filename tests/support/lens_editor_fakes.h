// A fake of the application's lens editor: it takes an op out of the
// graphic that holds it (GRAPHIC::removeOp, as the editor's own removal
// does) and can be told to fail at one call, leaving the op in place.
#pragma once

#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/session/lens_editor_services.h"

class FakeLensEditor : public LensEditorService {
public:
    static constexpr Status_Code FAILURE = -4242;

    void removeObject(BRED_OP* op) override {
        ++calls;
        if (calls == fail_at) {
            reportError(FAILURE, "removal refused", "FakeLensEditor::removeObject");
            return;
        }
        auto* graphic = dynamic_cast<GRAPHIC*>(op->viewParent());
        if (!graphic) {
            reportInvalidInvocation("FakeLensEditor::removeObject");
            return;
        }
        graphic->removeOp(op);
    }

    int calls = 0;
    int fail_at = 0;  // the call that fails (0: none)
};
