// The dialogs of the effects with a few numeric parameters, each a
// CEffectDlg (effect_dlg.h) on its own template with the preview statics
// 1116 and 1115. Construction: (effect operation, parent, apply allowed,
// stroke operation or null); the dialog keeps the effect operation and reads
// its parameters at once.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/effect_dialogs/effect_dlg.h"

class CNotifySpinButton;
class BLUR_OP;
class DE_INTERLACE_OP;
class DIFFUSE_OP;
class EMBOSS_OP;
class CVLFloatEdit;
class GAUSSIAN_BLUR_OP;

namespace app::effect_dialogs {

// The dialogs whose parameters are whole numbers in edits, each with a spin
// button (its buddy) or a value slider at a placeholder (the thumb follows
// the typed value). Every change of an edit reads its value clamped silently
// into the field's range (the text is left as typed), hands it to the
// field's writer and runs the change step with the preview re-rendered (a
// subclass may refuse a typed value first, FieldTakes); OK
// range-checks the fields in order (message 4023, nearer bound, the dialog
// stays open on the first failure).
//
// Besides, a dialog may have one radius in pixels, 0.1..250 with one
// decimal, in a float edit with a notifying spin that counts tenths
// (1..2500): every change of the edit reads the radius clamped silently,
// hands it to the radius writer and re-renders, except while the spin
// button is held; a spin step adds delta x 0.1 (clamped), sets the spin at
// trunc(radius x 10) and rewrites the edit with one decimal; the press of
// the spin (513) holds the re-rendering back, its release (514) re-reads the
// edit once, which renders. OK checks it after the whole numbers.
class CIntFieldsDlg : public CEffectDlg {
public:
    struct Field {
        int edit_id = 0;
        int control_id = 0;  // spin or slider placeholder (0: none)
        bool slider = false;
        int min = 0;
        int max = 0;
        bool is_signed = false;
        int value = 0;
        std::function<void(int value)> write;
        std::unique_ptr<CVLIntEdit> edit;
        CValueSlider* value_slider = nullptr;
        CNotifySpinButton* spin = nullptr;
        app::dialogs::CAngleDial* dial = nullptr;  // turned to the typed angle
        int typed = 0;                              // the edit's value before the clamp
    };

    using CEffectDlg::CEffectDlg;
    ~CIntFieldsDlg() override;

    // The field of an edit (null: none).
    const Field* field(int edit_id) const;
    float radius() const { return radius_; }
    CNotifySpinButton* radiusSpin() const { return radius_spin_; }
    bool isSpinTracking() const { return spin_tracking_ != 0; }

    static constexpr float RADIUS_LOW = 0.1f;
    static constexpr float RADIUS_HIGH = 250.0f;

protected:
    void addRadius(int edit_id, int spin_id, float value, std::function<void(float radius)> write);
    Field& addField(int edit_id, int control_id, bool slider, int min, int max, int value,
                    std::function<void(int value)> write, bool is_signed = false);
    bool initDialog() override;
    bool CheckFields() override;
    // Before a typed value is read into its field: false leaves the field,
    // its control and the operation as they were (the default takes it).
    virtual bool FieldTakes(const Field& field, int typed);
    // After a field's writer: the change step (the default re-renders).
    virtual void FieldChanged(Field& field);
    Field* fieldOf(int edit_id);

    std::vector<std::unique_ptr<Field>> fields_;
    bool loading_ = false;

private:
    void OnFieldChange(Field& field);
    void OnChangeRadius();
    void OnSpinDelta(int delta);
    void writeRadiusText();

    int radius_edit_id_ = 0;
    int radius_spin_id_ = 0;
    float radius_ = 1.0f;
    int spin_tracking_ = 0;
    std::function<void(float radius)> write_radius_;
    std::unique_ptr<CVLFloatEdit> radius_edit_;
    CNotifySpinButton* radius_spin_ = nullptr;
};

// Construction arguments of every dialog of this family.
#define GLIMMORA_SIMPLE_EFFECT_DLG_ARGS BRED_OP *op, QWidget *parent, bool apply_allowed, BRED_OP *stroke_op

// Add Noise (257): the colour variance 2..255 in 1005 with spin 1004.
class CAddNoiseDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 257;
    explicit CAddNoiseDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CAddNoiseDlg"; }
};

// Average (256): the radius 2..31 in 1005 with spin 1004.
class CAverageDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 256;
    explicit CAverageDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CAverageDlg"; }
};

// Brighten (6217): the brightness percent 1..100 in 1005 with slider 1006.
class CBrightenDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6217;
    explicit CBrightenDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CBrightenDlg"; }
};

// Darken (20500): the magnitude of the darkness 1..100 in 1005 with slider
// 1006 (Darken 30 and Brighten 30 drive one effect at 70 and 130).
class CDarkenDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20500;
    explicit CDarkenDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CDarkenDlg"; }
};

// Contrast (6218): the percent trunc(contrast x 100), -100..100, signed, in
// 1005 with slider 1006; the operation receives percent x 0.01.
class CContrastDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6218;
    explicit CContrastDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CContrastDlg"; }
};

// Crystallize (258): the cell size 3..64 in 1005 with spin 1004, the
// randomness 0..100 in 1010 with spin 1009.
class CCrystallizeDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 258;
    explicit CCrystallizeDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CCrystallizeDlg"; }
};

// Despeckle (6219): the smoothness 0..100 in 1005 with slider 1006.
class CDespeckleDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6219;
    explicit CDespeckleDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CDespeckleDlg"; }
};

// Trace Contours (20501): the threshold level 1..255 in 1005 with slider
// 1006, written with the trace-above flag 1.
class CTraceContoursDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20501;
    explicit CTraceContoursDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CTraceContoursDlg"; }
};

// Blur (260): the radios 1009 "&Blur" (mode 1) and 1010 "Blur &More" (mode
// 2); a click sets the mode and re-renders.
class CBlurDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 260;
    static constexpr int ID_BLUR = 1009;
    static constexpr int ID_BLUR_MORE = 1010;
    explicit CBlurDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CBlurDlg"; }

protected:
    bool initDialog() override;

private:
    void OnMode(int mode);
    BLUR_OP* blur_ = nullptr;
    int mode_ = 1;
};

// De-interlace (6352): "Eliminate:" 2187 "Odd &Fields" / 2188 "&Even
// Fields", "Create new fields by:" 2189 "&Duplication" / 2190
// "&Interpolation"; each click writes both values and re-renders.
class CDeinterlaceDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6352;
    static constexpr int ID_ODD = 2187;
    static constexpr int ID_EVEN = 2188;
    static constexpr int ID_DUPLICATION = 2189;
    static constexpr int ID_INTERPOLATION = 2190;
    explicit CDeinterlaceDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CDeinterlaceDlg"; }

protected:
    bool initDialog() override;

private:
    void OnClick(int id);
    DE_INTERLACE_OP* deinterlace_ = nullptr;
    bool eliminate_even_ = false;
    bool interpolate_ = false;
};

// Diffuse (20498): the mode radios 1009 "&Normal" (0), 1010 "If &Lighter"
// (1), 1011 "If &Darker" (-1); the distance 0..10 in 2365 with spin 1007 and
// the size 1..5 in 2051 with spin 2052. The distance shows ((span / size) -
// 1) / 2 (a size below 1 read from a file opens as 1); a distance typed
// writes the span (2 x distance + 1) x size, a size typed the block size
// (the span keeps its value). A typed value outside its range, or one equal
// to the field's value when that value is a bound of the range (0 or 10, 1
// or 5: a spin pressed on at its end), changes nothing: the field, its spin
// and the operation keep their values and the preview is not rendered.
class CDiffuseDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20498;
    static constexpr int ID_NORMAL = 1009;
    static constexpr int ID_LIGHTER = 1010;
    static constexpr int ID_DARKER = 1011;
    static constexpr int ID_DISTANCE = 2365;
    static constexpr int ID_SIZE = 2051;
    explicit CDiffuseDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CDiffuseDlg"; }
    int mode() const { return mode_; }

protected:
    bool initDialog() override;
    bool FieldTakes(const Field& field, int typed) override;

private:
    void OnMode(int mode);
    DIFFUSE_OP* diffuse_ = nullptr;
    int mode_ = 0;
};

// Emboss (20495): the angle -180..180 (signed) in 1005 with spin 1004 and
// the angle dial at static 1191 (an operation's angle above 180 shows as
// angle - 360; a negative one is written + 360), the depth 1..5 in 1010
// with spin 1009, the intensity 0..1000 in 1029 with spin 1012, the style
// radios 1193 "&Normal" (0), 1192 "Gra&y" (1), 1190 "&Color" (2).
class CEmbossDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20495;
    static constexpr int ID_ANGLE = 1005;
    static constexpr int ID_DEPTH = 1010;
    static constexpr int ID_INTENSITY = 1029;
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_NORMAL = 1193;
    static constexpr int ID_GRAY = 1192;
    static constexpr int ID_COLOR = 1190;
    explicit CEmbossDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    ~CEmbossDlg() override;
    const char* GetClassName() const override { return "CEmbossDlg"; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }

protected:
    bool initDialog() override;

private:
    void writeParams();
    EMBOSS_OP* emboss_ = nullptr;
    int style_ = 0;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
};

// Gaussian Blur (20499): the radius in 1005 with the notifying spin 1004.
class CGaussianBlurDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20499;
    static constexpr int ID_RADIUS = 1005;
    static constexpr int ID_RADIUS_SPIN = 1004;

    explicit CGaussianBlurDlg(GLIMMORA_SIMPLE_EFFECT_DLG_ARGS);
    const char* GetClassName() const override { return "CGaussianBlurDlg"; }
};

}  // namespace app::effect_dialogs
