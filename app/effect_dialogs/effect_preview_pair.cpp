/*
 * Makes one reduced copy of a picture's pixels and shows it in two statics, one as the copy was
 * made and one after an effect ran over it. Render does nothing until Init has obtained a copy.
 * The copy goes back through release, from Init before a new one is made and from the destructor.
 */
#include "app/effect_dialogs/effect_preview_pair.h"

#include <QWidget>

#include <cstdint>

#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"

namespace app::effect_dialogs {

// The statics let go of the pixels first, because release hands away the copy they show.
CEffectPreviewPair::~CEffectPreviewPair() {
    before_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    after_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    release();
}

// The destructor runs this too, so a failure is cleared here instead of ending the command with an
// exception.
void CEffectPreviewPair::release() {
    if (!copy_) return;
    PIX_STORE* copy = copy_;
    copy_ = nullptr;
    if (picture_) {
        picture_->releasePreviewPixStore(copy);
    } else {
        delete copy;
    }
    if (statusFailed()) clearError();
}

float CEffectPreviewPair::Init(PICTURE* picture, QWidget* dialog, int before_id, int after_id) {
    QWidget* before = dialog ? platform::ui::findControl(dialog, before_id) : nullptr;
    if (!picture || !before) return 1.0f;
    const QSize size = before->size();
    before_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    after_.Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    release();
    ENGINE_ROUTINE;
    // The current layer over the whole picture (asking where the selection
    // lands keeps the reduction off the thumbnail, which may be smaller than
    // the static).
    PIX_STORE* copy = nullptr;
    BBOX selection_in_copy, source;
    picture->genPreviewPixStore(&copy, size.width(), size.height(), 1.0f, &selection_in_copy, &source, FALSE);
    endCommandIfEngineFailed();
    if (!copy) return 1.0f;
    copy_ = copy;
    picture_ = picture;
    before_.Attach(dialog, before_id, copy_, true, false);
    after_.Attach(dialog, after_id, copy_, false, false);
    BBOX box;
    copy_->viewBBox(&box);
    const std::int64_t sw = source.viewWidth(), sh = source.viewHeight();
    const std::int64_t cw = box.viewWidth(), ch = box.viewHeight();
    if (sw == 0 || sh == 0) return 1.0f;
    // Rounding makes the two ratios differ: 1000 x 333 reduced to 200 x 67 gives 66600 < 67000, so
    // the answer is 200 / 1000 = 0.2 and not 67 / 333.
    if (sh * cw < sw * ch) return static_cast<float>(cw) / static_cast<float>(sw);
    return static_cast<float>(ch) / static_cast<float>(sh);
}

void CEffectPreviewPair::Render(EFFECT* effect) {
    if (!copy_) return;
    ++renders_;
    ENGINE_ROUTINE;
    // Without the rollback each render would add its effect to the last one's. The commit is
    // skipped after a failed rollback.
    copy_->rollback();
    if (!statusFailed()) copy_->softCommit();
    endCommandIfEngineFailed();
    if (effect) {
        BBOX box;
        copy_->viewBBox(&box);
        copy_->effect(box, effect, 255);
        endCommandIfEngineFailed();
    }
    after_.Refresh();
}

}  // namespace app::effect_dialogs
