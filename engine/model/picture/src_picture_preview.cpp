// SRC_PICTURE: the preview a slot keeps of its picture (see src_picture.h).
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"

// The preview is made on the first request and held in preview_ for later ones. keep matters only
// for a picture opened here: it then stays in the slot, otherwise it is discarded again. A picture
// the slot already had is not discarded.
void SRC_PICTURE::viewPreview(char** name, PIX_STORE** preview, Boolean keep) {
    ENGINE_ROUTINE;
    if (name) *name = name_;
    if (!preview) return;
    *preview = nullptr;
    if (!preview_ && name_) {
        PICTURE* picture = picture_;
        const bool opened_here = !picture;
        if (opened_here) {
            picture = openPictureFile(name_, current_time_, open_value_1_, open_value_2_);
            if (statusFailed()) {
                discardPicture(picture);
                return;
            }
        }
        if (!picture) return;
        PIX_STORE* made = nullptr;
        if (!picture->isOpen()) picture->open(FALSE, FALSE);
        if (!statusFailed()) picture->genPreviewPixStore(&made, PREVIEW_SIDE, PREVIEW_SIDE, 1.0f, nullptr, nullptr, FALSE);
        if (!statusFailed()) {
            dropPreview();
            preview_ = made;
            // The sizes are read from the picture previewed.
            PICTURE* const kept = picture_;
            // readSizes works on the slot's picture, so the previewed one is put there for the
            // call. The old value returns before discardPicture runs, so the slot does not keep a
            // discarded picture.
            picture_ = picture;
            readSizes();
            if (opened_here && (statusFailed() || !keep)) picture_ = kept;
        }
        if (opened_here && (statusFailed() || !keep)) discardPicture(picture);
        if (statusFailed()) return;
    }
    *preview = preview_;
}

void SRC_PICTURE::viewSlotPreview(std::int16_t index, char** name, PIX_STORE** preview, Boolean keep) {
    ENGINE_ROUTINE;
    SRC_PICTURE* source = slotOfIndex(index);
    if (!source) {
        // An index without a slot yields nulls and no error.
        if (name) *name = nullptr;
        if (preview) *preview = nullptr;
        return;
    }
    source->viewPreview(name, preview, keep);
}
