// The Bucket Fill's option pane.
#include "app/dialogs/toolpanes/bucket_fill_options_dlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>
#include <string>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/lenses/lens_editor.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/shell/message_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/tool_settings.h"
#include "engine/pixels/color/color.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;

// Runs the Bucket Fill settings either as a tool pane, where typed tolerances and opacity take
// effect at once, or as an editor of an existing fill, where they wait for Apply on OK. The
// members hold the current settings; readData fills them from the controls and writeData shows
// them, with loading_ silencing the handlers meanwhile. The combine, condition and replace
// settings pass through panel_, so their handlers read the controls, tell the panel, take back its
// settings and then show them.
constexpr int BF_COLUMN_UNITS = 155;

PICTURE* bfCurrentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// An exclusive QButtonGroup will not let its checked button be unchecked, so exclusivity is lifted
// for the loop and then restored. A button without a group is simply unchecked by itself.
void bfUncheckGroup(QAbstractButton* any) {
    if (!any) return;
    QButtonGroup* group = any->group();
    if (group) group->setExclusive(false);
    for (QAbstractButton* b : group ? group->buttons() : QList<QAbstractButton*>{any}) b->setChecked(false);
    if (group) group->setExclusive(true);
}

// Slider fill colours (0x00BBGGRR) of the three channels by mode.
constexpr unsigned BF_FILLS[3][3] = {
    {0x0000FF, 0x00FF00, 0xFF0000},
    {0x000000, 0x404040, 0x404040},
    {0xFFFF00, 0xFF00FF, 0x00FFFF},
};

}  // namespace

const platform::ui::DialogTemplate& CBucketFillOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{TEMPLATE_ID, "Bucket Fill Tool Options", 451, 188, {}};
        auto& c = d.controls;
        c.push_back({-1, ControlKind::Text, "Color Mode:", {8, 6, 42, 8}, 0});
        c.push_back({ID_RGB, ControlKind::RadioButton, "&RGB", {52, 5, 34, 10}, 0});
        c.push_back({ID_HSB, ControlKind::RadioButton, "&HSB", {90, 5, 34, 10}, 0});
        c.push_back({ID_TAB, ControlKind::Frame, "", {4, 20, 144, 142}, 0});
        // The tolerance group.
        c.push_back({1087, ControlKind::Text, "Tolerance:", {10, 38, 50, 8}, 0});
        const char* names[3] = {"R", "G", "B"};
        // The rows stand at y 52, 74 and 96; the K row's edit at 118 continues the same step of
        // 22.
        for (int k = 0; k < 3; ++k) {
            const int y = 52 + k * 22;
            c.push_back({ID_NAME[k], ControlKind::Text, names[k], {10, y + 2, 10, 8}, 0});
            c.push_back({ID_EDIT[k], ControlKind::Edit, "", {22, y, 26, 12}, 0});
            c.push_back({ID_UNIT[k], ControlKind::Text, "", {50, y + 2, 10, 8}, 0});
            c.push_back({ID_SLIDER[k], ControlKind::Frame, "", {62, y + 1, 80, 9}, 0});
        }
        // The K row.
        c.push_back({ID_K_NAME, ControlKind::Text, "K", {10, 120, 10, 8}, 0});
        c.push_back({ID_K, ControlKind::Edit, "", {22, 118, 26, 12}, 0});
        c.push_back({ID_K_UNIT, ControlKind::Text, "%", {50, 120, 10, 8}, 0});
        c.push_back({ID_K_SLIDER, ControlKind::Frame, "", {62, 119, 80, 9}, 0});
        // The combine group, one column away.
        const int x2 = 10 + BF_COLUMN_UNITS;
        // x2 is 10 + 155 = 165, outside the first column until onTab brings the group in.
        c.push_back({1002, ControlKind::Text, "Co&mbine:", {x2, 38, 38, 8}, 0});
        c.push_back({ID_COMBINE, ControlKind::ComboBox, "", {x2 + 40, 36, 80, 60}, 0});
        c.push_back({1003, ControlKind::Text, "&Condition:", {x2, 56, 38, 8}, 0});
        c.push_back({ID_CONDITION, ControlKind::ComboBox, "", {x2 + 40, 54, 80, 60}, 0});
        c.push_back({ID_DEFAULT, ControlKind::PushButton, "&Default", {x2, 74, 50, 14}, 0});
        c.push_back({245, ControlKind::Text, "&Opacity:", {x2, 98, 32, 8}, 0});
        c.push_back({ID_OPACITY, ControlKind::Edit, "", {x2 + 34, 96, 22, 12}, 0});
        c.push_back({1042, ControlKind::Text, "%", {x2 + 58, 98, 8, 8}, 0});
        c.push_back({ID_OPACITY_SLIDER, ControlKind::Frame, "", {x2 + 68, 97, 60, 9}, 0});
        // The replace group, two columns away.
        const int x3 = 10 + 2 * BF_COLUMN_UNITS;
        // x3 is 10 + 2 * 155 = 320, which is why onTab moves this group by two columns.
        c.push_back({1128, ControlKind::Text, "Replace &What?", {x3, 38, 50, 8}, 0});
        c.push_back({CFillConditionPanel::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {x3 + 52, 36, 76, 70}, 0});
        c.push_back({1144, ControlKind::Icon, "", {x3, 54, 8, 8}, 0});
        c.push_back({1139, ControlKind::Text, "Color", {x3, 72, 26, 8}, 0});
        c.push_back({CFillConditionPanel::ID_SWATCH, ControlKind::Frame, "", {x3 + 28, 70, 26, 12}, platform::ui::Sunken});
        c.push_back({1136, ControlKind::Text, "Original", {x3, 90, 28, 8}, 0});
        c.push_back({CFillConditionPanel::ID_ORIGINAL_PREVIEW, ControlKind::Frame, "", {x3 + 28, 88, 26, 14},
                     platform::ui::Sunken});
        const int columns[3] = {x3 + 58, x3 + 74, x3 + 90};
        const char* hsb[3] = {"H", "S", "B"};
        for (int k = 0; k < 3; ++k) {
            c.push_back({-1, ControlKind::Text, "", {columns[k], 60, 1, 1}, 0});
            // Both radio ids are a base plus k, the same sum the constructor uses to connect
            // onRows, so the two loops must stay alike.
            c.push_back({CFillConditionPanel::ID_COLOR_ROW + k, ControlKind::RadioButton, hsb[k], {columns[k], 71, 16, 10},
                         0});
            c.push_back({CFillConditionPanel::ID_ORIGINAL_ROW + k, ControlKind::RadioButton, hsb[k],
                         {columns[k], 89, 16, 10}, 0});
        }
        c.push_back({1145, ControlKind::Icon, "", {x3, 104, 8, 8}, 0});
        c.push_back({CFillConditionPanel::ID_CONNECTOR, ControlKind::Frame, "", {x3 + 108, 66, 8, 40}, 0});
        c.push_back({1137, ControlKind::Text, "Result", {x3, 118, 26, 8}, 0});
        c.push_back({CFillConditionPanel::ID_RESULT_PREVIEW, ControlKind::Frame, "", {x3 + 28, 112, 26, 28},
                     platform::ui::Sunken});
        c.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 168, 50, 14}, platform::ui::Default});
        c.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 168, 50, 14}, 0});
        return paneButtons(d);
    }();
    return t;
}

CBucketFillOptionsDlg::CBucketFillOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    using platform::ui::Notification;
    // One handler serves the mode buttons, because onColorMode finds out for itself which one is
    // checked.
    for (int id : {ID_RGB, ID_HSB, 1021}) onCommand(id, [this] { onColorMode(); });
    onCommand(ID_DEFAULT, [this] { onDefault(); });
    for (int k = 0; k < 3; ++k) {
        onCommand(CFillConditionPanel::ID_COLOR_ROW + k, [this] { onRows(); });
        onCommand(CFillConditionPanel::ID_ORIGINAL_ROW + k, [this] { onRows(); });
    }
    onNotify(Notification::SelectionChanged, CFillConditionPanel::ID_REPLACE_WHAT, [this] { onReplaceWhat(); });
    onNotify(Notification::SelectionChanged, ID_COMBINE, [this] { onCombine(); });
    onNotify(Notification::SelectionChanged, ID_CONDITION, [this] { onCondition(); });
    // The toggle comes first: OnPictureChanged returns while the collapse button is checked, so
    // expanding the pane is what brings the previews up to date.
    onCommand(ID_COLLAPSE, [this] {
        OnToggleCollapse();
        OnPictureChanged();
    });
}

CBucketFillOptionsDlg::~CBucketFillOptionsDlg() = default;

void CBucketFillOptionsDlg::CreatePane(QWidget* parent, const PanePlacement* placement) {
    CToolOptionsDlg::CreatePane(parent, placement);
}

// Builds the pane once. loading_ stays up until the controls and their values are in place, so
// filling them does not run the handlers. The base class must succeed before opened_ is set, which
// leaves a failed opening free to be tried again.
bool CBucketFillOptionsDlg::initDialog() {
    if (opened_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    opened_ = true;
    loading_ = true;
    backup_.reset();
    backup_colour_ = nullptr;
    if (editMode()) {
        narrowToFirstColumn(this, 9, 3, 2);
        // The cast gives null when the edited operation is no BUCKET_OP; the pane then opens on
        // default values, and Apply has nothing to write to.
        op_ = dynamic_cast<BUCKET_OP*>(GetEditedOp());
        // The swatch on the foreground colour; a colour picked here is the
        // fill's, not the palettes' new foreground colour.
        panel_.SetSwatchBackground(0);
        panel_.SetSwatchPublish(false);
    } else {
        Collapse(true);
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        // In tool mode op_ is the tool manager's own operation, the one that
        // writeToleranceFractions changes while the user types.
        op_ = tools ? dynamic_cast<BUCKET_OP*>(tools->viewBucketOp()) : nullptr;
        endCommandIfEngineFailed();
    }
    tabs_ = makePaneTabs(this, 3, [this](int index) { onTab(index); });
    std::int32_t model = MODEL_RGB;
    // These fractions stand when there is no operation: 0.09 of 255 is 22.95, shown as 22.
    float t[4] = {0.09f, 0.09f, 0.09f, 0.09f};
    if (op_) op_->viewColorSettings(&model, &t[0], &t[1], &t[2], &t[3]);
    m_nModel = model;
    m_nMode = model == MODEL_RGB ? 0 : model == MODEL_HSB ? 1 : 2;
    const int maxima[3][3] = {{255, 255, 255}, {360, 100, 100}, {100, 100, 100}};
    for (int k = 0; k < 3; ++k) {
        m_nMax[k] = maxima[m_nMode][k];
        // The product is truncated, so 0.5 of 255 opens as 127. The opening numbers are kept
        // because ok compares against them to find a change.
        m_nValue[k] = opening_value_[k] = static_cast<int>(static_cast<float>(m_nMax[k]) * t[k]);
    }
    m_nK = opening_k_ = static_cast<int>(100.0f * t[3]);
    opening_model_ = m_nModel;
    // This has to wait until the loop above has used m_nMode as an index. Afterwards -1 makes
    // writeData clear both radios, and onColorMode takes it as CMYK.
    if (m_nMode == 2) m_nMode = -1;  // no radio for CMYK
    for (int k = 0; k < 3; ++k) {
        edits_[k] = std::make_unique<CVLIntEdit>();
        // The assignment lowers loading_ and at the same time returns false, here and at the other
        // failed attachments.
        if (!edits_[k]->Attach(ID_EDIT[k], this, 0, m_nMax[k], false, false)) return loading_ = false;
    }
    k_edit_ = std::make_unique<CVLIntEdit>();
    if (!k_edit_->Attach(ID_K, this, 0, 100, false, false)) return loading_ = false;
    for (int k = 0; k < 3; ++k) {
        sliders_[k] = new CValueSlider(this);
        if (sliders_[k]->Create(ID_SLIDER[k], this, m_nMax[k], 0, m_nValue[k], 0, true, true))
            sliders_[k]->SetBuddyEdit(ID_EDIT[k], 0);
    }
    k_slider_ = new CValueSlider(this);
    if (k_slider_->Create(ID_K_SLIDER, this, 100, 0, m_nK, 0, true, true)) k_slider_->SetBuddyEdit(ID_K, 0);
    // The opacity edit and the combo entries do not exist yet, so this pass shows the mode and the
    // tolerances; the later pass shows the rest.
    writeData();
    float opacity = 1.0f;
    if (editMode() && op_) {
        op_->viewPaintSettings(&opacity, &fill_colour_);
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        // The copy is taken before the user can change anything, and cancel restores the colour
        // from it. backup_ owns the copy.
        op_->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        backup_.reset(copy);
        if (auto* bucket = dynamic_cast<BUCKET_OP*>(backup_.get())) {
            float ignored = 0.0f;
            bucket->viewPaintSettings(&ignored, &backup_colour_);
        }
    } else if (theSession) {
        // The tool pane has no fill of its own to show, so colour and opacity come from the
        // session.
        theSession->viewForegroundColor(&fill_colour_);
        endCommandIfEngineFailed();
        opacity = theSession->viewPaletteOpacity();
        endCommandIfEngineFailed();
    }
    m_nOpacity = opening_opacity_ = percentOf(opacity);
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false)) return loading_ = false;
    opacity_slider_ = new CValueSlider(this);
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    // The opacity row is set up in both modes but is visible only while editing an existing fill.
    for (int id : {245, ID_OPACITY_SLIDER, ID_OPACITY, 1042})
        if (QWidget* w = control(id)) w->setVisible(editMode());
    // The order of the entries gives the stored numbers: m_nCombine is 0 for "Replace", 1 for
    // "Subtract" and 2 for "Add", and m_nCondition counts its entries the same way.
    if (auto* combine = controlAs<QComboBox>(ID_COMBINE)) combine->addItems({"Replace", "Subtract", "Add"});
    if (auto* condition = controlAs<QComboBox>(ID_CONDITION))
        condition->addItems({"Always", "If Lighter", "If Darker"});
    // "Custom" is entry 4 of m_nReplaceWhat and carries the marker character in front of its text.
    if (auto* what = controlAs<QComboBox>(CFillConditionPanel::ID_REPLACE_WHAT))
        what->addItems({"All", "Color Only", "Hue Only", "Brightness Only",
                        QString(QChar(CDisableItemCombo::MARKER)) + "Custom"});
    // Needs op_ and fill_colour_, which it loads into the panel, and has to come before writeData,
    // which shows the settings it reads back.
    attachPanel();
    if (panel_.swatch()) new app::effect_dialogs::ReleaseFilter(panel_.swatch(), [this] { OnPickColor(); }, true);
    for (int k = 0; k < 3; ++k)
        QObject::connect(edits_[k].get(), &QLineEdit::textChanged, this, [this, k] { onTolerance(k); });
    QObject::connect(k_edit_.get(), &QLineEdit::textChanged, this, [this] { onK(); });
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onOpacity(); });
    writeData();
    loading_ = false;
    // loading_ must be down by now or this call would return at once. It sets the channel names,
    // units, ranges, slider colours and the place of the K row for the opening model.
    onColorMode();
    replace_combo_.SubclassDlgItem(CFillConditionPanel::ID_REPLACE_WHAT, this);
    replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    // What to replace matters only for "Replace", so the combo is open to the user just for
    // m_nCombine 0.
    replace_combo_.EnableWindow(m_nCombine == 0);
    return true;
}

// When the previews cannot be attached the members keep their values, and OnPictureChanged tries
// again later. The operation is loaded before GetSettings, so that the members take over what the
// panel made of it.
void CBucketFillOptionsDlg::attachPanel() {
    if (!panel_.AttachPreviews(bfCurrentPicture(), this, CFillConditionPanel::ID_ORIGINAL_PREVIEW,
                               CFillConditionPanel::ID_RESULT_PREVIEW, CFillConditionPanel::ID_SWATCH, 0,
                               static_cast<PICTURE*>(nullptr)))
        return;
    panel_.SetColor(fill_colour_);
    panel_.LoadFromOp(op_, editMode(), false);
    panel_.GetSettings(&m_nRows[0], &m_nRows[1], &m_nRows[2], &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    panel_.LayoutConnectors(this);
    if (m_nCombine != 0) panel_.EnableReplaceControls(this, false);
}

// Collects the controls into the members without touching the operation. A control that is
// missing, or a combo without a selection, leaves its member as it was.
void CBucketFillOptionsDlg::readData() {
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    // With neither radio checked the mode stays as it is, which is how the -1 of CMYK survives a
    // read.
    m_nMode = rgb && rgb->isChecked() ? 0 : hsb && hsb->isChecked() ? 1 : m_nMode;
    for (int k = 0; k < 3; ++k)
        if (edits_[k]) m_nValue[k] = edits_[k]->GetValue();
    if (k_edit_) m_nK = k_edit_->GetValue();
    if (opacity_edit_) m_nOpacity = opacity_edit_->GetValue();
    panel_.ReadRows(this, &m_nRows[0], &m_nRows[1], &m_nRows[2]);
    const auto pick = [this](int id, int* value) {
        if (auto* combo = controlAs<QComboBox>(id))
            if (combo->currentIndex() >= 0) *value = combo->currentIndex();
    };
    pick(ID_COMBINE, &m_nCombine);
    pick(ID_CONDITION, &m_nCondition);
    pick(CFillConditionPanel::ID_REPLACE_WHAT, &m_nReplaceWhat);
}

// Shows the members in the controls. Checking radios and setting texts raise the same signals as
// the user does, hence the raised loading_; its earlier state is restored because initDialog calls
// this with the flag already up.
void CBucketFillOptionsDlg::writeData() {
    const bool was = loading_;
    loading_ = true;
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    if (m_nMode == 0 && rgb) rgb->setChecked(true);
    else if (m_nMode == 1 && hsb) hsb->setChecked(true);
    else bfUncheckGroup(rgb ? rgb : hsb);
    for (int k = 0; k < 3; ++k)
        if (edits_[k]) edits_[k]->SetValueText(std::to_string(m_nValue[k]).c_str());
    if (k_edit_) k_edit_->SetValueText(std::to_string(m_nK).c_str());
    if (opacity_edit_) opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    const auto put = [this](int id, int value) {
        // An index outside the list is ignored, so the call is harmless before the combo has its
        // entries.
        if (auto* combo = controlAs<QComboBox>(id))
            if (value >= 0 && value < combo->count()) combo->setCurrentIndex(value);
    };
    put(ID_COMBINE, m_nCombine);
    put(ID_CONDITION, m_nCondition);
    put(CFillConditionPanel::ID_REPLACE_WHAT, m_nReplaceWhat);
    if (panel_.previewsActive()) panel_.ShowRows(this);
    replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    loading_ = was;
}

// Passes the tolerances to the tool's operation as fractions of their maxima: 51 of 255 goes out
// as 0.2. changed names the number just typed, 0 to 2 for a channel and 3 for K, and changed_value
// replaces its member; -1 means the members as they stand. While editing a fill it does nothing,
// because Apply writes the tolerances then.
void CBucketFillOptionsDlg::writeToleranceFractions(int changed, int changed_value) {
    if (editMode() || !op_) return;
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const int v = k == changed ? std::clamp(changed_value, 0, m_nMax[k]) : m_nValue[k];
        f[k] = static_cast<float>(v) / static_cast<float>(m_nMax[k]);
    }
    const int k_value = changed == 3 ? std::clamp(changed_value, 0, 100) : m_nK;
    // K counts for CMYK or when it was itself just typed: a K of 9 goes out as 0.09 under CMYK,
    // but as 0 when R changes under RGB.
    const float fk = changed == 3 || m_nModel == MODEL_CMYK ? static_cast<float>(k_value) * 0.01f : 0.0f;
    op_->setColorModel(m_nModel);
    op_->setTolerances(f[0], f[1], f[2], fk);
}

// Switches the pane to the model of the checked radio, or to CMYK when m_nMode is neither 0 nor 1.
// Later steps depend on m_nModel and m_nMax being set here first.
void CBucketFillOptionsDlg::onColorMode() {
    if (loading_) return;
    readData();
    const char* names[3][3] = {{"R", "G", "B"}, {"H", "S", "B"}, {"C", "M", "Y"}};
    const char* units[3][3] = {{"", "", ""}, {"", "%", "%"}, {"%", "%", "%"}};
    const int maxima[3][3] = {{255, 255, 255}, {360, 100, 100}, {100, 100, 100}};
    const int row = m_nMode == 0 ? 0 : m_nMode == 1 ? 1 : 2;
    m_nModel = row == 0 ? MODEL_RGB : row == 1 ? MODEL_HSB : MODEL_CMYK;
    for (int k = 0; k < 3; ++k) {
        if (auto* label = controlAs<QLabel>(ID_NAME[k])) label->setText(QString::fromLatin1(names[row][k]));
        if (auto* unit = controlAs<QLabel>(ID_UNIT[k])) unit->setText(QString::fromLatin1(units[row][k]));
        m_nMax[k] = maxima[row][k];
        // Numbers are carried over and cut to the new maximum, not converted: R 200 and G 200
        // become H 200 and S 100.
        m_nValue[k] = std::min(m_nValue[k], m_nMax[k]);
        if (edits_[k]) edits_[k]->SetRange(0, m_nMax[k]);
        if (sliders_[k]) {
            sliders_[k]->SetRange(m_nMax[k], 0, m_nValue[k]);
            sliders_[k]->m_nFillColor = BF_FILLS[row][k];
        }
    }
    if (row == 2) {
        if (auto* label = controlAs<QLabel>(ID_K_NAME)) label->setText(QStringLiteral("K"));
        if (auto* unit = controlAs<QLabel>(ID_K_UNIT)) unit->setText(QStringLiteral("%"));
    }
    m_nK = std::min(m_nK, 100);
    if (k_edit_) k_edit_->SetRange(0, 100);
    if (k_slider_) k_slider_->SetRange(100, 0, m_nK);
    // No single number was typed, so -1 sends the members, already cut to the new ranges.
    writeToleranceFractions(-1, 0);
    writeData();
    placeKRow();
    update();
}

// The K row is hidden by moving it one column to the right, not by setVisible. Testing its
// position against limit makes the method repeatable: a part already on the proper side stays put.
void CBucketFillOptionsDlg::placeKRow() {
    QWidget* tab = control(ID_TAB);
    const int limit = (tab ? tab->x() : 0) + COLUMN_PIXELS;
    const bool cmyk = m_nModel == MODEL_CMYK;
    // Before the tabs exist, or with no current tab, the first page counts as shown.
    const bool first_tab = !tabs_ || tabs_->currentIndex() <= 0;
    for (int id : {ID_K_SLIDER, ID_K_NAME, ID_K, ID_K_UNIT}) {
        QWidget* w = control(id);
        if (!w) continue;
        if (!cmyk && w->x() < limit) w->move(w->x() + COLUMN_PIXELS, w->y());
        else if (cmyk && first_tab && w->x() >= limit) w->move(w->x() - COLUMN_PIXELS, w->y());
    }
}

void CBucketFillOptionsDlg::onTolerance(int k) {
    if (loading_ || !edits_[k] || !edits_[k]->hasWindow()) return;
    // ClampToRange is given the slider along with the value, so the fraction written next comes
    // from a number within the range.
    edits_[k]->ClampToRange(0, m_nMax[k], &m_nValue[k], false, sliders_[k]);
    writeToleranceFractions(k, m_nValue[k]);
}

void CBucketFillOptionsDlg::onK() {
    if (loading_ || !k_edit_ || !k_edit_->hasWindow()) return;
    k_edit_->ClampToRange(0, 100, &m_nK, false, k_slider_);
    // The 3 marks K as the changed number, so its fraction goes out whatever the model.
    writeToleranceFractions(3, m_nK);
}

void CBucketFillOptionsDlg::onOpacity() {
    if (loading_ || !opacity_edit_ || !opacity_edit_->hasWindow()) return;
    opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, opacity_slider_);
    // While editing, the opacity belongs to the one fill and waits for Apply; in tool mode it goes
    // to the brush palette, or to the tool settings when there is no palette.
    if (editMode()) return;
    const int percent = std::clamp(m_nOpacity, 0, 100);
    if (auto* palette = app::palettes::CBrushPaletteDlg::instance()) palette->SetOpacity(percent);
    else theToolSettings().SetOpacity(percent);
}

// Tab 0 shows the tolerances, tab 1 the replace group and tab 2 the combine group. The tab order
// differs from the column order, so the replace group moves by two columns and the combine group
// by one.
void CBucketFillOptionsDlg::onTab(int index) {
    // The K ids are left out of this list because their place also depends on the colour model;
    // they are handled below.
    std::initializer_list<int> tolerance_group = {1087, 1034, 1032, 1031, 1118, 1119, 1120,
                                                  1041, 1039, 1040, 1079, 1081, 1083};
    std::initializer_list<int> combine_group = {1002, 1123, 1003, 1125, 1115, 245, 1068, 1009, 1042};
    std::initializer_list<int> replace_group = {1128, 1124, 1144, 1139, 1140, 1130, 1131, 1132, 1145,
                                                1136, 1141, 1133, 1134, 1135, 1137, 1142, 1163};
    shiftGroup(this, tolerance_group, 1, index != 0);
    shiftGroup(this, replace_group, 2, index != 1);
    shiftGroup(this, combine_group, 1, index != 2);
    if (index != 0) {
        // The K row leaves with the first tab.
        QWidget* tab = control(ID_TAB);
        const int limit = (tab ? tab->x() : 0) + COLUMN_PIXELS;
        for (int id : {ID_K_SLIDER, ID_K_NAME, ID_K, ID_K_UNIT})
            if (QWidget* w = control(id); w && w->x() < limit) w->move(w->x() + COLUMN_PIXELS, w->y());
    } else {
        // Back on the first tab the K row returns only under CMYK, which placeKRow decides.
        placeKRow();
    }
}

// The radios are read first because the panel takes its new sources from m_nRows. GetSettings then
// brings back settings such as the replace choice, so that writeData shows what the panel holds.
void CBucketFillOptionsDlg::onRows() {
    if (loading_) return;
    readData();
    modified_ = true;
    panel_.SetSources(m_nRows[0], m_nRows[1], m_nRows[2], op_, editMode(), false);
    panel_.GetSettings(&m_nRows[0], &m_nRows[1], &m_nRows[2], &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    writeData();
    update();
}

void CBucketFillOptionsDlg::onReplaceWhat() {
    if (loading_) return;
    // Without a picture the choice is dropped before modified_ is set.
    if (!bfCurrentPicture()) return;
    readData();
    modified_ = true;
    panel_.SetReplaceWhat(m_nReplaceWhat, op_, editMode(), false);
    panel_.GetSettings(&m_nRows[0], &m_nRows[1], &m_nRows[2], &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    writeData();
    update();
}

void CBucketFillOptionsDlg::onCombine() {
    if (loading_) return;
    readData();
    modified_ = true;
    // The replace controls and their combo are switched together, both usable for combine 0 only;
    // attachPanel and initDialog set the same state on opening.
    panel_.EnableReplaceControls(this, m_nCombine == 0);
    replace_combo_.EnableWindow(m_nCombine == 0);
    panel_.SetCombine(m_nCombine, op_, editMode(), false);
    panel_.GetSettings(&m_nRows[0], &m_nRows[1], &m_nRows[2], &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    writeData();
    update();
}

void CBucketFillOptionsDlg::onCondition() {
    if (loading_) return;
    readData();
    modified_ = true;
    // The panel gets the condition together with op_ and the mode, and the members are read back
    // afterwards as in the other handlers.
    panel_.SetCondition(m_nCondition, op_, editMode(), false);
    panel_.GetSettings(&m_nRows[0], &m_nRows[1], &m_nRows[2], &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    writeData();
    update();
}

void CBucketFillOptionsDlg::onDefault() {
    // Read first because writeData writes the whole pane back: the mode and tolerances now in the
    // controls would otherwise be replaced by older members. They are not reset, nor is the fill
    // colour.
    readData();
    m_nRows[0] = m_nRows[1] = m_nRows[2] = 0;
    m_nReplaceWhat = m_nCombine = m_nCondition = 0;
    m_nOpacity = 100;
    panel_.SetSettings(0, 0, 0, 0, 0, 0);
    // SetSettings is not given the operation, so condition and combine are set once more with op_
    // and the mode.
    panel_.SetCondition(0, op_, editMode(), false);
    panel_.SetCombine(0, op_, editMode(), false);
    panel_.EnableReplaceControls(this, true);
    replace_combo_.EnableWindow(true);
    if (opacity_slider_) opacity_slider_->SetPos(100);
    modified_ = true;
    writeData();
    update();
}

void CBucketFillOptionsDlg::OnPickColor() {
    // A focused number that refuses its text keeps the focus and the click.
    if (CVLEdit::ClickRefused(panel_.swatch())) return;
    modified_ = true;
    // fill_colour_ changes only when PickColor reports a choice; onRows runs in either case.
    if (panel_.PickColor()) fill_colour_ = panel_.color();
    onRows();
}

void CBucketFillOptionsDlg::SetFillColor(COLOR* colour) {
    if (!colour) return;
    panel_.SetColor(colour);
    // The pointer is taken back from the panel, not from the argument, so that the pane and the
    // panel go on with the same colour. A null colour leaves both as they were.
    fill_colour_ = panel_.color();
    onRows();
}

// With a picture, active previews just get its display store, and previews not yet attached are
// set up now. Without one, active previews have their controls disabled. A collapsed pane skips
// the work until it is expanded.
void CBucketFillOptionsDlg::OnPictureChanged() {
    if (!isVisible() && !opened_) return;
    if (collapseButton() && collapseButton()->GetCheck()) return;
    PICTURE* picture = bfCurrentPicture();
    if (picture) {
        panel_.EnableControls(this, true);
        if (panel_.previewsActive()) {
            panel_.RefreshOriginalFromStore(picture->viewDisplayStore());
            return;
        }
        // Attaching must not run the handlers, and the flag's earlier state is restored for the
        // case that a caller had raised it.
        const bool was = loading_;
        loading_ = true;
        attachPanel();
        loading_ = was;
        writeData();
        update();
    } else if (panel_.previewsActive()) {
        panel_.EnableControls(this, false);
    }
}

void CBucketFillOptionsDlg::ok() {
    // The tool pane has already passed its settings on, so OK there just takes the base class's
    // cancel path.
    if (!editMode()) {
        CToolOptionsDlg::cancel();
        return;
    }
    const struct {
        CVLIntEdit* edit;
        int hi;
        int* value;
        CValueSlider* slider;
    } checks[] = {
        {edits_[0].get(), m_nMax[0], &m_nValue[0], sliders_[0]},
        {edits_[1].get(), m_nMax[1], &m_nValue[1], sliders_[1]},
        {edits_[2].get(), m_nMax[2], &m_nValue[2], sliders_[2]},
        {k_edit_.get(), 100, &m_nK, k_slider_},
        {opacity_edit_.get(), 100, &m_nOpacity, opacity_slider_},
    };
    // CheckRange answers true for a number out of range; the first such number ends the method and
    // keeps the dialog open.
    for (const auto& c : checks)
        if (c.edit && c.edit->hasWindow() && c.edit->CheckRange(0, c.hi, c.value, true, c.slider)) return;
    readData();
    platform::ui::Dialog::ok();
    // The handlers for typed numbers and the colour mode do not set modified_, so changes to these
    // are found by comparing with the opening values.
    if (m_nValue[0] != opening_value_[0] || m_nValue[1] != opening_value_[1] || m_nValue[2] != opening_value_[2] ||
        m_nK != opening_k_ || m_nModel != opening_model_ || m_nOpacity != opening_opacity_)
        modified_ = true;
    // Apply still uses the members after Dialog::ok has returned, so closing must not destroy the
    // pane.
    Apply(true);
}

void CBucketFillOptionsDlg::cancel() {
    if (!editMode()) {
        CToolOptionsDlg::cancel();
        return;
    }
    Apply(false);
    platform::ui::Dialog::cancel();
}

// Ends the editing in one of two ways and then drops the backup. Changed settings accepted by the
// user are written to the operation, which is applied again; otherwise the fill colour is put
// back.
void CBucketFillOptionsDlg::Apply(bool accept) {
    if (accept && modified_ && op_) {
        CFillConditionPanel::WriteToOp(op_, m_nCombine, m_nReplaceWhat, m_nCondition, m_nRows[0], m_nRows[1],
                                       m_nRows[2], false);
        op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
        op_->setColorModel(m_nModel);
        if (fill_colour_) op_->setColor(fill_colour_);
        float t[4];
        if (m_nModel == MODEL_HSB) {
            // This reverses the scaling of initDialog: a hue of 90 goes out as 90 / 360 = 0.25.
            t[0] = static_cast<float>(m_nValue[0]) * (1.0f / 360.0f);
            t[1] = static_cast<float>(m_nValue[1]) * 0.01f;
            t[2] = static_cast<float>(m_nValue[2]) * 0.01f;
            t[3] = static_cast<float>(m_nK) * 0.01f;
        } else if (m_nModel == MODEL_RGB) {
            for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(m_nValue[k]) * (1.0f / 255.0f);
            t[3] = static_cast<float>(m_nK) * (1.0f / 255.0f);
        } else {
            for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(m_nValue[k]) * 0.01f;
            t[3] = static_cast<float>(m_nK) * 0.01f;
        }
        op_->setTolerances(t[0], t[1], t[2], t[3]);
        // The region is invalidated only when the model or a tolerance differs from its opening
        // value; a new opacity, colour or condition alone leaves it standing.
        if (editMode() && (m_nModel != opening_model_ || m_nValue[0] != opening_value_[0] ||
                           m_nValue[1] != opening_value_[1] || m_nValue[2] != opening_value_[2] || m_nK != opening_k_))
            op_->invalidateRegion(TRUE);
        // Comes after the setters, so that the operation is applied again with its complete new
        // settings.
        app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    } else if (backup_colour_ && fill_colour_ && backup_colour_ != fill_colour_) {
        backup_colour_->copyTo(fill_colour_);
    }
    backup_.reset();
    // This colour was obtained from the backup copy, so it is cleared together with backup_ and
    // not used after it.
    backup_colour_ = nullptr;
}

}  // namespace app::dialogs::toolpanes
