/*
 * Edits the settings of a raster op that makes, reveals or fetches an image clip: a condition or
 * two pixel ranges, a combine mode, a source for each of H, S and B, a colour and an opacity. The
 * constructor takes the op passed in, or a cached one chosen by mode, and copies its values into
 * members; a refusal there keeps the dialog from opening. initDialog shows the members, the
 * handlers keep members, controls and condition panel in step, and ok checks the numbers before
 * Apply writes them back. A passed op is changed in place, while a cached one is performed through
 * the session with the foreground colour and brush opacity lent to it for that time. The rasterize
 * form adds a JPEG quality to the same path.
 */
#include "app/dialogs/libraries/image_clip_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CImageClipDlg;
using R = CRasterizeClipDlg;

// The order is shared by edits_[0..3] and by the value arrays in initDialog and ok, and
// OnRangeEdit finds its edit by the position here, so all of them must be reordered together.
constexpr int RANGE_EDITS[4] = {D::ID_SEL_MIN, D::ID_SEL_MAX, D::ID_BG_MIN, D::ID_BG_MAX};
// Each channel's group: its radio in the Color, Selection and Background
// rows (the source is the index in the group).
constexpr int GROUPS[3][3] = {{1204, 1013, 1016}, {1205, 1014, 1017}, {1206, 1015, 1018}};
// The replace-what presets of the three-row form.
constexpr int PRESETS[4][3] = {{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 1}};

constexpr platform::ui::StringEntry IMAGE_CLIP_STRINGS[] = {
    {D::STR_REVEAL_CAPTION, "Reveal Image Clip"},
    {4256, "Reveal"},
};

// Gives the Replace What index for three sources, or 4, the "Custom" entry, when no preset
// matches. For example 1, 1, 2 gives 1 ("Color Only"), while 0, 1, 1 gives 4.
int presetOf(int h, int s, int b) {
    for (int i = 0; i < 4; ++i)
        if (PRESETS[i][0] == h && PRESETS[i][1] == s && PRESETS[i][2] == b) return i;
    return 4;
}

// The shared controls (both templates) at the rows of the Rasterize
// template; extra (the JPEG pair or the fetch source) go below.
void addShared(DialogTemplate& t, const char* opacity_label) {
    using platform::ui::Sunken;
    // Ids of -1 mark labels and group boxes that no code looks up later.
    auto add = [&t](int id, ControlKind kind, const char* text, platform::ui::DialogRect r, std::uint32_t style = 0) {
        t.controls.push_back({id, kind, text, r, style});
    };
    // These two radios act as one choice, held in condition_kind_: 0 for the condition list, 1 for
    // the pixel ranges. applyEnablingRules switches off the side not chosen.
    add(D::ID_CONDITION_KIND, ControlKind::RadioButton, "&Condition:", {7, 8, 64, 10});
    add(D::ID_COLOR_RANGE, ControlKind::RadioButton, "Color &Range:", {7, 24, 70, 10});
    add(D::ID_CONDITION, ControlKind::ComboBox, "", {76, 6, 70, 60});
    add(-1, ControlKind::Text, "Selection Pixel Range", {14, 38, 120, 8});
    add(-1, ControlKind::Text, "M&in.", {14, 50, 18, 8});
    add(D::ID_SEL_MIN, ControlKind::Edit, "", {32, 48, 22, 12});
    add(D::ID_SEL_SLIDER, ControlKind::Frame, "", {60, 50, 64, 8});
    add(-1, ControlKind::Text, "M&ax.", {128, 50, 18, 8});
    add(D::ID_SEL_MAX, ControlKind::Edit, "", {146, 48, 22, 12});
    add(-1, ControlKind::Text, "Background Pixel Range", {14, 66, 120, 8});
    add(-1, ControlKind::Text, "Mi&n.", {14, 78, 18, 8});
    add(D::ID_BG_MIN, ControlKind::Edit, "", {32, 76, 22, 12});
    add(D::ID_BG_SLIDER, ControlKind::Frame, "", {60, 78, 64, 8});
    add(-1, ControlKind::Text, "Ma&x.", {128, 78, 18, 8});
    add(D::ID_BG_MAX, ControlKind::Edit, "", {146, 76, 22, 12});
    add(-1, ControlKind::GroupBox, "Co&mbine:", {176, 4, 60, 28});
    add(D::ID_COMBINE, ControlKind::ComboBox, "", {180, 14, 52, 60});
    add(-1, ControlKind::GroupBox, "Replace &What?:", {240, 4, 64, 28});
    add(D::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {244, 14, 56, 70});
    // The row labels, then the three channel groups (a group's radios
    // follow one another; a label between two groups parts them).
    add(-1, ControlKind::Text, "Color", {176, 40, 48, 8});
    add(-1, ControlKind::Text, "Selection", {176, 54, 48, 8});
    add(-1, ControlKind::Text, "Background", {176, 68, 48, 8});
    const char* names[3] = {"H", "S", "B"};
    // Columns lie 20 units apart and rows 14, so that each row meets its label at 40, 54 or 68.
    // The S radio of the Background row, channel 1 and row 2, is id 1017 at (246, 68).
    for (int channel = 0; channel < 3; ++channel) {
        for (int row = 0; row < 3; ++row)
            add(GROUPS[channel][row], ControlKind::RadioButton, names[channel], {226 + 20 * channel, 40 + 14 * row, 18, 10});
        add(-1, ControlKind::Text, "", {0, 0, 0, 0});
    }
    add(D::ID_SWATCH, ControlKind::Frame, "", {176, 84, 20, 14}, Sunken);
    add(D::ID_SOURCE_PREVIEW, ControlKind::Frame, "", {200, 84, 26, 24}, Sunken);
    add(D::ID_ORIGINAL_PREVIEW, ControlKind::Icon, "#6178", {230, 84, 26, 24}, Sunken);
    add(D::ID_RESULT_PREVIEW, ControlKind::Frame, "", {260, 84, 26, 24}, Sunken);
    add(D::ID_LINKS, ControlKind::Frame, "Link Lines", {288, 38, 18, 44});
    add(-1, ControlKind::Text, opacity_label, {7, 98, 30, 8});
    add(D::ID_OPACITY, ControlKind::Edit, "", {40, 96, 22, 12});
    add(D::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, 98, 80, 8});
    add(-1, ControlKind::Text, "%", {162, 98, 8, 8});
}

const DialogTemplate& rasterizeTemplate() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for every dialog made from it.
    static const DialogTemplate t = [] {
        DialogTemplate d{R::TEMPLATE_ID, "Rasterize to Image Clip", 310, 169, {}};
        addShared(d, "&Opacity ");
        d.controls.push_back({R::ID_JPEG, ControlKind::CheckBox, "&JPEG Compression", {7, 120, 90, 10}, 0});
        d.controls.push_back({-1, ControlKind::Text, "Image &Quality:", {104, 121, 60, 8}, 0});
        d.controls.push_back({R::ID_QUALITY, ControlKind::ComboBox, "", {166, 119, 60, 60}, 0});
        d.controls.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {148, 148, 48, 14}, platform::ui::Default});
        d.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {200, 148, 48, 14}, 0});
        d.controls.push_back({D::ID_DEFAULT, ControlKind::PushButton, "&Default", {252, 148, 48, 14}, 0});
        return d;
    }();
    return t;
}

// A control that the template lacks, or that is no button, counts as unchecked; the two setters
// below pass over a missing control likewise, so callers need not test for it.
bool isChecked(const platform::ui::Dialog& d, int id) {
    auto* b = d.controlAs<QAbstractButton>(id);
    return b && b->isChecked();
}
void setChecked(const platform::ui::Dialog& d, int id, bool on) {
    if (auto* b = d.controlAs<QAbstractButton>(id)) b->setChecked(on);
}
void enableControl(const platform::ui::Dialog& d, int id, bool on) {
    if (QWidget* w = d.control(id)) w->setEnabled(on);
}

// The cached ops as prepared last, so that a new session's (new objects)
// are prepared again.
RASTER_OP* the_prepared_clip_op = nullptr;

}  // namespace

// Gives the session's cached ops their starting modes and full pixel ranges, once for each new
// ClipOp object. Later calls return early, so settings that a dialog has since written into these
// ops last from one use to the next.
void CImageClipDlg::PrepareCachedOps() {
    auto* clip = viewCachedObjectAs<RASTER_OP>("ClipOp");
    if (!clip || clip == the_prepared_clip_op) return;
    for (const char* getter : {"ClipOp", "LowResClipOp", "RevealOp", "LowResRevealOp", "LensTransformEffectOp"}) {
        auto* op = viewCachedObjectAs<RASTER_OP>(getter);
        // A cached op that cannot be had is passed over, and the others are still prepared.
        if (!op) continue;
        op->setModeByte(0, 1);
        op->setModeByte(1, 0);
        op->setModeByte(2, 0);
        op->setModeByte(3, 0);
        // The four colour bytes of the op hold the ranges, not a colour: selection minimum and
        // maximum, then background minimum and maximum. 0, 255, 0, 255 is therefore the full range
        // for both.
        op->GRAPHIST_GI_OP::setColor(0, 255, 0, 255);
    }
    // Noted only after the loop, and by the ClipOp pointer alone, which stands for the whole set
    // of ops.
    the_prepared_clip_op = clip;
}

// A UserException thrown while the op is looked up or the user is asked does not leave the
// constructor: it sets refused_, and DoModal then returns -1 without showing anything. op_ may
// still be null in that case, so a derived constructor has to test it.
CImageClipDlg::CImageClipDlg(const DialogTemplate& dialog_template, QWidget* parent, RASTER_OP* op, int mode,
                             bool editing)
    : platform::ui::Dialog(dialog_template, parent), op_(op), mode_(mode), editing_(editing) {
    // Registered before anything loads a string, since initDialog reads the reveal caption from
    // this table.
    platform::ui::addStrings(IMAGE_CLIP_STRINGS);
    refused_ = !platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        theSession->viewCurrentPicture(&picture_);
        // Remembered because op_ is filled in below for the cached case too. Later code needs the
        // difference: Apply chooses between changing and performing the op by it, and OnDefault
        // resets the opacity only for a passed op.
        op_given_ = op_ != nullptr;
        if (!op_given_) {
            PrepareCachedOps();
            if (mode_ == REVEAL) op_ = viewCachedObjectAs<RASTER_OP>("RevealOp");
            else if (mode_ == FETCH) op_ = viewCachedObjectAs<RASTER_OP>("LensTransformEffectOp");
            else op_ = viewCachedObjectAs<RASTER_OP>("ClipOp");
            if (!op_) throw platform::ui::UserException{};
            // Making a new clip needs a region to rasterize, taken from the selection itself in
            // mode 1 or from its first lens in mode 2. With neither there is a message and the
            // dialog is refused.
            if (mode_ == RASTERIZE) {
                SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
                REGION* region = nullptr;
                if (selection && selection->viewMode() == 1) region = selection->viewRegion();
                else if (selection && selection->viewMode() == 2 && selection->viewFirstLens())
                    region = selection->viewFirstLens()->viewRegion();
                if (!region) {
                    // The text is shown directly when the string table has it; otherwise the
                    // session's own message box is asked for the same number.
                    if (const char* text = platform::ui::findString(MSG_SELECTION))
                        theSession->viewMessageService()->showMessage(text);
                    else theSession->showMessageBox(MSG_SELECTION, -1, 0);
                    throw platform::ui::UserException{};
                }
                // Both questions must be answered yes when they apply, the one for a text region
                // and the one for a picture with suspended updates. A no refuses the dialog before
                // the op is touched.
                Boolean answer = TRUE;
                if (region->isText()) {
                    theSession->askUser(MSG_TEXT, &answer, 5240, 0);
                    if (!answer) throw platform::ui::UserException{};
                }
                if (picture_->isUpdatesSuspended()) {
                    theSession->askUser(MSG_SUSPENDED, &answer, 5249, 0);
                    if (!answer) throw platform::ui::UserException{};
                }
            }
        }
        float opacity = 1.0f;
        // A passed op supplies its own opacity and colour. A cached op starts from the current
        // foreground colour and brush opacity, and these are saved here because Apply changes them
        // for the operation and has to put them back.
        if (op_given_) {
            GEOM_INTERP* interp = nullptr;
            COLOR* colour = nullptr;
            op_->viewPaintSettings(&interp, &opacity, &colour);
            colour_ = colour;
            if (picture_) picture_->softCommit();
            endCommandIfEngineFailed();
        } else {
            colour_ = theSession->viewForegroundColor();
            if (colour_) colour_->getRGB(&saved_rgb_[0], &saved_rgb_[1], &saved_rgb_[2]);
            if (CBrushBox* box = theToolSettings().viewBrushBox()) saved_opacity_ = box->viewCurrentOpacity();
            opacity = saved_opacity_;
        }
        // The half makes the cast round to the nearest percent instead of cutting off: 0.756 gives
        // 75.6, then 76.1, and so 76.
        opacity_pct_ = static_cast<int>(opacity * 100.0f + 0.5f);
        // Mode byte 2 holds the condition, and its value 3 means that the pixel ranges are used
        // instead. Apply writes the same value back.
        condition_kind_ = op_->viewModeByte(2) == 3 ? 1 : 0;
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        // Reads the ranges from the colour bytes in the order in which Apply stores them; changing
        // one side alone would swap limits.
        op_->GRAPHIST_GI_OP::viewColor(&r, &g, &b, &a);
        sel_min_ = r;
        sel_max_ = g;
        bg_min_ = b;
        bg_max_ = a;
    });
    initialising_ = true;
    onCommand(ID_CONDITION_KIND, [this] { OnConditionKind(0); });
    onCommand(ID_COLOR_RANGE, [this] { OnConditionKind(1); });
    onCommand(ID_DEFAULT, [this] { OnDefault(); });
    for (const auto& group : GROUPS)
        for (int id : group) onCommand(id, [this] { OnRow(); });
}

CImageClipDlg::~CImageClipDlg() = default;

int CImageClipDlg::DoModal() { return refused_ ? -1 : runModal(); }

// Gives the condition as the op and the panel take it: 3 while the pixel ranges are chosen, else
// the list index 0..2. condition_ itself keeps the list's choice, so switching back to the list
// finds it again.
void CImageClipDlg::settings(int* condition) const { *condition = condition_kind_ == 1 ? 3 : condition_; }

void CImageClipDlg::showRows() {
    const int values[3] = {hue_, saturation_, brightness_};
    for (int channel = 0; channel < 3; ++channel)
        for (int row = 0; row < 3; ++row) setChecked(*this, GROUPS[channel][row], values[channel] == row);
}

// A channel without a checked radio keeps its earlier source, as nothing is written for it.
void CImageClipDlg::readRows() {
    int* values[3] = {&hue_, &saturation_, &brightness_};
    for (int channel = 0; channel < 3; ++channel)
        for (int row = 0; row < 3; ++row)
            if (isChecked(*this, GROUPS[channel][row])) *values[channel] = row;
}

// Runs in a fixed order: edits attached, sliders tied to them, panel loaded from the op, members
// taken from the panel, controls filled, and handlers connected last. Filling the controls before
// the panel has been read would show stale sources and modes.
bool CImageClipDlg::initDialog() {
    if (refused_) return false;
    initialising_ = true;
    for (int i = 0; i < 4; ++i) {
        // The edits are attached before the sliders, which are given the ids of these edits as
        // their buddies.
        edits_[static_cast<std::size_t>(i)] = new CVLIntEdit;
        if (!edits_[static_cast<std::size_t>(i)]->Attach(static_cast<unsigned>(RANGE_EDITS[i]), this, 0, 255, false, false))
            return false;
    }
    edits_[4] = new CVLIntEdit;
    if (!edits_[4]->Attach(ID_OPACITY, this, 0, 100, false, false)) return false;
    if (mode_ == REVEAL) setWindowTitle(platform::ui::loadString(STR_REVEAL_CAPTION));
    if (control(ID_OPACITY_SLIDER)) {
        opacity_slider_ = new CPointerSlider;
        if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, opacity_pct_, 0))
            opacity_slider_->SetBuddyEdit(ID_OPACITY, false);
    }
    sel_slider_ = new CDualRangeSlider;
    bg_slider_ = new CDualRangeSlider;
    if (sel_slider_->Create(ID_SEL_SLIDER, this, 255, 0, sel_min_, sel_max_, 0)) sel_slider_->SetBuddyEdits(ID_SEL_MIN, ID_SEL_MAX);
    if (bg_slider_->Create(ID_BG_SLIDER, this, 255, 0, bg_min_, bg_max_, 0)) bg_slider_->SetBuddyEdits(ID_BG_MIN, ID_BG_MAX);
    if (auto* c = controlAs<QComboBox>(ID_CONDITION)) c->addItems({"Always", "If Lighter", "If Darker"});
    if (auto* c = controlAs<QComboBox>(ID_COMBINE)) c->addItems({"Blend", "Subtract", "Add"});
    if (auto* c = controlAs<QComboBox>(ID_REPLACE_WHAT))
        c->addItems({"All", "Color Only", "Hue Only", "Brightness Only", QString(QChar(0xA5)) + "Custom"});
    bool ok = platform::ui::runAbsorbingUserException([&] {
        panel_.AttachPreviews(picture_, this, ID_ORIGINAL_PREVIEW, ID_RESULT_PREVIEW, ID_SWATCH, ID_SOURCE_PREVIEW,
                              static_cast<PIX_STORE*>(nullptr));
        // The swatch gets its colour before the op is loaded; a null colour_ leaves the panel's
        // own in place.
        if (colour_) panel_.SetColor(colour_);
        // The callback is run from Qt's event handling, through which no exception may pass, so a
        // UserException from OnSwatch is absorbed right here.
        if (panel_.swatch())
            new app::effect_dialogs::ReleaseFilter(
                panel_.swatch(), [this] { platform::ui::runAbsorbingUserException([this] { OnSwatch(); }); }, true);
        // LoadFromOp has to come first, since GetSettings then copies the panel's values into the
        // members that the controls are filled from.
        panel_.LoadFromOp(op_, true, true);
        panel_.GetSettings(&hue_, &saturation_, &brightness_, &replace_what_, &combine_, &condition_);
        // The radio ids go in by row as Background, Color, Selection, which is not the row order
        // of GROUPS.
        panel_.LayoutConnectors(this, CFillConditionPanel::ConnectorIds{ID_LINKS,
                                                                        {GROUPS[0][2], GROUPS[1][2], GROUPS[2][2]},
                                                                        {GROUPS[0][0], GROUPS[1][0], GROUPS[2][0]},
                                                                        {GROUPS[0][1], GROUPS[1][1], GROUPS[2][1]}});
    });
    // The panel can hand back 3 for an op that uses pixel ranges, but the list has only the
    // entries 0..2. The range choice is already held by condition_kind_, so the list falls back to
    // "Always".
    if (condition_ == 3) condition_ = 0;
    writing_ = true;
    // The fetch dialog pushes the values itself after its own set-up.
    const bool push = mode_ != FETCH;
    if (auto* c = controlAs<QComboBox>(ID_CONDITION)) c->setCurrentIndex(condition_);
    if (auto* c = controlAs<QComboBox>(ID_COMBINE)) c->setCurrentIndex(combine_);
    if (auto* c = controlAs<QComboBox>(ID_REPLACE_WHAT)) c->setCurrentIndex(replace_what_);
    setChecked(*this, condition_kind_ == 1 ? ID_COLOR_RANGE : ID_CONDITION_KIND, true);
    showRows();
    const int range_values[4] = {sel_min_, sel_max_, bg_min_, bg_max_};
    if (push) {
        for (int i = 0; i < 4; ++i) edits_[static_cast<std::size_t>(i)]->setText(QString::number(range_values[i]));
        edits_[4]->setText(QString::number(opacity_pct_));
    }
    writing_ = false;
    applyEnablingRules();
    int condition = 0;
    settings(&condition);
    panel_.ComputeResult(hue_, saturation_, brightness_, combine_, condition);
    // Connected only after the edits have been filled, so the first values do not run the
    // handlers. From here on, code that rewrites an edit sets writing_ to keep its handler quiet.
    for (int id : RANGE_EDITS)
        if (auto* e = controlAs<QLineEdit>(id))
            QObject::connect(e, &QLineEdit::textChanged, this, [this, id] {
                if (!writing_) OnRangeEdit(id);
            });
    QObject::connect(edits_[4], &QLineEdit::textChanged, this, [this] {
        if (!writing_) OnOpacityEdit();
    });
    // The signal activated comes from a choice by the user and not from setCurrentIndex, so the
    // handlers may set these lists without being called again.
    if (auto* c = controlAs<QComboBox>(ID_CONDITION))
        QObject::connect(c, &QComboBox::activated, this, [this] { OnConditionList(); });
    if (auto* c = controlAs<QComboBox>(ID_COMBINE))
        QObject::connect(c, &QComboBox::activated, this, [this] { OnCombineList(); });
    if (auto* c = controlAs<QComboBox>(ID_REPLACE_WHAT))
        QObject::connect(c, &QComboBox::activated, this, [this] { OnReplaceWhatList(); });
    initialising_ = false;
    return ok || true;
}

// Keeps two rules: the range edits and sliders are open only for the pixel ranges and the
// condition list only without them; Replace What, the swatch and the channel radios are open only
// for "Blend", index 0. It must run after each change of condition_kind_ or combine_.
void CImageClipDlg::applyEnablingRules() {
    const bool range = condition_kind_ == 1;
    for (int id : RANGE_EDITS) enableControl(*this, id, range);
    if (sel_slider_) sel_slider_->setEnabled(range);
    if (bg_slider_) bg_slider_->setEnabled(range);
    enableControl(*this, ID_CONDITION, !range);
    const bool blend = combine_ == 0;
    enableControl(*this, ID_REPLACE_WHAT, blend);
    enableControl(*this, ID_SWATCH, blend);
    for (const auto& group : GROUPS)
        for (int id : group) enableControl(*this, id, blend);
}

void CImageClipDlg::OnConditionKind(int kind) {
    if (kind != condition_kind_) setModified();
    condition_kind_ = kind;
    applyEnablingRules();
}

void CImageClipDlg::OnConditionList() {
    auto* c = controlAs<QComboBox>(ID_CONDITION);
    if (!c) return;
    // currentIndex is -1 when nothing is chosen, and the lower bound turns that into the first
    // entry.
    condition_ = std::max(0, c->currentIndex());
    setModified();
    panel_.SetCondition(condition_, op_, true, true);
    int condition = 0;
    settings(&condition);
    panel_.SetSettings(hue_, saturation_, brightness_, replace_what_, combine_, condition);
}

void CImageClipDlg::OnCombineList() {
    auto* c = controlAs<QComboBox>(ID_COMBINE);
    if (!c) return;
    combine_ = std::max(0, c->currentIndex());
    setModified();
    applyEnablingRules();
    panel_.SetCombine(combine_, op_, true, true);
    int condition = 0;
    settings(&condition);
    panel_.SetSettings(hue_, saturation_, brightness_, replace_what_, combine_, condition);
}

void CImageClipDlg::OnReplaceWhatList() {
    auto* c = controlAs<QComboBox>(ID_REPLACE_WHAT);
    if (!c) return;
    // Choosing the entry already shown changes nothing and does not mark the dialog as modified.
    const int index = c->currentIndex();
    if (index == replace_what_ || index < 0) return;
    replace_what_ = index;
    if (index >= 4) return;  // "Custom" only records the index
    setModified();
    // The preset sets all three sources, and the radios follow. "Hue Only", index 2, gives 1, 2,
    // 2: hue from the Selection row, saturation and brightness from Background.
    hue_ = PRESETS[index][0];
    saturation_ = PRESETS[index][1];
    brightness_ = PRESETS[index][2];
    showRows();
    panel_.SetReplaceWhat(index, op_, true, true);
    int condition = 0;
    settings(&condition);
    panel_.SetSettings(hue_, saturation_, brightness_, replace_what_, combine_, condition);
    update();
}

// The reverse of OnReplaceWhatList: the radios are read and the list is set to the matching preset
// or to "Custom". Without a picture the new sources are still recorded, but neither the list nor
// the panel is updated.
void CImageClipDlg::OnRow() {
    readRows();
    setModified();
    if (!picture_) return;
    replace_what_ = presetOf(hue_, saturation_, brightness_);
    writing_ = true;
    if (auto* c = controlAs<QComboBox>(ID_REPLACE_WHAT)) c->setCurrentIndex(replace_what_);
    writing_ = false;
    panel_.SetSources(hue_, saturation_, brightness_, op_, true, true);
    int condition = 0;
    settings(&condition);
    panel_.SetSettings(hue_, saturation_, brightness_, replace_what_, combine_, condition);
    update();
}

void CImageClipDlg::OnSwatch() {
    // A null result means that no colour was picked, and the former one stays.
    if (COLOR* picked = panel_.PickColor()) colour_ = picked;
    OnRow();
}

// Serves all four range edits. The references bind to the members of the row concerned, so writing
// low or high changes the dialog's values directly.
void CImageClipDlg::OnRangeEdit(int id) {
    const bool selection = id == ID_SEL_MIN || id == ID_SEL_MAX;
    const bool minimum = id == ID_SEL_MIN || id == ID_BG_MIN;
    CDualRangeSlider* slider = selection ? sel_slider_ : bg_slider_;
    int& low = selection ? sel_min_ : bg_min_;
    int& high = selection ? sel_max_ : bg_max_;
    CVLIntEdit* edit = edits_[static_cast<std::size_t>(std::find(std::begin(RANGE_EDITS), std::end(RANGE_EDITS), id) -
                                                       std::begin(RANGE_EDITS))];
    // When the text changed because the slider was dragged, the slider already holds the value. It
    // is taken from there and the flag cleared, without limiting the edit or setting the slider
    // again in the middle of a drag.
    if (slider && slider->IsDragged()) {
        slider->ClearDragged();
        (minimum ? low : high) = minimum ? slider->GetLow() : slider->GetHigh();
        if (!initialising_) setModified();
        return;
    }
    int value = 0;
    // Limiting the value may rewrite the edit's text, which would call this handler again;
    // writing_ stops that.
    writing_ = true;
    // Each limit is bounded by its partner, so that the minimum cannot pass the maximum. With high
    // at 200 a typed minimum of 230 is checked against 0..200, and with low at 50 a maximum is
    // checked against 50..255.
    if (minimum) edit->ClampToRange(0, std::min(high, 255), &value, true, nullptr);
    else edit->ClampToRange(low, 255, &value, true, nullptr);
    writing_ = false;
    (minimum ? low : high) = value;
    if (slider) slider->SetValues(&low, &high);
    setModified();
    update();
}

void CImageClipDlg::OnOpacityEdit() {
    int value = 0;
    writing_ = true;
    edits_[4]->ClampToRange(0, 100, &value, false, opacity_slider_);
    writing_ = false;
    opacity_pct_ = value;
    setModified();
}

// Returns to "Always", "Blend" and "All", with the three sources at 1 (the Selection row, as in
// preset 0) and full ranges. Members are set before the controls, and the panel is told last.
void CImageClipDlg::OnDefault() {
    condition_kind_ = 0;
    setChecked(*this, ID_CONDITION_KIND, true);
    condition_ = combine_ = replace_what_ = 0;
    hue_ = saturation_ = brightness_ = 1;
    // Held over all the writes below, so that no edit handler runs while only some of the values
    // have been reset.
    writing_ = true;
    for (int id : {ID_CONDITION, ID_COMBINE, ID_REPLACE_WHAT})
        if (auto* c = controlAs<QComboBox>(id)) c->setCurrentIndex(0);
    showRows();
    // Only a passed op goes back to 100 percent. For a cached op the opacity shown came from the
    // brush and stays as it is.
    if (op_given_) {
        opacity_pct_ = 100;
        edits_[4]->setText(QStringLiteral("100"));
        if (opacity_slider_) opacity_slider_->SetPos(100);
    }
    sel_min_ = bg_min_ = 0;
    sel_max_ = bg_max_ = 255;
    const char* texts[4] = {"0", "255", "0", "255"};
    for (int i = 0; i < 4; ++i) edits_[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(texts[i]));
    writing_ = false;
    if (sel_slider_) sel_slider_->SetValues(&sel_min_, &sel_max_);
    if (bg_slider_) bg_slider_->SetValues(&bg_min_, &bg_max_);
    applyEnablingRules();
    setModified();
    panel_.SetSources(hue_, saturation_, brightness_, op_, true, true);
    // condition_ can be passed as it stands, without settings, because condition_kind_ was set to
    // 0 above.
    panel_.SetSettings(hue_, saturation_, brightness_, replace_what_, combine_, condition_);
    update();
}

// Checks the five numbers, closes the dialog and then applies the members. Apply runs after the
// base ok, so whatever it needs must have been read from the controls by then.
void CImageClipDlg::ok() {
    int* values[4] = {&sel_min_, &sel_max_, &bg_min_, &bg_max_};
    for (int i = 0; i < 4; ++i) {
        long v = *values[i];
        // A true result from CheckRangeLong stops OK: the value it gave back is kept and the
        // dialog stays open at the first edit concerned.
        if (edits_[static_cast<std::size_t>(i)] &&
            edits_[static_cast<std::size_t>(i)]->CheckRangeLong(0, 255, &v, true, nullptr)) {
            *values[i] = static_cast<int>(v);
            return;
        }
        *values[i] = static_cast<int>(v);
    }
    long opacity = opacity_pct_;
    if (edits_[4] && edits_[4]->CheckRangeLong(0, 100, &opacity, true, nullptr)) {
        opacity_pct_ = static_cast<int>(opacity);
        return;
    }
    opacity_pct_ = static_cast<int>(opacity);
    readRows();
    platform::ui::Dialog::ok();
    // An edited op that was not modified is left untouched, so OK then works like Cancel. The
    // fetch form counts as modified on each OK.
    if (editing_) {
        if (mode_ == FETCH) modified_ = true;
        if (!modified_) return;
    }
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // The inner call absorbs a failed Apply so that the step after it can still run. A passed
        // op may be half written by then, and the picture is rebuilt from its op layers; a failure
        // of the rebuild itself ends in the outer call.
        const bool ok_applied = platform::ui::runAbsorbingUserException([&] {
            Apply();
            endCommandIfEngineFailed();
        });
        if (!ok_applied && op_given_ && picture_) {
            picture_->rebuildFromOpLayers();
            endCommandIfEngineFailed();
        }
    });
}

// Writes the members into the op, then either fits a passed op into its container and stops, or
// performs the cached op.
void CImageClipDlg::Apply() {
    ENGINE_ROUTINE;
    int condition = 0;
    settings(&condition);
    CFillConditionPanel::WriteToOp(op_, combine_, replace_what_, condition, hue_, saturation_, brightness_, true);
    if (condition_kind_ == 1) op_->setModeByte(2, 3);
    // The qualified call sets the four raw bytes that carry the ranges. The plain setColor further
    // down takes a COLOR and sets the paint colour, so the two must not be exchanged.
    op_->GRAPHIST_GI_OP::setColor(static_cast<std::uint8_t>(sel_min_), static_cast<std::uint8_t>(sel_max_),
                                  static_cast<std::uint8_t>(bg_min_), static_cast<std::uint8_t>(bg_max_));
    op_->setOpacity(static_cast<float>(opacity_pct_) * 0.01f);
    if (op_given_) {
        if (colour_) op_->setColor(colour_);
        endCommandIfEngineFailed();
        app::lenses::CLensEditor::instance().FitObjectInContainer(op_);
        endCommandIfEngineFailed();
        return;
    }
    // For a cached op the chosen colour and opacity are lent to the session and the brush while it
    // is performed. With the brush at 0.4 and 80 typed here, the operation runs at 0.8 and the
    // brush then goes back to 0.4.
    CBrushBox* box = theToolSettings().viewBrushBox();
    if (colour_) theSession->setForegroundColor(colour_);
    if (box) box->setCurrentOpacity(static_cast<float>(opacity_pct_) * 0.01f);
    endCommandIfEngineFailed();
    theSession->performOnCurrentBred(op_);
    // The outcome is noted before the settings are put back, and a failure is acted on only by the
    // last call. Ending the handler any earlier would leave the lent colour and opacity in force.
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (colour_) {
        // The saved components are written into the object colour_ points to, which may be one
        // picked through the swatch, and that object is made the foreground colour.
        colour_->setRGB(saved_rgb_[0], saved_rgb_[1], saved_rgb_[2]);
        theSession->setForegroundColor(colour_);
    }
    if (box) box->setCurrentOpacity(saved_opacity_);
    if (failed) clearError();
    endCommandIfEngineFailed();
}

// ----- CRasterizeClipDlg

CRasterizeClipDlg::CRasterizeClipDlg(RASTER_OP* op, int mode, bool editing, QWidget* parent)
    : CImageClipDlg(rasterizeTemplate(), parent, op, mode, editing) {
    // A negative stored quality means no JPEG compression. A stored 2 checks the box and chooses
    // "Medium", while -1 leaves it unchecked with quality 0. op_ is tested because the base
    // constructor may have refused.
    if (editing && op_) {
        const std::int32_t stored = op_->viewCompressionQuality();
        quality_ = stored >= 0 ? stored : 0;
        jpeg_ = stored >= 0;
    }
    onCommand(ID_JPEG, [this] { OnJpeg(); });
}

bool CRasterizeClipDlg::initDialog() {
    if (!CImageClipDlg::initDialog()) return false;
    auto* list = controlAs<QComboBox>(ID_QUALITY);
    // The items are added only to an empty list; their order is the quality number stored in the
    // op, 0 for "Best" to 3 for "Low".
    if (list && list->count() == 0) list->addItems({"Best", "High", "Medium", "Low"});
    if (auto* box = controlAs<QAbstractButton>(ID_JPEG)) box->setChecked(jpeg_);
    if (list) {
        // Index -1 shows no entry at all, so a quality is displayed only while JPEG is on.
        list->setCurrentIndex(jpeg_ ? quality_ : -1);
        list->setEnabled(jpeg_);
        QObject::connect(list, &QComboBox::activated, this, [this] { OnQuality(); });
    }
    // Compression is chosen when a clip is made. For an existing one both controls only show it,
    // and Apply leaves the stored quality alone.
    if (editing()) {
        enableControl(*this, ID_JPEG, false);
        enableControl(*this, ID_QUALITY, false);
    }
    setModified();
    return true;
}

// Checking the box starts at "High", index 1, whatever was chosen before. Unchecking leaves
// quality_ as it was, which does no harm since Apply then stores -1.
void CRasterizeClipDlg::OnJpeg() {
    jpeg_ = isChecked(*this, ID_JPEG);
    auto* list = controlAs<QComboBox>(ID_QUALITY);
    if (jpeg_) {
        quality_ = 1;
        if (list) list->setCurrentIndex(1);
    } else if (list) {
        list->setCurrentIndex(-1);
    }
    if (list) list->setEnabled(jpeg_);
    setModified();
}

void CRasterizeClipDlg::OnQuality() {
    if (auto* list = controlAs<QComboBox>(ID_QUALITY)) quality_ = std::max(0, list->currentIndex());
    setModified();
}

// The quality has to be in the op before the base Apply, which performs a cached op at once.
void CRasterizeClipDlg::Apply() {
    if (!editing()) op_->setCompressionQuality(jpeg_ ? quality_ : -1);
    CImageClipDlg::Apply();
}

}  // namespace app::dialogs::libraries
