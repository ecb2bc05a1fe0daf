// The Clone brush's option pane.
#include "app/dialogs/toolpanes/clone_brush_options_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// OnTab moves these ids as one unit, so a control added to the first tab must be listed here too
// or it stays in place when another tab comes forward. An id belongs in one group; in two it would
// be shifted twice per tab change.
constexpr int FILL_GROUP[] = {1128, 1124, 1139, 1144, 1140, 1130, 1131, 1132, 1148, 1151, 1152,
                              1153, 1154, 1136, 1145, 1141, 1133, 1134, 1135, 1137, 1142, 1163};
// The second tab's controls, laid out from O, two columns to the right of where they are used;
// OnTab therefore shifts them by 2 where the other groups shift by 1.
constexpr int OPTIONS_GROUP[] = {1129, 1120, 1122, 1002, 1123, 1003, 1125, 1115, 2186, 2185};

}  // namespace

// All three groups are laid out side by side, and the pane later shows just the column it needs.
// With B = 155 and O = 309, the group margin of 8 units becomes 163 and 317; shifted back by one
// and two columns, all the groups start at the same left margin.
const platform::ui::DialogTemplate& CCloneBrushOptionsDlg::paneTemplate() {
    using platform::ui::ControlKind;
    using Panel = CFillConditionPanel;
    // A tab moves a group by 232 pixels a column: 155 and 309 units land it
    // at the first column's left edge.
    constexpr int B = 155, O = 309;
    // Built at the first call and then shared by all panes, so the reference returned stays valid
    // while the base class and the dialog use it.
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Clone Image Clip Brush Options",
        451,
        189,
        {
            {ID_MEDIUM, ControlKind::PushButton, "", {6, 4, 36, 26}, platform::ui::BitmapButton},
            {ID_MEDIUM_NAME, ControlKind::Text, "Default", {46, 12, 50, 8}, platform::ui::NoWrap},
            {ID_PRESETS, ControlKind::PushButton, "", {98, 8, 18, 16}, platform::ui::BitmapButton},
            {ID_TAB, ControlKind::Frame, "", {4, 36, 142, 14}, 0},
            // Fill group: the rows Color, Source, Original.
            {1128, ControlKind::Text, "Replace &What?", {8, 56, 56, 8}, 0},
            {Panel::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {66, 54, 76, 60}, 0},
            {1139, ControlKind::Text, "Color", {8, 72, 24, 8}, 0},
            {1144, ControlKind::Frame, "", {34, 70, 6, 12}, 0},
            {Panel::ID_SWATCH, ControlKind::Frame, "", {42, 70, 28, 12}, platform::ui::Sunken},
            {1148, ControlKind::Text, "Source", {8, 86, 24, 8}, 0},
            {Panel::ID_SOURCE_PREVIEW, ControlKind::Frame, "", {42, 84, 28, 12}, platform::ui::Sunken},
            {1136, ControlKind::Text, "Original", {8, 100, 30, 8}, 0},
            {1145, ControlKind::Frame, "", {34, 98, 6, 12}, 0},
            {Panel::ID_ORIGINAL_PREVIEW, ControlKind::Frame, "", {42, 114, 40, 30}, platform::ui::Sunken},
            {Panel::ID_COLOR_ROW, ControlKind::RadioButton, "H", {76, 70, 18, 10}, 0},
            {Panel::ID_SOURCE_ROW, ControlKind::RadioButton, "H", {76, 84, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW, ControlKind::RadioButton, "H", {76, 98, 18, 10}, 0},
            {-1, ControlKind::Text, "", {94, 68, 1, 1}, 0},
            {Panel::ID_COLOR_ROW + 1, ControlKind::RadioButton, "S", {96, 70, 18, 10}, 0},
            {Panel::ID_SOURCE_ROW + 1, ControlKind::RadioButton, "S", {96, 84, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW + 1, ControlKind::RadioButton, "S", {96, 98, 18, 10}, 0},
            {-1, ControlKind::Text, "", {114, 68, 1, 1}, 0},
            {Panel::ID_COLOR_ROW + 2, ControlKind::RadioButton, "B", {116, 70, 18, 10}, 0},
            {Panel::ID_SOURCE_ROW + 2, ControlKind::RadioButton, "B", {116, 84, 18, 10}, 0},
            {Panel::ID_ORIGINAL_ROW + 2, ControlKind::RadioButton, "B", {116, 98, 18, 10}, 0},
            {Panel::ID_CONNECTOR, ControlKind::Frame, "", {136, 68, 8, 42}, 0},
            {1137, ControlKind::Text, "Result", {90, 146, 30, 8}, 0},
            {Panel::ID_RESULT_PREVIEW, ControlKind::Frame, "", {90, 114, 40, 30}, 0},
            // Brush group.
            {245, ControlKind::Text, "&Opacity:", {B + 8, 58, 32, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {B + 42, 56, 22, 12}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Frame, "", {B + 66, 57, 62, 9}, 0},
            {1041, ControlKind::Text, "%", {B + 130, 58, 10, 8}, 0},
            {246, ControlKind::Text, "&Spacing:", {B + 8, 78, 32, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {B + 42, 76, 22, 12}, 0},
            {ID_SPACING_SLIDER, ControlKind::Frame, "", {B + 66, 77, 62, 9}, 0},
            {1043, ControlKind::Text, "%", {B + 130, 78, 10, 8}, 0},
            {ID_BRUSH, ControlKind::PushButton, "", {B + 8, 96, 40, 40}, platform::ui::BitmapButton},
            // Options group.
            {ID_DARKEN, ControlKind::CheckBox, "Dar&ken", {O + 8, 56, 60, 10}, 0},
            {ID_RANDOM_SPOTS, ControlKind::CheckBox, "&Random Spots", {O + 8, 68, 70, 10}, 0},
            {ID_TEXTURE_CHECK, ControlKind::CheckBox, "Te&xture", {O + 8, 80, 50, 10}, 0},
            {ID_TEXTURE_BUTTON, ControlKind::PushButton, "&Texture...", {O + 60, 78, 46, 14}, 0},
            {ID_TEXTURE_THUMB, ControlKind::Frame, "", {O + 110, 76, 30, 20}, platform::ui::Sunken},
            {1002, ControlKind::Text, "Co&mbine:", {O + 8, 104, 40, 8}, 0},
            {Panel::ID_COMBINE, ControlKind::ComboBox, "", {O + 50, 102, 70, 60}, 0},
            {1003, ControlKind::Text, "&Condition:", {O + 8, 120, 40, 8}, 0},
            {Panel::ID_CONDITION, ControlKind::ComboBox, "", {O + 50, 118, 70, 60}, 0},
            {ID_DEFAULT, ControlKind::PushButton, "&Default", {O + 8, 136, 50, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 170, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 170, 50, 14}, 0},
        },
    });
    return t;
}

// Only resources and handlers are registered here. The operation, the brush, the edits and the
// sliders are bound in initDialog, so each handler that could run before that has to cope with
// null members.
CCloneBrushOptionsDlg::CCloneBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    registerMediumPaneResources();
    m_bTextureEditMode = edit_flag != 0;
    using platform::ui::Notification;
    using Panel = CFillConditionPanel;
    // Turns a member function into a handler that runs inside runAbsorbingUserException. The
    // handlers call endCommandIfEngineFailed and are started from Qt events, and an exception must
    // not travel through Qt's event loop.
    const auto guarded = [this](auto handler) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_DEFAULT, guarded(&CCloneBrushOptionsDlg::OnDefault));
    // All nine radio buttons share one handler: base + 0, 1, 2 are the H, S and B columns of a
    // row. OnRows does not learn which one was clicked; it reads the state of all the rows
    // instead.
    for (int base : {Panel::ID_COLOR_ROW, Panel::ID_SOURCE_ROW, Panel::ID_ORIGINAL_ROW})
        for (int k = 0; k < 3; ++k) onCommand(base + k, guarded(&CCloneBrushOptionsDlg::OnRows));
    onCommand(ID_MEDIUM, guarded(&CCloneBrushOptionsDlg::OnMedium));
    onNotify(Notification::SelectionChanged, ID_REPLACE_WHAT, guarded(&CCloneBrushOptionsDlg::OnReplaceWhat));
    onNotify(Notification::SelectionChanged, ID_COMBINE, guarded(&CCloneBrushOptionsDlg::OnCombine));
    onNotify(Notification::SelectionChanged, ID_CONDITION, guarded(&CCloneBrushOptionsDlg::OnCondition));
    onCommand(ID_DARKEN, guarded(&CCloneBrushOptionsDlg::OnDarken));
    onCommand(ID_RANDOM_SPOTS, guarded(&CCloneBrushOptionsDlg::OnRandomSpots));
    onCommand(ID_TEXTURE_CHECK, guarded(&CCloneBrushOptionsDlg::OnTextureCheck));
    // Not made with guarded because OnTextureButton takes arguments. The modified mark is set
    // before the call, so pressing the button already counts as a change when Apply decides
    // between writing and restoring.
    onCommand(ID_TEXTURE_BUTTON, [this] {
        platform::ui::runAbsorbingUserException([this] {
            m_bModified = true;
            OnTextureButton(m_bTexture, op_);
        });
    });
    // The four menu commands are numbered from 0, the preset sizes from 1: CMD_MEDIUM_PRESET_FIRST
    // + 2 calls OnPresetSize(3).
    for (int i = 0; i < 4; ++i)
        onCommand(CMD_MEDIUM_PRESET_FIRST + i,
                  [this, i] { platform::ui::runAbsorbingUserException([this, i] { OnPresetSize(i + 1); }); });
    onCommand(ID_BRUSH, guarded(&CCloneBrushOptionsDlg::OnBrush));
    // OnPictureChanged returns early while the pane is collapsed, so picture changes in that time
    // are not shown. Calling it right after the toggle brings the previews up to date when the
    // pane opens.
    onCommand(ID_COLLAPSE, [this] {
        OnToggleCollapse();
        OnPictureChanged();
    });
}

// A destructor is noexcept by default, so an exception leaving ReleaseTextures would end the
// program; the wrapper stops it here.
CCloneBrushOptionsDlg::~CCloneBrushOptionsDlg() {
    platform::ui::runAbsorbingUserException([this] { ReleaseTextures(); });
}

bool CCloneBrushOptionsDlg::hasPicture() const { return currentPicture() != nullptr; }

// Returns null without a session or when no clone source is set; callers then fall back to the
// current picture or keep the source shown so far. The point and the window are fetched only
// because the call delivers all three.
PICTURE* CCloneBrushOptionsDlg::cloneSource() const {
    if (!theSession) return nullptr;
    LONG_POINT point{};
    PICTURE* picture = nullptr;
    BRED* window = nullptr;
    theSession->viewCloneSource(&point, &picture, &window);
    return picture;
}

// Order matters: the operation and its values are read first, then the base class creates the
// controls, then the controls are filled, and the signals of the edits are connected last. Both
// failure exits clear loading_, since handlers would otherwise stay mute.
bool CCloneBrushOptionsDlg::initDialog() {
    // opacity_edit_ doubles as the mark that the pane is already set up, so a second call changes
    // nothing and connects no signal twice.
    if (opacity_edit_) return true;
    // While this is set, the row, combo, check box, medium and number handlers return at once.
    // Without it, filling the controls could mark the pane as modified and write to the operation.
    loading_ = true;
    // 1. and 2.
    backup_.reset();
    backup_colour_.reset();
    backup_brush_ = nullptr;
    float opacity = 1.0f;
    COLOR* source_colour = nullptr;
    if (m_nEditFlag) {
        panel_.SetSwatchBackground(0);
        panel_.SetSwatchPublish(false);
        op_ = dynamic_cast<CLONE_OP*>(GetEditedOp());
        if (op_) {
            GEOM_INTERP* interp = nullptr;
            op_->viewPaintSettings(&interp, &opacity, &source_colour);
            brush_ = dynamic_cast<BRUSH*>(interp);
            BRED_OP* copy = nullptr;
            Boolean is_new = FALSE;
            // Taken before anything can change the operation. Apply compares the edited operation
            // with this copy to decide whether performing it again is needed.
            op_->duplicate(nullptr, &copy, &is_new);
            endCommandIfEngineFailed();
            backup_.reset(copy);
            if (auto* backup = dynamic_cast<CLONE_OP*>(copy)) {
                GEOM_INTERP* backup_interp = nullptr;
                float backup_opacity = 0.0f;
                COLOR* backup_source = nullptr;
                backup->viewPaintSettings(&backup_interp, &backup_opacity, &backup_source);
                // A plain pointer obtained from the backup, not owned here. It may be used only
                // while backup_ is held, which is why Apply finishes its comparison before
                // releasing backup_.
                backup_brush_ = dynamic_cast<BRUSH*>(backup_interp);
            }
        }
    } else {
        // In tool mode the three parts come from different places: the operation from the tool
        // manager, the brush from the brush box and the colour from the session's foreground.
        // Without a session op_ stays null, and later writes test for that.
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        op_ = tools ? dynamic_cast<CLONE_OP*>(tools->viewCloneOp()) : nullptr;
        if (CBrushBox* box = CBrushBox::current()) box->viewCurrentBrushPtr(&brush_);
        endCommandIfEngineFailed();
        if (theSession) theSession->viewForegroundColor(&source_colour);
    }
    if (source_colour) {
        COLOR* mine = nullptr;
        // The pane works on its own copy, so a colour picked later does not alter the session's or
        // the operation's colour object. Edit mode takes a second copy, which stays untouched for
        // the comparison in Apply.
        source_colour->duplicate(&mine);
        endCommandIfEngineFailed();
        colour_.reset(mine);
        if (m_nEditFlag) {
            COLOR* copy = nullptr;
            source_colour->duplicate(&copy);
            endCommandIfEngineFailed();
            backup_colour_.reset(copy);
        }
    }
    // Guarantees that colour_ is set from here on, even when no source colour was found;
    // attachPreviews hands it to the panel in both of its branches.
    if (!colour_) colour_ = std::make_unique<RGB_COLOR>();
    if (m_nEditFlag) {
        float spacing = 0.0f;
        if (brush_) brush_->viewSpacing(spacing);
        // The operation and the brush keep fractions, the pane whole percentages. Apply converts
        // back with a factor of 0.01, so 25 is written as 0.25.
        m_nSpacing = percentOf(spacing);
        m_nOpacity = percentOf(opacity);
    }
    // 3.
    if (op_) {
        // The texture and panel handlers are given op_ even in edit mode, so it can change before
        // OK. These opening values let restoreOpening undo that when the pane is cancelled or
        // nothing was modified.
        opening_attenuator_ = op_->viewAttenuator();
        opening_texture_flag_ = op_->viewTextureFlag();
        opening_build_up_ = op_->viewBuildUp();
        opening_amount_ = op_->viewBrushParameter();
        opening_flags_ = op_->viewFlagsWord();
        // Copied into strings, because the operation's own names can be overwritten by copyOpNames
        // while the pane is open. A null name is kept as an empty one.
        opening_medium_ = op_->viewMediumName() ? op_->viewMediumName() : "";
        opening_preset_ = op_->viewPresetName() ? op_->viewPresetName() : "";
        m_bTexture = op_->viewTextureFlag() == TRUE;
        m_bDarken = op_->viewBuildUp() == TRUE;
        // The check box knows only on and off, so an amount of 30 shows as ticked just like 50.
        // The exact amount survives in opening_amount_ for restoreOpening.
        m_bRandomSpots = op_->viewBrushParameter() > 0;
    }
    // 4. and 5.
    if (!CToolOptionsDlg::initDialog()) return loading_ = false;
    if (m_nEditFlag) {
        HideCollapseButton();
        // Cuts the pane down to a single column; OnTab brings the chosen group into it. A width of
        // 676 pixels gives (676 + 9) / 3 + 2 = 230, with the division truncating.
        resize((width() + 9) / 3 + 2, height());
    } else {
        Collapse(true);
    }
    // The template's frame only marks the place. It is hidden and its id set to 0 before the tab
    // bar takes ID_TAB, so that looking the id up finds the tab bar and not the frame.
    if (QWidget* place = control(ID_TAB)) {
        tab_ = new QTabBar(this);
        // A string resource that is absent or empty falls back to "Page", so the tabs read Page1,
        // Page2 and so on in either case.
        const char* page = platform::ui::findString(STR_MEDIUM_PAGE);
        const QString stem = QString::fromUtf8(page && *page ? page : "Page");
        // The third tab, with opacity, spacing and the brush button, exists only in edit mode;
        // OnTab therefore receives index 2 only there.
        for (int i = 1; i <= (m_nEditFlag ? 3 : 2); ++i) tab_->addTab(stem + QString::number(i));
        place->hide();
        platform::ui::setControlId(place, 0);
        platform::ui::setControlId(tab_, ID_TAB);
        tab_->setGeometry(place->geometry());
        tab_->show();
        // Connected after the tabs are added, because the first tab becomes current as it is added
        // and would emit currentChanged while the pane is half built. OnTab(0) is called
        // explicitly at the end instead.
        QObject::connect(tab_, &QTabBar::currentChanged, this, [this](int index) { OnTab(index); });
    }
    // 6.
    if (auto* button = controlAs<QAbstractButton>(ID_PRESETS)) {
        const QPixmap face = platform::ui::loadBitmap(BITMAP_MEDIUM_PRESETS);
        button->setIcon(QIcon(face));
        button->setIconSize(face.size());
        presets_ = std::make_unique<app::controls::CPopupMenuButton>();
        presets_->Attach(button);
        presets_->SetMenu(MENU_MEDIUM_PRESETS);
        presets_->SetOwnerWnd(this);
    }
    {
        std::vector<app::controls::PaletteEntry> entries;
        for (int id : MEDIUM_BITMAPS) entries.push_back({id, platform::ui::loadBitmap(id)});
        picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
        picker_->Attach(ID_MEDIUM, this, entries, 0, true, 6);
        // The picker works with indices and the operation with names. The medium is selected by
        // name first, and the label is then derived from the index the picker ended up with, so
        // the two cannot disagree.
        SelectMediumByName(*picker_, op_ ? op_->viewMediumName() : "");
        if (auto* label = qobject_cast<QLabel*>(control(ID_MEDIUM_NAME)))
            label->setText(QString::fromStdString(mediumNameOf(picker_->GetCurSel())));
    }
    setMediumPaneToolTips(*this);
    // 7.
    if (m_nEditFlag) showChosenBrushThumbnail(this, brush_);
    // 8. and 9.
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return loading_ = false;
    // The sliders are created with the dialog as their parent and held by plain pointers, while
    // the edits are held by unique_ptr. Each slider gets its edit as buddy and starts from the
    // percentage read above.
    opacity_slider_ = new CValueSlider(this);
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    spacing_slider_ = new CValueSlider(this);
    if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, m_nSpacing, 0, false, true))
        spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
    // The texts are written before textChanged is connected, so the opening values do not pass
    // through onNumbers as if the user had typed them.
    opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    spacing_edit_->SetValueText(std::to_string(m_nSpacing).c_str());
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_OPACITY); });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_SPACING); });
    // 10.
    InitTexture(&m_bTexture, op_);
    // 11. and 12.
    auto* combine = controlAs<QComboBox>(ID_COMBINE);
    // The item order is the panel's numbering: the index goes straight to SetCombine, and index 0,
    // Replace, is what enables the replace group. The count test keeps items from being added
    // twice.
    if (combine && combine->count() == 0) combine->addItems({"Replace", "Subtract", "Add"});
    auto* condition = controlAs<QComboBox>(ID_CONDITION);
    if (condition && condition->count() == 0) condition->addItems({"Always", "If Lighter", "If Darker"});
    auto* what = controlAs<QComboBox>(ID_REPLACE_WHAT);
    // The marker character in front of "Custom" is the one CDisableItemCombo defines, so the last
    // entry is the one it treats specially once the combo is subclassed below. The index is again
    // the value passed to the panel.
    if (what && what->count() == 0)
        what->addItems({"All", "Color Only", "Hue Only", "Brightness Only",
                        QString(QChar(CDisableItemCombo::MARKER)) + "Custom"});
    // Must come before the exchange below: its readPanel call fills the row, replace, combine and
    // condition members, which DoDataExchange(false) then shows in the controls.
    attachPreviews();
    // 13.
    DoDataExchange(false);
    chooser_.LoadDefault();
    endCommandIfEngineFailed();
    // 14.
    if (what) {
        // readPanel has already passed on the marked choice, but the combo was not attached at
        // that time, so the choice is given once more after subclassing.
        replace_combo_.SubclassDlgItem(ID_REPLACE_WHAT, this);
        replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    }
    OnTab(0);
    loading_ = false;
    return true;
}

// Runs at opening, and again from OnPictureChanged when a picture appears while no previews are
// active. With a picture the panel gets original, source and result previews; without one, or when
// attaching fails, it gets only the swatch, and source_picture_ stays null.
void CCloneBrushOptionsDlg::attachPreviews() {
    PICTURE* picture = currentPicture();
    PICTURE* source = cloneSource();
    panel_.LoadFromOp(op_, true, true);
    source_picture_ = nullptr;
    // Without a clone source the current picture stands in as the source, so the source and result
    // previews still have something to draw from.
    if (picture && panel_.AttachPreviews(picture, this, source ? source : picture)) {
        source_picture_ = source ? source : picture;
        panel_.SetColor(colour_.get());
        // Loaded a second time because the previews and the colour are in place only now; the
        // first load ran before either was set.
        panel_.LoadFromOp(op_, previewOnly(), true);
    } else {
        panel_.AttachSwatch(this, false);
        panel_.SetColor(colour_.get());
    }
    readPanel();
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, nullptr, true, true);
    panel_.LayoutConnectors(this);
    if (panel_.swatch())
        new app::effect_dialogs::ReleaseFilter(
            panel_.swatch(), [this] { platform::ui::runAbsorbingUserException([this] { OnPickColor(); }); }, true);
}

// The panel holds the settled state. Handlers hand it one change and then take all six values back
// through here, so that whatever the panel settled along with that change reaches the members and
// the marked entry.
void CCloneBrushOptionsDlg::readPanel() {
    panel_.GetSettings(&m_nHue, &m_nSaturation, &m_nBrightness, &m_nReplaceWhat, &m_nCombine, &m_nCondition);
    replace_combo_.SetMarkedChoice(m_nReplaceWhat);
}

// With save true the controls are read into the members, otherwise the members are shown in the
// controls. The opacity and spacing texts are read but not written here, so code that changes
// m_nOpacity or m_nSpacing has to update the edits itself.
void CCloneBrushOptionsDlg::DoDataExchange(bool save) {
    struct Check {
        int id;
        bool* value;
    };
    for (const Check& c : {Check{ID_DARKEN, &m_bDarken}, Check{ID_RANDOM_SPOTS, &m_bRandomSpots},
                           Check{ID_TEXTURE_CHECK, &m_bTexture}}) {
        auto* box = controlAs<QAbstractButton>(c.id);
        if (!box) continue;
        if (save) {
            *c.value = box->isChecked();
        } else {
            // Signals are blocked while a value is shown, so that filling a control does not start
            // the handler meant for the user's click; the combos below do the same.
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
            // A combo without a selection reports -1; the member then keeps its last value. In the
            // other direction, a member outside the item range leaves the combo as it is.
            if (combo->currentIndex() >= 0) *p.value = combo->currentIndex();
        } else if (*p.value >= 0 && *p.value < combo->count()) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(*p.value);
        }
    }
    if (save) {
        panel_.ReadRows(this, &m_nHue, &m_nSaturation, &m_nBrightness);
        // Clamps instead of complaining, since this runs during many handlers. The check that
        // reports a bad number to the user is in ok.
        if (opacity_edit_ && opacity_edit_->hasWindow()) opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (spacing_edit_ && spacing_edit_->hasWindow()) spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, nullptr);
    } else {
        panel_.SetSettings(m_nHue, m_nSaturation, m_nBrightness, m_nReplaceWhat, m_nCombine, m_nCondition);
        panel_.ShowRows(this);
        // The replace group needs both Combine on Replace and a picture; either one missing
        // disables it.
        panel_.EnableReplaceControls(this, m_nCombine == 0 && hasPicture());
        replace_combo_.SetMarkedChoice(m_nReplaceWhat);
    }
}


// The last argument is true for the groups that must be out of the first column. Index 1 passes
// true, false, true, so only the options group stands there.
void CCloneBrushOptionsDlg::OnTab(int index) {
    for (int id : FILL_GROUP) ShiftControl(id, 1, index != 0);
    for (int id : OPTIONS_GROUP) ShiftControl(id, 2, index != 1);
    for (int id : MEDIUM_BRUSH_GROUP) ShiftControl(id, 1, index != 2);
}

void CCloneBrushOptionsDlg::OnMedium() {
    if (loading_ || !picker_) return;
    m_bModified = true;
    // 1. and 2.
    const int index = picker_->GetCurSel();
    const std::string name = mediumNameOf(index);
    if (auto* label = qobject_cast<QLabel*>(control(ID_MEDIUM_NAME))) label->setText(QString::fromStdString(name));
    // The medium decides about the texture and overrides the user's earlier tick. The button and
    // the check box follow, with the box's signals blocked because the texture itself is selected
    // in the next step.
    m_bTexture = mediumTakesTexture(index);
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(m_bTexture);
    if (auto* box = controlAs<QAbstractButton>(ID_TEXTURE_CHECK)) {
        const QSignalBlocker block(box);
        box->setChecked(m_bTexture);
    }
    // 3.
    SelectTextureByName(m_pCurrentTexture ? m_pCurrentTexture->viewName() : nullptr, m_pTextureLibrary, m_bTexture,
                        op_);
    // 4. and 5.
    chooser_.SelectMedium(name.c_str(), m_nEditFlag != 0);
    endCommandIfEngineFailed();
    ApplyMedium();
}

// Takes sizes 1 to 4. When the chooser reports no such preset, nothing is applied, though the pane
// already counts as modified.
void CCloneBrushOptionsDlg::OnPresetSize(int preset) {
    m_bModified = true;
    bool ok = false;
    chooser_.SelectPreset(preset, &ok);
    endCommandIfEngineFailed();
    if (ok) ApplyMedium();
}

// Shared end of OnMedium and OnPresetSize. Tool mode writes the whole record at once. Edit mode
// takes over only Darken and Random Spots here; the brush and the names wait for Apply, and
// opacity and spacing stay as they stand in the edits.
void CCloneBrushOptionsDlg::ApplyMedium() {
    bool has = false;
    chooser_.GetRecord(&record_, &has);
    endCommandIfEngineFailed();
    if (!has || !record_) return;
    // 2. Tool mode: the record's brush, opacity, spacing and names on the
    // tool's operation at once.
    if (!m_nEditFlag && op_) {
        CBrushBox* box = CBrushBox::current();
        if (box) {
            box->selectBrush(static_cast<std::uint8_t>(record_->user_brush[0]),
                             static_cast<std::uint8_t>(record_->user_brush[1]),
                             static_cast<std::uint8_t>(record_->user_brush[2]));
            endCommandIfEngineFailed();
        }
        op_->setDefaultBrush(record_->default_brush[0], record_->default_brush[1], record_->default_brush[2]);
        if (box) {
            box->setCurrentGC(record_->user_path);
            endCommandIfEngineFailed();
        }
        // The record stores transparency in percent, the operation opacity as a fraction: 30
        // becomes (100 - 30) * 0.01 = 0.7. The user opacity below is converted in the same way.
        op_->setDefaultOpacity(static_cast<float>(100 - record_->default_transparency) * 0.01f);
        if (box) {
            box->setCurrentSpacing(record_->user_spacing);
            endCommandIfEngineFailed();
        }
        op_->setDefaultSpacing(record_->default_spacing);
        // The brush box was just given another brush, spacing and path, so the pointer fetched at
        // opening may no longer be the current brush and is read again.
        if (box) box->viewCurrentBrushPtr(&brush_);
        // The Brushes palette shows the brush chosen.
        if (BrushPaletteService* sheet = theSession->viewToolUi()) sheet->refreshBrushSheet();
        op_->setUserBrush(record_->user_brush[0], record_->user_brush[1], record_->user_brush[2]);
        op_->setUserOpacity(static_cast<float>(100 - record_->user_transparency) * 0.01f);
        op_->setUserSpacing(record_->user_spacing);
        op_->setBrushParameter(record_->random_spots);
        copyOpNames(op_, record_->medium_name, record_->preset_name);
        op_->setMediumTransfer(static_cast<char>(chooser_.workingPreset() ? chooser_.workingPreset()->viewFlag(164) : 0));
        endCommandIfEngineFailed();
    }
    // 3.
    m_bDarken = record_->flags[3] != 0;
    if (!m_nEditFlag && op_) op_->setBuildUp(m_bDarken ? TRUE : FALSE);
    m_bRandomSpots = record_->random_spots > 0;
    // 4.
    DoDataExchange(false);
    // Tells Apply that record_ holds a newly chosen medium or preset whose brush and names still
    // have to be written.
    m_bMediumChanged = true;
}

// The pattern shared by the condition handlers: read the controls, hand the change to the panel,
// read back what it settled, show that. Skipping the read-back would leave the controls and the
// panel apart. Without a picture only the modified mark is set.
void CCloneBrushOptionsDlg::OnRows() {
    if (loading_) return;
    m_bModified = true;
    if (!hasPicture()) return;
    DoDataExchange(true);
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, op_, previewOnly(), true);
    readPanel();
    DoDataExchange(false);
    update();
}

void CCloneBrushOptionsDlg::OnReplaceWhat() {
    if (loading_) return;
    m_bModified = true;
    if (!hasPicture()) return;
    DoDataExchange(true);
    panel_.SetReplaceWhat(m_nReplaceWhat, op_, previewOnly(), true);
    readPanel();
    DoDataExchange(false);
    update();
}

void CCloneBrushOptionsDlg::OnCombine() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    // Considers Combine alone; the DoDataExchange(false) further down sets the same controls again
    // and also takes the missing picture into account.
    panel_.EnableReplaceControls(this, m_nCombine == 0);
    panel_.SetCombine(m_nCombine, op_, previewOnly(), true);
    readPanel();
    DoDataExchange(false);
    update();
}

void CCloneBrushOptionsDlg::OnCondition() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    panel_.SetCondition(m_nCondition, op_, previewOnly(), true);
    readPanel();
    DoDataExchange(false);
    update();
}

// PickColor returns null when no colour was chosen, and nothing changes then. The chosen colour is
// duplicated so that colour_ owns its object, and OnRows then has the panel work with the new
// colour and the current rows.
void CCloneBrushOptionsDlg::OnPickColor() {
    if (COLOR* chosen = panel_.PickColor()) {
        COLOR* copy = nullptr;
        chosen->duplicate(&copy);
        endCommandIfEngineFailed();
        if (copy) colour_.reset(copy);
        OnRows();
    }
}

void CCloneBrushOptionsDlg::SetFillColor(COLOR* colour) {
    if (!colour) return;
    panel_.SetColor(colour);
    panel_.SetSources(m_nHue, m_nSaturation, m_nBrightness, op_, true, true);
}

void CCloneBrushOptionsDlg::OnDarken() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    if (!m_nEditFlag && op_) op_->setBuildUp(m_bDarken ? TRUE : FALSE);
}

void CCloneBrushOptionsDlg::OnRandomSpots() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    // Ticking the box means an amount of 50, clearing it 0. A finer amount such as 30 is therefore
    // replaced by 50 once the box is cleared and ticked again. Edit mode leaves the write to
    // Apply.
    if (!m_nEditFlag && op_) op_->setBrushParameter(m_bRandomSpots ? 50 : 0);
}

void CCloneBrushOptionsDlg::OnTextureCheck() {
    if (loading_) return;
    m_bModified = true;
    DoDataExchange(true);
    SetTextureState(m_bTexture, op_);
    // A ticked box without any current texture counts as off, which keeps Apply from switching the
    // texture flag on with nothing to use.
    if (m_bTexture && !m_pCurrentTexture) m_bTexture = false;
}

// A null name means that no texture was chosen: the flag, the check box and the texture state are
// switched off first, and the selection below then runs with the flag already false.
void CCloneBrushOptionsDlg::OnTextureChosen(const char* name, void* library) {
    if (!name) {
        m_bTexture = false;
        if (auto* box = controlAs<QAbstractButton>(ID_TEXTURE_CHECK)) box->setChecked(false);
        SetTextureState(false, op_);
    }
    SelectTextureByName(name, static_cast<TEXTURE_LIBRARY*>(library), m_bTexture, op_);
}

// Opacity, spacing, medium and brush keep their values; only the fill conditions and the three
// check boxes are reset.
void CCloneBrushOptionsDlg::OnDefault() {
    m_nReplaceWhat = m_nCombine = m_nCondition = 0;
    m_nHue = m_nSaturation = m_nBrightness = 0;
    m_bDarken = m_bRandomSpots = m_bTexture = false;
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(false);
    panel_.SetSettings(m_nHue, m_nSaturation, m_nBrightness, m_nReplaceWhat, m_nCombine, m_nCondition);
    // Has to precede the handlers below. Each of them starts by reading the controls into the
    // members, so without this step they would bring the old values back.
    DoDataExchange(false);
    OnReplaceWhat();
    OnCombine();
    OnDarken();
    OnRandomSpots();
    OnTextureCheck();
    m_bModified = true;
}

// The choice comes back through m_bBrushChosen and the chosen slot, family and row. Only the
// thumbnail changes here; Apply passes the three numbers to setBrush.
void CCloneBrushOptionsDlg::OnBrush() {
    CBrushChangeDlg dialog(brush_, this);
    dialog.runModal();
    if (m_bBrushChosen) {
        m_bModified = true;
        showChosenBrushThumbnail(this, brush_);
    }
}

// The value is clamped before the slider follows, so the slider does not get a position outside 0
// to 100. In tool mode it is written at once: an opacity of 40 goes out as 0.4, a spacing of 40 as
// the whole number 40.
void CCloneBrushOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow()) {
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (opacity_slider_) opacity_slider_->SetPos(m_nOpacity);
        if (!m_nEditFlag && op_) op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
    } else if (id == ID_SPACING && spacing_edit_ && spacing_edit_->hasWindow()) {
        spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, nullptr);
        if (spacing_slider_) spacing_slider_->SetPos(m_nSpacing);
        if (!m_nEditFlag && op_) op_->setUserSpacing(m_nSpacing);
    }
    m_bModified = true;
}

// Nothing happens while the pane is hidden or collapsed. With a picture, active previews are only
// refreshed, and inactive ones are attached from scratch; without a picture, active previews have
// their controls disabled.
void CCloneBrushOptionsDlg::OnPictureChanged() {
    if (!isVisible() || (collapseButton() && collapseButton()->GetCheck())) return;
    PICTURE* picture = currentPicture();
    if (picture) {
        panel_.EnableControls(this, true);
        PICTURE* source = cloneSource();
        if (panel_.previewsActive()) {
            // If the clone source is gone, the source and result previews keep their last content
            // and only the original is refreshed.
            if (source) {
                panel_.RefreshSourceAndResult(source->viewDisplayStore());
                source_picture_ = source;
            }
            panel_.RefreshOriginalFromStore(picture->viewDisplayStore());
            return;
        }
        attachPreviews();
        DoDataExchange(false);
        update();
    } else if (panel_.previewsActive()) {
        panel_.EnableControls(this, false);
    }
}

// In tool mode everything has been written already, so OK merely closes the pane. In edit mode a
// value out of range makes CheckRange return true, and the pane stays open without applying
// anything.
void CCloneBrushOptionsDlg::ok() {
    if (!m_nEditFlag) {
        cancel();
        return;
    }
    int opacity = m_nOpacity, spacing = m_nSpacing;
    if (opacity_edit_ && opacity_edit_->hasWindow() &&
        opacity_edit_->CheckRange(0, 100, &opacity, true, opacity_slider_))
        return;
    if (spacing_edit_ && spacing_edit_->hasWindow() &&
        spacing_edit_->CheckRange(0, 100, &spacing, true, spacing_slider_))
        return;
    // Assigned only after both checks have passed, so a bad spacing does not leave a new opacity
    // behind in the members.
    m_nOpacity = opacity;
    m_nSpacing = spacing;
    DoDataExchange(true);
    Apply(true);
    platform::ui::Dialog::ok();
}

void CCloneBrushOptionsDlg::cancel() { CToolOptionsDlg::cancel(); }

void CCloneBrushOptionsDlg::reapply() {
    if (!op_) return;
    ++reapplies_;
    app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
}

// Puts back what the handlers may have changed on the operation while the pane was open. Brush,
// opacity and spacing are absent because edit mode writes them only in the accepted path of Apply.
void CCloneBrushOptionsDlg::restoreOpening() {
    if (!op_) return;
    if (op_->viewAttenuator() != opening_attenuator_) {
        // The working texture is taken only if the operation opened with an attenuator; otherwise
        // null is set, which leaves the operation without one, as at opening.
        TEXTURE* working = opening_attenuator_ ? TakeWorkingTexture() : nullptr;
        op_->setAttenuator(working);
        endCommandIfEngineFailed();
    }
    op_->setTextureFlag(opening_texture_flag_);
    op_->setBuildUp(opening_build_up_);
    op_->setBrushParameter(opening_amount_);
    op_->setFlagsWord(opening_flags_);
    copyOpNames(op_, opening_medium_.c_str(), opening_preset_.c_str());
}

// Writes in edit mode only, and once per pane: applied_ turns a second call into a no-op. OK
// without a modification goes the same way as Cancel, restoring the opening state without
// performing the operation again.
void CCloneBrushOptionsDlg::Apply(bool accept) {
    if (applied_ || !m_nEditFlag) return;
    applied_ = true;
    if (!accept || !m_bModified) {
        restoreOpening();
        backup_colour_.reset();
        backup_.reset();
        return;
    }
    if (!op_) return;
    ENGINE_ROUTINE;
    // 1.
    ATTENUATOR* kept_texture = nullptr;
    // The session's current texture is exchanged for the pane's while the operation is written and
    // performed. The previous one is remembered here and put back in step 10.
    theSession->viewCurrentTexture(&kept_texture);
    if (m_pCurrentTexture) theSession->setCurrentTexture(m_pCurrentTexture);
    endCommandIfEngineFailed();
    // 2.
    panel_.SetReplaceWhat(m_nReplaceWhat, op_, false, true);
    readPanel();
    // 3.
    if (m_bTexture && m_pCurrentTexture) {
        op_->setTextureFlag(TRUE);
    } else {
        SwitchTextureOff(op_);
    }
    endCommandIfEngineFailed();
    // 4.
    op_->setBuildUp(m_bDarken ? TRUE : FALSE);
    op_->setBrushParameter(m_bRandomSpots ? 50 : 0);
    // 5.
    if (m_bMediumChanged && record_) {
        float w = 0.0f, h = 0.0f;
        if (brush_) brush_->viewSize(w, h);
        BRUSH* next = nullptr;
        if (CBrushBox* box = CBrushBox::current())
            box->viewBrush(static_cast<std::uint8_t>(record_->user_brush[0]),
                           static_cast<std::uint8_t>(record_->user_brush[1]),
                           static_cast<std::uint8_t>(record_->user_brush[2]), &next);
        endCommandIfEngineFailed();
        // Starting from the old size means that no extra pass runs when the new brush cannot be
        // found. Going from 40 by 40 to 20 by 40 makes nw < w, so the operation is first performed
        // at opacity 0 with the old, larger brush, before the smaller one replaces it. Step 8 sets
        // the real opacity again.
        float nw = w, nh = h;
        if (next) next->viewSize(nw, nh);
        if (nw < w || nh < h) {
            op_->setOpacity(0.0f);
            reapply();
            endCommandIfEngineFailed();
        }
        op_->setBrush(record_->user_brush[0], record_->user_brush[1], record_->user_brush[2]);
        endCommandIfEngineFailed();
        // Random Spots after a medium change: the record's amount above 1,
        // else 50; unchecked 0.
        op_->setBrushParameter(m_bRandomSpots ? (record_->random_spots > 1 ? record_->random_spots : 50) : 0);
        copyOpNames(op_, record_->medium_name, record_->preset_name);
    }
    // 6.
    if (m_bBrushChosen) op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
    endCommandIfEngineFailed();
    // 7. and 8.
    {
        GEOM_INTERP* interp = nullptr;
        float opacity = 0.0f;
        COLOR* source = nullptr;
        // setBrush may have given the operation another brush object, so brush_ is fetched again.
        // The spacing below and the comparison in step 9 would otherwise work on the old one.
        op_->viewPaintSettings(&interp, &opacity, &source);
        brush_ = dynamic_cast<BRUSH*>(interp);
    }
    op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
    if (brush_) brush_->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
    if (colour_) op_->setColor(colour_.get());
    endCommandIfEngineFailed();
    // 9.
    auto* backup = dynamic_cast<CLONE_OP*>(backup_.get());
    // Textures differ only when both exist and their names differ or one has no name. A texture
    // that is present on one side only is left to the comparison of the texture flags below.
    const bool same_textures = !m_pWorkingTexture || !m_pCurrentTexture ||
                               (m_pWorkingTexture->viewName() && m_pCurrentTexture->viewName() &&
                                std::strcmp(m_pWorkingTexture->viewName(), m_pCurrentTexture->viewName()) == 0);
    // Everything has to match the backup for the new pass to be skipped. A missing backup, brush
    // or colour makes this false, so in doubt the operation is performed again.
    const bool same = backup && brush_ && backup_brush_ && brush_->isEquivalent(backup_brush_) &&
                      op_->isEquivalent(backup) && m_bTexture == (backup->viewTextureFlag() == TRUE) &&
                      backup_colour_ && colour_ && backup_colour_->isEqual(colour_.get()) &&
                      m_bDarken == (backup->viewBuildUp() == TRUE) && same_textures;
    if (!same) reapply();
    // 10. and 11.
    platform::ui::runAbsorbingUserException([kept_texture] {
        // Runs in a wrapper of its own, so that a failure while putting the session's texture back
        // does not keep the backups below from being released.
        theSession->setCurrentTexture(kept_texture);
        endCommandIfEngineFailed();
    });
    backup_colour_.reset();
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
