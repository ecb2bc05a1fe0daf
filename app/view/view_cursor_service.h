// ViewCursorService: the engine's cursor choice for an edit window, bound
// to the picture view's tool cursors. The session's cursor manager names a
// cursor by the op's kind first; this service then lets a window shown by a
// CVitrelView choose the cursor of its table by the op's kind and the keys
// held. Windows of other panes are left as the manager set them.
#pragma once

#include "engine/model/session/canvas_services.h"

namespace app::view {

class ViewCursorService : public CursorService {
public:
    void setCursorFor(BRED* bred, BRED_OP* op) override;
};

}  // namespace app::view
