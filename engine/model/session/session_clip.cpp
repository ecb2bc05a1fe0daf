// The session's live clip operation and the removal of a lens's ops through
// the application's lens editor.
#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/lens_editor_services.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"

namespace {

constexpr const char* LOC_CLIP_OP = "SESSION::viewClipOp( CLIP_OP ** )";
constexpr const char* LOC_REMOVE_LENS_OP = "SESSION::removeLensOp( GRAPHIC *, BRED_OP * )";

}  // namespace

// The image-clip dialogs' and the lens flatten's cached object.
void SESSION::viewClipOp(CLIP_OP** out) { viewCachedObjectFor("ClipOp", out, LOC_CLIP_OP); }

void SESSION::removeLensOp(GRAPHIC* lens, BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!lens || !op) {
        reportInvalidInvocation(LOC_REMOVE_LENS_OP);
        return;
    }
    if (lens_editor_) {
        lens_editor_->removeObject(op);
        return;
    }
    lens->removeOp(op);
}

void SESSION::viewDefineTextOp(BRED_OP** out) {
    *out = static_cast<BRED_OP*>(viewSessionPart(this, SessionPart::DEFINE_TEXT_OP));
}

void SESSION::viewModifyTextOp(BRED_OP** out) {
    *out = static_cast<BRED_OP*>(viewSessionPart(this, SessionPart::MODIFY_TEXT_OP));
}
