// The selection and lens tools' option panes.
#include "app/dialogs/toolpanes/selection_tool_panes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/paint/pick_color_op.h"
#include "platform/ui/documents.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

// Gives null while there is no session, so the callers in this file test the result before using
// it.
TOOL_MANAGER* tools() { return theSession ? theSession->viewToolManager() : nullptr; }

// The dynamic_cast gives null when the manager has no such operation and also when the operation
// under that id is of another class. Callers therefore need a single null test, which also covers
// the case of no session.
template <class OP>
OP* toolOp(TOOL_OP which) {
    TOOL_MANAGER* manager = tools();
    return manager ? dynamic_cast<OP*>(manager->viewToolOp(which)) : nullptr;
}

QAbstractButton* buttonOf(const platform::ui::Dialog& pane, int id) { return pane.controlAs<QAbstractButton>(id); }

// Returns the position within ids, not the control id, of the first checked button. Ids without a
// control in this pane are passed over but still count as positions, so a list can name a button
// that a given pane lacks. The result is -1 when nothing is checked.
int checkedIndex(const platform::ui::Dialog& pane, const std::vector<int>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (QAbstractButton* b = buttonOf(pane, ids[i]); b && b->isChecked()) return static_cast<int>(i);
    return -1;
}

// Checks one button by its position in ids, and leaves it to the radio group to release the
// others. Any index outside the list, such as -1, clears the whole row instead. An index inside
// the list whose button is absent changes nothing.
void checkIndex(const platform::ui::Dialog& pane, const std::vector<int>& ids, int index) {
    if (index >= 0 && index < static_cast<int>(ids.size())) {
        if (QAbstractButton* b = buttonOf(pane, ids[static_cast<std::size_t>(index)])) b->setChecked(true);
        return;
    }
    for (int id : ids) {
        QAbstractButton* b = buttonOf(pane, id);
        if (!b) continue;
        QButtonGroup* group = b->group();
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
        // just for this call. Without that the row could not be emptied.
        if (group) group->setExclusive(false);
        b->setChecked(false);
        if (group) group->setExclusive(true);
    }
}

// A spin that follows a value its edit took otherwise (typed), without
// writing the edit again.
void followEdit(CNotifySpinButton* spin, QLineEdit* edit, int value) {
    if (!spin) return;
    // While the buddy is detached SetPos has no edit to write to, so text the user is still typing
    // stays as it is. The last call attaches the buddy again, and for a new spin from makeSpin
    // this is also where it gets its buddy for the first time.
    spin->SetBuddy(nullptr);
    spin->SetPos(value);
    spin->SetBuddy(edit);
}

// An up-down on the placeholder id stepping the edit through lower..upper.
CNotifySpinButton* makeSpin(platform::ui::Dialog& pane, int id, QLineEdit* edit, int lower, int upper, int value) {
    auto* spin = new CNotifySpinButton(&pane);
    // A spin that cannot be created is deleted here and reported as null. The panes keep that null
    // pointer and test it before each use, so the edit goes on working without arrows.
    if (!spin->Create(static_cast<unsigned>(id), &pane)) {
        delete spin;
        return nullptr;
    }
    // The range is set before the position, so the starting value is placed within lower..upper
    // and not within whatever range a new spin has.
    spin->SetRange(lower, upper);
    followEdit(spin, edit, value);
    return spin;
}

void setLabel(platform::ui::Dialog& pane, int id, const QString& text) {
    if (auto* label = pane.controlAs<QLabel>(id)) label->setText(text);
}

// A radio row: text buttons along y, bitmap buttons below.
std::vector<ControlTemplate> pairedRows(const std::vector<std::pair<int, const char*>>& texts,
                                        const std::vector<int>& bitmaps) {
    // Text buttons are 44 wide and step by 46, bitmap buttons are 26 wide and step by 28, which
    // leaves a gap of 2 in both rows. Three entries therefore start at 10, 56 and 102 in the text
    // row and at 10, 38 and 66 in the bitmap row.
    std::vector<ControlTemplate> out;
    int x = 10;
    for (const auto& [id, text] : texts) {
        out.push_back({id, ControlKind::RadioButton, text, {x, 10, 44, 10}, 0});
        x += 46;
    }
    // This invisible entry stands between the two runs of radio buttons. PairedRadios::show keeps
    // one button checked in each row at the same time, which could not hold if both rows formed
    // one exclusive group.
    out.push_back({-1, ControlKind::Text, "", {0, 0, 0, 0}, platform::ui::Hidden});
    x = 10;
    for (int id : bitmaps) {
        out.push_back({id, ControlKind::RadioButton, "", {x, 28, 26, 18}, 0});
        x += 28;
    }
    return out;
}

// The constructor of COpacitySpreadOptionsDlg adds these strings. Their order is linear,
// rectangular, elliptical, while the pane's buttons run linear, elliptical, rectangular, so a
// label must be looked up through the mapping in OnType and not by adding the button index to
// 5485.
constexpr platform::ui::StringEntry SPREAD_STRINGS[] = {
    {5485, "Linear"},
    {5486, "Rectangular"},
    {5487, "Elliptical"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Paired radios

int PairedRadios::textIndex(const platform::ui::Dialog& pane) const { return checkedIndex(pane, text_); }
int PairedRadios::bitmapIndex(const platform::ui::Dialog& pane) const { return checkedIndex(pane, bitmap_); }

// Finds which row was clicked by comparing both with the last agreed value, since a click changes
// one row and leaves the other behind. With value 0 and a click on the second bitmap, text is
// still 0 and bitmap is 1, so value becomes 1 and show moves the text row along. If neither row
// differs, or a row reports -1, value stays.
int PairedRadios::read(const platform::ui::Dialog& pane) {
    const int text = textIndex(pane), bitmap = bitmapIndex(pane);
    if (text != value && text >= 0) value = text;
    else if (bitmap != value && bitmap >= 0) value = bitmap;
    show(pane, value);
    return value;
}

// A row without buttons is allowed: no index lies inside an empty list, so checkIndex falls
// through to its clearing loop, which then has nothing to visit.
void PairedRadios::show(const platform::ui::Dialog& pane, int index) const {
    checkIndex(pane, text_, index);
    checkIndex(pane, bitmap_, index);
}

// ---------------------------------------------------------------------------
// Brush Trace and Magic Wand

namespace {

// Lays out the controls shared by the two sampling panes. The tolerance switch takes one extra row
// at the top, so with it everything else moves down by 18: the three channel rows sit at 64, 82
// and 100 with the switch, and at 46, 64 and 82 without it. No button is made for ID_CMYK.
std::vector<ControlTemplate> samplingControls(bool with_switch) {
    std::vector<ControlTemplate> c;
    const int top = with_switch ? 26 : 8;
    if (with_switch) {
        c.push_back({CBrushTraceOptionsDlg::ID_NO_TOLERANCE, ControlKind::RadioButton, "&No Tolerance", {10, 8, 64, 10}, 0});
        c.push_back({CBrushTraceOptionsDlg::ID_WITH_TOLERANCE, ControlKind::RadioButton, "&With Tolerance", {76, 8, 70, 10}, 0});
    }
    c.push_back({-1, ControlKind::Text, "Color Mode:", {10, top + 2, 44, 8}, 0});
    c.push_back({CColorSampleOptionsDlg::ID_RGB, ControlKind::RadioButton, "&RGB", {56, top, 36, 10}, 0});
    c.push_back({CColorSampleOptionsDlg::ID_HSB, ControlKind::RadioButton, "&HSB", {96, top, 36, 10}, 0});
    c.push_back({-1, ControlKind::Text, "Sample &Tolerance:", {10, top + 20, 64, 8}, 0});
    c.push_back({CColorSampleOptionsDlg::ID_RADIUS, ControlKind::Edit, "", {76, top + 18, 22, 12}, 0});
    // This entry, like the slider frames below, is only a placeholder that reserves position and
    // id. initDialog creates the real spin and sliders on these ids.
    c.push_back({CColorSampleOptionsDlg::ID_RADIUS_SPIN, ControlKind::Text, "", {98, top + 18, 9, 12}, 0});
    c.push_back({-1, ControlKind::Text, "Pixels", {110, top + 20, 30, 8}, 0});
    const char* names[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        const int y = top + 38 + 18 * k;
        c.push_back({CColorSampleOptionsDlg::ID_CHANNEL[k], ControlKind::Text, names[k], {10, y + 2, 10, 8}, 0});
        c.push_back({CColorSampleOptionsDlg::ID_TOLERANCE[k], ControlKind::Edit, "", {22, y, 24, 12}, 0});
        c.push_back({CColorSampleOptionsDlg::ID_SLIDER[k], ControlKind::Frame, "", {50, y + 1, 78, 9}, 0});
        c.push_back({CColorSampleOptionsDlg::ID_UNIT[k], ControlKind::Text, "", {132, y + 2, 10, 8}, 0});
    }
    return c;
}

}  // namespace

CColorSampleOptionsDlg::CColorSampleOptionsDlg(const platform::ui::DialogTemplate& pane_template, QWidget* parent)
    : CToolOptionsDlg(pane_template, 0, parent) {
    // All colour buttons share one handler, because OnColorMode reads the state of the radios
    // itself and does not need to know which was clicked.
    for (int id : {ID_RGB, ID_HSB, ID_CMYK}) onCommand(id, [this] { OnColorMode(); });
}

bool CColorSampleOptionsDlg::initDialog() {
    // The edit exists once the pane has been set up, so a repeated call returns at once and does
    // not build the controls or connect the signals twice.
    if (radius_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    // While this flag is set, the text written into the edits below does not count as user input,
    // and the handlers return without sending half-loaded values to the operation.
    loading_ = true;
    // Opening: the operation's filter and radius as they stand.
    std::int32_t model = 901;
    // These defaults stand when there is no filter to ask. In RGB they show as 23, since 0.09 x
    // 255 + 0.5 is 23.45 and the cast drops the fraction.
    float d[3] = {0.09f, 0.09f, 0.09f};
    if (COLOR_DIST_FILT* f = filter()) f->viewColorModelAndDistances(&model, &d[0], &d[1], &d[2]);
    mode_ = model == 903 ? 1 : model == 902 ? 2 : 0;
    // This first call is needed for maxima_, which turns the filter's fractions into whole numbers
    // just below. The edits do not exist yet, so applyMode passes over them.
    applyMode(false);
    for (int k = 0; k < 3; ++k)
        tolerances_[static_cast<std::size_t>(k)] =
            static_cast<int>(d[k] * static_cast<float>(maxima_[static_cast<std::size_t>(k)]) + 0.5f);
    radius_ = storedRadius();
    radius_edit_ = std::make_unique<CVLIntEdit>();
    // The assignment clears the loading flag and at the same time supplies the false that is
    // returned.
    if (!radius_edit_->Attach(ID_RADIUS, this, 0, 5, true, false)) return loading_ = false;
    radius_edit_->SetValueText(std::to_string(radius_).c_str());
    radius_spin_ = makeSpin(*this, ID_RADIUS_SPIN, radius_edit_.get(), 0, 5, radius_);
    QObject::connect(radius_edit_.get(), &QLineEdit::textChanged, this, [this] { onRadius(); });
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        edits_[i] = std::make_unique<CVLIntEdit>();
        if (!edits_[i]->Attach(static_cast<unsigned>(ID_TOLERANCE[k]), this, 0, maxima_[i], true, false))
            return loading_ = false;
        sliders_[i] = new CValueSlider(this);
        // The slider is tied to its edit only if it could be created. The edit is attached before
        // this, so the buddy id already refers to a working control.
        if (sliders_[i]->Create(static_cast<unsigned>(ID_SLIDER[k]), this, maxima_[i], 0, tolerances_[i], 0, false, true))
            sliders_[i]->SetBuddyEdit(static_cast<unsigned>(ID_TOLERANCE[k]), 0);
        edits_[i]->SetValueText(std::to_string(tolerances_[i]).c_str());
        QObject::connect(edits_[i].get(), &QLineEdit::textChanged, this, [this, k] { onTolerance(k); });
    }
    // The second call reaches the edits and sliders that now exist, giving them the range, the
    // fill colour and the text of the current mode.
    applyMode(false);
    checkIndex(*this, {ID_RGB, ID_HSB, ID_CMYK}, mode_);
    loading_ = false;
    return true;
}

// Brings labels, units, limits, sliders and edits in line with mode_. The index follows the order
// of the radio buttons, RGB, HSB, CMYK, which is why the model numbers run 901, 903, 902. It only
// changes the pane and the members; OnColorMode calls handTolerances afterwards to pass the result
// to the filter.
void CColorSampleOptionsDlg::applyMode(bool magic_wand_rgb) {
    static const char* LABELS[3][3] = {{"R", "G", "B"}, {"H", "S", "B"}, {"C", "M", "Y"}};
    static const char* UNITS[3][3] = {{"", "", ""}, {"", "%", "%"}, {"%", "%", "%"}};
    static constexpr int MAXIMA[3][3] = {{255, 255, 255}, {360, 100, 100}, {100, 100, 100}};
    static constexpr int MODELS[3] = {901, 903, 902};
    // The lowest byte is red: the R channel has 0x0000FF and the C channel, which is green plus
    // blue, has 0xFFFF00.
    static constexpr unsigned COLOURS[3][3] = {
        {0x0000FF, 0x00FF00, 0xFF0000}, {0x000000, 0x404040, 0x404040}, {0xFFFF00, 0xFF00FF, 0x00FFFF}};
    const int m = std::clamp(mode_, 0, 2);
    model_ = MODELS[m];
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        setLabel(*this, ID_CHANNEL[k], QString::fromLatin1(LABELS[m][k]));
        setLabel(*this, ID_UNIT[k], QString::fromLatin1(UNITS[m][k]));
        if (magic_wand_rgb && m == 0) tolerances_[i] = std::min(tolerances_[i], 255);
        maxima_[i] = MAXIMA[m][k];
        // Values are cut to the new limit, not rescaled. A hue tolerance of 300 becomes 255 on the
        // way to RGB and stays 255 on the way back to HSB, while a G tolerance of 200 becomes 100
        // for S.
        tolerances_[i] = std::min(tolerances_[i], maxima_[i]);
        if (sliders_[i]) {
            sliders_[i]->SetRange(maxima_[i], 0, tolerances_[i]);
            sliders_[i]->m_nFillColor = COLOURS[m][k];
            sliders_[i]->update();
        }
        if (edits_[i]) {
            edits_[i]->SetRange(0, maxima_[i]);
            // Writing the text fires textChanged, and onTolerance would then send a mix of old and
            // new channels to the filter. The previous flag is put back instead of false, because
            // initDialog also calls this while it is still loading.
            const bool loading = loading_;
            loading_ = true;
            edits_[i]->SetValueText(std::to_string(tolerances_[i]).c_str());
            loading_ = loading;
        }
    }
}

// Divides each tolerance by its channel's limit, the reverse of the conversion in initDialog; a
// hue of 90 out of 360 is sent as 0.25. applyMode must have run before, since model_ and maxima_
// have to belong to the same mode and the limits must not be zero.
void CColorSampleOptionsDlg::handTolerances() {
    COLOR_DIST_FILT* f = filter();
    if (!f) return;
    f->setColorModelAndDistances(model_, static_cast<float>(tolerances_[0]) / static_cast<float>(maxima_[0]),
                                 static_cast<float>(tolerances_[1]) / static_cast<float>(maxima_[1]),
                                 static_cast<float>(tolerances_[2]) / static_cast<float>(maxima_[2]));
    endCommandIfEngineFailed();
}

// Besides the colour buttons, the two tolerance buttons of Brush Trace also lead here. The radius
// is stored before afterMode runs, so in that pane the first store still carries the old switch_;
// afterMode then notices the change and stores again.
void CColorSampleOptionsDlg::OnColorMode() {
    if (loading_) return;
    const int index = checkedIndex(*this, {ID_RGB, ID_HSB, ID_CMYK});
    // With no colour button checked the index is -1 and mode_ is kept. A pane without a CMYK
    // button can thus go on working in mode 2 if the filter was opened with model 902.
    if (index >= 0) mode_ = index;
    applyMode(dynamic_cast<CMagicWandOptionsDlg*>(this) != nullptr);
    handTolerances();
    storeRadius(radius_);
    afterMode();
    update();
}

// The number typed is clamped to 0..5 for the spin and the operation, but the text in the edit is
// left alone so that typing is not disturbed.
void CColorSampleOptionsDlg::onRadius() {
    if (loading_ || !radius_edit_) return;
    const int value = radius_edit_->GetValue();
    radius_ = std::clamp(value, 0, 5);
    followEdit(radius_spin_, radius_edit_.get(), radius_);
    storeRadius(radius_);
}

// Only channel k has changed, yet all three are sent, because the filter takes the model and its
// distances in one call. The clamp uses the limit of the current mode, so 300 is accepted for hue
// but counts as 255 in RGB.
void CColorSampleOptionsDlg::onTolerance(int k) {
    if (loading_) return;
    const auto i = static_cast<std::size_t>(k);
    if (!edits_[i]) return;
    tolerances_[i] = std::clamp(edits_[i]->GetValue(), 0, maxima_[i]);
    if (sliders_[i]) sliders_[i]->SetPos(tolerances_[i]);
    handTolerances();
}

// The template is built on the first call and lives until the program ends, so the reference
// passed to the base class constructor stays valid. The other paneTemplate functions work the same
// way.
const platform::ui::DialogTemplate& CBrushTraceOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        paneButtons({TEMPLATE_ID, "Brush Trace Lens Options", 151, 150, samplingControls(true)});
    return t;
}

CBrushTraceOptionsDlg::CBrushTraceOptionsDlg(QWidget* parent) : CColorSampleOptionsDlg(paneTemplate(), parent) {
    // The base constructor has already bound the colour buttons. The switch uses the same handler,
    // and afterMode picks up its state at the end of it.
    for (int id : {ID_NO_TOLERANCE, ID_WITH_TOLERANCE}) onCommand(id, [this] { OnColorMode(); });
}

bool CBrushTraceOptionsDlg::initDialog() {
    if (radius_edit_) return true;
    AREA_OP* area = toolOp<AREA_OP>(TOOL_OP::AREA);
    // Any grow mode other than 0 counts as "With Tolerance". Without the operation the switch
    // opens at "No Tolerance".
    switch_ = area && area->viewGrowMode() != 0 ? 1 : 0;
    if (!CColorSampleOptionsDlg::initDialog()) return false;
    // The buttons are set before afterMode is called, because afterMode reads them back and would
    // store a difference from switch_ as if the user had made it. The call is also what greys the
    // controls when the pane opens.
    checkIndex(*this, {ID_NO_TOLERANCE, ID_WITH_TOLERANCE}, switch_);
    afterMode();
    return true;
}

COLOR_DIST_FILT* CBrushTraceOptionsDlg::filter() {
    AREA_OP* area = toolOp<AREA_OP>(TOOL_OP::AREA);
    return area ? area->viewColorFilter() : nullptr;
}

// Stores the switch together with the radius. afterMode relies on this: it calls storeRadius with
// an unchanged radius just to save a new switch_.
void CBrushTraceOptionsDlg::storeRadius(int radius) {
    if (AREA_OP* area = toolOp<AREA_OP>(TOOL_OP::AREA)) {
        area->setCloseRadius(static_cast<std::int16_t>(radius));
        area->setGrowMode(static_cast<std::int16_t>(switch_));
    }
}

int CBrushTraceOptionsDlg::storedRadius() {
    AREA_OP* area = toolOp<AREA_OP>(TOOL_OP::AREA);
    return area ? area->viewCloseRadius() : 0;
}

// Takes over a changed tolerance switch, then enables or greys the sixteen sampling controls, four
// shared ones and four for each channel. Greyed controls keep their values, so switching back
// shows the same settings.
void CBrushTraceOptionsDlg::afterMode() {
    const int index = checkedIndex(*this, {ID_NO_TOLERANCE, ID_WITH_TOLERANCE});
    if (index >= 0 && index != switch_) {
        switch_ = index;
        storeRadius(radius_);
    }
    const bool on = switch_ == 1;
    std::vector<int> ids = {ID_RADIUS, ID_RADIUS_SPIN, ID_RGB, ID_HSB};
    for (int k = 0; k < 3; ++k) ids.insert(ids.end(), {ID_TOLERANCE[k], ID_SLIDER[k], ID_CHANNEL[k], ID_UNIT[k]});
    for (int id : ids)
        if (QWidget* w = control(id)) w->setEnabled(on);
}

const platform::ui::DialogTemplate& CMagicWandOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        paneButtons({TEMPLATE_ID, "Magic Wand Lens Options", 151, 132, samplingControls(false)});
    return t;
}

CMagicWandOptionsDlg::CMagicWandOptionsDlg(QWidget* parent) : CColorSampleOptionsDlg(paneTemplate(), parent) {}

// Magic Wand keeps its filter in the grow operation, whereas Brush Trace uses the area operation.
// The two panes therefore hold separate tolerances although they share the editing code of the
// base class.
COLOR_DIST_FILT* CMagicWandOptionsDlg::filter() {
    GROW_OP* grow = toolOp<GROW_OP>(TOOL_OP::GROW);
    return grow ? grow->viewColorFilter() : nullptr;
}

void CMagicWandOptionsDlg::storeRadius(int radius) {
    if (GROW_OP* grow = toolOp<GROW_OP>(TOOL_OP::GROW)) grow->setSmoothingRadius(static_cast<std::int16_t>(radius));
}

int CMagicWandOptionsDlg::storedRadius() {
    GROW_OP* grow = toolOp<GROW_OP>(TOOL_OP::GROW);
    return grow ? grow->viewSmoothingRadius() : 0;
}

// ---------------------------------------------------------------------------
// Select/Move

const platform::ui::DialogTemplate& CSelectMoveOptionsDlg::paneTemplate() {
    // The pane holds three independent radio choices, with the invisible entry between the first
    // two pairs and the check box and group box before the last three. In the captions a single
    // ampersand marks the shortcut letter and a double one shows as an ampersand.
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Select/Move Tool Options",
        151,
        120,
        {
            {-1, ControlKind::GroupBox, "Select", {4, 4, 143, 40}, 0},
            {ID_LENSES, ControlKind::RadioButton, "&Lenses", {10, 14, 60, 10}, 0},
            {ID_OPERATIONS, ControlKind::RadioButton, "&Operations", {76, 14, 64, 10}, 0},
            {-1, ControlKind::Text, "", {0, 0, 0, 0}, platform::ui::Hidden},
            {ID_ALL_COVERED, ControlKind::RadioButton, "&All Covered", {10, 28, 60, 10}, 0},
            {ID_TOP_ONLY, ControlKind::RadioButton, "&Top Only", {76, 28, 64, 10}, 0},
            {ID_SNAP, ControlKind::CheckBox, "&Snap to Pixel", {10, 50, 80, 10}, 0},
            {-1, ControlKind::GroupBox, "Move", {4, 64, 143, 50}, 0},
            {ID_LENS_AND_MASK, ControlKind::RadioButton, "Mo&ve Lens && Lens Mask", {10, 74, 130, 10}, 0},
            {ID_LENS_ONLY, ControlKind::RadioButton, "Move Le&ns Only", {10, 86, 130, 10}, 0},
            {ID_MASK_ONLY, ControlKind::RadioButton, "Move Lens &Mask Only", {10, 98, 130, 10}, 0},
        },
    });
    return t;
}

CSelectMoveOptionsDlg::CSelectMoveOptionsDlg(QWidget* parent) : CToolOptionsDlg(paneTemplate(), 0, parent) {
    for (int id : {ID_LENSES, ID_OPERATIONS, ID_SNAP, ID_ALL_COVERED, ID_TOP_ONLY, ID_LENS_AND_MASK, ID_LENS_ONLY,
                   ID_MASK_ONLY})
        onCommand(id, [this] { OnSettings(); });
}

bool CSelectMoveOptionsDlg::initDialog() {
    // pick_ doubles as the mark for a pane already set up: it is negative until the lines below
    // give it 0 or 1.
    if (pick_ >= 0) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    SELECT_OP* select = toolOp<SELECT_OP>(TOOL_OP::SELECT);
    MOVE_OP* move = toolOp<MOVE_OP>(TOOL_OP::MOVE);
    // The operation's flag runs opposite to the button index: a true pick kind is "Lenses", index
    // 0, and a false one is "Operations", index 1. OnSettings turns it round again when it writes.
    pick_ = select && !select->viewPickKind() ? 1 : 0;
    top_ = select && select->isTopmostOnly() ? 1 : 0;
    snap_ = theSession && theSession->isSnapToPixel() ? 1 : 0;
    // The move target is used directly as button index, 0 for lens and mask, 1 for lens only, 2
    // for mask only. Any other number would leave all three buttons unchecked in showSettings.
    move_ = move ? move->viewMoveTarget() : 0;
    showSettings();
    return true;
}

void CSelectMoveOptionsDlg::showSettings() {
    checkIndex(*this, {ID_LENSES, ID_OPERATIONS}, pick_);
    checkIndex(*this, {ID_ALL_COVERED, ID_TOP_ONLY}, top_);
    if (QAbstractButton* b = buttonOf(*this, ID_SNAP)) b->setChecked(snap_ != 0);
    checkIndex(*this, {ID_LENS_AND_MASK, ID_LENS_ONLY, ID_MASK_ONLY}, move_);
}

// One handler serves every control: it reads them all, compares each with the value last shown and
// writes only what differs. A click on one choice therefore does not write the others again.
void CSelectMoveOptionsDlg::OnSettings() {
    const int pick = checkedIndex(*this, {ID_LENSES, ID_OPERATIONS});
    const int top = checkedIndex(*this, {ID_ALL_COVERED, ID_TOP_ONLY});
    QAbstractButton* snap_box = buttonOf(*this, ID_SNAP);
    const int snap = snap_box && snap_box->isChecked() ? 1 : 0;
    const int move = checkedIndex(*this, {ID_LENS_AND_MASK, ID_LENS_ONLY, ID_MASK_ONLY});
    SELECT_OP* select = toolOp<SELECT_OP>(TOOL_OP::SELECT);
    if (pick >= 0 && pick != pick_ && select) select->setPickKind(pick == 0 ? TRUE : FALSE);
    if (top >= 0 && top != top_ && select) select->setTopmostOnly(top == 1 ? TRUE : FALSE);
    if (snap != snap_ && theSession) theSession->setSnapToPixel(snap ? TRUE : FALSE);
    if (move >= 0 && move != move_) {
        if (MOVE_OP* op = toolOp<MOVE_OP>(TOOL_OP::MOVE)) op->setMoveTarget(move);
        app::application::CVitrelApp* app = app::application::theApp();
        app::frame::CMainFrame* frame = app ? app->mainFrame() : nullptr;
        app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
        QWidget* view = child ? child->view() : nullptr;
        // The child's view may be the picture view itself or a widget that contains it, so a
        // failed cast is followed by a search among its children. Each step may give null, for
        // instance when no document is open, and then there is no frame to refresh.
        auto* picture_view = dynamic_cast<app::view::CVitrelView*>(view);
        if (!picture_view && view) picture_view = view->findChild<app::view::CVitrelView*>();
        if (picture_view) picture_view->UpdateSelectionFrame();
    }
    // A choice that reports -1 keeps its former value, and showSettings then checks that button
    // again.
    pick_ = pick >= 0 ? pick : pick_;
    top_ = top >= 0 ? top : top_;
    snap_ = snap;
    move_ = move >= 0 ? move : move_;
    showSettings();
}

// ---------------------------------------------------------------------------
// The paired choices

CPairedChoiceDlg::CPairedChoiceDlg(const platform::ui::DialogTemplate& pane_template, QWidget* parent,
                                   PairedRadios radios, std::vector<int> faces)
    : CToolOptionsDlg(pane_template, 0, parent), radios_(std::move(radios)), faces_(std::move(faces)) {
    // The ids come from the member radios_, since the parameter radios has been moved from by now.
    // The handlers call the virtual current and write only later, when the derived object is
    // complete.
    std::vector<int> ids = radios_.textIds();
    ids.insert(ids.end(), radios_.bitmapIds().begin(), radios_.bitmapIds().end());
    for (int id : ids) onCommand(id, [this] { onChoice(); });
}

// Puts the faces on the bitmap buttons by position, stopping at the shorter of the two lists, and
// then lets the derived class report the tool's setting through current. That index is stored in
// radios_.value as well as shown, because read compares later clicks with it.
bool CPairedChoiceDlg::initDialog() {
    if (opened_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    opened_ = true;
    registerToolPaneBitmaps();
    const std::vector<int>& buttons = radios_.bitmapIds();
    for (std::size_t k = 0; k < buttons.size() && k < faces_.size(); ++k)
        showBitmapFace(controlAs<QAbstractButton>(buttons[k]), faces_[k]);
    radios_.value = current();
    radios_.show(*this, radios_.value);
    return true;
}

void CPairedChoiceDlg::onChoice() {
    // The old value is copied first because read overwrites it. Clicking the button that is
    // already chosen, in either row, gives the same index and writes nothing.
    const int before = radios_.value;
    const int now = radios_.read(*this);
    if (now >= 0 && now != before) write(now);
}

namespace {

// The ids given here must be the same, and in the same order, as those in the PairedRadios that
// the pane's constructor passes on. The position in the lists is the index that current returns
// and write receives.
platform::ui::DialogTemplate pairedTemplate(int id, const char* caption,
                                            const std::vector<std::pair<int, const char*>>& texts,
                                            const std::vector<int>& bitmaps) {
    return CToolOptionsDlg::paneButtons({id, caption, 151, 60, pairedRows(texts, bitmaps)});
}

}  // namespace

const platform::ui::DialogTemplate& CEllipseLensOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        pairedTemplate(TEMPLATE_ID, "Ellipse Lens Options", {{1014, "&Free"}, {1016, "&Circle"}}, {1049, 1108});
    return t;
}

CEllipseLensOptionsDlg::CEllipseLensOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({1014, 1016}, {1049, 1108}),
                       {BITMAP_SHAPE_ELLIPSE, BITMAP_SHAPE_CIRCLE}) {}

// Only mode 1 selects "Circle"; every other mode, and a missing tool manager, shows "Free".
int CEllipseLensOptionsDlg::current() { return tools() && tools()->viewEllipseMode() == 1 ? 1 : 0; }

void CEllipseLensOptionsDlg::write(int index) {
    if (!tools()) return;
    tools()->setEllipseMode(static_cast<std::int16_t>(index));
    endCommandIfEngineFailed();
}

const platform::ui::DialogTemplate& CMagnifyOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        pairedTemplate(TEMPLATE_ID, "Magnify Tool Options", {{1009, "&Enlarge"}, {1010, "&Reduce"}}, {1109, 1110});
    return t;
}

CMagnifyOptionsDlg::CMagnifyOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({1009, 1010}, {1109, 1110}),
                       {BITMAP_ZOOM_IN, BITMAP_ZOOM_OUT}) {}

// Any nonzero mode counts as "Reduce", while write stores exactly 0 or 1.
int CMagnifyOptionsDlg::current() { return tools() && tools()->viewZoomOutMode() != 0 ? 1 : 0; }

void CMagnifyOptionsDlg::write(int index) {
    if (!tools()) return;
    tools()->setZoomOutMode(static_cast<std::int16_t>(index));
    endCommandIfEngineFailed();
}

const platform::ui::DialogTemplate& CEditKnotOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = pairedTemplate(
        TEMPLATE_ID, "Edit Knot Tool Options", {{216, "&Move"}, {1012, "&Add"}, {1013, "&Delete"}}, {1050, 1112, 1051});
    return t;
}

CEditKnotOptionsDlg::CEditKnotOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({216, 1012, 1013}, {1050, 1112, 1051}),
                       {BITMAP_KNOT_MOVE, BITMAP_KNOT_ADD, BITMAP_KNOT_DELETE}) {}

// Knot modes count from 1 and button indices from 0, so mode 3 becomes index 2, "Delete". A mode
// outside 1..3, like a missing operation, shows "Move". write adds the 1 back.
int CEditKnotOptionsDlg::current() {
    KNOT_OP* knot = toolOp<KNOT_OP>(TOOL_OP::KNOT);
    const int mode = knot ? knot->viewRequestedMode() : 1;
    return mode >= 1 && mode <= 3 ? mode - 1 : 0;
}

void CEditKnotOptionsDlg::write(int index) {
    if (KNOT_OP* knot = toolOp<KNOT_OP>(TOOL_OP::KNOT)) knot->setKnotMode(index + 1);
    endCommandIfEngineFailed();
}

const platform::ui::DialogTemplate& CRotateLensOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        pairedTemplate(TEMPLATE_ID, "Rotate Lens Options", {{1014, "&Free"}, {1047, "&45"}}, {1049, 1048});
    return t;
}

CRotateLensOptionsDlg::CRotateLensOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({1014, 1047}, {1049, 1048}),
                       {BITMAP_ROTATE_FREE, BITMAP_ROTATE_45}) {}

int CRotateLensOptionsDlg::current() {
    ROTATE_OP* rotate = toolOp<ROTATE_OP>(TOOL_OP::ROTATE);
    return rotate && rotate->viewConstraint() == 1 ? 1 : 0;
}

void CRotateLensOptionsDlg::write(int index) {
    if (ROTATE_OP* rotate = toolOp<ROTATE_OP>(TOOL_OP::ROTATE)) rotate->setConstraint(index);
}

const platform::ui::DialogTemplate& CScaleLensOptionsDlg::paneTemplate() {
    // Id 1050 is a text button here but a bitmap button in the knot pane. That works because
    // controls are looked up within their own pane, so ids need to be unique only there.
    static const platform::ui::DialogTemplate t = pairedTemplate(
        TEMPLATE_ID, "Scale Lens Options", {{1014, "&Free"}, {1050, "&Constrained"}}, {1049, 1051});
    return t;
}

CScaleLensOptionsDlg::CScaleLensOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({1014, 1050}, {1049, 1051}),
                       {BITMAP_SCALE_FREE, BITMAP_SCALE_PROPORTIONAL}) {}

int CScaleLensOptionsDlg::current() {
    SCALE_OP* scale = toolOp<SCALE_OP>(TOOL_OP::SCALE);
    return scale && scale->isProportionalMode() ? 1 : 0;
}

void CScaleLensOptionsDlg::write(int index) {
    if (SCALE_OP* scale = toolOp<SCALE_OP>(TOOL_OP::SCALE))
        scale->setScaleMode(index == 1 ? SCALE_MODE_PROPORTIONAL : SCALE_MODE_FREE);
}

const platform::ui::DialogTemplate& CEyedropperOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Eyedropper Tool Options",
        151,
        50,
        {
            {-1, ControlKind::Text, "Sample Radius:", {10, 14, 56, 8}, 0},
            {ID_SIZE[0], ControlKind::RadioButton, "", {64, 8, 26, 18}, 0},
            {ID_SIZE[1], ControlKind::RadioButton, "", {92, 8, 26, 18}, 0},
            {ID_SIZE[2], ControlKind::RadioButton, "", {120, 8, 26, 18}, 0},
        },
    });
    return t;
}

// This pane has no text row. PairedRadios then gets -1 for the text index and follows the bitmap
// row alone.
CEyedropperOptionsDlg::CEyedropperOptionsDlg(QWidget* parent)
    : CPairedChoiceDlg(paneTemplate(), parent, PairedRadios({}, {ID_SIZE[0], ID_SIZE[1], ID_SIZE[2]}),
                       {BITMAP_SAMPLE_1, BITMAP_SAMPLE_3, BITMAP_SAMPLE_5}) {}

bool CEyedropperOptionsDlg::initDialog() {
    if (!CPairedChoiceDlg::initDialog()) return false;
    // The tips count the pixels in the square that is sampled: sizes 1, 3 and 5 cover 1, 9 and 25
    // pixels.
    const char* tips[3] = {"Sample 1 pixel", "Sample 9 pixels", "Sample 25 pixels"};
    for (int k = 0; k < 3; ++k)
        if (QWidget* button = control(ID_SIZE[k])) button->setToolTip(QString::fromLatin1(tips[k]));
    return true;
}

int CEyedropperOptionsDlg::current() {
    PICK_COLOR_OP* pick = toolOp<PICK_COLOR_OP>(TOOL_OP::COLOR_PICK);
    const int size = pick ? pick->viewSampleSize() : 1;
    // Sizes between the offered ones fall to the next lower button: 4 shows as 3, and 2 shows as
    // 1.
    return size >= 5 ? 2 : size >= 3 ? 1 : 0;
}

// Turns the index back into the side of the square, so 0, 1 and 2 give 1, 3 and 5.
void CEyedropperOptionsDlg::write(int index) {
    if (PICK_COLOR_OP* pick = toolOp<PICK_COLOR_OP>(TOOL_OP::COLOR_PICK))
        pick->setSampleSize(static_cast<std::int16_t>(1 + 2 * index));
}

// ---------------------------------------------------------------------------
// Rectangle Lens

const platform::ui::DialogTemplate& CRectangleLensOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Rectangle Lens Options",
        151,
        110,
        {
            {-1, ControlKind::Text, "&Vertices:", {10, 10, 40, 8}, 0},
            {ID_VERTICES, ControlKind::Edit, "", {52, 8, 24, 12}, 0},
            {ID_VERTICES_SPIN, ControlKind::Text, "", {76, 8, 9, 12}, 0},
            {-1, ControlKind::Text, "Concave:", {10, 28, 40, 8}, 0},
            {ID_CONCAVE, ControlKind::CheckBox, "&With", {52, 27, 40, 10}, 0},
            {-1, ControlKind::Text, "&Depth(%):", {10, 46, 40, 8}, 0},
            {ID_DEPTH, ControlKind::Edit, "", {52, 44, 24, 12}, 0},
            {ID_DEPTH_SPIN, ControlKind::Text, "", {76, 44, 9, 12}, 0},
            {ID_PREVIEW, ControlKind::Frame, "", {90, 8, 54, 54}, platform::ui::Sunken},
            {ID_HIDDEN_FREE, ControlKind::RadioButton, "&Free", {10, 68, 40, 10}, platform::ui::Hidden},
            {ID_HIDDEN_SQUARE, ControlKind::RadioButton, "&Square", {56, 68, 40, 10}, platform::ui::Hidden},
            {-1, ControlKind::Text, "", {0, 0, 0, 0}, platform::ui::Hidden},
            {ID_HIDDEN_FREE_BITMAP, ControlKind::RadioButton, "", {10, 82, 26, 18}, platform::ui::Hidden},
            {ID_HIDDEN_SQUARE_BITMAP, ControlKind::RadioButton, "", {38, 82, 26, 18}, platform::ui::Hidden},
        },
    });
    return t;
}

CRectangleLensOptionsDlg::CRectangleLensOptionsDlg(QWidget* parent) : CToolOptionsDlg(paneTemplate(), 0, parent) {
    onCommand(ID_CONCAVE, [this] { OnChange(); });
}

bool CRectangleLensOptionsDlg::initDialog() {
    if (vertices_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    loading_ = true;
    TOOL_MANAGER* manager = tools();
    const int sides = manager ? manager->polygon_sides : 4;
    const bool star = manager && manager->polygon_star;
    // The depth is kept as a fraction and shown in percent; adding a half rounds it to the nearest
    // whole number, so 0.126 shows as 13.
    const int depth = manager ? static_cast<int>(manager->polygon_star_depth * 100.0f + 0.5f) : 0;
    vertices_edit_ = std::make_unique<CVLIntEdit>();
    depth_edit_ = std::make_unique<CVLIntEdit>();
    if (!vertices_edit_->Attach(ID_VERTICES, this, 3, 60, false, false) ||
        !depth_edit_->Attach(ID_DEPTH, this, 0, 40, false, false))
        return loading_ = false;
    vertices_edit_->SetValueText(std::to_string(sides).c_str());
    depth_edit_->SetValueText(std::to_string(depth).c_str());
    if (QAbstractButton* b = buttonOf(*this, ID_CONCAVE)) b->setChecked(star);
    vertices_spin_ = makeSpin(*this, ID_VERTICES_SPIN, vertices_edit_.get(), 3, 60, sides);
    depth_spin_ = makeSpin(*this, ID_DEPTH_SPIN, depth_edit_.get(), 0, 40, depth);
    showBitmapFaces(*this,
                    {{ID_HIDDEN_FREE_BITMAP, BITMAP_SHAPE_RECTANGLE}, {ID_HIDDEN_SQUARE_BITMAP, BITMAP_SHAPE_SQUARE}});
    // Depth only matters for a concave shape, so its edit and spin follow the check box, both here
    // and in OnChange.
    depth_edit_->setEnabled(star);
    if (depth_spin_) depth_spin_->setEnabled(star);
    QObject::connect(vertices_edit_.get(), &QLineEdit::textChanged, this, [this] { OnChange(); });
    QObject::connect(depth_edit_.get(), &QLineEdit::textChanged, this, [this] { OnChange(); });
    // The frame is drawn by eventFilter, which sees its paint events only after this call.
    if (QWidget* preview = control(ID_PREVIEW)) preview->installEventFilter(this);
    loading_ = false;
    return true;
}

// Stores vertices, concavity and depth in the tool manager, rebuilds the shared polygon from them,
// hands it to the template shape operation and computes a new preview outline. All three controls
// lead here, and all values are read afresh each time.
void CRectangleLensOptionsDlg::OnChange() {
    if (loading_ || !vertices_edit_) return;
    TOOL_MANAGER* manager = tools();
    if (!manager) return;
    QAbstractButton* concave = buttonOf(*this, ID_CONCAVE);
    const bool star = concave && concave->isChecked();
    depth_edit_->setEnabled(star);
    if (depth_spin_) depth_spin_->setEnabled(star);
    // While a number is being typed the edit can hold less than the minimum, such as the 1 of 12.
    // The clamp turns that into 3 for the shape but leaves the text alone, so the second digit can
    // follow.
    const int sides = std::clamp(vertices_edit_->GetValue(), 3, 60);
    const int depth = std::clamp(depth_edit_->GetValue(), 0, 40);
    followEdit(vertices_spin_, vertices_edit_.get(), sides);
    followEdit(depth_spin_, depth_edit_.get(), depth);
    manager->polygon_sides = static_cast<std::int16_t>(sides);
    manager->polygon_star = star ? TRUE : FALSE;
    manager->polygon_star_depth = static_cast<float>(depth) / 100.0f;
    auto* polygon = dynamic_cast<REGULAR_POLYGON*>(viewCachedObject("Square"));
    endCommandIfEngineFailed();
    // Without the cached polygon the settings are already stored in the manager, but the
    // operation's shape and the preview stay as they were.
    if (!polygon) return;
    std::vector<FLOAT_POINT> points;
    polygon->genRegularPolygon(sides, manager->polygon_star, manager->polygon_star_depth, 0, nullptr);
    endCommandIfEngineFailed();
    // This call has the outline put into points, which the preview needs; the call before it
    // passes no vector.
    polygon->genRegularPolygon(sides, manager->polygon_star, manager->polygon_star_depth, 0, &points);
    endCommandIfEngineFailed();
    if (auto* shape_op = toolOp<TEMPLATE_SHAPE_OP>(TOOL_OP::TEMPLATE_SHAPE)) shape_op->setTemplateShape(polygon);
    endCommandIfEngineFailed();
    // The outline scaled by (preview width - 4) x 0.005 and centred.
    QWidget* preview = control(ID_PREVIEW);
    preview_.clear();
    if (preview && !points.empty()) {
        // An outline 200 units wide fills the frame except for 2 pixels on each side. In a frame
        // 54 pixels wide the scale is 50 x 0.005 = 0.25, and 200 units become 50 pixels.
        const double scale = (preview->width() - 4) * 0.005;
        double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
        for (const FLOAT_POINT& p : points) {
            min_x = std::min<double>(min_x, p.x), max_x = std::max<double>(max_x, p.x);
            min_y = std::min<double>(min_y, p.y), max_y = std::max<double>(max_y, p.y);
        }
        // The centre is that of the bounding box, so a shape with an odd number of vertices still
        // sits in the middle of the frame.
        const double cx = (min_x + max_x) / 2.0, cy = (min_y + max_y) / 2.0;
        for (const FLOAT_POINT& p : points)
            preview_.emplace_back(preview->width() / 2.0 + (p.x - cx) * scale,
                                  preview->height() / 2.0 + (p.y - cy) * scale);
        preview->update();
    }
}

// Paints the preview in place of the frame's own painting; returning true keeps the frame from
// drawing over it. Every other event goes on to the base class.
bool CRectangleLensOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == control(ID_PREVIEW)) {
        auto* preview = static_cast<QWidget*>(watched);
        QPainter painter(preview);
        painter.fillRect(preview->rect(), Qt::white);
        painter.setPen(Qt::black);
        // A polygon needs at least two points here. Before an outline has been stored, only the
        // white field is drawn.
        if (preview_.size() > 1) painter.drawPolygon(preview_.data(), static_cast<int>(preview_.size()));
        return true;
    }
    return CToolOptionsDlg::eventFilter(watched, event);
}

const platform::ui::DialogTemplate& CNoOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        paneButtons({TEMPLATE_ID, "Options", 151, 40, {{-1, ControlKind::Text, "No options.", {10, 14, 100, 8}, 0}}});
    return t;
}

// ---------------------------------------------------------------------------
// Opacity Spread

const platform::ui::DialogTemplate& COpacitySpreadOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Opacity Spread Tool Options",
        151,
        90,
        {
            {ID_TYPE[0], ControlKind::RadioButton, "", {10, 8, 26, 18}, 0},
            {ID_TYPE[1], ControlKind::RadioButton, "", {38, 8, 26, 18}, 0},
            {ID_TYPE[2], ControlKind::RadioButton, "", {66, 8, 26, 18}, 0},
            {ID_LABEL, ControlKind::Text, "Linear", {96, 13, 50, 8}, 0},
            {-1, ControlKind::Text, "&Starting Opacity:", {10, 36, 64, 8}, 0},
            {ID_START, ControlKind::Edit, "", {76, 34, 24, 12}, 0},
            {-1, ControlKind::Text, "%", {104, 36, 10, 8}, 0},
            {-1, ControlKind::Text, "&Ending Opacity:", {10, 54, 64, 8}, 0},
            {ID_END, ControlKind::Edit, "", {76, 52, 24, 12}, 0},
            {-1, ControlKind::Text, "%", {104, 54, 10, 8}, 0},
        },
    });
    return t;
}

COpacitySpreadOptionsDlg::COpacitySpreadOptionsDlg(QWidget* parent) : CToolOptionsDlg(paneTemplate(), 0, parent) {
    // The initialiser of a static local runs once, on the first construction of this pane. Strings
    // are added only if 5485 is not there yet, so text already loaded is kept. The cast to void
    // below stops the compiler from warning about an unused variable.
    static const bool strings = [] {
        if (platform::ui::loadString(5485).isEmpty()) platform::ui::addStrings(SPREAD_STRINGS);
        return true;
    }();
    (void)strings;
    for (int k = 0; k < 3; ++k) onCommand(ID_TYPE[k], [this, k] { OnType(k); });
}

bool COpacitySpreadOptionsDlg::initDialog() {
    if (start_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    loading_ = true;
    start_edit_ = std::make_unique<CVLIntEdit>();
    end_edit_ = std::make_unique<CVLIntEdit>();
    if (!start_edit_->Attach(ID_START, this, 0, 100, false, false) || !end_edit_->Attach(ID_END, this, 0, 100, false, false))
        return loading_ = false;
    auto* op = toolOp<OPACITY_SPREAD_OP>(TOOL_OP::OPACITY_SPREAD);
    const int type = op ? op->viewType() : 701;
    // Type 703 is the second button and 704 the third; 701 and any other number select the first.
    // This must agree with TYPES in OnType.
    const int index = type == 703 ? 1 : type == 704 ? 2 : 0;
    showBitmapFaces(*this, {{ID_TYPE[0], BITMAP_SPREAD_LINEAR},
                            {ID_TYPE[1], BITMAP_SPREAD_ELLIPTICAL},
                            {ID_TYPE[2], BITMAP_SPREAD_RECTANGULAR}});
    checkIndex(*this, {ID_TYPE[0], ID_TYPE[1], ID_TYPE[2]}, index);
    setLabel(*this, ID_LABEL, platform::ui::loadString(index == 1 ? 5487 : index == 2 ? 5486 : 5485));
    // The edits open at 100 and 0 without asking the operation, and as the signals are connected
    // only afterwards, these figures are not sent to it until one of the edits changes.
    start_edit_->SetValueText("100");
    end_edit_->SetValueText("0");
    QObject::connect(start_edit_.get(), &QLineEdit::textChanged, this, [this] { OnOpacities(); });
    QObject::connect(end_edit_.get(), &QLineEdit::textChanged, this, [this] { OnOpacities(); });
    loading_ = false;
    return true;
}

// The two tables run in button order: index 1 gives type 703 with label 5487, "Elliptical", and
// index 2 gives type 704 with label 5486, "Rectangular". The index is not checked, since the
// constructor passes only 0 to 2.
void COpacitySpreadOptionsDlg::OnType(int index) {
    static constexpr int TYPES[3] = {701, 703, 704};
    static constexpr int LABELS[3] = {5485, 5487, 5486};
    if (auto* op = toolOp<OPACITY_SPREAD_OP>(TOOL_OP::OPACITY_SPREAD)) op->setType(TYPES[index]);
    endCommandIfEngineFailed();
    setLabel(*this, ID_LABEL, platform::ui::loadString(LABELS[index]));
}

// Both opacities are sent whichever edit changed, as fractions: 100 becomes 1.0 and 50 becomes
// 0.5. The start may be lower than the end, because the two are clamped to 0..100 but not
// compared.
void COpacitySpreadOptionsDlg::OnOpacities() {
    if (loading_) return;
    const int start = std::clamp(start_edit_->GetValue(), 0, 100);
    const int end = std::clamp(end_edit_->GetValue(), 0, 100);
    if (auto* op = toolOp<OPACITY_SPREAD_OP>(TOOL_OP::OPACITY_SPREAD))
        op->setOpacities(static_cast<float>(start) * 0.01f, static_cast<float>(end) * 0.01f);
    endCommandIfEngineFailed();
}

}  // namespace app::dialogs::toolpanes
