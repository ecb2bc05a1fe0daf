// The option panes of the selection and lens tools, tool mode only: each
// writes every change into the session's operation of its tool at once and
// opens on that operation's current values (no OK, no Cancel, no Apply).
//
//  - CBrushTraceOptionsDlg (150) and CMagicWandOptionsDlg (151): colour
//    mode "&RGB" 1019 / "&HSB" 1020 (a CMYK 1021 the templates lack), sample
//    radius 1005 (0..5 with spin 1004; below 0 stores 0, above 5 stores 5;
//    the spin's scrolling itself answers nothing), three channel
//    tolerances 1010, 1029, 1030 with sliders 1006, 1026, 1027, each lowered
//    to its channel's maximum (RGB 255, 255, 255; HSB 360, 100, 100; CMYK
//    100 each) and handed to the operation's colour filter as a fraction of
//    it (models 901, 903, 902). Brush Trace writes the area operation's
//    filter, sample radius and tolerance switch ("&No Tolerance" 1017 /
//    "&With Tolerance" 1018, which enables the tolerance controls); Magic
//    Wand the grow operation's filter and sample radius.
//  - CSelectMoveOptionsDlg (130): "&Lenses" 1000 / "&Operations" 1001 the
//    select operation's pick kind, "&All Covered" 1004 / "&Top Only" 1005
//    its top-only switch, "&Snap to Pixel" 1002 the session's snapping,
//    1006..1008 the move operation's target 0..2; a target changed redraws
//    the active view's selection frame.
//  - CEllipseLensOptionsDlg (148) "&Free" / "&Circle", CMagnifyOptionsDlg
//    (136) "&Enlarge" / "&Reduce", CEditKnotOptionsDlg (139) "&Move",
//    "&Add", "&Delete": a text group and a bitmap group kept in step; the
//    ellipse mode, zoom direction and knot mode (1..3) set through the tool
//    manager and the knot operation.
//  - CRectangleLensOptionsDlg (140): vertices 2362 (3..60, spin 2364),
//    "&With" 1195 (concave; enables the depth and its spin), "&Depth(%):"
//    1202 (0..40, spin 1203); each change stores them in the tool manager,
//    makes the session's regular polygon from them, gives it to the
//    template-shape operation and draws its outline in 1016. The hidden
//    "&Free" 1014, "&Square" 1015 and their bitmaps 1049, 1111 answer
//    nothing.
//  - CRotateLensOptionsDlg (160) "&Free" / "&45": the rotate operation's
//    constraint 0 or 1 (45-degree steps without Shift).
//  - CScaleLensOptionsDlg (163) "&Free" / "&Constrained": the scale
//    operation's mode 403 or 402; CEyedropperOptionsDlg (152): the colour
//    pick operation's sampling square, 1, 3 or 5 pixels.
//  - CNoOptionsDlg (149 "Options"): "No options." alone.
//  - COpacitySpreadOptionsDlg (159): types 1045, 1046, 1047 (701, 703, 704,
//    label 1042 "Linear", "Elliptical", "Rectangular"); opacities 1005 and
//    1010 (0..100 %) handed over together.
//
// GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QPointF>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"

class CNotifySpinButton;
class COLOR_DIST_FILT;

namespace app::dialogs::toolpanes {

// Two radio groups that show one choice (text buttons, bitmap buttons).
class PairedRadios {
public:
    PairedRadios(std::vector<int> text_ids, std::vector<int> bitmap_ids)
        : text_(std::move(text_ids)), bitmap_(std::move(bitmap_ids)) {}
    // The choice after a click: the group that changed leads.
    int read(const platform::ui::Dialog& pane);
    void show(const platform::ui::Dialog& pane, int index) const;
    int textIndex(const platform::ui::Dialog& pane) const;
    int bitmapIndex(const platform::ui::Dialog& pane) const;
    const std::vector<int>& textIds() const { return text_; }
    const std::vector<int>& bitmapIds() const { return bitmap_; }
    int value = -1;

private:
    std::vector<int> text_, bitmap_;
};

class CColorSampleOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int ID_RGB = 1019;
    static constexpr int ID_HSB = 1020;
    static constexpr int ID_CMYK = 1021;
    static constexpr int ID_RADIUS = 1005;
    static constexpr int ID_RADIUS_SPIN = 1004;
    static constexpr int ID_TOLERANCE[3] = {1010, 1029, 1030};
    static constexpr int ID_SLIDER[3] = {1006, 1026, 1027};
    static constexpr int ID_CHANNEL[3] = {1034, 1032, 1031};
    static constexpr int ID_UNIT[3] = {1041, 1039, 1040};

    int mode() const noexcept { return mode_; }
    int tolerance(int k) const noexcept { return tolerances_[static_cast<std::size_t>(k)]; }
    int maximum(int k) const noexcept { return maxima_[static_cast<std::size_t>(k)]; }
    int model() const noexcept { return model_; }
    void OnColorMode();

protected:
    CColorSampleOptionsDlg(const platform::ui::DialogTemplate& pane_template, QWidget* parent);
    bool initDialog() override;
    // The operation's filter and its sample radius.
    virtual COLOR_DIST_FILT* filter() = 0;
    virtual void storeRadius(int radius) = 0;
    virtual int storedRadius() = 0;
    virtual void afterMode() {}
    void handTolerances();

    std::unique_ptr<CVLIntEdit> radius_edit_;
    CNotifySpinButton* radius_spin_ = nullptr;
    std::array<std::unique_ptr<CVLIntEdit>, 3> edits_;
    std::array<CValueSlider*, 3> sliders_{};
    std::array<int, 3> tolerances_{};
    std::array<int, 3> maxima_{255, 255, 255};
    int mode_ = 0;
    int model_ = 901;
    int radius_ = 0;
    bool loading_ = false;

private:
    void onRadius();
    void onTolerance(int k);
    void applyMode(bool magic_wand_rgb);
};

class CBrushTraceOptionsDlg : public CColorSampleOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 150;
    static constexpr int ID_NO_TOLERANCE = 1017;
    static constexpr int ID_WITH_TOLERANCE = 1018;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CBrushTraceOptionsDlg(QWidget* parent);
    int toleranceSwitch() const noexcept { return switch_; }

protected:
    bool initDialog() override;
    COLOR_DIST_FILT* filter() override;
    void storeRadius(int radius) override;
    int storedRadius() override;
    void afterMode() override;

private:
    int switch_ = 0;
};

class CMagicWandOptionsDlg : public CColorSampleOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 151;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CMagicWandOptionsDlg(QWidget* parent);

protected:
    COLOR_DIST_FILT* filter() override;
    void storeRadius(int radius) override;
    int storedRadius() override;
};

class CSelectMoveOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 130;
    static constexpr int ID_LENSES = 1000;
    static constexpr int ID_OPERATIONS = 1001;
    static constexpr int ID_SNAP = 1002;
    static constexpr int ID_ALL_COVERED = 1004;
    static constexpr int ID_TOP_ONLY = 1005;
    static constexpr int ID_LENS_AND_MASK = 1006;
    static constexpr int ID_LENS_ONLY = 1007;
    static constexpr int ID_MASK_ONLY = 1008;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CSelectMoveOptionsDlg(QWidget* parent);
    void OnSettings();

protected:
    bool initDialog() override;

private:
    void showSettings();
    int pick_ = -1, top_ = -1, snap_ = -1, move_ = -1;
};

// A pane of one paired choice written through write(index).
class CPairedChoiceDlg : public CToolOptionsDlg {
public:
    int choice() const noexcept { return radios_.value; }
    PairedRadios& radios() noexcept { return radios_; }

protected:
    // faces: the bitmaps of the bitmap group's buttons, in their order.
    CPairedChoiceDlg(const platform::ui::DialogTemplate& pane_template, QWidget* parent, PairedRadios radios,
                     std::vector<int> faces);
    bool initDialog() override;
    virtual int current() = 0;
    virtual void write(int index) = 0;

private:
    void onChoice();
    PairedRadios radios_;
    std::vector<int> faces_;
    bool opened_ = false;
};

class CEllipseLensOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 148;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CEllipseLensOptionsDlg(QWidget* parent);

protected:
    int current() override;
    void write(int index) override;
};

class CMagnifyOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 136;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CMagnifyOptionsDlg(QWidget* parent);

protected:
    int current() override;
    void write(int index) override;
};

class CEditKnotOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 139;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CEditKnotOptionsDlg(QWidget* parent);

protected:
    int current() override;
    void write(int index) override;
};

class CRotateLensOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 160;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CRotateLensOptionsDlg(QWidget* parent);

protected:
    int current() override;
    void write(int index) override;
};

class CScaleLensOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 163;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CScaleLensOptionsDlg(QWidget* parent);

protected:
    int current() override;
    void write(int index) override;
};

// Eyedropper (152): the sampling square's side 1, 3 or 5 pixels (bitmap
// buttons 1046, 1047, 1048; tooltips "Sample 1 pixel", "Sample 9 pixels",
// "Sample 25 pixels").
class CEyedropperOptionsDlg : public CPairedChoiceDlg {
public:
    static constexpr int TEMPLATE_ID = 152;
    static constexpr int ID_SIZE[3] = {1046, 1047, 1048};
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CEyedropperOptionsDlg(QWidget* parent);

protected:
    bool initDialog() override;
    int current() override;
    void write(int index) override;
};

class CRectangleLensOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 140;
    static constexpr int ID_VERTICES = 2362;
    static constexpr int ID_VERTICES_SPIN = 2364;
    static constexpr int ID_CONCAVE = 1195;
    static constexpr int ID_DEPTH = 1202;
    static constexpr int ID_DEPTH_SPIN = 1203;
    static constexpr int ID_PREVIEW = 1016;
    // Shown nowhere and answered by nothing.
    static constexpr int ID_HIDDEN_FREE = 1014;
    static constexpr int ID_HIDDEN_SQUARE = 1015;
    static constexpr int ID_HIDDEN_FREE_BITMAP = 1049;
    static constexpr int ID_HIDDEN_SQUARE_BITMAP = 1111;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CRectangleLensOptionsDlg(QWidget* parent);
    // The outline drawn in the preview (preview pixels).
    const std::vector<QPointF>& previewPoints() const noexcept { return preview_; }
    void OnChange();

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<CVLIntEdit> vertices_edit_, depth_edit_;
    CNotifySpinButton* vertices_spin_ = nullptr;
    CNotifySpinButton* depth_spin_ = nullptr;
    std::vector<QPointF> preview_;
    bool loading_ = false;
};

class COpacitySpreadOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 159;
    static constexpr int ID_TYPE[3] = {1045, 1046, 1047};
    static constexpr int ID_LABEL = 1042;
    static constexpr int ID_START = 1005;
    static constexpr int ID_END = 1010;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit COpacitySpreadOptionsDlg(QWidget* parent);
    void OnType(int index);
    void OnOpacities();

protected:
    bool initDialog() override;

private:
    std::unique_ptr<CVLIntEdit> start_edit_, end_edit_;
    bool loading_ = false;
};

// The pane of the tools without options (template 149 "Options").
class CNoOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 149;
    static const platform::ui::DialogTemplate& paneTemplate();
    explicit CNoOptionsDlg(QWidget* parent) : CToolOptionsDlg(paneTemplate(), 0, parent) {}
};

}  // namespace app::dialogs::toolpanes
