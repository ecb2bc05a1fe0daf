// The Color Spread tool's option pane.
#include "app/dialogs/toolpanes/color_spread_options_dlg.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>

#include "app/controls/color_swatches.h"
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/color_spread_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;

// Sets the spread type and the two end colours of the session's colour spread operation, writing
// each choice into it at once. Opening copies the operation's type and colours into the controls.
// After that a type button or a mouse release on a swatch looks the operation up again through
// spreadOp() and changes it, so the pane keeps no copy to apply or roll back. TYPES, LABELS, TIPS
// and ID_TYPE run in parallel by button index.
constexpr int TYPES[3] = {701, 703, 704};
// String ids in button order, which is not their numeric order: index 1 (type 703) takes 5487,
// "Elliptical", and index 2 (type 704) takes 5486, "Rectangular".
constexpr int LABELS[3] = {5485, 5487, 5486};
constexpr const char* TIPS[3] = {"Linear", "Circler", "Rectanguler"};

constexpr platform::ui::StringEntry SPREAD_LABELS[] = {
    {5485, "Linear"},
    {5486, "Rectangular"},
    {5487, "Elliptical"},
};

}  // namespace

const platform::ui::DialogTemplate& CColorSpreadOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Color Spread Tool Options",
        151,
        170,
        {
            {-1, ControlKind::Text, "Spread Type:", {10, 8, 60, 8}, 0},
            {ID_TYPE[0], ControlKind::RadioButton, "", {10, 20, 26, 18}, 0},
            {ID_TYPE[1], ControlKind::RadioButton, "", {38, 20, 26, 18}, 0},
            {ID_TYPE[2], ControlKind::RadioButton, "", {66, 20, 26, 18}, 0},
            {ID_LABEL, ControlKind::Text, "type", {96, 25, 50, 8}, 0},
            {-1, ControlKind::Text, "Colors :", {10, 48, 40, 8}, 0},
            {-1, ControlKind::Text, "Start", {10, 62, 30, 8}, 0},
            {ID_START, ControlKind::Frame, "", {44, 60, 24, 12}, 0},
            {-1, ControlKind::Text, "End", {10, 80, 30, 8}, 0},
            {ID_END, ControlKind::Frame, "", {44, 78, 24, 12}, 0},
        },
    });
    return t;
}

CColorSpreadOptionsDlg::CColorSpreadOptionsDlg(QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), 0, parent), start_(std::make_unique<CColorSwatch>()),
      end_(std::make_unique<CColorSwatch>()) {
    // Runs once per process, thanks to the function-local static, and adds the three labels only
    // if string 5485 does not load already.
    static const bool strings = [] {
        if (platform::ui::loadString(5485).isEmpty()) platform::ui::addStrings(SPREAD_LABELS);
        return true;
    }();
    (void)strings;
    for (int k = 0; k < 3; ++k) onCommand(ID_TYPE[k], [this, k] { OnType(k); });
}

CColorSpreadOptionsDlg::~CColorSpreadOptionsDlg() = default;

// Null without a session, without a tool manager or when the operation has another class, so each
// caller tests the result.
COLOR_SPREAD_OP* CColorSpreadOptionsDlg::spreadOp() {
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    return tools ? dynamic_cast<COLOR_SPREAD_OP*>(tools->viewToolOp(TOOL_OP::COLOR_SPREAD)) : nullptr;
}

bool CColorSpreadOptionsDlg::initDialog() {
    // A parent on the start swatch means it has been attached, so a repeated call must not set the
    // pane up again.
    if (start_->parentWidget()) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    start_->Attach(this, ID_START, false, false);
    end_->Attach(this, ID_END, true, false);
    start_->installEventFilter(this);
    end_->installEventFilter(this);
    showBitmapFaces(*this, {{ID_TYPE[0], BITMAP_SPREAD_LINEAR},
                            {ID_TYPE[1], BITMAP_SPREAD_ELLIPTICAL},
                            {ID_TYPE[2], BITMAP_SPREAD_RECTANGULAR}});
    for (int k = 0; k < 3; ++k)
        if (QWidget* button = control(ID_TYPE[k])) button->setToolTip(QString::fromLatin1(TIPS[k]));
    COLOR_SPREAD_OP* op = spreadOp();
    const int type = op ? op->viewType() : 0;
    // With type 703 only k = 1 passes: button 1046 is checked and the label reads "Elliptical". A
    // type outside the table, or the 0 used without an operation, checks no button and leaves the
    // label alone.
    for (int k = 0; k < 3; ++k) {
        if (TYPES[k] != type) continue;
        if (auto* button = controlAs<QAbstractButton>(ID_TYPE[k])) button->setChecked(true);
        if (auto* label = controlAs<QLabel>(ID_LABEL)) label->setText(platform::ui::loadString(LABELS[k]));
    }
    COLOR* start = nullptr;
    COLOR* end = nullptr;
    if (op) op->viewColors(&start, &end);
    if (start) start_->SetColor(start);
    if (end) end_->SetColor(end);
    return true;
}

void CColorSpreadOptionsDlg::OnType(int index) {
    if (COLOR_SPREAD_OP* op = spreadOp()) op->setType(TYPES[index]);
    if (auto* label = controlAs<QLabel>(ID_LABEL)) label->setText(platform::ui::loadString(LABELS[index]));
}

void CColorSpreadOptionsDlg::OnPickStart() {
    COLOR_SPREAD_OP* op = spreadOp();
    COLOR* start = nullptr;
    COLOR* end = nullptr;
    if (op) op->viewColors(&start, &end);
    // The second argument is the other swatch's colour, which can come back changed through
    // otherColor(). A null result leaves the operation and the other swatch untouched.
    COLOR* picked = start_->PickColor(start, end);
    if (!op || !picked) return;
    op->setStartColor(picked);
    if (COLOR* second = start_->otherColor()) {
        op->setEndColor(second);
        end_->SetColor(second);
    }
}

void CColorSpreadOptionsDlg::OnPickEnd() {
    COLOR_SPREAD_OP* op = spreadOp();
    COLOR* start = nullptr;
    COLOR* end = nullptr;
    if (op) op->viewColors(&start, &end);
    // Mirror image of OnPickStart(): the end colour goes first, and otherColor() then stands for
    // the start colour.
    COLOR* picked = end_->PickColor(end, start);
    if (!op || !picked) return;
    op->setEndColor(picked);
    if (COLOR* second = end_->otherColor()) {
        op->setStartColor(second);
        start_->SetColor(second);
    }
}

bool CColorSpreadOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == start_.get() || watched == end_.get())) {
        platform::ui::runAbsorbingUserException([this, watched] {
            if (watched == start_.get()) OnPickStart();
            else OnPickEnd();
        });
        // The release is consumed whether or not a colour was picked; other events go on to the
        // base class.
        return true;
    }
    return CToolOptionsDlg::eventFilter(watched, event);
}

}  // namespace app::dialogs::toolpanes
