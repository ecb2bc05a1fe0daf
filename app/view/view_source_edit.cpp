// The picture view while a source image is edited in its own window: after a
// drag or a committed nudge the shape dragged in the source window is carried
// back into the lens-transform op that draws from that source image.
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace app::view {

void CVitrelView::SyncSourceEdit() {
    ViewSurroundings& around = Surroundings();
    LENS_TRANSFORM_EFFECT_OP* op = around.SourceEditOp();
    if (!op || !theSession || !m_pDocument) return;
    GEOM_COMP* source = nullptr;
    op->viewSrcShape(&source, TRUE);
    PICTURE* picture = m_pDocument->viewPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    LENS* dragged = selection ? selection->viewFirstLens() : nullptr;
    if (statusFailed() || !dragged) {
        clearError();
        return;
    }
    GEOM_COMP* shape = dragged->viewShape();
    if (!shape) return;
    // The op's picture and the main frame's window current while the op
    // takes the dragged shape's transform as its source transform.
    if (PICTURE* holder = around.SourceEditPicture()) theSession->setCurrentPicture(holder);
    if (BRED* active = around.ActiveBred()) theSession->setCurrentBred(active);
    float matrix[3][3];
    const float(*m)[3] = shape->viewTransformMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix[r][c] = m[r][c];
    if (!statusFailed()) op->sourceTransform(matrix);
    if (statusFailed()) clearError();
    // The op's own fill interpreter made the session's current one, and the
    // one current before put back.
    GEOM_INTERP* previous = nullptr;
    theSession->viewFillInterp(&previous);
    if (statusFailed()) clearError();
    theSession->setFillInterp(op->viewBrush());
    theSession->setFillInterp(previous);
    // This window and its picture current again.
    if (m_pBred) theSession->setCurrentBred(m_pBred);
    theSession->setCurrentPicture(picture);
    if (statusFailed()) clearError();
}

}  // namespace app::view
