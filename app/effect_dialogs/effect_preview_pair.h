// CEffectPreviewPair: the before/after preview of an effect dialog. Two
// statics of the dialog show one reduced copy of the current picture: the
// before static its pixels as the copy was made (the previous level of each
// page), the after static its current pixels, after the effect ran over it.
//
// Init (picture, dialog, before id, after id):
//  1. the size is the before static's client size;
//  2. a copy from an earlier call is given back to the picture;
//  3. the copy: the current layer's store over the whole picture reduced to
//     fit that size (PICTURE::genPreviewPixStore), with the box of the
//     picture it covers;
//  4. both statics attached, fitted (proportions kept, centred, the bands
//     in the button face) and refreshed;
//  5. answers the preview scale: with the source box Sw x Sh and the copy
//     Cw x Ch, Cw / Sw when Sh x Cw < Sw x Ch, else Ch / Sh (the smaller
//     ratio); dialogs whose effect has pixel distances multiply them by it.
// Render (effect): the previous preview taken back (rollback, then a soft
// commit, so the copy is again as made), the effect run over the copy's
// whole box at full opacity (the dialog's opacity is for the picture only),
// the after static refreshed. Nothing without a copy.
//
// Engine failures follow the program's error display rule (shown once, the
// call ended with platform::ui::UserException); the after static then keeps
// its previous image. The copy goes back to its picture with the pair.
//
// GUI thread only.
#pragma once

#include "app/controls/pix_store_static.h"

class EFFECT;
class PICTURE;
class PIX_STORE;
class QWidget;

namespace app::effect_dialogs {

class CEffectPreviewPair {
public:
    CEffectPreviewPair() = default;
    ~CEffectPreviewPair();
    CEffectPreviewPair(const CEffectPreviewPair&) = delete;
    CEffectPreviewPair& operator=(const CEffectPreviewPair&) = delete;

    float Init(PICTURE* picture, QWidget* dialog, int before_id, int after_id);
    void Render(EFFECT* effect);

    PIX_STORE* copy() const { return copy_; }
    // The renders begun over a copy since the pair was made.
    int renderCount() const { return renders_; }
    const app::controls::CPixStoreStatic& before() const { return before_; }
    const app::controls::CPixStoreStatic& after() const { return after_; }

private:
    void release();

    PIX_STORE* copy_ = nullptr;
    PICTURE* picture_ = nullptr;
    int renders_ = 0;
    app::controls::CPixStoreStatic before_;
    app::controls::CPixStoreStatic after_;
};

}  // namespace app::effect_dialogs
