// The effect brush's option pane.
#include "app/dialogs/toolpanes/effect_brush_pane.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/effect_dialogs/effect_dialog_table.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/shell/message_services.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;
using platform::ui::MenuItem;

// One row ties a command to its label, to the name its operation is fetched by, and to its effect
// kind. Commands and kinds are both unique here, and both are used as search keys: rowOfCommand
// goes by command, OnSetup by kind. A row with a null menu text still gets a handler in the
// constructor, but must stay out of the submenu lists below.
constexpr EffectBrushRow ROWS[] = {
    {32952, "Add &Noise...", 5415, "Add Noise", "AddNoiseOp", 16},
    {32953, "&Average...", 5420, "Average", "AverageOp", 21},
    {32954, "&Crystallize...", 5444, "Crystallize", "CrystalizeOp", 46},
    {32955, "&Emboss...", 5424, "Emboss", "EmbossOp", 25},
    {32956, "Photo &Grain...", 5442, "Photo Grain", "PhotograinOp", 44},
    {32957, "&Pointillize...", 5445, "Pointillize", "PointillizeOp", 47},
    {32958, nullptr, 6000, "Magnify", "MagnifyOp", 10},
    {32959, "Ma&ximum...", 5417, "Maximum", "MaximumOp", 18},
    {32960, "Me&dian...", 5419, "Median", "MedianOp", 20},
    {32961, "M&inimum...", 5418, "Minimum", "MinimumOp", 19},
    {32962, "&Mosaic...", 5414, "Mosaic", "MosaicOp", 15},
    {32963, "Motion &Blur...", 5413, "Motion Blur", "MotionBlurOp", 14},
    {32964, nullptr, 0, "Reduce", "ReduceOp", 11},
    {32966, "&Brighten...", 5407, "Brighten", "BrightenOp", 6},
    {32967, "&Darken...", 5408, "Darken", "DarkenOp", 7},
    {32968, "C&ontrast...", 5422, "Contrast", "ContrastOp", 23},
    {32969, "Co&lor Change...", 5451, "Color Change", "ColorBrushOp", 53},
    {32970, "E&qualize...", 5429, "Equalize", "EqualizeOp", 30},
    {32971, "&Posterize...", 5410, "Posterize", "PosterizeOp", 9},
    {32972, "&Negative...", 5421, "Negative", "NegativeOp", 22},
    {32973, "&End Points...", 5460, "End Points", "EndPointsOp", 85},
    {32974, "&Histogram...", 5428, "Histogram", "ContrastMapOp", 29},
    {32975, nullptr, 0, "Selective Color", "SccOp", 83},
    {32976, "&Tone Cast...", 5461, "Tone Cast", "ToneCastOp", 86},
    {32977, "&Blur...", 5456, "Blur", "BlurOp", 2},
    {32978, "&Despeckle...", 5423, "Despeckle", "DespeckleOp", 24},
    {32979, "Di&ffuse...", 5443, "Diffuse", "DiffuseOp", 45},
    {32980, "&Gaussian Blur...", 5425, "Gaussian Blur", "GaussianBlurOp", 26},
    {32981, "&Sharpen...", 5404, "Sharpen", "SharpenOp", 3},
    {32982, "&Find Edges...", 5426, "Find Edges", "EdgeOp", 27},
    {32983, "&Enhance Edges...", 5435, "Enhance Edges", "EnhanceEdgeOp", 36},
    {32984, "&Trace Contours...", 5436, "Trace Contours", "TraceContoursOp", 37},
    {32985, "&Unsharp Mask...", 5462, "Unsharp Mask", "UsmOp", 87},
    {32986, "Ripp&le...", 5434, "Ripple", "RippleOp", 35},
    {32987, "&Cylinder...", 5432, "Cylinder", "CylinderOp", 33},
    {32988, "Sph&ere...", 5433, "Sphere", "SphereOp", 34},
    {32989, "&Twirl...", 5441, "Twirl", "TwirlOp", 42},
    {32990, "S&hift...", 5259, "Shift", "ShiftEffectOp", 93},
    {32991, "She&ar...", 5260, "Shear", "ShearEffectOp", 92},
    {32992, "&Rotate...", 5261, "Rotate", "RotateEffectOp", 94},
    {32993, "&Scale...", 5262, "Scale", "ScaleEffectOp", 95},
    {32994, "&Perspective...", 5263, "Perspective", "PerspectiveEffectOp", 97},
    {32995, "&Flip...", 5264, "Flip", "FlipEffectOp", 96},
    {32997, "&Grayscale...", 5258, "Grayscale", "ConvertToGrayOp", 32},
    {32998, "&Threshold...", 5411, "Threshold", "ConvertToBwOp", 12},
    {32999, "&De-interlace...", 5448, "De-interlace", "DeInterlaceOp", 50},
    {33000, "Video &Color...", 5449, "Video Color", "VideoColorOp", 51},
    {33846, nullptr, 5533, "Wave", "WaveOp", 106},
    {33847, nullptr, 5534, "CWave", "WaveCOp", 107},
};

constexpr int KIND_COLOR_CHANGE = 53;
constexpr int COMMAND_THRESHOLD = 32998;
constexpr int COMMAND_ADD_NOISE = 32952;

// The result points into the static table, so it stays valid for the whole run; an unknown command
// gives null.
const EffectBrushRow* rowOfCommand(int command) {
    for (const EffectBrushRow& row : ROWS)
        if (row.command == command) return &row;
    return nullptr;
}

// The program's effect brush state (protocol, last paragraph).
struct EffectBrushState {
    // Not owned: it comes from the session's cached objects.
    BRED_OP* current = nullptr;
    // Owns the operations in the order they were made. The stroke holds only a plain pointer to
    // one, so an entry must not be erased while the stroke carries it.
    std::vector<std::unique_ptr<PLUG_IN_EFFECT_OP>> plug_ins;  // the last one the kept one
    QString label;
};

// Made once and never destroyed: the program ends with the session's
// stroke operation still carrying what it was handed.
EffectBrushState& state() {
    static EffectBrushState* s = new EffectBrushState;
    return *s;
}

// The plug-in operations the stroke no longer carries, deleted (the last
// one made stays kept).
void dropUncarriedPlugIns(STROKE_EFFECT_OP* stroke, bool keep_last) {
    std::vector<std::unique_ptr<PLUG_IN_EFFECT_OP>>& ops = state().plug_ins;
    // With no stroke nothing counts as carried, so every entry goes except, with keep_last, the
    // last.
    BRED_OP* carried = stroke ? stroke->viewEffectOp() : nullptr;
    // Erasing moves the next entry into slot i, so i advances only past an entry that stays. With
    // A, B, C, B carried and keep_last set: A is erased, B stays at 0, C stays at 1 as the last.
    // Without keep_last C goes too and B is left alone.
    for (std::size_t i = 0; i < ops.size();) {
        // Worked out afresh on each pass because the size shrinks with every erase.
        const bool last = i + 1 == ops.size();
        if (ops[i].get() != carried && !(keep_last && last)) ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
}

// Items appear in the order of the list; a command without a table row is left out silently.
MenuItem submenu(const char* text, std::initializer_list<int> commands) {
    std::vector<MenuItem> items;
    for (int command : commands)
        if (const EffectBrushRow* row = rowOfCommand(command)) items.push_back(MenuItem::command(command, row->menu_text));
    return MenuItem::popup(text, std::move(items));
}

void registerPaneMenu() {
    // The static's initialiser runs on the first call only, so opening further panes does not
    // register the menu again.
    static const bool done = [] {
        // "Plug &Ins" has to stay the first entry, since plugInMenu finds it by position and not
        // by text. "&Empty" fills it until RebuildPlugInMenu has filters to list.
        platform::ui::registerMenu(platform::ui::MenuResource{
            CEffectBrushPane::MENU_ID,
            {MenuItem::popup(
                "Effec&ts",
                {MenuItem::popup("Plug &Ins", {MenuItem::command(CEffectBrushPane::CMD_EMPTY, "&Empty")}),
                 MenuItem::separator(),
                 submenu("S&pecial",
                         {32952, 32953, 32954, 32955, 32956, 32957, 32959, 32960, 32961, 32962, 32963}),
                 submenu("Co&lor Correction",
                         {32966, 32967, 32968, 32969, 32970, 32971, 32972, 32973, 32974, 32976}),
                 submenu("S&mooth", {32977, 32978, 32979, 32980}),
                 submenu("&Shapen", {32981, 32982, 32983, 32984, 32985}),
                 submenu("&Transform", {32986, 32987, 32988, 32989, 32990, 32991, 32992, 32993, 32994, 32995}),
                 submenu("&Convert to", {32997, 32998}),
                 submenu("&Video", {32999, 33000})})}});
        return true;
    }();
    (void)done;
}

// The string resource wins; the table's fixed text stands in when the row has no id or the
// resource comes back empty.
QString labelOf(const EffectBrushRow& row) {
    const QString text = row.label_id ? platform::ui::loadString(row.label_id) : QString();
    return text.isEmpty() ? QString::fromLatin1(row.label) : text;
}

}  // namespace

std::span<const EffectBrushRow> CEffectBrushPane::effectRows() { return ROWS; }

BRED_OP* CEffectBrushPane::CurrentEffect() { return state().current; }

// This is the newest operation, which is not necessarily the one the stroke carries: a run that
// was not confirmed leaves its operation here as well.
PLUG_IN_EFFECT_OP* CEffectBrushPane::KeptPlugIn() {
    return state().plug_ins.empty() ? nullptr : state().plug_ins.back().get();
}

const platform::ui::DialogTemplate& CEffectBrushPane::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Effect Brush Options",
        151,
        170,
        {
            {ID_MENU_BUTTON, ControlKind::PushButton, "", {10, 10, 20, 20}, platform::ui::BitmapButton},
            {ID_LABEL, ControlKind::Text, "Effect:", {36, 16, 108, 8}, 0},
            {ID_SETUP, ControlKind::PushButton, "&Setup", {36, 34, 50, 14}, 0},
            {-1, ControlKind::GroupBox, "", {4, 56, 143, 104}, 0},
        },
    });
    return t;
}

CEffectBrushPane::CEffectBrushPane(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent),
      menu_button_(std::make_unique<app::controls::CPopupMenuButton>()) {
    // The menu has to be registered before initDialog asks the button for it by MENU_ID.
    registerPaneMenu();
    // The id is captured by value, since the handler runs long after the loop variable is gone.
    for (const EffectBrushRow& row : ROWS) onCommand(row.command, [this, id = row.command] { OnEffectCommand(id); });
    onCommand(ID_SETUP, [this] { OnSetup(); });
}

CEffectBrushPane::~CEffectBrushPane() = default;

bool CEffectBrushPane::initDialog() {
    // A stroke already found marks the pane as initialised, so a repeated call changes nothing.
    if (stroke_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    // May end up null, without a session for example. The pane still opens then, and each later
    // use of stroke_ tests it first.
    stroke_ = tools ? dynamic_cast<STROKE_EFFECT_OP*>(tools->viewToolOp(TOOL_OP::STROKE_EFFECT)) : nullptr;
    endCommandIfEngineFailed();
    if (menu_button_->Attach(ID_MENU_BUTTON, this)) {
        menu_button_->SetMenu(MENU_ID);
        menu_button_->SetOwnerWnd(this);
        if (QAction* empty = menu_button_->action(CMD_EMPTY)) empty->setEnabled(false);
        if (QAbstractButton* button = menu_button_->button()) button->setToolTip(QStringLiteral("Select Effect"));
    }
    // The label outlives the pane, so a reopened pane shows the last effect chosen instead of the
    // template's "Effect:".
    if (!state().label.isEmpty()) setLabel(state().label);
    // Has to follow SetMenu, because it fills the submenu of the menu attached above.
    RebuildPlugInMenu();
    return true;
}

QMenu* CEffectBrushPane::effectMenu() const { return menu_button_->menu(); }

QMenu* CEffectBrushPane::plugInMenu() const {
    QMenu* menu = effectMenu();
    if (!menu || menu->actions().isEmpty()) return nullptr;
    return menu->actions().front()->menu();
}

QString CEffectBrushPane::labelText() const {
    auto* label = controlAs<QLabel>(ID_LABEL);
    return label ? label->text() : QString();
}

void CEffectBrushPane::setLabel(const QString& text) {
    // Stored even when the control is missing, so that the next pane can show it.
    state().label = text;
    if (auto* label = controlAs<QLabel>(ID_LABEL)) label->setText(text);
}

void CEffectBrushPane::OnEffectCommand(int command) {
    const EffectBrushRow* row = rowOfCommand(command);
    if (!row || !theSession) return;
    if (command == COMMAND_THRESHOLD) {
        // The histogram is brought up to date before the dialog opens on this same operation;
        // acquireData and releaseData bracket the count.
        if (auto* threshold = dynamic_cast<CONVERT_TO_BW_OP*>(viewCachedObject(row->getter))) {
            threshold->acquireData();
            threshold->updateHistogram(TRUE);
            threshold->releaseData();
        }
    }
    setLabel(labelOf(*row));
    auto* op = dynamic_cast<BRED_OP*>(viewCachedObject(row->getter));
    endCommandIfEngineFailed();
    if (!op) return;
    // The order matters: the stroke must take the new operation before the clean-up, otherwise a
    // plug-in operation it carried until now would still count as carried and be kept. The last
    // plug-in operation made survives either way.
    const auto hand_over = [this, op] {
        state().current = op;
        if (stroke_) stroke_->setEffectOp(op, FALSE);
        dropUncarriedPlugIns(stroke_, true);
    };
    // Add Noise is handed over before its dialog runs, every other effect after it; the two tests
    // make sure it happens once per command.
    if (command == COMMAND_ADD_NOISE) hand_over();
    // A kind without a dialog row skips the dialog and is still handed over below.
    if (const app::effect_dialogs::EffectDialogRow* dialog_row = app::effect_dialogs::effectDialogOfKind(row->kind)) {
        std::unique_ptr<app::effect_dialogs::CEffectDlg> dialog = dialog_row->make(op, this, false, stroke_);
        if (dialog) dialog->DoModal();
    }
    if (command != COMMAND_ADD_NOISE) hand_over();
    OnPictureChanged();
}

void CEffectBrushPane::OnSetup() {
    BRED_OP* current = state().current;
    if (!current) return;
    const std::int16_t kind = current->viewKind();
    // Color Change does have a table row, so without this test the loop would find it and run its
    // command.
    if (kind == KIND_COLOR_CHANGE) return;
    for (const EffectBrushRow& row : ROWS) {
        // For example, kind 16 finds the Add Noise row and runs command 32952, just as the menu
        // item would.
        if (row.kind == kind) {
            OnEffectCommand(row.command);
            return;
        }
    }
}

void CEffectBrushPane::OnPlugInCommand(int command) {
    // Earlier plug-in operations go unless the stroke still carries one.
    dropUncarriedPlugIns(stroke_, false);
    // No file, entity -1, class 200, body 208, links 32.
    auto made = std::make_unique<PLUG_IN_EFFECT_OP>();
    // Taken before the move, which leaves made empty; the list owns the operation from here on.
    PLUG_IN_EFFECT_OP* op = made.get();
    state().plug_ins.push_back(std::move(made));
    std::string name;
    if (QMenu* menu = plugInMenu()) {
        // RebuildPlugInMenu stored the command in each item's data, which is how the filter's name
        // is found again.
        for (QAction* item : menu->actions())
            if (item->data().toInt() == command) name = item->text().toStdString();
    }
    // The limit counts bytes of the UTF-8 text. The shortened name is also what the label shows.
    if (name.size() > LONGEST_NAME) name.resize(LONGEST_NAME);
    op->setName(name.c_str());
    endCommandIfEngineFailed();
    op->beginPlugIn();
    // A step that fails ends the filter's run before the command ends: a
    // run left open would stand in the way of every later plug-in run.
    const auto check = [op] {
        // endPlugIn has to come first, because endCommandIfEngineFailed may not return here.
        if (statusFailed()) op->endPlugIn();
        endCommandIfEngineFailed();
    };
    check();
    std::int16_t result = 0;
    op->acquireParams(&result);
    check();
    op->updateParams();
    check();
    op->endPlugIn();
    endCommandIfEngineFailed();
    // Zero means confirmed. Otherwise the operation stays in the list, uncarried, until a later
    // plug-in command drops it.
    if (result != 0) return;
    if (stroke_) stroke_->setEffectOp(op, FALSE);
    setLabel(QString::fromStdString(name));
    OnPictureChanged();
}

void CEffectBrushPane::RebuildPlugInMenu() {
    PLUG_IN_EFFECT_MANAGER* manager = viewPlugInEffectManager();
    endCommandIfEngineFailed();
    PLUG_IN_INFO_LIST* list = nullptr;
    // Without a manager the list stays null, and the submenu ends up greyed.
    if (manager) manager->viewPlugInManager()->viewPlugInInfoList(&list);
    endCommandIfEngineFailed();
    QMenu* menu = plugInMenu();
    if (!menu) return;
    int added = 0;
    if (list && list->size() > 0) {
        // Cleared only when there is something to list, so "&Empty" remains otherwise. Clearing
        // also deletes the old actions, which the menu owns as their parent.
        menu->clear();
        // k counts positions in the manager's list from 1, and a null entry still uses up its
        // number. The first filter gets 56001, and the 1000th gets 57000, the last command
        // allowed.
        for (std::size_t k = 1; k <= list->size(); ++k) {
            const PLUG_IN_INFO* info = list->at(k - 1);
            if (!info) continue;
            const int command = FIRST_PLUG_IN + static_cast<int>(k);
            if (command > LAST_PLUG_IN) break;
            auto* action = new QAction(QString::fromStdString(info->plug_in_name), menu);
            action->setData(command);
            QAction* before = nullptr;
            // Insertion sort: the new item goes before the first one with a greater name, and
            // equal names keep the manager's order. strcmp compares bytes, so "Zoom" comes before
            // "blur".
            for (QAction* item : menu->actions()) {
                if (std::strcmp(item->text().toStdString().c_str(), info->plug_in_name.c_str()) > 0) {
                    before = item;
                    break;
                }
            }
            if (before) menu->insertAction(before, action);
            else menu->addAction(action);
            ++added;
            // Handlers outlast a rebuild, so only commands above the highest one registered so far
            // get one. After a first list of 3 filters, a list of 5 adds handlers for 56004 and
            // 56005 only.
            if (command > FIRST_PLUG_IN + plug_in_handlers_) {
                onCommand(command, [this, command] { OnPlugInCommand(command); });
                plug_in_handlers_ = command - FIRST_PLUG_IN;
            }
        }
    }
    // Greys the submenu's own entry in the parent menu, so an empty list cannot be opened.
    menu->menuAction()->setEnabled(added > 0);
}

}  // namespace app::dialogs::toolpanes
