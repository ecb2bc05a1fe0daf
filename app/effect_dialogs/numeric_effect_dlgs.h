// The effect dialogs whose parameters are a few numbers, check boxes or radio
// buttons: Magnify, Maximum, Median, Minimum, Mosaic, Photo Grain,
// Pointillize, Posterize, Motion Blur and Sharpen, each a CEffectDlg on its
// own template with the preview statics 1116 and 1115. Construction:
// (effect operation, parent, apply allowed, stroke operation or null); the
// dialog reads the operation's values at once and writes every change into
// it at once (CIntFieldsDlg, simple_effect_dlgs.h: a value typed is clamped
// silently into its range, the text kept; OK checks each field in order with
// the range message 4023, the nearer bound replacing the value).
//
//  - Magnify (20492): the factor 2..16 in 1005 with spin 1004. Mosaic
//    (20494): the tile size 2..31. An engine failure while storing either is
//    shown and ends the handler; the others do not look.
//  - Maximum (20489), Median (20491), Minimum (20490): the radius 2..31 in
//    1005 with spin 1004, as the Average dialog.
//  - Photo Grain (259): the colour levels 1..255 in 1005 with spin 1004,
//    the grain size 1..32 in 1010 with spin 1009.
//  - Pointillize (20497): density 1..1000 in 1005 / 1004, colour variance
//    0..128 in 1010 / 1009 (a float in the operation, shown truncated),
//    point size 2..64 in 1029 / 1012; the background swatch 2040 (a click
//    picks the colour in the Colors dialog); "&Point Overlap" 1195. An
//    operation of no picture file (a new application) first takes the
//    session's background colour; a lens's keeps its own.
//  - Posterize (20503): the model combo 1012 ("RGB" model 1, "HSB" model
//    14; a stored CMYK model 12 is shown with the labels "C", "M", "Y"),
//    edits 1005, 1010, 1029 with sliders 1006, 1026, 1027, labels 1276 to
//    1278. RGB 2..255 each; HSB 3..359, 2..100, 2..100; CMYK's first slider
//    2..100 and its edits checked as RGB. Each model keeps the three values
//    last shown for it (RGB 2, 2, 2; HSB 3, 2, 2; CMYK 2, 2, 2; the
//    operation's model starts with the operation's levels). The opening's
//    switch to the operation's model leaves the changed flag as the base
//    set it (a lens's operation reopened and closed with OK untouched is
//    not applied).
//  - Motion Blur (20496): the angle -180..180 in 1005 with the notifying
//    spin 1004 and the angle dial 1191 (stored as 0..359: a negative angle
//    + 360; one above 180 shown as angle - 360), the offset 1..255 in 1010
//    with spin 1009, "Blend:" 1158 "&Uniform" / 1194 "De&creasing",
//    "Direction:" 1159 "&Directional ->" / 1195 "&Non-Directional <->".
//    While the spin or the dial is pressed (513) the preview waits; their
//    release (514) renders it once.
//  - Sharpen (261): 1009 "&Sharpen" (mode 1) / 1010 "Sharpen &More" (2).
//
// GUI thread only.
#pragma once

#include <array>
#include <memory>

#include <QObject>

#include "app/effect_dialogs/simple_effect_dlgs.h"

class CColorSwatch;
class MOTION_BLUR_OP;
class POINTILLIZE_OP;
class POSTERIZE_OP;
class SHARPEN_OP;

namespace app::effect_dialogs {

class CMagnifyDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20492;
    explicit CMagnifyDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CMagnifyDlg"; }
};

class CMaximumDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20489;
    explicit CMaximumDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CMaximumDlg"; }
};

class CMedianDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20491;
    explicit CMedianDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CMedianDlg"; }
};

class CMinimumDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20490;
    explicit CMinimumDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CMinimumDlg"; }
};

class CMosaicDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20494;
    explicit CMosaicDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CMosaicDlg"; }
};

class CPhotoGrainDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 259;
    explicit CPhotoGrainDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CPhotoGrainDlg"; }
};

class CPointillizeDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20497;
    static constexpr int ID_DENSITY = 1005;
    static constexpr int ID_VARIANCE = 1010;
    static constexpr int ID_SIZE = 1029;
    static constexpr int ID_BACKGROUND = 2040;
    static constexpr int ID_OVERLAP = 1195;
    explicit CPointillizeDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    ~CPointillizeDlg() override;
    const char* GetClassName() const override { return "CPointillizeDlg"; }
    CColorSwatch* backgroundSwatch() const { return swatch_; }
    // The swatch's click: the colour picked becomes the operation's.
    void OnBackground();

protected:
    bool initDialog() override;

private:
    // The swatch's clicks.
    struct SwatchClicks : QObject {
        CPointillizeDlg* owner = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override;
    };
    POINTILLIZE_OP* pointillize_ = nullptr;
    CColorSwatch* swatch_ = nullptr;
    SwatchClicks clicks_;
};

class CPosterizeDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20503;
    static constexpr int ID_MODEL = 1012;
    static constexpr int ID_FIRST = 1005;
    static constexpr int ID_SECOND = 1010;
    static constexpr int ID_THIRD = 1029;
    static constexpr int MODEL_RGB = 1;
    static constexpr int MODEL_CMYK = 12;
    static constexpr int MODEL_HSB = 14;
    explicit CPosterizeDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CPosterizeDlg"; }
    int model() const { return model_; }
    // Shows the model (its values, labels and ranges), as the combo does.
    void SwitchModel(int model);

protected:
    bool initDialog() override;

private:
    static int slot(int model) { return model == MODEL_HSB ? 1 : (model == MODEL_CMYK ? 2 : 0); }
    void writeLevels();
    POSTERIZE_OP* posterize_ = nullptr;
    int model_ = MODEL_RGB;
    std::array<std::array<int, 3>, 3> kept_{{{2, 2, 2}, {3, 2, 2}, {2, 2, 2}}};
};

class CMotionBlurDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20496;
    static constexpr int ID_ANGLE = 1005;
    static constexpr int ID_ANGLE_SPIN = 1004;
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_OFFSET = 1010;
    static constexpr int ID_UNIFORM = 1158;
    static constexpr int ID_DECREASING = 1194;
    static constexpr int ID_DIRECTIONAL = 1159;
    static constexpr int ID_NON_DIRECTIONAL = 1195;
    explicit CMotionBlurDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    ~CMotionBlurDlg() override;
    const char* GetClassName() const override { return "CMotionBlurDlg"; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }
    bool isPressing() const { return pressing_; }

protected:
    bool initDialog() override;
    void FieldChanged(Field& field) override;

private:
    void writeParams();
    MOTION_BLUR_OP* blur_ = nullptr;
    bool uniform_ = false;
    bool non_directional_ = true;
    bool pressing_ = false;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
};

class CSharpenDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 261;
    static constexpr int ID_SHARPEN = 1009;
    static constexpr int ID_SHARPEN_MORE = 1010;
    explicit CSharpenDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CSharpenDlg"; }

protected:
    bool initDialog() override;

private:
    void OnMode(int mode);
    SHARPEN_OP* sharpen_ = nullptr;
    int mode_ = 1;
};

}  // namespace app::effect_dialogs
