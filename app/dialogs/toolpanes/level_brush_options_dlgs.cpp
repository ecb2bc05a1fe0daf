// The Posterize and Threshold brush panes.
#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <string>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

// Text for the heading above the level fields, added by registerLevelStrings only if the resources
// do not already supply it.
constexpr platform::ui::StringEntry LEVEL_STRINGS[] = {
    {CPosterizeBrushOptionsDlg::STR_COLOR_LEVELS, "Color Levels"},
};

// The columns are 155 dialog units apart: 232 pixels (ShiftControl).
constexpr int RIGHT = 155;

// The brush group of both templates, in the right column.
std::vector<ControlTemplate> levelBrushGroup(int spacing_slider_id) {
    // All x positions are offset by RIGHT, so the opacity label stands at 155 + 10 = 165. The
    // caller supplies the spacing slider's ID; the other IDs are the same in both panes.
    return {
        {245, ControlKind::Text, "&Opacity:", {RIGHT + 10, 62, 32, 8}, 0},
        {CBrushOptionsPane::ID_OPACITY, ControlKind::Edit, "", {RIGHT + 44, 60, 22, 12}, 0},
        {CBrushOptionsPane::ID_OPACITY_SLIDER, ControlKind::Frame, "", {RIGHT + 68, 61, 56, 9}, 0},
        {1052, ControlKind::Text, "%", {RIGHT + 128, 62, 10, 8}, 0},
        {246, ControlKind::Text, "&Spacing:", {RIGHT + 10, 82, 32, 8}, 0},
        {CBrushOptionsPane::ID_SPACING, ControlKind::Edit, "", {RIGHT + 44, 80, 22, 12}, 0},
        {spacing_slider_id, ControlKind::Frame, "", {RIGHT + 68, 81, 56, 9}, 0},
        {1043, ControlKind::Text, "%", {RIGHT + 128, 82, 10, 8}, 0},
        {CBrushOptionsPane::ID_BRUSH, ControlKind::PushButton, "", {RIGHT + 10, 100, 19, 19}, platform::ui::BitmapButton},
    };
}

const std::vector<int> BRUSH_GROUP_IDS = {1060, 1071, 246, 1043, 1068, 1009, 245, 1052};

// Null when there is no session, so callers must test the result.
TOOL_MANAGER* toolManager() { return theSession ? theSession->viewToolManager() : nullptr; }

// Gives null for a null pointer as well as for an interpolator that is not a BRUSH, so callers
// need only one test.
BRUSH* brushOf(GEOM_INTERP* interp) { return dynamic_cast<BRUSH*>(interp); }

// Returns a copy owned by the caller, or null for a null operation. The panes keep it as the state
// at opening and compare the edited operation with it in Apply.
std::unique_ptr<BRED_OP> duplicateOf(BRED_OP* op) {
    if (!op) return nullptr;
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op->duplicate(nullptr, &copy, &is_new);
    endCommandIfEngineFailed();
    return std::unique_ptr<BRED_OP>(copy);
}

// Without a brush the spacing reads as 0.
float spacingOf(BRUSH* brush) {
    float spacing = 0.0f;
    if (brush) brush->viewSpacing(spacing);
    return spacing;
}

void registerLevelStrings() {
    static const bool strings = [] {
        // The string is looked up first, so text already present under this ID is kept. The static
        // makes the test run once per process.
        if (platform::ui::loadString(CPosterizeBrushOptionsDlg::STR_COLOR_LEVELS).isEmpty())
            platform::ui::addStrings(LEVEL_STRINGS);
        return true;
    }();
    (void)strings;
}

void setText(platform::ui::Dialog* dialog, int id, const QString& text) {
    // A QLabel is set directly. Other widgets go through the Qt property "text", which reaches
    // controls such as buttons without knowing their class, and an ID without a control is
    // ignored.
    if (auto* label = dialog->controlAs<QLabel>(id)) label->setText(text);
    else if (QWidget* w = dialog->control(id)) w->setProperty("text", text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Posterize

const platform::ui::DialogTemplate& CPosterizeBrushOptionsDlg::paneTemplate() {
    // Built once by a lambda, because the rows are appended in a loop and cannot all stand in one
    // initialiser list.
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{TEMPLATE_ID, "Posterize Brush Options", 301, 189, {}};
        // Only RGB and HSB have a radio. An operation in the CMYK model is shown by leaving both
        // unchecked, as showMode does.
        d.controls = {
            {-1, ControlKind::Text, "Color Mode:", {10, 10, 44, 8}, 0},
            {ID_RGB, ControlKind::RadioButton, "&RGB", {56, 9, 36, 10}, 0},
            {ID_HSB, ControlKind::RadioButton, "&HSB", {96, 9, 36, 10}, 0},
            {ID_GROUP, ControlKind::GroupBox, "", {4, 26, 143, 132}, 0},
            {ID_TOLERANCE, ControlKind::Text, "Tolerance:", {10, 46, 80, 8}, 0},
        };
        for (int k = 0; k < 3; ++k) {
            // The three rows start at y = 62, 82 and 102. Text, slider and edit get small offsets
            // so that they line up within a row.
            const int y = 62 + 20 * k;
            d.controls.push_back({ID_CHANNEL[k], ControlKind::Text, k == 0 ? "R" : k == 1 ? "G" : "B", {10, y + 2, 10, 8}, 0});
            d.controls.push_back({ID_LEVEL[k], ControlKind::Edit, "", {22, y, 24, 12}, 0});
            d.controls.push_back({ID_LEVEL_SLIDER[k], ControlKind::Frame, "", {50, y + 1, 78, 9}, 0});
            d.controls.push_back({ID_PERCENT[k], ControlKind::Text, "%", {132, y + 2, 10, 8}, 0});
        }
        for (ControlTemplate& c : levelBrushGroup(ID_SPACING_SLIDER)) d.controls.push_back(std::move(c));
        d.controls.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {44, 166, 48, 14}, platform::ui::Default});
        d.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {96, 166, 48, 14}, 0});
        return CToolOptionsDlg::paneButtons(std::move(d));
    }();
    return t;
}

CPosterizeBrushOptionsDlg::CPosterizeBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CBrushOptionsPane(paneTemplate(), edit_flag, parent) {
    registerLevelStrings();
    for (int id : {ID_RGB, ID_HSB, ID_CMYK}) onCommand(id, [this, id] { onColourMode(id); });
}

CPosterizeBrushOptionsDlg::~CPosterizeBrushOptionsDlg() = default;

// Gives the limits for level k under the current m_nModel, so the model must be set before this is
// called. In HSB the first channel runs from 3 to 359 and the other two from 2 to 100; CMYK uses 2
// to 100 throughout and RGB 2 to 255.
void CPosterizeBrushOptionsDlg::rangeOf(int k, int* lo, int* hi) const {
    if (m_nModel == MODEL_HSB) {
        *lo = k == 0 ? 3 : 2;
        *hi = k == 0 ? 359 : 100;
    } else if (m_nModel == MODEL_CMYK) {
        *lo = 2;
        *hi = 100;
    } else {
        *lo = 2;
        *hi = 255;
    }
}

unsigned CPosterizeBrushOptionsDlg::sliderColour(int k) const {
    // Returns 0 until initDialog has created the slider.
    return level_sliders_[static_cast<std::size_t>(k)] ? level_sliders_[static_cast<std::size_t>(k)]->m_nFillColor : 0;
}

bool CPosterizeBrushOptionsDlg::initDialog() {
    // The first level edit doubles as the mark that the pane has been initialised.
    if (level_edits_[0]) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    // Holds off onLevelTyped and onColourMode while the controls are filled, and is cleared on
    // each way out below.
    m_bLoading = true;
    backup_.reset();
    // The pane has two uses. With the edit flag it works on a recorded operation, and changes to
    // the levels wait for OK; without it, it works on the tool manager's own operation, starts
    // collapsed and writes each level as it is typed.
    if (m_nEditFlag) {
        op_ = dynamic_cast<POSTERIZE_OP*>(GetEditedOp());
    } else {
        Collapse(true);
        TOOL_MANAGER* tools = toolManager();
        op_ = tools ? dynamic_cast<POSTERIZE_OP*>(tools->viewPosterizeOp()) : nullptr;
    }
    GEOM_INTERP* interp = nullptr;
    // These defaults apply if there is no operation: RGB with 2 levels per channel, the lowest
    // value rangeOf allows there.
    std::int32_t model = MODEL_RGB, l1 = 2, l2 = 2, l3 = 2;
    if (op_) op_->viewColorLevels(&interp, &model, &l1, &l2, &l3);
    m_nModel = model;
    m_nLevels = {l1, l2, l3};
    // Kept so that Cancel can undo a colour mode switch, which is written to the operation at
    // once.
    opening_model_ = model;
    opening_levels_ = m_nLevels;
    // The brush controls are attached and filled, and the backup taken, only for a recorded
    // operation.
    if (m_nEditFlag) {
        backup_ = duplicateOf(op_);
        m_pBrush = brushOf(interp);
        m_nSpacing = m_nOpeningSpacing = PercentOf(spacingOf(m_pBrush));
        float opacity = 1.0f;
        if (op_) op_->viewOpacity(&opacity);
        m_nOpacity = m_nOpeningOpacity = PercentOf(opacity);
        if (!AttachBrushGroup(ID_SPACING_SLIDER)) return m_bLoading = false;
        ShowBrushThumbnail();
        ShowPercents();
    }
    // A model other than HSB takes the RGB ranges at opening.
    const int shown_model = m_nModel;
    // m_nModel is swapped for the duration of the loop because rangeOf reads it. It must be
    // restored before showMode, which picks the slider colours from the real model.
    if (m_nModel != MODEL_HSB) m_nModel = MODEL_RGB;
    for (int k = 0; k < 3; ++k) {
        int lo = 0, hi = 0;
        rangeOf(k, &lo, &hi);
        level_edits_[k] = std::make_unique<CVLIntEdit>();
        if (!level_edits_[k]->Attach(static_cast<unsigned>(ID_LEVEL[k]), this, lo, hi, false, false))
            return m_bLoading = false;
        auto* slider = new CValueSlider(this);
        // The slider expects the upper limit first, while the edit above takes the lower one
        // first.
        if (slider->Create(static_cast<unsigned>(ID_LEVEL_SLIDER[k]), this, hi, lo, m_nLevels[k], 0, false, true))
            slider->SetBuddyEdit(static_cast<unsigned>(ID_LEVEL[k]), 0);
        level_sliders_[k] = slider;
        level_edits_[k]->SetValueText(std::to_string(m_nLevels[k]).c_str());
        // Connected after the text is set, and k is captured by value so that each edit reports
        // its own channel.
        QObject::connect(level_edits_[k].get(), &QLineEdit::textChanged, this, [this, k] { onLevelTyped(k); });
    }
    m_nModel = shown_model;
    setText(this, ID_TOLERANCE, platform::ui::loadString(STR_COLOR_LEVELS));
    // The percent signs start out blank; onColourMode brings them back when it switches to CMYK.
    for (int id : ID_PERCENT) setText(this, id, QString());
    // The opening levels also seed the memory of their own model, so switching away and back finds
    // them again.
    if (m_nModel == MODEL_RGB) {
        rgb_memory_ = m_nLevels;
        m_nModeIndex = 0;
    } else if (m_nModel == MODEL_HSB) {
        hsb_memory_ = m_nLevels;
        m_nModeIndex = 1;
    } else {
        m_nModeIndex = 2;
    }
    showMode();
    // The template is lettered R, G, B, so only HSB needs new letters here.
    if (m_nModel == MODEL_HSB) {
        const char* names[3] = {"H", "S", "B"};
        for (int k = 0; k < 3; ++k) setText(this, ID_CHANNEL[k], QString::fromLatin1(names[k]));
    }
    // The first list holds the controls of the level page and the second those of the brush page.
    // A control added to the template has to be entered in the matching list as well.
    if (m_nEditFlag)
        TwoPageLayout({1079, 1081, 1083, 1087, 1041, 1039, 1040, 1118, 1119, 1120, 1034, 1032, 1031},
                      {ID_SPACING_SLIDER, 1060, 1071, 246, 1043, 1068, 1009, 245, 1052});
    m_bLoading = false;
    return true;
}

// The radios and slider colours of the current model (labels set by the
// callers: a CMYK operation keeps the template's "R", "G", "B").
void CPosterizeBrushOptionsDlg::showMode() {
    // The previous flag is saved and put back at the end, because the callers are themselves still
    // loading and must not find it cleared.
    const bool loading = m_bLoading;
    m_bLoading = true;
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    if (m_nModeIndex == 0 && rgb) rgb->setChecked(true);
    else if (m_nModeIndex == 1 && hsb) hsb->setChecked(true);
    else if (rgb) {
        // An exclusive group would keep its checked radio, so exclusivity is lifted while both are
        // cleared.
        QButtonGroup* group = rgb->group();
        if (group) group->setExclusive(false);
        rgb->setChecked(false);
        if (hsb) hsb->setChecked(false);
        if (group) group->setExclusive(true);
    }
    // The colours hold red in the low byte and blue in the high one: 0x0000FF beside "R" is red,
    // and 0xFFFF00 beside "C" is cyan.
    static constexpr unsigned RGB_COLOURS[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    static constexpr unsigned HSB_COLOURS[3] = {0x000000, 0x404040, 0x404040};
    static constexpr unsigned CMYK_COLOURS[3] = {0xFFFF00, 0xFF00FF, 0x00FFFF};
    const unsigned* colours = m_nModel == MODEL_HSB ? HSB_COLOURS : m_nModel == MODEL_CMYK ? CMYK_COLOURS : RGB_COLOURS;
    for (int k = 0; k < 3; ++k) {
        if (CValueSlider* slider = level_sliders_[static_cast<std::size_t>(k)]) {
            slider->m_nFillColor = colours[k];
            slider->update();
        }
    }
    m_bLoading = loading;
}

// Switches the colour model: saves the levels of the model being left, loads those of the new one,
// refits the ranges and texts, and writes the result to the operation in both uses of the pane.
void CPosterizeBrushOptionsDlg::onColourMode(int clicked) {
    if (m_bLoading) return;
    (void)clicked;
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    // The mode is read from the radios and not from the ID passed in; neither one checked means
    // CMYK.
    const int index = rgb && rgb->isChecked() ? 0 : hsb && hsb->isChecked() ? 1 : 2;
    // There are two memories for three models, and CMYK shares the one for RGB. Levels capped on
    // entering CMYK are therefore what a later return to RGB shows.
    if (m_nModel == MODEL_HSB) hsb_memory_ = m_nLevels;
    else rgb_memory_ = m_nLevels;
    m_nModeIndex = index;
    if (index == 0) {
        m_nModel = MODEL_RGB;
        m_nLevels = rgb_memory_;
    } else if (index == 1) {
        m_nModel = MODEL_HSB;
        m_nLevels = hsb_memory_;
    } else {
        m_nModel = MODEL_CMYK;
        // CMYK has no memory of its own and takes the current levels, cut to its upper limit: 200,
        // 50, 120 becomes 100, 50, 100.
        for (int& level : m_nLevels) level = std::min(level, 100);
    }
    const char* rgb_names[3] = {"R", "G", "B"};
    const char* hsb_names[3] = {"H", "S", "B"};
    const char* cmyk_names[3] = {"C", "M", "Y"};
    const char** names = index == 0 ? rgb_names : index == 1 ? hsb_names : cmyk_names;
    // Without the flag, each SetValueText below would run onLevelTyped in the middle of the
    // switch.
    m_bLoading = true;
    for (int k = 0; k < 3; ++k) {
        setText(this, ID_CHANNEL[k], QString::fromLatin1(names[k]));
        setText(this, ID_PERCENT[k], index == 2 ? QStringLiteral("%") : QString());
        int lo = 0, hi = 0;
        // Relies on m_nModel already being the new model. The edit gets its new range before its
        // new value, so that the value is not held against the old limits.
        rangeOf(k, &lo, &hi);
        if (CValueSlider* slider = level_sliders_[static_cast<std::size_t>(k)]) slider->SetRange(hi, lo, m_nLevels[k]);
        if (level_edits_[k]) {
            level_edits_[k]->SetRange(lo, hi);
            level_edits_[k]->SetValueText(std::to_string(m_nLevels[k]).c_str());
        }
    }
    showMode();
    m_bLoading = false;
    // Written at once even for a recorded operation, which is why Apply(false) restores the
    // opening model and levels.
    if (op_) op_->setColorLevels(m_nModel, m_nLevels[0], m_nLevels[1], m_nLevels[2]);
    update();
}

void CPosterizeBrushOptionsDlg::onLevelTyped(int k) {
    if (m_bLoading) return;
    int lo = 0, hi = 0;
    rangeOf(k, &lo, &hi);
    // Clamps what was typed to the current model's range, stores it in m_nLevels and passes the
    // slider along with it.
    ClampTyped(level_edits_[k].get(), lo, hi, &m_nLevels[k], level_sliders_[static_cast<std::size_t>(k)]);
    // Only the tool's own operation follows the typing; for a recorded one the levels wait until
    // Apply.
    if (!m_nEditFlag && op_) op_->setColorLevels(m_nModel, m_nLevels[0], m_nLevels[1], m_nLevels[2]);
}

void CPosterizeBrushOptionsDlg::ok() {
    // In tool use the levels are already in the operation, so there is nothing left to check or
    // apply.
    if (!m_nEditFlag) {
        platform::ui::Dialog::ok();
        return;
    }
    // A true result means the number was refused, and the pane then stays open. Spacing is not
    // checked if opacity has already failed.
    if (CheckOpacity() || CheckSpacing()) return;
    // The channels are checked in order against the current model's ranges, and the first refusal
    // ends OK before anything is applied.
    for (int k = 0; k < 3; ++k) {
        int lo = 0, hi = 0;
        rangeOf(k, &lo, &hi);
        if (level_edits_[k] && level_edits_[k]->hasWindow() &&
            level_edits_[k]->CheckRange(lo, hi, &m_nLevels[k], true, level_sliders_[static_cast<std::size_t>(k)]))
            return;
    }
    Apply(true);
    platform::ui::Dialog::ok();
}

void CPosterizeBrushOptionsDlg::Apply(bool accept) {
    if (accept && op_) {
        // The new tip is set before the interpolator is fetched below, so that WriteSpacing gets
        // the brush now in use.
        if (m_bBrushChosen) {
            op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
            endCommandIfEngineFailed();
        }
        GEOM_INTERP* interp = nullptr;
        std::int32_t model = 0, l1 = 0, l2 = 0, l3 = 0;
        op_->viewColorLevels(&interp, &model, &l1, &l2, &l3);
        // Compares the operation's levels with the pane's, which catches typed values not yet
        // written: 4 in the operation against 6 in the edit counts as a change. The model needs no
        // test of its own here, since onColourMode has already written it.
        const bool levels_changed = l1 != m_nLevels[0] || l2 != m_nLevels[1] || l3 != m_nLevels[2];
        if (levels_changed) op_->setColorLevels(m_nModel, m_nLevels[0], m_nLevels[1], m_nLevels[2]);
        WriteSpacing(brushOf(interp));
        // A missing backup counts as a change. The separate spacing and opacity tests compare
        // whole percents with those at opening.
        const bool changed = !backup_ || !op_->isEquivalent(backup_.get()) || m_nSpacing != m_nOpeningSpacing ||
                             m_nOpacity != m_nOpeningOpacity || levels_changed || m_bBrushChosen;
        if (changed) {
            // Opacity is written before the operation is performed again, so that the new result
            // uses it.
            WriteOpacity(op_);
            app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
        }
    } else if (!accept && m_nEditFlag && op_) {
        // The model and levels a colour mode wrote at once go back.
        op_->setColorLevels(opening_model_, opening_levels_[0], opening_levels_[1], opening_levels_[2]);
    }
    // The copy has served its purpose on OK and Cancel alike; it is only compared with, never put
    // back.
    backup_.reset();
}

// ---------------------------------------------------------------------------
// Threshold

const platform::ui::DialogTemplate& CThresholdBrushOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{TEMPLATE_ID, "Threshold Brush Options", 301, 189, {}};
        d.controls = {
            {-1, ControlKind::Text, "&Threshold Level:", {10, 10, 60, 8}, 0},
            {ID_LEVEL, ControlKind::Edit, "", {72, 8, 24, 12}, 0},
            {ID_LEVEL_SLIDER, ControlKind::Frame, "", {10, 24, 128, 9}, 0},
            {-1, ControlKind::Text, "0", {10, 36, 10, 8}, 0},
            {-1, ControlKind::Text, "255", {126, 36, 14, 8}, 0},
            {ID_GROUP, ControlKind::GroupBox, "", {4, 46, 143, 116}, 0},
            {ID_SAMPLE, ControlKind::PushButton, "Sa&mple", {10, 68, 40, 14}, 0},
            {ID_HISTOGRAM, ControlKind::Frame, "", {56, 68, 87, 81}, 0},
        };
        // The shared brush group is moved down by 14 units for this template, so the opacity label
        // at y = 62 lands at 76. The loop changes its own temporary list, so the Posterize layout
        // is not affected.
        for (ControlTemplate& c : levelBrushGroup(ID_SPACING_SLIDER)) {
            c.rect.y += 14;
            d.controls.push_back(std::move(c));
        }
        d.controls.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {44, 168, 48, 14}, platform::ui::Default});
        d.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {96, 168, 48, 14}, 0});
        return CToolOptionsDlg::paneButtons(std::move(d));
    }();
    return t;
}

CThresholdBrushOptionsDlg::CThresholdBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CBrushOptionsPane(paneTemplate(), edit_flag, parent) {
    onCommand(ID_SAMPLE, [this] { OnSample(); });
}

CThresholdBrushOptionsDlg::~CThresholdBrushOptionsDlg() = default;

bool CThresholdBrushOptionsDlg::initDialog() {
    // The level edit doubles as the mark that the pane has been initialised.
    if (level_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    m_bLoading = true;
    backup_.reset();
    m_pBrush = nullptr;
    if (m_nEditFlag) {
        op_ = dynamic_cast<CONVERT_TO_BW_OP*>(GetEditedOp());
        bool counts = false;
        if (op_) {
            op_->updateHistogram(FALSE);
            const HISTOGRAM_ARRAY* histogram = op_->viewHistogram();
            // Sampling a recorded operation is offered only if its histogram holds at least one
            // count; without an operation the button is disabled too.
            counts = histogram && histogram->viewMaxCount() > 0;
        }
        if (QWidget* sample = control(ID_SAMPLE)) sample->setEnabled(counts);
    } else {
        Collapse(true);
        TOOL_MANAGER* tools = toolManager();
        op_ = tools ? dynamic_cast<CONVERT_TO_BW_OP*>(tools->viewConvertToBwOp()) : nullptr;
        // The tool's operation starts with an empty histogram, so counts from earlier use are not
        // carried into this opening.
        if (op_) op_->clearHistogram();
    }
    // Until OnSample sets this flag, eventFilter leaves the histogram frame to paint itself.
    histogram_shown_ = false;
    GEOM_INTERP* interp = nullptr;
    std::int32_t threshold = 0;
    if (op_) op_->viewThreshold(&interp, &threshold);
    m_nThreshold = threshold;
    m_pBrush = brushOf(interp);
    // In tool use both percents stay at 0, since only a recorded operation supplies them. The
    // brush group is still attached further down.
    m_nSpacing = m_nOpacity = 0;
    if (m_nEditFlag) {
        backup_ = duplicateOf(op_);
        m_nSpacing = PercentOf(spacingOf(m_pBrush));
        float opacity = 1.0f;
        if (op_) op_->viewOpacity(&opacity);
        m_nOpacity = PercentOf(opacity);
        ShowBrushThumbnail();
    }
    level_edit_ = std::make_unique<CVLIntEdit>();
    if (!level_edit_->Attach(ID_LEVEL, this, 0, 255, false, false)) return m_bLoading = false;
    if (!AttachBrushGroup(ID_SPACING_SLIDER)) return m_bLoading = false;
    level_slider_ = new CValueSlider(this);
    if (level_slider_->Create(ID_LEVEL_SLIDER, this, 255, 0, m_nThreshold, 0, false, true))
        level_slider_->SetBuddyEdit(ID_LEVEL, 0);
    // Taken once the percents are final; Apply measures changes against these.
    m_nOpeningSpacing = m_nSpacing;
    m_nOpeningOpacity = m_nOpacity;
    level_edit_->SetValueText(std::to_string(m_nThreshold).c_str());
    ShowPercents();
    QObject::connect(level_edit_.get(), &QLineEdit::textChanged, this, [this] { onLevelTyped(); });
    // Handles moves of the level and spacing sliders. Both positions are read whichever one moved,
    // and messages from other controls are passed over with the same result of 0.
    onMessage(::controls::MSG_CONTROL_COMMAND, [this](std::intptr_t id, std::intptr_t) {
        if (id != ID_LEVEL_SLIDER && id != ID_SPACING_SLIDER) return std::intptr_t{0};
        m_nSpacing = m_pSpacingSlider ? m_pSpacingSlider->GetPos() : m_nSpacing;
        m_nThreshold = level_slider_ ? level_slider_->GetPos() : m_nThreshold;
        // The values to the edits (the thumbs stay).
        m_bLoading = true;
        if (level_edit_) level_edit_->SetValueText(std::to_string(m_nThreshold).c_str());
        ShowPercentTexts();
        m_bLoading = false;
        if (!m_nEditFlag && op_) op_->setThreshold(m_nThreshold);
        return std::intptr_t{0};
    });
    // The histogram has no widget class of its own: this filter catches the placeholder's paint
    // events and hands them to paintHistogram.
    if (QWidget* place = control(ID_HISTOGRAM)) place->installEventFilter(this);
    if (m_nEditFlag) TwoPageLayout({ID_HISTOGRAM, ID_SAMPLE}, {ID_SPACING_SLIDER, 1060, 1071, 246, 1043, 1068, 1009, 245, 1052});
    m_bLoading = false;
    return true;
}

void CThresholdBrushOptionsDlg::OnPercentTyped(int id) {
    (void)id;
    // Typing in either percent field counts as a modification, whichever ID is passed. Apply
    // writes nothing unless this flag is set.
    m_bModified = true;
}

void CThresholdBrushOptionsDlg::onLevelTyped() {
    if (m_bLoading) return;
    m_bModified = true;
    // The text is clamped to 0..255 into m_nThreshold and the slider follows. The tool's operation
    // gets the value at once, a recorded one only on OK.
    ClampTyped(level_edit_.get(), 0, 255, &m_nThreshold, level_slider_);
    if (!m_nEditFlag && op_) op_->setThreshold(m_nThreshold);
}

void CThresholdBrushOptionsDlg::OnBrush() {
    CBrushOptionsPane::OnBrush();
    // The base class runs the tip selection; this override adds only the mark that Apply looks
    // for.
    if (m_bBrushChanged) m_bModified = true;
}

// Refreshes the histogram, scales it to bar heights for the placeholder and repaints. The heights
// are kept in bars_, so later paints need no new sampling.
void CThresholdBrushOptionsDlg::OnSample() {
    m_bModified = true;
    if (!op_) return;
    if (m_nEditFlag) {
        op_->updateHistogram(FALSE);
    } else {
        // Tool use needs its data acquired before the histogram is updated and released
        // afterwards, with an engine check after each of the two steps. Keep this order.
        op_->acquireData();
        endCommandIfEngineFailed();
        op_->updateHistogram(TRUE);
        op_->releaseData();
        endCommandIfEngineFailed();
    }
    const HISTOGRAM_ARRAY* histogram = op_->viewHistogram();
    if (!histogram) return;
    QWidget* place = control(ID_HISTOGRAM);
    const int h = place ? place->height() : 0;
    long peak_bin = 0;
    const long peak = histogram->viewMaxCombinedCount(&peak_bin);
    // A histogram without counts: the frame without bars (the bar formula
    // divides by the peak).
    frame_only_ = peak <= 0;
    // Counts per pixel, scaled so that the highest bar is 10 pixels shorter than the frame. With a
    // height of 100 and a peak of 900 the unit is 10, and a count of 450 gives a bar of 45.
    const double unit = frame_only_ ? 0.0 : static_cast<double>(peak) / static_cast<double>(h - 10);
    // Only every second bin is drawn, and the parity picks the half that contains the peak. A peak
    // in bin 37 gives parity 1 and the bins 1, 3, 5 and so on, with bin 37 at k = 18.
    const long parity = peak_bin % 2;
    for (int k = 0; k < BAR_COUNT; ++k) {
        long total = 0;
        histogram->viewCombinedCount(parity + 2 * k, total);
        bars_[static_cast<std::size_t>(k)] = frame_only_ ? 0 : static_cast<int>(static_cast<double>(total) / unit);
    }
    bar_count_ = frame_only_ ? 0 : BAR_COUNT;
    // Set before the repaint below, because repaint paints immediately and the filter would
    // otherwise let the event pass.
    histogram_shown_ = true;
    if (place) place->repaint();
    update();
}

bool CThresholdBrushOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == control(ID_HISTOGRAM)) {
        // Returning false lets the frame paint as usual; returning true below ends the event, so
        // nothing is drawn over the bars.
        if (!histogram_shown_) return false;
        paintHistogram(static_cast<QWidget*>(watched));
        return true;
    }
    return CBrushOptionsPane::eventFilter(watched, event);
}

void CThresholdBrushOptionsDlg::paintHistogram(QWidget* place) {
    QPainter painter(place);
    const QRect r = place->rect();
    painter.fillRect(r, Qt::white);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the row just
    // past it, from which the bar positions are counted.
    const int bottom = r.bottom() + 1;
    for (int k = 0; k < bar_count_; ++k) {
        int height = bars_[static_cast<std::size_t>(k)];
        // An empty bin still gets one pixel, so the bars stand on an unbroken base line. With no
        // bars at all, bar_count_ is 0 and this loop is skipped.
        if (height == 0) height = 1;
        // Each bar is one pixel wide, starting one column in from the left so that the edge drawn
        // later does not cover the first bar.
        const int x = r.left() + k + 1;
        // From bottom - 5 up to (not including) bottom - height - 5.
        painter.drawLine(x, bottom - 5, x, bottom - height - 5 + 1);
    }
    // The sunken outer edge.
    const QColor light = place->palette().color(QPalette::Light), dark = place->palette().color(QPalette::Dark);
    // The edge comes last, over the white fill. Dark top and left lines with light bottom and
    // right ones give the sunken look.
    painter.setPen(dark);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(light);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void CThresholdBrushOptionsDlg::ok() {
    // In tool use the threshold is already in the operation, so OK only closes the pane.
    if (!m_nEditFlag) {
        platform::ui::Dialog::ok();
        return;
    }
    // Each check returns true on refusal, which leaves the pane open with nothing applied.
    if (CheckOpacity() || CheckSpacing()) return;
    if (level_edit_ && level_edit_->hasWindow() && level_edit_->CheckRange(0, 255, &m_nThreshold, true, level_slider_))
        return;
    platform::ui::Dialog::ok();
    Apply(true);
}

void CThresholdBrushOptionsDlg::Apply(bool accept) {
    // Cancel writes nothing back, because a recorded operation's threshold, tip, spacing and
    // opacity are left alone until this point.
    if (accept && m_bModified && op_) {
        // As in the Posterize pane, the tip is set before the interpolator is read, so the spacing
        // goes to the new brush.
        if (m_bBrushChosen) {
            op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
            endCommandIfEngineFailed();
        }
        GEOM_INTERP* interp = nullptr;
        std::int32_t threshold = 0;
        op_->viewThreshold(&interp, &threshold);
        const bool threshold_changed = threshold != m_nThreshold;
        if (threshold_changed) op_->setThreshold(m_nThreshold);
        WriteSpacing(brushOf(interp));
        // Any one difference is enough to perform the operation again, and so is a missing backup.
        // If all tests agree, the recorded result stands and the costly step is skipped.
        const bool changed = !backup_ || !op_->isEquivalent(backup_.get()) || m_nSpacing != m_nOpeningSpacing ||
                             m_nOpacity != m_nOpeningOpacity || threshold_changed || m_bBrushChosen;
        if (changed) {
            WriteOpacity(op_);
            app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
        }
    }
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
