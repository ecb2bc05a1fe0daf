// The Brushes palette's Fade, Channels and Shape pages.
#include "app/palettes/brush_sheet_pages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::palettes {

namespace {

using platform::ui::ControlKind;

void checkButton(QWidget* page, int id, bool on) {
    if (auto* button = dynamic_cast<QAbstractButton*>(platform::ui::findControl(page, id))) button->setChecked(on);
}

bool isChecked(const QWidget* page, int id) {
    auto* button = dynamic_cast<QAbstractButton*>(platform::ui::findControl(page, id));
    // A missing control, or one that is not a button, counts as unchecked.
    return button && button->isChecked();
}

// Unchecks a radio of an exclusive group.
void uncheckRadio(QAbstractButton* radio) {
    if (!radio || !radio->isChecked()) return;
    QButtonGroup* group = radio->group();
    const bool exclusive = group && group->exclusive();
    // An exclusive QButtonGroup refuses to uncheck its checked button, so exclusivity is lifted
    // for the change and then restored.
    if (exclusive) group->setExclusive(false);
    radio->setChecked(false);
    if (exclusive) group->setExclusive(true);
}

// Group boxes drawn below the controls they hold.
void lowerGroupBoxes(QWidget* page) {
    // The boxes are siblings of the controls they frame, not their parents, so the stacking order
    // decides which is on top and gets the clicks.
    for (QGroupBox* box : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) box->lower();
}

// The current tool's kind and whether it paints with a brush; false
// without a tool (an engine failure is shown and ends the command).
bool currentTool(int* kind, bool* brush_driven) {
    // The two results are written only when true is returned; callers must not use them after
    // false.
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    if (!tool) return false;
    tool->refreshRegionLayer();
    endCommandIfEngineFailed();
    *kind = tool->viewKind();
    *brush_driven = tool->isBrushDriven() != FALSE;
    return true;
}

// A button image drawn for the Shape page: an arrow out of (Extract) or
// into (Apply) a tip.
QPixmap drawTransferBitmap(bool into) {
    QPixmap face(16, 16);
    face.fill(QColor(192, 192, 192));
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 7, 7));
    painter.setPen(QPen(Qt::black, 1.5));
    if (into) {
        painter.drawLine(QPointF(14, 14), QPointF(8, 8));
        painter.drawLine(QPointF(8, 8), QPointF(12, 8));
        painter.drawLine(QPointF(8, 8), QPointF(8, 12));
    } else {
        painter.drawLine(QPointF(8, 8), QPointF(14, 14));
        painter.drawLine(QPointF(14, 14), QPointF(10, 14));
        painter.drawLine(QPointF(14, 14), QPointF(14, 10));
    }
    return face;
}

void registerShapeBitmaps() {
    // The static makes the registration run once, however many pages are built. A bitmap that can
    // already be loaded is left in place, and the drawn one fills in only for a missing one.
    static const bool registered = [] {
        if (platform::ui::loadBitmap(CShapePage::BITMAP_EXTRACT).isNull())
            platform::ui::registerBitmap(CShapePage::BITMAP_EXTRACT, [] { return drawTransferBitmap(false); });
        if (platform::ui::loadBitmap(CShapePage::BITMAP_APPLY).isNull())
            platform::ui::registerBitmap(CShapePage::BITMAP_APPLY, [] { return drawTransferBitmap(true); });
        return true;
    }();
    (void)registered;
}

void setButtonBitmap(QWidget* control, const QPixmap& face) {
    auto* button = dynamic_cast<QAbstractButton*>(control);
    // A null picture leaves the button's present icon alone instead of blanking it.
    if (!button || face.isNull()) return;
    button->setIcon(QIcon(face));
    // Qt draws an icon no larger than the button's icon size, so without this a picture above the
    // style's default would be scaled down.
    button->setIconSize(face.size());
}

}  // namespace

bool CBrushSheetPage::makeWindow() {
    if (made_) return true;
    // The flag is set before showing, so a call arriving while the window is being shown does not
    // show it a second time. Later calls return true at once.
    made_ = true;
    showModeless();
    return isVisible();
}

// ----- Channels

const platform::ui::DialogTemplate& CChannelsPage::dialogTemplate() {
    using namespace platform::ui;
    // The channel radios start disabled to agree with initDialog(), which checks All Channels;
    // SelectChannelMode() enables them.
    static const DialogTemplate t{
        TEMPLATE_ID,
        "Channels",
        210,
        159,
        {
            {-1, ControlKind::GroupBox, "Channel Selection:", {6, 4, 196, 128}, 0},
            {-1, ControlKind::GroupBox, "RGB", {14, 40, 84, 56}, 0},
            {-1, ControlKind::GroupBox, "HSB", {106, 40, 88, 56}, 0},
            {-1, ControlKind::GroupBox, "CMYK", {14, 100, 180, 28}, Hidden},
            {ID_ALL, ControlKind::RadioButton, "&All Channels", {14, 14, 90, 10}, 0},
            {ID_SINGLE, ControlKind::RadioButton, "S&ingle Channel", {14, 26, 90, 10}, 0},
            {-1, ControlKind::Text, "", {0, 0, 0, 0}, Hidden},
            {312, ControlKind::RadioButton, "&Red", {22, 52, 70, 10}, Disabled},
            {313, ControlKind::RadioButton, "&Green", {22, 66, 70, 10}, Disabled},
            {314, ControlKind::RadioButton, "&Blue", {22, 80, 70, 10}, Disabled},
            {1005, ControlKind::RadioButton, "&Hue", {114, 52, 74, 10}, Disabled},
            {1006, ControlKind::RadioButton, "Sa&turation", {114, 66, 74, 10}, Disabled},
            {1007, ControlKind::RadioButton, "Bright&ness", {114, 80, 74, 10}, Disabled},
            {318, ControlKind::RadioButton, "&Cyan", {22, 112, 40, 10}, Hidden | Disabled},
            {319, ControlKind::RadioButton, "&Magenta", {64, 112, 44, 10}, Hidden | Disabled},
            {320, ControlKind::RadioButton, "&Yellow", {110, 112, 40, 10}, Hidden | Disabled},
            {321, ControlKind::RadioButton, "Blac&k", {152, 112, 40, 10}, Hidden | Disabled},
        },
    };
    return t;
}

CChannelsPage::CChannelsPage(QWidget* parent) : CBrushSheetPage(dialogTemplate(), parent) {
    onCommand(ID_ALL, [this] {
        SelectChannelMode(true);
        // SelectChannelMode(true) changes the buttons and stores nothing, so the channel for All
        // Channels is stored here.
        theToolSettings().SetChannel(1);
    });
    onCommand(ID_SINGLE, [this] { SelectChannelMode(false); });
    for (int i = 0; i < CHANNELS; ++i) {
        // The handler runs long after the loop has ended, so it captures a copy of the value and
        // not the loop's index.
        const int value = CHANNEL_VALUES[i];
        onCommand(RADIO_IDS[i], [value] { theToolSettings().SetChannel(value); });
    }
}

bool CChannelsPage::initDialog() {
    lowerGroupBoxes(this);
    // Opening the page sets the button alone; the stored channel stays as it was until the user
    // clicks.
    checkButton(this, ID_ALL, true);
    return true;
}

int CChannelsPage::FindCheckedChannel() const {
    for (int i = 0; i < CHANNELS; ++i)
        if (isChecked(this, RADIO_IDS[i])) return i;
    // CHANNELS stands for "none checked" and is one past the last valid index, so callers must
    // test for it before using the result with RADIO_IDS or CHANNEL_VALUES.
    return CHANNELS;
}

void CChannelsPage::SelectChannelMode(bool allChannels) {
    checkButton(this, allChannels ? ID_ALL : ID_SINGLE, true);
    for (int id : RADIO_IDS)
        if (QWidget* radio = control(id)) radio->setEnabled(!allChannels);
    // The channel radios are disabled but keep their check mark in All Channels mode. Going back
    // to Single Channel therefore finds the earlier choice, say Blue, and stores its channel
    // again.
    if (allChannels) return;
    int index = FindCheckedChannel();
    if (index == CHANNELS) {
        // None checked (the first time after opening): Red is shown, and
        // its channel stored.
        index = 0;
        checkButton(this, RADIO_IDS[0], true);
    }
    theToolSettings().SetChannel(CHANNEL_VALUES[index]);
}

// ----- Fade

const platform::ui::DialogTemplate& CFadePage::dialogTemplate() {
    using namespace platform::ui;
    static const DialogTemplate t{
        TEMPLATE_ID,
        "Fade",
        210,
        169,
        {
            {-1, ControlKind::GroupBox, "Brush Fade:", {6, 6, 196, 50}, 0},
            {ID_ENABLED, ControlKind::CheckBox, "&Enabled", {14, 18, 70, 10}, 0},
            {-1, ControlKind::Text, "&Fade Rate:", {14, 36, 42, 8}, 0},
            {ID_RATE, ControlKind::Edit, "", {58, 34, 28, 12}, 0},
            {ID_SPIN, ControlKind::Text, "", {86, 34, 10, 12}, 0},
            {-1, ControlKind::Text, "%", {100, 36, 10, 8}, 0},
        },
    };
    return t;
}

CFadePage::CFadePage(QWidget* parent) : CBrushSheetPage(dialogTemplate(), parent) {
    onCommand(ID_ENABLED, [this] { OnEnabled(); });
}

CFadePage::~CFadePage() = default;

bool CFadePage::initDialog() {
    lowerGroupBoxes(this);
    edit_ = std::make_unique<CVLIntEdit>();
    if (!edit_->Attach(ID_RATE, this, 1, 100, false, false)) return false;
    // Checked when the page is left, not as the focus moves.
    edit_->m_bNoValidate = 1;
    QObject::connect(edit_.get(), &QLineEdit::textChanged, this, [this] {
        // Text written by SetRate() also raises textChanged; writing_ keeps it from coming back as
        // if the user had typed it.
        if (!writing_) platform::ui::runAbsorbingUserException([this] { OnRateChange(); });
    });
    SetRate(INITIAL_RATE);
    spin_ = new CNotifySpinButton(this);
    if (spin_->Create(ID_SPIN, this)) {
        spin_->SetBuddy(edit_.get());
        spin_->SetRange(1, 100);
        spin_->SetPos(INITIAL_RATE);
    } else {
        // The page goes on without a spin button when it cannot be created. The pointer must then
        // be null, because the other methods test it before use.
        delete spin_;
        spin_ = nullptr;
    }
    UpdateForTool();
    // The page opens with fading off whatever the tool: the edit is disabled and the spin button
    // hidden. UpdateForTool() has just decided whether the box itself can be clicked, and this
    // call leaves that as it is.
    ShowFadeState(false);
    return true;
}

void CFadePage::SetRate(int value) {
    // Out-of-range rates are pulled to the nearest end, so 0 becomes 1 and 250 becomes 100. The
    // rate is kept even when there is no edit window to show it.
    rate_ = std::clamp(value, 1, 100);
    if (edit_ && edit_->hasWindow()) {
        writing_ = true;
        edit_->SetValueText(std::to_string(rate_).c_str());
        writing_ = false;
    }
}

int CFadePage::GetRate() const { return std::clamp(rate_, 1, 100); }

void CFadePage::ShowFadeState(bool state) {
    checkButton(this, ID_ENABLED, state);
    if (edit_ && edit_->hasWindow()) edit_->setEnabled(state);
    // enabled_ has to change together with the check mark, since OnEnabled() reads enabled_ to
    // decide which way to switch.
    enabled_ = state ? 1 : 0;
    if (spin_) spin_->setVisible(state);
}

void CFadePage::OnEnabled() {
    // The new state comes from enabled_, not from the box, and ShowFadeState() then sets the box
    // to match. Fade 0 is stored for off, while rate_ keeps its value: with 40 in the edit, on
    // stores 40, off stores 0 and on again stores 40.
    if (enabled_) {
        ShowFadeState(false);
        theToolSettings().SetFade(0);
    } else {
        ShowFadeState(true);
        theToolSettings().SetFade(GetRate());
    }
}

void CFadePage::OnRateChange() {
    if (!edit_ || !edit_->hasWindow()) return;
    int value = 1;
    edit_->ClampToRange(1, 100, &value, false, nullptr);
    rate_ = std::clamp(value, 1, 100);
    // With fading off the rate is remembered in rate_ alone; storing it would overwrite the 0 that
    // OnEnabled() set.
    if (enabled_) theToolSettings().SetFade(rate_);
}

bool CFadePage::OnKillActive() {
    if (!edit_ || !edit_->hasWindow()) return true;
    int value = rate_;
    // A true answer from CheckRange() means the page may not be left: the value it wrote becomes
    // the rate and the caller gets false. Without an edit window there is nothing to check and
    // leaving is allowed.
    if (edit_->CheckRange(1, 100, &value, true, nullptr)) {
        rate_ = value;
        return false;
    }
    return true;
}

void CFadePage::EnableForTool(bool enable) {
    // The argument governs the box alone. The edit and the spin button follow the check mark, so a
    // disabled but checked box keeps them available.
    if (QWidget* box = control(ID_ENABLED)) box->setEnabled(enable);
    const bool checked = isChecked(this, ID_ENABLED);
    if (edit_ && edit_->hasWindow()) edit_->setEnabled(checked);
    if (spin_) spin_->setVisible(checked);
}

void CFadePage::UpdateForTool() {
    int kind = 0;
    bool brush_driven = false;
    // Without a current tool the controls stay as they were. The kinds listed below are decided
    // outright, and any other kind is enabled when the tool paints with a brush. Kind 54 is
    // disabled here but enabled on the Shape page, so the two lists cannot be merged.
    if (!currentTool(&kind, &brush_driven)) return;
    switch (kind) {
        case 57:
        case 2:
        case 3:
        case 6:
        case 7:
        case 9:
        case 12:
        case 53: EnableForTool(true); break;
        case 13:
        case 54:
        case 55:
        case 88: EnableForTool(false); break;
        default: EnableForTool(brush_driven); break;
    }
}

// ----- Shape

const platform::ui::DialogTemplate& CShapePage::dialogTemplate() {
    using namespace platform::ui;
    // The template is built in code because the positions and ids follow from the loop counters.
    static const DialogTemplate t = [] {
        DialogTemplate made{TEMPLATE_ID, "Shape", 210, 190, {}};
        made.controls.push_back({-1, ControlKind::Text, "Custom", {6, 2, 60, 8}, 0});
        // The slots fill rows of six. Slot 7 is in column 1 of row 1, which puts it at x 6 + 26 =
        // 32 and y 12 + 22 = 34.
        for (int i = 0; i < SLOTS; ++i)
            made.controls.push_back({ID_FIRST_SLOT + i, ControlKind::RadioButton, "",
                                     {6 + (i % 6) * 26, 12 + (i / 6) * 22, 24, 20}, 0});
        made.controls.push_back({ID_EXTRACT, ControlKind::PushButton, "", {164, 12, 20, 20}, BitmapButton});
        made.controls.push_back({ID_APPLY, ControlKind::PushButton, "IDD_XFERUP", {164, 34, 20, 20}, BitmapButton});
        // The order of the labels must match the field indices SIZE, SOFTNESS, ROUNDNESS and
        // ANGLE, because the same f picks the edit's id, the slider's id and the entries of
        // fields_ and preview_.
        const char* labels[4] = {"Si&ze:", "So&ftness:", "&Roundness:", "&Angle:"};
        const char* units[4] = {"Pixels", "%", "%", "o"};
        for (int f = 0; f < 4; ++f) {
            const int y = 60 + f * 16;
            made.controls.push_back({-1, ControlKind::Text, labels[f], {4, y + 2, 42, 8}, 0});
            made.controls.push_back({ID_SIZE + f, ControlKind::Edit, "", {46, y, 22, 12}, 0});
            made.controls.push_back({f == ANGLE ? 1213 : -1, ControlKind::Text, units[f], {70, y + 2, 24, 8}, 0});
            made.controls.push_back({ID_FIRST_SLIDER + f, ControlKind::Text, "", {94, y, 54, 12}, 0});
        }
        made.controls.push_back({ID_PREVIEW, ControlKind::Frame, "", {152, 58, 52, 76}, Sunken});
        return made;
    }();
    return t;
}

CShapePage::CShapePage(QWidget* parent) : CBrushSheetPage(dialogTemplate(), parent) {
    // The bitmaps must be registered before initDialog() loads them for the Extract and Apply
    // buttons.
    registerShapeBitmaps();
    for (int i = 0; i < SLOTS; ++i) {
        const int id = ID_FIRST_SLOT + i;
        onCommand(id, [this, id] { OnSlotClicked(id); });
    }
    onCommand(ID_EXTRACT, [this] { OnExtract(); });
    onCommand(ID_APPLY, [this] { OnApply(); });
    onMessage(::controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t, std::intptr_t second) -> std::intptr_t {
        const auto* notify = reinterpret_cast<const ::controls::ControlNotify*>(second);
        // A slider reports movement through this notification and its release through the command
        // message below, so dragging and dropping reach different methods. Notifications from
        // other controls or with other codes are ignored.
        if (notify && notify->code == NOTIFY_DRAG && notify->id >= ID_FIRST_SLIDER && notify->id < ID_FIRST_SLIDER + 4)
            platform::ui::runAbsorbingUserException([this] { OnSliderDrag(); });
        return 0;
    });
    onMessage(::controls::MSG_CONTROL_COMMAND, [this](std::intptr_t id, std::intptr_t) -> std::intptr_t {
        if (id >= ID_FIRST_SLIDER && id < ID_FIRST_SLIDER + 4)
            platform::ui::runAbsorbingUserException([this] { OnSliderDrop(); });
        return 0;
    });
}

CShapePage::~CShapePage() = default;

bool CShapePage::initDialog() {
    CToolSettings& settings = theToolSettings();
    // The present values of preview_ are the defaults, and they stand when LoadBrushInfo() answers
    // false.
    std::int32_t values[4] = {preview_[0], preview_[1], preview_[2], preview_[3]};
    if (settings.LoadBrushInfo(values, settings.GetShapeKind(), settings.GetActiveRow(), settings.GetBrushIndex()))
        for (int f = 0; f < 4; ++f) preview_[f] = values[f];
    // Two sets of values are kept: fields_ holds what the edits say, preview_ what is drawn. They
    // part when the drawn size is lowered to fit the frame or while a slider is dragged.
    fields_ = preview_;
    for (int f = 0; f < 4; ++f) {
        edits_[f] = std::make_unique<CVLIntEdit>();
        // The angle takes a sign key: its range goes below zero.
        if (!edits_[f]->Attach(ID_SIZE + f, this, FIELD_MIN[f], FIELD_MAX[f], f == ANGLE, false)) return false;
        // Checked when the page is left, not as the focus moves.
        edits_[f]->m_bNoValidate = 1;
    }
    // The sliders come after the edits because each is tied to its edit by id and needs it to
    // exist.
    for (int f = 0; f < 4; ++f) {
        sliders_[f] = new CValueSlider(this);
        if (sliders_[f]->Create(ID_FIRST_SLIDER + f, this, FIELD_MAX[f], FIELD_MIN[f], preview_[f], 0, false, true)) {
            sliders_[f]->SetBuddyEdit(ID_SIZE + f, 0);
        } else {
            delete sliders_[f];
            sliders_[f] = nullptr;
        }
    }
    for (int f = 0; f < 4; ++f) {
        setFieldText(f, fields_[f]);
        // The connections are made last, so nothing written while the edits and sliders were being
        // set up reaches OnFieldChange().
        QObject::connect(edits_[f].get(), &QLineEdit::textChanged, this, [this, f] {
            if (!writing_) platform::ui::runAbsorbingUserException([this, f] { OnFieldChange(f); });
        });
    }
    setButtonBitmap(control(ID_APPLY), platform::ui::loadBitmap(BITMAP_APPLY));
    if (QWidget* apply = control(ID_APPLY)) apply->hide();
    setButtonBitmap(control(ID_EXTRACT), platform::ui::loadBitmap(BITMAP_EXTRACT));
    for (int id : {ID_EXTRACT, ID_APPLY})
        if (QWidget* button = control(id)) button->setToolTip(id == ID_EXTRACT ? QStringLiteral("Extract Brush Shape")
                                                                                : QStringLiteral("Apply Brush Shape"));
    // The preview is a plain frame; the filter lets this page draw into it during the frame's own
    // paint event.
    if (QWidget* preview = control(ID_PREVIEW)) preview->installEventFilter(this);
    // RefreshSlotImages() returns at once while this is false, so it has to be set before the
    // call.
    initialised_ = true;
    RefreshSlotImages();
    CheckSlot(settings.GetBrushIndex());
    ShowApplyButton();
    UpdateForTool();
    return true;
}

void CShapePage::setFieldText(int field, int value) {
    if (!edits_[field] || !edits_[field]->hasWindow()) return;
    // The flag marks the text as the page's own, so the textChanged handler skips it and the value
    // does not come back through OnFieldChange().
    writing_ = true;
    edits_[field]->SetValueText(std::to_string(value).c_str());
    writing_ = false;
}

int CShapePage::sliderPos(int field) const { return sliders_[field] ? sliders_[field]->GetPos() : preview_[field]; }

void CShapePage::RefreshSlotImages() {
    if (!initialised_) return;
    CToolSettings& settings = theToolSettings();
    CBrushBox* box = settings.viewBrushBox();
    for (int i = 0; i < SLOTS; ++i) {
        auto* radio = controlAs<QAbstractButton>(ID_FIRST_SLOT + i);
        const CBrushBox::CELL* cell = box ? box->viewCell(i, settings.GetShapeKind(), settings.GetActiveRow()) : nullptr;
        // A slot without a tip keeps the icon it had. A failure further down also just skips the
        // slot; it is reported once after the loop.
        if (!radio || !cell || !cell->tip) continue;
        std::int32_t w = 0, h = 0;
        PIX_STORE* store = nullptr;
        cell->tip->viewAlphaStore(w, h, store);
        if (statusFailed() || !store || w <= 0 || h <= 0) continue;
        const int side = 22;
        // The last argument is true only for a tip over 22 pixels in either direction: 40 x 10
        // passes true, 16 x 16 false.
        app::controls::CThumbnailBitmap face(store, side, side, 0xFFFFFF, true, w > side || h > side);
        setButtonBitmap(radio, QPixmap::fromImage(face.image()));
    }
    endCommandIfEngineFailed();
    ShowApplyButton();
    update();
}

void CShapePage::CheckSlot(int slot) {
    if (slot < 0 || slot >= SLOTS || !hasWindow()) return;
    // The old mark is cleared through uncheckRadio() before the new one is set. A slot outside the
    // range returns earlier and leaves the marks untouched.
    for (int i = 0; i < SLOTS; ++i) uncheckRadio(controlAs<QAbstractButton>(ID_FIRST_SLOT + i));
    checkButton(this, ID_FIRST_SLOT + slot, true);
}

void CShapePage::ShowApplyButton() {
    if (!hasWindow()) return;
    if (QWidget* apply = control(ID_APPLY)) apply->setVisible(theToolSettings().GetShapeKind() == 2);
}

void CShapePage::EnableControls(bool enable) {
    for (int i = 0; i < SLOTS; ++i)
        if (QWidget* radio = control(ID_FIRST_SLOT + i)) radio->setEnabled(enable);
    for (int id : {ID_EXTRACT, ID_APPLY, ID_PREVIEW, ID_SIZE, ID_SOFTNESS, ID_ROUNDNESS, ID_ANGLE})
        if (QWidget* w = control(id)) w->setEnabled(enable);
    // An entry is null when its slider could not be created in initDialog().
    for (CValueSlider* slider : sliders_)
        if (slider) slider->EnableSlider(enable);
}

void CShapePage::UpdateForTool() {
    int kind = 0;
    bool brush_driven = false;
    // With no current tool nothing changes. Kinds outside the two lists are enabled when the tool
    // paints with a brush.
    if (!currentTool(&kind, &brush_driven)) return;
    switch (kind) {
        case 57:
        case 2:
        case 3:
        case 6:
        case 7:
        case 9:
        case 12:
        case 53:
        case 54: EnableControls(true); break;
        case 13:
        case 55:
        case 88: EnableControls(false); break;
        default: EnableControls(brush_driven); break;
    }
}

void CShapePage::OnSlotClicked(int id) {
    const int slot = id - ID_FIRST_SLOT;
    // The index is stored before the palette is told, so the palette finds the new slot in the
    // settings. The 0 sets this apart from OnApply(), which passes 1 after replacing the brush.
    theToolSettings().SetBrushIndex(slot);
    if (palette_) palette_->OnBrushIndexChanged(slot, 0);
}

void CShapePage::lowerPreviewSize() {
    const QWidget* preview = control(ID_PREVIEW);
    if (!preview) return;
    const int side = std::min(preview->contentsRect().width(), preview->contentsRect().height());
    // Only the drawn size is cut; fields_ keeps the real one. With a frame 70 pixels a side and
    // size 200, preview_ becomes 70 while fields_ stays 200, and DrawPreview() uses the difference
    // to write the number.
    if (preview_[SIZE] > side) preview_[SIZE] = side;
}

void CShapePage::OnFieldChange(int field) {
    if (!edits_[field] || !edits_[field]->hasWindow()) return;
    // During a drag the slider drives the preview through OnSliderDrag(), so text changes that
    // come with it are ignored here.
    if (sliders_[field] && sliders_[field]->dragging()) return;
    int value = FIELD_MIN[field];
    edits_[field]->ClampToRange(FIELD_MIN[field], FIELD_MAX[field], &value, false, sliders_[field]);
    fields_[field] = value;
    preview_[field] = value;
    if (field == ROUNDNESS) lowerPreviewSize();
    DrawPreview();
}

void CShapePage::OnSliderDrag() {
    dragging_ = true;
    preview_[SIZE] = sliderPos(SIZE);
    // The tip is drawn without softness while a slider moves; OnSliderDrop() reads the softness
    // back from its slider. fields_ is not touched until then.
    preview_[SOFTNESS] = 0;
    preview_[ROUNDNESS] = sliderPos(ROUNDNESS);
    preview_[ANGLE] = sliderPos(ANGLE);
    lowerPreviewSize();
    DrawPreview();
}

void CShapePage::OnSliderDrop() {
    dragging_ = false;
    // The release wrote the thumb's value into its edit; an edit already
    // holding that text told nothing, so the fields are read here.
    for (int f = 0; f < 4; ++f)
        if (edits_[f] && edits_[f]->hasWindow())
            edits_[f]->ClampToRange(FIELD_MIN[f], FIELD_MAX[f], &fields_[f], false, nullptr);
    // The size is taken from the field, which undoes the lowering made during the drag.
    preview_[SIZE] = fields_[SIZE];
    preview_[SOFTNESS] = sliderPos(SOFTNESS);
    preview_[ROUNDNESS] = sliderPos(ROUNDNESS);
    preview_[ANGLE] = sliderPos(ANGLE);
    DrawPreview();
}

void CShapePage::DrawPreview() {
    // The tip is made on the first drawing and then reused. Until it exists, OnExtract() and
    // OnApply() return without doing anything.
    if (!tip_) tip_ = std::make_unique<ELLIPSE_BRUSH>();
    const float size = static_cast<float>(preview_[SIZE]);
    tip_->setTipSize(size, size);
    // Softness and roundness are percentages in the fields and fractions in the tip, so 50 becomes
    // 0.5. The angle is passed on unscaled.
    tip_->setSoftness(static_cast<float>(preview_[SOFTNESS]) * 0.01f);
    tip_->setRoundness(static_cast<float>(preview_[ROUNDNESS]) * 0.01f);
    tip_->setAngle(static_cast<float>(preview_[ANGLE]));
    tip_->setSize(0, 0);
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip_->viewAlphaStore(w, h, store);
    // The tip has taken the new values by now, so it is up to date for OnApply() even when there
    // is no frame to draw in.
    QWidget* preview = control(ID_PREVIEW);
    if (!preview) return;
    const QRect client = preview->contentsRect();
    if (client.isEmpty()) return;
    if (statusFailed() || !store) {
        // Nothing drawn; the failure is shown once the paint is over.
        image_ = QImage();
        size_written_ = false;
        preview->update();
        // This can run inside the frame's paint event, where opening a message would start
        // painting within painting. The queued call waits until control is back in the event loop.
        QMetaObject::invokeMethod(this, [] { platform::ui::runAbsorbingUserException(endCommandIfEngineFailed); },
                                  Qt::QueuedConnection);
        return;
    }
    const bool too_big = std::max(w, 0) > client.width() || std::max(h, 0) > client.height();
    app::controls::CThumbnailBitmap thumbnail(store, client.width(), client.height(), 0xFFFFFF, true, too_big);
    image_ = thumbnail.image().convertToFormat(QImage::Format_RGB32);
    // The number is written when the tip is not shown at its true size, either because its image
    // exceeds the frame or because lowerPreviewSize() cut it. It is the size from fields_, so a
    // size of 200 reads 200 in a 70 pixel frame.
    size_written_ = too_big || preview_[SIZE] < fields_[SIZE];
    if (size_written_) {
        QPainter painter(&image_);
        painter.setFont(preview->font());
        painter.setPen(QColor::fromRgb(SIZE_TEXT));
        painter.drawText(image_.rect(), Qt::AlignCenter, QString::number(fields_[SIZE]));
    }
    preview->update();
}

bool CShapePage::eventFilter(QObject* watched, QEvent* event) {
    QWidget* preview = control(ID_PREVIEW);
    if (watched == preview && event->type() == QEvent::Paint) {
        if (image_.isNull() && initialised_) {
            // The first paint makes the tip.
            platform::ui::runAbsorbingUserException([this] { DrawPreview(); });
        }
        // Qt allows painting on a widget only during that widget's paint event, which is why the
        // image is drawn from this filter. Returning false lets the frame go on to paint itself,
        // and the image stays within its contents rectangle, clear of the border.
        QPainter painter(preview);
        if (!image_.isNull()) painter.drawImage(preview->contentsRect().topLeft(), image_);
        return false;
    }
    return CBrushSheetPage::eventFilter(watched, event);
}

void CShapePage::OnExtract() {
    CBrushBox* box = theToolSettings().viewBrushBox();
    BRUSH* current = nullptr;
    if (box) box->viewCurrentBrushPtr(&current);
    endCommandIfEngineFailed();
    if (!current || !tip_) return;
    // Only an elliptic tip copies itself into the preview tip.
    current->copyParamsTo(tip_.get());
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip_->viewAlphaStore(w, h, store);
    float softness = 0.0f, roundness = 1.0f, angle = 0.0f;
    tip_->viewSoftness(softness);
    tip_->viewRoundness(roundness);
    tip_->viewAngle(angle);
    // The fractions are turned back into whole percentages by truncation, so 0.75 gives 75. The
    // order must follow the field indices, since the loop below looks values up by them.
    const int values[4] = {static_cast<int>(std::trunc(tip_->viewTipSize())), static_cast<int>(std::trunc(softness * 100.0f)),
                           static_cast<int>(std::trunc(roundness * 100.0f)), static_cast<int>(std::trunc(angle))};
    for (int f : {SIZE, ROUNDNESS, SOFTNESS, ANGLE}) {
        // Both sets take the value, so the preview starts out equal to the fields. setFieldText()
        // writes the text without setting off OnFieldChange(), and the tip is drawn after the
        // loop.
        preview_[f] = fields_[f] = values[f];
        if (sliders_[f]) sliders_[f]->SetPos(values[f]);
        setFieldText(f, values[f]);
    }
    DrawPreview();
}

void CShapePage::OnApply() {
    const int slot = theToolSettings().GetBrushIndex();
    if (!tip_) return;
    CBrushBox* box = theToolSettings().viewBrushBox();
    if (!box) return;
    box->replaceCurrentBrush(tip_.get(), control(ID_FIRST_SLOT + slot));
    // A failed replacement ends the command here, before the slot pictures are refreshed and the
    // palette is told of a change.
    endCommandIfEngineFailed();
    RefreshSlotImages();
    if (palette_) palette_->OnBrushIndexChanged(slot, 1);
}

bool CShapePage::OnKillActive() {
    for (int f = 0; f < 4; ++f) {
        if (!edits_[f] || !edits_[f]->hasWindow()) continue;
        int value = fields_[f];
        // The first field that CheckRange() answers true for stops the loop and keeps the page
        // open. Its corrected value goes into both sets, and the later fields are checked on the
        // next attempt to leave.
        if (edits_[f]->CheckRange(FIELD_MIN[f], FIELD_MAX[f], &value, true, sliders_[f])) {
            fields_[f] = preview_[f] = value;
            return false;
        }
    }
    return true;
}

}  // namespace app::palettes
