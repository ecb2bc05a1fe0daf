// The engine's cursor choice bound to the picture view's cursor table.
#include "app/view/view_cursor_service.h"

#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"

namespace app::view {

void ViewCursorService::setCursorFor(BRED* bred, BRED_OP* op) {
    if (!bred) return;
    if (auto* view = dynamic_cast<CVitrelView*>(bred->viewPane())) view->SetToolCursor(op);
}

}  // namespace app::view
