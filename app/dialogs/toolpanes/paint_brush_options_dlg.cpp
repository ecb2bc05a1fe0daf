// The Paint brush's option pane.
#include "app/dialogs/toolpanes/paint_brush_options_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>

#include <cstring>
#include <string>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/medium_pane_parts.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// The media table: darken, consistent opacity, texture.
struct MediumOptions {
    // In each row exactly one of consistent and texture is on; darken is on in row 6 alone.
    bool darken, consistent, texture;
};
// Rows are indexed by the picker's selection, so they must stay in the order of MEDIUM_BITMAPS.
// The texture column agrees with mediumTakesTexture: rows 1, 2 and 5.
constexpr MediumOptions MEDIA_TABLE[MEDIUM_COUNT] = {
    {false, true, false}, {false, false, true}, {false, false, true}, {false, true, false},
    {false, true, false}, {false, false, true}, {true, true, false},  {false, true, false},
};

// The groups the tabs bring into the first column, and their columns.
constexpr int FILL_GROUP[] = {1128, 1124, 1139, 1144, 1140, 1130, 1131, 1132, 1136,
                              1145, 1141, 1133, 1134, 1135, 1137, 1142, 1163};
// These controls stand in the third column of the template, which is why OnTab shifts them by two
// columns and the other groups by one. An id belongs to one group only; listed in two, it would be
// shifted twice.
constexpr int OPTIONS_GROUP[] = {1129, 1120, 1121, 1122, 1002, 1123, 1003, 1125, 1115, 2186, 2185};

// Reads the whole word, changes the one bit and writes it back, so the other flags survive. With
// flags 5, switching bit 4 off leaves 1. The operation must not be null.
void setFlagBit(PAINT_OP* op, std::int32_t bit, bool on) {
    const std::int32_t flags = op->viewFlagsWord();
    op->setFlagsWord(on ? (flags | bit) : (flags & ~bit));
}

}  // namespace

// The template is laid out at full width with all three groups side by side. initDialog narrows
// the pane to about one column, and the tabs then decide which group stands in it.
const platform::ui::DialogTemplate& CPaintBrushOptionsDlg::paneTemplate() {
    using platform::ui::ControlKind;
    using Panel = CFillConditionPanel;
    // Three columns of 150 units; the first holds the fill group, the second
    // the brush group, the third the options group.
    // A tab moves a group by 232 pixels a column: 155 and 309 units land it
    // at the first column's left edge.
    constexpr int B = 155, O = 309;
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Paint Brush Options",
        451,
        189,
        {
            {ID_MEDIUM, ControlKind::PushButton, "", {6, 4, 36, 26}, platform::ui::BitmapButton},
            {ID_MEDIUM_NAME, ControlKind::Text, "Default", {46, 12, 50, 8}, platform::ui::NoWrap},
            {ID_PRESETS, ControlKind::PushButton, "", {98, 8, 18, 16}, platform::ui::BitmapButton},
            {ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {6, 32, 120, 10}, 0},
            {ID_TAB, ControlKind::Frame, "", {4, 44, 142, 14}, 0},
            // Fill group.
            {1128, ControlKind::Text, "Replace &What?", {8, 64, 56, 8}, 0},
            {Panel::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {66, 62, 76, 60}, 0},
            {1139, ControlKind::Text, "Color", {8, 82, 24, 8}, 0},
            {1144, ControlKind::Frame, "", {34, 80, 6, 12}, 0},
            {Panel::ID_SWATCH, ControlKind::Frame, "", {42, 80, 28, 12}, platform::ui::Sunken},
            // Each component's pair one radio group: H, then S, then B.
            {Panel::ID_COLOR_ROW, ControlKind::RadioButton, "H", {76, 80, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW, ControlKind::RadioButton, "H", {76, 96, 18, 10}, 0},
            {-1, ControlKind::Text, "", {94, 78, 1, 1}, 0},
            {Panel::ID_COLOR_ROW + 1, ControlKind::RadioButton, "S", {96, 80, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW + 1, ControlKind::RadioButton, "S", {96, 96, 18, 10}, 0},
            {-1, ControlKind::Text, "", {114, 78, 1, 1}, 0},
            {Panel::ID_COLOR_ROW + 2, ControlKind::RadioButton, "B", {116, 80, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW + 2, ControlKind::RadioButton, "B", {116, 96, 18, 10}, 0},
            {1136, ControlKind::Text, "Original", {8, 98, 30, 8}, 0},
            {1145, ControlKind::Frame, "", {34, 96, 6, 12}, 0},
            {Panel::ID_ORIGINAL_PREVIEW, ControlKind::Frame, "", {42, 112, 40, 30}, platform::ui::Sunken},
            {Panel::ID_CONNECTOR, ControlKind::Frame, "", {136, 78, 8, 32}, 0},
            {1137, ControlKind::Text, "Result", {90, 146, 30, 8}, 0},
            {Panel::ID_RESULT_PREVIEW, ControlKind::Frame, "", {90, 112, 40, 30}, 0},
            // Brush group.
            {245, ControlKind::Text, "&Opacity:", {B + 8, 66, 32, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {B + 42, 64, 22, 12}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Frame, "", {B + 66, 65, 62, 9}, 0},
            {1041, ControlKind::Text, "%", {B + 130, 66, 10, 8}, 0},
            {246, ControlKind::Text, "&Spacing:", {B + 8, 86, 32, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {B + 42, 84, 22, 12}, 0},
            {ID_SPACING_SLIDER, ControlKind::Frame, "", {B + 66, 85, 62, 9}, 0},
            {1043, ControlKind::Text, "%", {B + 130, 86, 10, 8}, 0},
            {ID_BRUSH, ControlKind::PushButton, "", {B + 8, 104, 40, 40}, platform::ui::BitmapButton},
            // Options group.
            {ID_DARKEN, ControlKind::CheckBox, "Dar&ken", {O + 8, 64, 60, 10}, 0},
            {ID_RANDOM_SPOTS, ControlKind::CheckBox, "&Random Spots", {O + 8, 76, 70, 10}, 0},
            {ID_CONSISTENT, ControlKind::CheckBox, "Co&nsistent Opacity", {O + 8, 88, 80, 10}, 0},
            {ID_TEXTURE_CHECK, ControlKind::CheckBox, "Te&xture", {O + 8, 100, 50, 10}, 0},
            {ID_TEXTURE_BUTTON, ControlKind::PushButton, "&Texture...", {O + 60, 98, 46, 14}, 0},
            {ID_TEXTURE_THUMB, ControlKind::Frame, "", {O + 110, 96, 30, 20}, platform::ui::Sunken},
            {1002, ControlKind::Text, "Co&mbine :", {O + 8, 122, 40, 8}, 0},
            {Panel::ID_COMBINE, ControlKind::ComboBox, "", {O + 50, 120, 70, 60}, 0},
            {1003, ControlKind::Text, "&Condition :", {O + 8, 138, 40, 8}, 0},
            {Panel::ID_CONDITION, ControlKind::ComboBox, "", {O + 50, 136, 70, 60}, 0},
            {ID_DEFAULT, ControlKind::PushButton, "&Default", {O + 8, 152, 50, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 170, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 170, 50, 14}, 0},
        },
    });
    return t;
}

// Wires the controls to their handlers. The bitmaps and the menu are registered here because
// initDialog loads them by id.
CPaintBrushOptionsDlg::CPaintBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    registerMediumPaneResources();
    m_bTextureEditMode = edit_flag != 0;
    using platform::ui::Notification;
    using Panel = CFillConditionPanel;
    // Turns a member function into a callback that runs inside runAbsorbingUserException, so that
    // a user exception ends in the handler and does not pass into the code that delivered the
    // command.
    const auto guarded = [this](auto handler) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_DEFAULT, guarded(&CPaintBrushOptionsDlg::OnDefault));
    // The six radio buttons share one handler, since OnRows reads both rows whole and does not
    // need to know which button was clicked.
    for (int base : {Panel::ID_COLOR_ROW, Panel::ID_ORIGINAL_ROW})
        for (int k = 0; k < 3; ++k) onCommand(base + k, guarded(&CPaintBrushOptionsDlg::OnRows));
    onCommand(ID_MEDIUM, guarded(&CPaintBrushOptionsDlg::OnMedium));
    onNotify(Notification::SelectionChanged, ID_REPLACE_WHAT, guarded(&CPaintBrushOptionsDlg::OnReplaceWhat));
    onNotify(Notification::SelectionChanged, ID_COMBINE, guarded(&CPaintBrushOptionsDlg::OnCombine));
    onNotify(Notification::SelectionChanged, ID_CONDITION, guarded(&CPaintBrushOptionsDlg::OnCondition));
    for (int id : {ID_DARKEN, ID_RANDOM_SPOTS, ID_CONSISTENT, ID_PRESERVE}) onCommand(id, [this, id] { OnCheck(id); });
    onCommand(ID_TEXTURE_CHECK, guarded(&CPaintBrushOptionsDlg::OnTextureCheck));
    onCommand(ID_TEXTURE_BUTTON, guarded(&CPaintBrushOptionsDlg::OnTextureButtonClicked));
    // The menu commands are consecutive and the presets count from 1: the first command selects
    // preset 1 and the fourth preset 4.
    for (int i = 0; i < 4; ++i)
        onCommand(CMD_PRESET_FIRST + i,
                  [this, i] { platform::ui::runAbsorbingUserException([this, i] { OnPresetSize(i + 1); }); });
    onCommand(ID_BRUSH, guarded(&CPaintBrushOptionsDlg::OnBrush));
    // OnPictureChanged skips its preview work while the pane is collapsed, so it runs again after
    // the toggle to catch up with a picture that changed in the meantime.
    onCommand(ID_COLLAPSE, [this] {
        OnToggleCollapse();
        OnPictureChanged();
    });
}

// An exception leaving a destructor would end the program, hence the guard around the release.
CPaintBrushOptionsDlg::~CPaintBrushOptionsDlg() {
    platform::ui::runAbsorbingUserException([this] { ReleaseTextures(); });
}

bool CPaintBrushOptionsDlg::hasPicture() const { return currentPicture() != nullptr; }

// The order matters: the operation is read into members first, then the base class and the
// controls are set up, then the panel is loaded, and only then does DoDataExchange(false) show the
// members. loading_ stays on throughout, so that filling controls is not taken for editing.
// opacity_edit_ doubles as the mark that the pane has been opened.
bool CPaintBrushOptionsDlg::initDialog() {
    if (opacity_edit_) return true;
    loading_ = true;
    // 1. to 3.
    backup_.reset();
    backup_colour_.reset();
    backup_brush_ = nullptr;
    // Null when the edited operation is missing or is not a PAINT_OP. The pane then opens with
    // opacity 100 and spacing 0.
    op_ = dynamic_cast<PAINT_OP*>(GetEditedOp());
    float opacity = 1.0f;
    if (op_) {
        GEOM_INTERP* interp = nullptr;
        COLOR* source = nullptr;
        op_->viewParams(&interp, &opacity, &source);
        brush_ = dynamic_cast<BRUSH*>(interp);
        // Two separate copies are needed: backup_colour_ stays as it was for the comparison and
        // the restore, while colour_ is the one the pane replaces and finally hands to the
        // operation.
        if (source) {
            COLOR* copy = nullptr;
            source->duplicate(&copy);
            endCommandIfEngineFailed();
            backup_colour_.reset(copy);
            COLOR* mine = nullptr;
            source->duplicate(&mine);
            endCommandIfEngineFailed();
            colour_.reset(mine);
        }
        // The names are kept as strings of their own, because copyOpNames overwrites the
        // operation's names as soon as a medium is picked. A null name is stored as an empty one.
        opening_medium_ = op_->viewMediumName() ? op_->viewMediumName() : "";
        opening_preset_ = op_->viewPresetName() ? op_->viewPresetName() : "";
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        op_->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        backup_.reset(copy);
        if (auto* backup = dynamic_cast<PAINT_OP*>(copy)) {
            GEOM_INTERP* backup_interp = nullptr;
            float backup_opacity = 0.0f;
            COLOR* backup_source = nullptr;
            backup->viewParams(&backup_interp, &backup_opacity, &backup_source);
            // This points at the brush of the duplicate, so it can be used only while backup_ is
            // alive.
            backup_brush_ = dynamic_cast<BRUSH*>(backup_interp);
        }
        // 4.
        opening_attenuator_ = op_->viewAttenuator();
        // The raw values are kept beside the check box states, because a box knows only on and off
        // while restoreOpening has to write back the exact scatter and flags.
        opening_texture_flag_ = op_->viewTextureFlag();
        opening_build_up_ = op_->viewBuildUp();
        opening_scatter_ = op_->viewScatter();
        opening_flags_ = op_->viewFlagsWord();
        m_bTexture = op_->viewTextureFlag() == TRUE;
        m_bDarken = op_->viewBuildUp() == TRUE;
        m_bRandomSpots = op_->viewScatter() > 0;
        m_bConsistent = (op_->viewFlagsWord() & PAINT_OP::FLAG_CONSISTENT_OPACITY) != 0;
        opening_consistent_ = m_bConsistent;
        m_bPreserve = (op_->viewFlagsWord() & PAINT_OP::FLAG_PRESERVE_TRANSPARENCY) != 0;
    }
    // From here on colour_ is not null, also without an operation or a source colour.
    if (!colour_) colour_ = std::make_unique<RGB_COLOR>();
    float spacing = 0.0f;
    if (brush_) brush_->viewSpacing(spacing);
    m_nSpacing = percentOf(spacing);
    m_nOpacity = percentOf(opacity);
    // 5. and 6.
    if (!CToolOptionsDlg::initDialog()) return loading_ = false;
    HideCollapseButton();
    // Cuts the three-column width down to one: a pane 676 pixels wide becomes 685 / 3 + 2 = 230.
    resize((width() + 9) / 3 + 2, height());
    // The template's frame only marks the place. A tab bar takes over its geometry and its id, and
    // the frame's id is set to 0 so that a lookup of ID_TAB finds the bar.
    if (QWidget* place = control(ID_TAB)) {
        tab_ = new QTabBar(this);
        tab_->setGeometry(place->geometry());
        const char* page = platform::ui::findString(STR_PAGE);
        // Without a string in the resources the tabs read Page1, Page2 and Page3.
        const QString stem = QString::fromUtf8(page && *page ? page : "Page");
        for (int i = 1; i <= 3; ++i) tab_->addTab(stem + QString::number(i));
        place->hide();
        platform::ui::setControlId(place, 0);
        platform::ui::setControlId(tab_, ID_TAB);
        tab_->setGeometry(place->geometry());
        tab_->show();
        // Connected after the tabs are added, because QTabBar reports a current change when its
        // first tab goes in, and OnTab would then run before the other controls are set up.
        // initDialog calls OnTab(0) itself at the end.
        QObject::connect(tab_, &QTabBar::currentChanged, this, [this](int index) { OnTab(index); });
    }
    panel_.SetSwatchPublish(false);
    // 7.
    if (auto* button = controlAs<QAbstractButton>(ID_PRESETS)) {
        const QPixmap face = platform::ui::loadBitmap(BITMAP_PRESETS);
        button->setIcon(QIcon(face));
        button->setIconSize(face.size());
        presets_ = std::make_unique<app::controls::CPopupMenuButton>();
        presets_->Attach(button);
        presets_->SetMenu(MENU_PRESETS);
        presets_->SetOwnerWnd(this);
    }
    // 8.
    {
        std::vector<app::controls::PaletteEntry> entries;
        // The entries follow MEDIUM_BITMAPS, so the picker's selection can be used directly as an
        // index into MEDIA_TABLE.
        for (int id : MEDIUM_BITMAPS) entries.push_back({id, platform::ui::loadBitmap(id)});
        picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
        picker_->Attach(ID_MEDIUM, this, entries, 0, true, 6);
    }
    setMediumPaneToolTips(*this);
    // 9. and 10.
    showChosenBrushThumbnail(this, brush_);
    // 11. and 12.
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    // A failed attach ends the opening with false; the assignment also switches loading_ off on
    // the way out.
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return loading_ = false;
    opacity_slider_ = new CValueSlider(this);
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    spacing_slider_ = new CValueSlider(this);
    if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, m_nSpacing, 0, false, true))
        spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
    opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    spacing_edit_->SetValueText(std::to_string(m_nSpacing).c_str());
    // Each edit passes its own id, so onNumbers reads the field that changed and not the other.
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_OPACITY); });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_SPACING); });
    // 13.
    if (QWidget* preserve = control(ID_PRESERVE)) {
        PICTURE* picture = currentPicture();
        OP_LAYER* layer = picture ? picture->viewCurrentOpLayer() : nullptr;
        // The box is available only when a picture has a current layer whose index is not 0.
        // OnPictureChanged applies the same rule when the picture changes.
        preserve->setEnabled(picture && layer && picture->viewOpLayerIndex(layer) != 0);
    }
    // 14.
    auto* combine = controlAs<QComboBox>(ID_COMBINE);
    // The position of an entry is the number the panel works with, so the order must not change: 0
    // is Replace, which DoDataExchange tests for. Combos that already have entries are not filled
    // again.
    if (combine && combine->count() == 0) combine->addItems({"Replace", "Subtract", "Add"});
    auto* condition = controlAs<QComboBox>(ID_CONDITION);
    if (condition && condition->count() == 0) condition->addItems({"Always", "If Lighter", "If Darker"});
    auto* what = controlAs<QComboBox>(ID_REPLACE_WHAT);
    if (what && what->count() == 0)
        what->addItems({"All", "Color Only", "Hue Only", "Brightness Only",
                        QString(QChar(CDisableItemCombo::MARKER)) + "Custom"});
    // Must come before the exchange below, since it loads the settings from the operation into the
    // members that the exchange shows.
    attachPreviews();
    // 15.
    DoDataExchange(false);
    chooser_.LoadDefault();
    endCommandIfEngineFailed();
    // 16.
    InitTexture(&m_bTexture, op_);
    // 17.
    if (picker_) SelectMediumByName(*picker_, op_ ? op_->viewMediumName() : "");
    if (auto* label = control(ID_MEDIUM_NAME))
        if (auto* text = qobject_cast<QLabel*>(label))
            text->setText(QString::fromStdString(mediumNameOf(picker_ ? picker_->GetCurSel() : 0)));
    // 18.
    if (what) {
        replace_combo_.SubclassDlgItem(ID_REPLACE_WHAT, this);
        replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    }
    OnTab(0);
    loading_ = false;
    return true;
}

// Loads the panel from the operation and connects it to the previews when there is a picture.
// Without one, or when the previews cannot be attached, only the swatch is attached. It is also
// called from OnPictureChanged when a picture turns up while no previews are active.
void CPaintBrushOptionsDlg::attachPreviews() {
    PICTURE* picture = currentPicture();
    panel_.LoadFromOp(op_, true, false);
    if (picture && panel_.AttachPreviews(picture, this, CFillConditionPanel::ID_ORIGINAL_PREVIEW,
                                         CFillConditionPanel::ID_RESULT_PREVIEW, CFillConditionPanel::ID_SWATCH, 0,
                                         static_cast<PICTURE*>(nullptr))) {
        // The stroke's own colour, not the palette's.
        panel_.SetColor(colour_.get());
        // The settings are loaded once more after the previews and the colour are in place.
        panel_.LoadFromOp(op_, true, false);
    } else {
        panel_.AttachSwatch(this, false);
        panel_.SetColor(colour_.get());
    }
    // The members have to follow the panel first, because the next call passes them back to it as
    // its sources.
    readPanel();
    // No operation is passed here, so setting up the display gives the panel none to write to.
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, nullptr, true, false);
    panel_.LayoutConnectors(this);
    if (panel_.swatch())
        new app::effect_dialogs::ReleaseFilter(panel_.swatch(),
                                               [this] { platform::ui::runAbsorbingUserException([this] { OnPickColor(); }); },
                                               true);
}

// The panel holds the settings that count, and a call on it may change more than the one passed
// in. Handlers therefore read all six back after each change instead of trusting their own
// members.
void CPaintBrushOptionsDlg::readPanel() {
    panel_.GetSettings(&m_nHue, &m_nSaturation, &m_nBrightness, &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    replace_combo_.SetMarkedChoice(m_nReplaceWhat);
}

// With save on, values go from the controls to the members; with save off, from the members to the
// controls and the panel. A control the pane does not hold is skipped and its member keeps its
// value.
void CPaintBrushOptionsDlg::DoDataExchange(bool save) {
    struct Check {
        int id;
        bool* value;
    };
    for (const Check& c : {Check{ID_CONSISTENT, &m_bConsistent}, Check{ID_DARKEN, &m_bDarken},
                           Check{ID_RANDOM_SPOTS, &m_bRandomSpots}, Check{ID_TEXTURE_CHECK, &m_bTexture},
                           Check{ID_PRESERVE, &m_bPreserve}}) {
        auto* box = controlAs<QAbstractButton>(c.id);
        if (!box) continue;
        if (save) {
            *c.value = box->isChecked();
        } else {
            // Setting a box from code must not raise a signal that a handler could take for the
            // user's click.
            const QSignalBlocker block(box);
            box->setChecked(*c.value);
        }
    }
    struct Pick {
        int id;
        int* value;
    };
    for (const Pick& p : {Pick{ID_COMBINE, &m_nCombine}, Pick{ID_CONDITION, &m_nCondition},
                          Pick{ID_REPLACE_WHAT, &m_nReplaceWhat}}) {
        auto* combo = controlAs<QComboBox>(p.id);
        if (!combo) continue;
        if (save) {
            // An index of -1 means nothing is selected, and the member then keeps its last value.
            if (combo->currentIndex() >= 0) *p.value = combo->currentIndex();
        } else if (*p.value >= 0 && *p.value < combo->count()) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(*p.value);
        }
    }
    if (save) {
        panel_.ReadRows(this, &m_nHue, &m_nSaturation, &m_nBrightness);
        // The numbers are read clamped to 0..100. The strict check is made in ok before it comes
        // here.
        if (opacity_edit_ && opacity_edit_->hasWindow()) opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (spacing_edit_ && spacing_edit_->hasWindow()) spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, nullptr);
    } else {
        panel_.SetSettings(m_nHue, m_nSaturation, m_nBrightness, m_nReplaceWhat, m_nCombine, m_nCondition);
        panel_.ShowRows(this);
        // The replace controls make sense only with Combine on Replace, which is 0, and with a
        // picture open. Choosing Subtract disables them at the next exchange.
        panel_.EnableReplaceControls(this, m_nCombine == 0 && hasPicture());
        replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    }
}

void CPaintBrushOptionsDlg::repaintPane() { update(); }


// Each change tells all three groups where they belong. The flag is false for the group of the
// selected tab and true for the other two: index 0 selects the fill group, 1 the options and 2 the
// brush.
void CPaintBrushOptionsDlg::OnTab(int index) {
    tab_index_ = index;
    for (int id : FILL_GROUP) ShiftControl(id, 1, index != 0);
    for (int id : OPTIONS_GROUP) ShiftControl(id, 2, index != 1);
    for (int id : MEDIUM_BRUSH_GROUP) ShiftControl(id, 1, index != 2);
}

// Picking a medium resets the option boxes to that medium's row, settles the texture, and then has
// the chooser supply the record that ApplyMedium carries over. Opening the pane also sets the
// picker, so nothing happens while loading_ is on.
void CPaintBrushOptionsDlg::OnMedium() {
    if (loading_ || !picker_) return;
    // 1.
    const int index = picker_->GetCurSel();
    const std::string name = mediumNameOf(index);
    if (auto* label = qobject_cast<QLabel*>(control(ID_MEDIUM_NAME))) label->setText(QString::fromStdString(name));
    // 2.
    const MediumOptions& options = MEDIA_TABLE[index >= 0 && index < MEDIUM_COUNT ? index : 0];
    m_bDarken = options.darken;
    // The table has no column for random spots; a new medium switches them off.
    m_bRandomSpots = false;
    m_bConsistent = options.consistent;
    m_bTexture = options.texture;
    // The boxes must show the new values before step 5, because ApplyMedium reads the boxes and
    // not the members.
    for (int id : {ID_DARKEN, ID_RANDOM_SPOTS, ID_CONSISTENT, ID_TEXTURE_CHECK}) {
        auto* box = controlAs<QAbstractButton>(id);
        if (!box) continue;
        const QSignalBlocker block(box);
        box->setChecked(id == ID_DARKEN ? m_bDarken : id == ID_RANDOM_SPOTS ? m_bRandomSpots
                                                    : id == ID_CONSISTENT  ? m_bConsistent
                                                                           : m_bTexture);
    }
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(m_bTexture);
    // 3.
    SelectTextureByName(m_pCurrentTexture ? m_pCurrentTexture->viewName() : nullptr, m_pTextureLibrary, m_bTexture,
                        op_);
    // 4.
    chooser_.SelectMedium(name.c_str(), true);
    // The chooser has its medium now, and ApplyMedium asks it for the matching record.
    endCommandIfEngineFailed();
    // 5.
    ApplyMedium();
    // 6.
    auto* backup = dynamic_cast<PAINT_OP*>(backup_.get());
    // ApplyMedium has just written the names into the operation, so comparing them with the
    // duplicate shows whether the pick differs from the opening medium. Picking the opening medium
    // and preset again does not set the mark by itself.
    if (op_ && backup &&
        (std::strcmp(op_->viewMediumName(), backup->viewMediumName()) != 0 ||
         std::strcmp(op_->viewPresetName(), backup->viewPresetName()) != 0))
        m_bModified = true;
}

// Takes presets 1 to 4. The medium is applied only when the chooser reports success, but the pane
// counts as modified either way.
void CPaintBrushOptionsDlg::OnPresetSize(int preset) {
    m_bModified = true;
    bool ok = false;
    chooser_.SelectPreset(preset, &ok);
    endCommandIfEngineFailed();
    if (ok) ApplyMedium();
}

// Carries the chooser's record into the pane. The names and the consistent opacity bit go into the
// operation at once, and restoreOpening takes them back on Cancel. The record's brush waits until
// Apply, which m_bMediumChanged tells to use it. Without a record nothing changes.
void CPaintBrushOptionsDlg::ApplyMedium() {
    bool has = false;
    chooser_.GetRecord(&record_, &has);
    endCommandIfEngineFailed();
    if (!has || !record_) return;
    if (op_) copyOpNames(op_, record_->medium_name, record_->preset_name);
    auto checkedBox = [this](int id) {
        auto* box = controlAs<QAbstractButton>(id);
        return box && box->isChecked();
    };
    // The record takes its darken and random spots values from the boxes, so the user's settings
    // survive a change of preset size.
    record_->flags[3] = checkedBox(ID_DARKEN) ? 1 : 0;
    m_bDarken = record_->flags[3] == 1;
    const bool consistent = checkedBox(ID_CONSISTENT);
    m_bConsistent = consistent;
    if (op_) setFlagBit(op_, PAINT_OP::FLAG_CONSISTENT_OPACITY, consistent);
    record_->random_spots = checkedBox(ID_RANDOM_SPOTS) ? 1 : 0;
    m_bRandomSpots = record_->random_spots > 0;
    DoDataExchange(true);
    m_bMediumChanged = true;
}

// The panel's handlers share one path: read the controls, pass the change to the panel together
// with the operation, read the panel's settings back, and show them. Skipping the read back would
// leave the controls showing values the panel has since changed.
void CPaintBrushOptionsDlg::OnRows() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, op_, m_nEditFlag != 0, false);
    readPanel();
    DoDataExchange(false);
    repaintPane();
}

void CPaintBrushOptionsDlg::OnReplaceWhat() {
    if (loading_) return;
    m_bModified = true;
    // Without a picture the choice only marks the pane as modified.
    if (!hasPicture()) return;
    DoDataExchange(true);
    panel_.SetReplaceWhat(m_nReplaceWhat, op_, m_nEditFlag != 0, false);
    readPanel();
    DoDataExchange(false);
    repaintPane();
}

// The exchange at the end also enables or disables the replace controls, which depend on the
// combine choice.
void CPaintBrushOptionsDlg::OnCombine() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    panel_.SetCombine(m_nCombine, op_, m_nEditFlag != 0, false);
    readPanel();
    DoDataExchange(false);
    repaintPane();
}

void CPaintBrushOptionsDlg::OnCondition() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    panel_.SetCondition(m_nCondition, op_, m_nEditFlag != 0, false);
    readPanel();
    DoDataExchange(false);
    repaintPane();
}

void CPaintBrushOptionsDlg::OnPickColor() {
    if (COLOR* chosen = panel_.PickColor()) {
        // The panel keeps its colour, so the pane takes a duplicate, which Apply later sets as the
        // stroke's source. If no duplicate comes back, the previous colour stays. OnRows then
        // passes the change on and marks the pane as modified.
        COLOR* copy = nullptr;
        chosen->duplicate(&copy);
        endCommandIfEngineFailed();
        if (copy) colour_.reset(copy);
        OnRows();
    }
}

// Shows the colour in the panel and refreshes its sources. A null colour is ignored.
void CPaintBrushOptionsDlg::SetFillColor(COLOR* colour) {
    if (!colour) return;
    panel_.SetColor(colour);
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, op_, true, false);
}

// One handler serves four boxes. It does not need the id, because the exchange reads them all.
void CPaintBrushOptionsDlg::OnCheck(int id) {
    (void)id;
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
}

void CPaintBrushOptionsDlg::OnTextureCheck() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    SetTextureState(m_bTexture, op_);
    // The check comes after SetTextureState, which has had its chance to provide a texture.
    // Without one the setting cannot stay on.
    if (m_bTexture && !m_pCurrentTexture) m_bTexture = false;
}

void CPaintBrushOptionsDlg::OnTextureButtonClicked() {
    m_bModified = true;
    OnTextureButton(m_bTexture, op_);
}

// A null name means that no texture is wanted: the setting, the box and the operation's texture
// state are all switched off.
void CPaintBrushOptionsDlg::OnTextureChosen(const char* name, void* library) {
    if (!name) {
        m_bTexture = false;
        if (auto* box = controlAs<QAbstractButton>(ID_TEXTURE_CHECK)) box->setChecked(false);
        m_bModified = true;
        SetTextureState(false, op_);
    }
    SelectTextureByName(name, static_cast<TEXTURE_LIBRARY*>(library), m_bTexture, op_);
}

// Resets the fill settings and the option boxes, then runs the same handlers a user's clicks would
// run, so that the panel receives each value. Medium, brush, opacity, spacing and Preserve
// Transparency are not reset.
void CPaintBrushOptionsDlg::OnDefault() {
    // 1.
    m_nReplaceWhat = m_nHue = m_nSaturation = m_nBrightness = m_nCombine = m_nCondition = 0;
    m_bConsistent = true;
    m_bDarken = m_bRandomSpots = m_bTexture = false;
    // 2.
    SwitchTextureOff(op_);
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(false);
    // 3.
    DoDataExchange(false);
    // 4.
    OnReplaceWhat();
    OnCombine();
    OnCondition();
    OnCheck(ID_DARKEN);
    OnCheck(ID_RANDOM_SPOTS);
    OnCheck(ID_CONSISTENT);
    OnTextureCheck();
    m_bModified = true;
}

// The choice stays in members while the pane is open, and Apply sets it on the operation. Closing
// the brush dialog without a first choice leaves the pane unmodified.
void CPaintBrushOptionsDlg::OnBrush() {
    CBrushChangeDlg dialog(brush_, this);
    dialog.runModal();
    if (m_bBrushChosen) {
        m_bModified = true;
        showChosenBrushThumbnail(this, brush_);
    }
}

// Reads the edit that changed, holds the value within 0..100 and moves its slider along. An edit
// without a window is not read.
void CPaintBrushOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow()) {
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (opacity_slider_) opacity_slider_->SetPos(m_nOpacity);
    } else if (id == ID_SPACING && spacing_edit_ && spacing_edit_->hasWindow()) {
        spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, nullptr);
        if (spacing_slider_) spacing_slider_->SetPos(m_nSpacing);
    }
    m_bModified = true;
}

// Brings the pane in line with the current picture. The Preserve Transparency box is updated even
// while the pane is hidden or collapsed, but the preview work waits until the pane is visible and
// open.
void CPaintBrushOptionsDlg::OnPictureChanged() {
    PICTURE* picture = currentPicture();
    if (picture)
        if (QWidget* preserve = control(ID_PRESERVE)) {
            OP_LAYER* layer = picture->viewCurrentOpLayer();
            preserve->setEnabled(layer && picture->viewOpLayerIndex(layer) != 0);
        }
    if (!isVisible() || (collapseButton() && collapseButton()->GetCheck())) return;
    if (picture) {
        panel_.EnableControls(this, true);
        // Previews already running need only a new original. Otherwise they are attached now, and
        // the exchange shows the settings just loaded.
        if (panel_.previewsActive()) {
            panel_.RefreshOriginal(picture);
        } else {
            attachPreviews();
            DoDataExchange(false);
            repaintPane();
        }
    } else if (panel_.previewsActive()) {
        panel_.EnableControls(this, false);
    }
}

// Both numbers are checked into locals, and the members are written only when both pass: a bad
// spacing does not let the checked opacity through on its own. A failed check keeps the pane open.
void CPaintBrushOptionsDlg::ok() {
    int opacity = m_nOpacity, spacing = m_nSpacing;
    if (opacity_edit_ && opacity_edit_->hasWindow() &&
        opacity_edit_->CheckRange(0, 100, &opacity, true, opacity_slider_))
        return;
    if (spacing_edit_ && spacing_edit_->hasWindow() &&
        spacing_edit_->CheckRange(0, 100, &spacing, true, spacing_slider_))
        return;
    m_nOpacity = opacity;
    m_nSpacing = spacing;
    DoDataExchange(true);
    Apply(true);
    platform::ui::Dialog::ok();
}

// Has the lens editor perform the stroke again with the operation as it stands. Apply may come
// here twice, so the count and the opacity of the first run are kept.
void CPaintBrushOptionsDlg::reapply() {
    if (!op_) return;
    float opacity = 0.0f;
    op_->viewOpacity(&opacity);
    if (reapplies_ == 0) first_reapply_opacity_ = opacity;
    ++reapplies_;
    app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
}

// Takes back what the handlers wrote into the operation while the pane was open: texture,
// build-up, scatter, flags and names.
void CPaintBrushOptionsDlg::restoreOpening() {
    if (!op_) return;
    // The attenuator: kept when the pane never replaced it, else the working
    // copy of the one it opened with given back (none: taken off).
    if (op_->viewAttenuator() != opening_attenuator_) {
        TEXTURE* working = opening_attenuator_ ? TakeWorkingTexture() : nullptr;
        op_->setAttenuator(working);
        endCommandIfEngineFailed();
    }
    op_->setTextureFlag(opening_texture_flag_);
    op_->setBuildUp(opening_build_up_);
    op_->setBrushParameter(opening_scatter_);
    op_->setFlagsWord(opening_flags_);
    copyOpNames(op_, opening_medium_.c_str(), opening_preset_.c_str());
}

// Runs once; later calls return at the top. Cancel, or acceptance with nothing modified, restores
// the opening state. Otherwise the steps write the settings into the operation, compare it with
// its duplicate and perform the stroke again if something differs.
void CPaintBrushOptionsDlg::Apply(bool accept) {
    if (applied_) return;
    applied_ = true;
    if (!accept || !m_bModified) {
        if (backup_colour_ && colour_) backup_colour_->copyTo(colour_.get());
        restoreOpening();
        backup_colour_.reset();
        backup_.reset();
        return;
    }
    if (!op_) return;
    ENGINE_ROUTINE;
    // 1.
    ATTENUATOR* kept_texture = nullptr;
    // The session's current texture is replaced by the pane's for the time of the work, and step
    // 10 puts the kept one back.
    theSession->viewCurrentTexture(&kept_texture);
    if (m_pCurrentTexture) theSession->setCurrentTexture(m_pCurrentTexture);
    endCommandIfEngineFailed();
    // 2.
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, op_, false, false);
    readPanel();
    // 3.
    if (m_bTexture && m_pCurrentTexture) {
        // Texture needs both the setting and an actual texture. If either is missing, the
        // attenuator is taken off and the flag cleared together, so the two never disagree.
        op_->setTextureFlag(TRUE);
    } else {
        op_->setAttenuator(nullptr);
        op_->setTextureFlag(FALSE);
    }
    endCommandIfEngineFailed();
    // 4.
    op_->setBuildUp(m_bDarken ? TRUE : FALSE);
    setFlagBit(op_, PAINT_OP::FLAG_PRESERVE_TRANSPARENCY, m_bPreserve);
    // Scatter is a number in the operation but a box in the pane: on is written as 50 and off as
    // 0.
    op_->setScatter(m_bRandomSpots ? 50 : 0);
    setFlagBit(op_, PAINT_OP::FLAG_CONSISTENT_OPACITY, m_bConsistent);
    endCommandIfEngineFailed();
    // 5.
    if (m_bMediumChanged && record_) {
        float w = 0.0f, h = 0.0f;
        if (brush_) brush_->viewSize(w, h);
        BRUSH* next = nullptr;
        if (CBrushBox* box = CBrushBox::current())
            box->viewBrush(static_cast<std::uint8_t>(record_->user_brush[0]), static_cast<std::uint8_t>(record_->user_brush[1]),
                           static_cast<std::uint8_t>(record_->user_brush[2]), &next);
        endCommandIfEngineFailed();
        // The new size starts out equal to the old one, so when the brush box gives no brush the
        // test below is false.
        float nw = w, nh = h;
        if (next) next->viewSize(nw, nh);
        // A smaller brush no longer reaches the edge of the old stroke. The stroke is therefore
        // first performed at opacity 0 while the larger brush is still set, which covers the whole
        // old area. Going from 20 by 20 to 12 by 20 does this; going to 30 by 30 does not. Step 7
        // sets the real opacity afterwards.
        if (nw < w || nh < h) {
            op_->setOpacity(0.0f);
            reapply();
            endCommandIfEngineFailed();
        }
        // Step 6 comes later, so a brush the user chose by hand wins over the medium's own brush.
        op_->setBrush(record_->user_brush[0], record_->user_brush[1], record_->user_brush[2]);
        endCommandIfEngineFailed();
        GEOM_INTERP* interp = nullptr;
        float opacity = 0.0f;
        COLOR* source = nullptr;
        op_->viewParams(&interp, &opacity, &source);
        // setBrush may have given the operation another brush object, so the pointer is taken
        // again.
        brush_ = dynamic_cast<BRUSH*>(interp);
        copyOpNames(op_, record_->medium_name, record_->preset_name);
    }
    // 6.
    if (m_bBrushChosen) op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
    endCommandIfEngineFailed();
    // 7.
    {
        // Read once more after both brush steps, because the spacing below is written to the brush
        // itself and must reach the one now in use.
        GEOM_INTERP* interp = nullptr;
        float opacity = 0.0f;
        COLOR* source = nullptr;
        op_->viewParams(&interp, &opacity, &source);
        brush_ = dynamic_cast<BRUSH*>(interp);
    }
    // An opacity of 45 is stored as 0.45. This must follow step 5, which may have left the opacity
    // at 0.
    op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
    if (brush_) brush_->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
    endCommandIfEngineFailed();
    // 8.
    if (colour_) op_->setSource(colour_.get());
    endCommandIfEngineFailed();
    // 9.
    auto* backup = dynamic_cast<PAINT_OP*>(backup_.get());
    // Textures are compared by name. If either one is missing they count as the same, and two
    // textures of which one has no name count as different.
    const bool same_textures = !m_pWorkingTexture || !m_pCurrentTexture ||
                               (m_pWorkingTexture->viewName() && m_pCurrentTexture->viewName() &&
                                std::strcmp(m_pWorkingTexture->viewName(), m_pCurrentTexture->viewName()) == 0);
    // A missing duplicate, brush or colour makes this false, so the stroke is performed again
    // whenever the comparison cannot be made. Brush and colour are compared separately from the
    // operation as a whole.
    const bool same = backup && brush_ && backup_brush_ && brush_->isEquivalent(backup_brush_) &&
                      op_->isEquivalent(backup) && m_bTexture == (backup->viewTextureFlag() == TRUE) &&
                      m_bConsistent == opening_consistent_ && backup_colour_ && colour_ &&
                      backup_colour_->isEqual(colour_.get()) && m_bDarken == (backup->viewBuildUp() == TRUE) &&
                      same_textures;
    if (!same) reapply();
    // 10.
    platform::ui::runAbsorbingUserException([kept_texture] {
        // Runs inside the guard so that a failure here does not keep the copies below from being
        // released.
        theSession->setCurrentTexture(kept_texture);
        endCommandIfEngineFailed();
    });
    // 11.
    backup_colour_.reset();
    // Released last, since the comparison above used the duplicate and backup_brush_, which points
    // into it.
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
