// The option panes of brushed effect strokes edited again, as a person does
// it in the running program: a lens drawn, a stroke of the Sharpen/Blur,
// Smudge, Water, Posterize or Threshold brush dragged in it, the picture
// saved; the stroke's row double-clicked in the Operation List opens its
// pane on the recorded operation. Values changed there and OK give the
// pixels of a twin given the same values directly and performed again
// (ReapplyOperation); Cancel after changes leaves the picture file
// byte-identical (the radius and the colour mode, which the panes write at
// once, put back); OK without a change performs nothing again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItem>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/controls/control_messages.h"
#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/stroke_brush_options_dlgs.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/water_op.h"
#include "platform/ui/message_map.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CBrushOptionsPane;
using app::dialogs::toolpanes::CPosterizeBrushOptionsDlg;
using app::dialogs::toolpanes::CSharpenBlurOptionsDlg;
using app::dialogs::toolpanes::CSmudgeOptionsDlg;
using app::dialogs::toolpanes::CThresholdBrushOptionsDlg;
using app::dialogs::toolpanes::CToolOptionsDlg;
using app::dialogs::toolpanes::CWaterBrushOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpTreeCtrl;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// Codes that pickTool compares with slotTool() of the palette's slots. A code that no visible slot
// holds makes pickTool run to SLOT_COUNT and fail there, before a stroke is dragged.
constexpr int BPW_SHARPEN_BLUR = 172;
constexpr int BPW_SMUDGE = 174;
constexpr int BPW_WATER = 131;
constexpr int BPW_POSTERIZE = 163;
constexpr int BPW_THRESHOLD = 179;

// Null when the operation is null, is not a GRAPHIST_GI_OP or has no BRUSH. The brush returned is
// the operation's own, so setSpacing through it changes the recorded stroke; the smudge twin is
// made that way.
BRUSH* bpwBrushOf(BRED_OP* op) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    return graphist ? dynamic_cast<BRUSH*>(graphist->viewBrush()) : nullptr;
}

// The spacing as a whole percent, rounded by adding a half before the cast: 0.4 gives 40.5 and so
// 40. An operation without a brush gives 0. The rounding loses the stored fraction, so a test for
// an unchanged spacing has to compare the floats.
int bpwSpacingOf(BRED_OP* op) {
    float spacing = 0.0f;
    if (BRUSH* brush = bpwBrushOf(op)) brush->viewSpacing(spacing);
    return static_cast<int>(spacing * 100.0f + 0.5f);
}

// The opacity as the stored fraction, where 0.5 stands for 50 percent in the pane. An operation
// that is not a GRAPHIST_GI_OP gives 0.
float bpwOpacityOf(BRED_OP* op) {
    float opacity = 0.0f;
    if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op)) graphist->viewOpacity(&opacity);
    return opacity;
}

// Radius 1 or 2 as the pane's "&1 Pixel" and "&2 Pixels" set it. 0 means that the operation is
// neither a sharpen nor a blur, so comparing with 1 or 2 checks the kind as well. The
// interpolation pointer is asked for by the call and not used.
std::int32_t bpwRadiusOf(BRED_OP* op) {
    GEOM_INTERP* interp = nullptr;
    std::int32_t radius = 0;
    if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(op)) sharpen->viewRadius(&interp, &radius);
    else if (auto* blur = dynamic_cast<BLUR_OP*>(op)) blur->viewRadius(&interp, &radius);
    return radius;
}

// The colour model first, then the three levels, so level k sits at index k + 1. The tests below
// pair model 1 with the RGB radio, 14 with HSB and 12 with CMYK. An operation of another kind
// gives four zeros.
std::vector<std::int32_t> bpwLevelsOf(BRED_OP* op) {
    GEOM_INTERP* interp = nullptr;
    std::int32_t model = 0, a = 0, b = 0, c = 0;
    if (auto* posterize = dynamic_cast<POSTERIZE_OP*>(op)) posterize->viewColorLevels(&interp, &model, &a, &b, &c);
    return {model, a, b, c};
}

class BrushPanesWalkTest : public uitest::EffectWalkTest {
protected:
    // The tests start with the picture open and a lens from (10, 10) to (110, 70), which the
    // strokes dragged later lie inside. A fatal failure in a called function returns from that
    // function alone, so each step is wrapped to stop SetUp too.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("brush_panes_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    }
    // The sharpen test switches the tool manager to blur mode through the pane. Without the reset
    // a later test in the same process could drag a blur where it asserts a sharpen. TearDown also
    // runs after a SetUp that failed, hence the null checks.
    void TearDown() override {
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        if (tools) tools->setBlurMode(0);
        uitest::EffectWalkTest::TearDown();
    }
    // Picks a tool as a person does, by a click on its palette button. A slot that holds the tool
    // but is hidden is passed over, since its button could not be clicked.
    void pickTool(int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        // The bound is tested first, so slotTool is not asked for slot SLOT_COUNT when the search
        // finds nothing.
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // The tool's stroke dragged across the lens, recorded in it; the picture
    // saved in the native format.
    void stroke(int tool) {
        ASSERT_NO_FATAL_FAILURE(pickTool(tool));
        dragOnView(activeView(), QPoint(20, 22), QPoint(100, 58), 12);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // A drag that missed the lens or used a tool that records nothing would leave no operation
        // here, and the later edits would have no row to open.
        ASSERT_NE(strokeOp(), nullptr) << "the stroke recorded in the lens";
        // The answer to the file dialog is set up before the menu item is chosen, because the
        // dialog is modal and has to be answered while chooseMenu is still at work.
        expectFileDialog(work_ / "panes", QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_FALSE(pictureFileBytes().empty());
    }
    // The last operation in the lens's list, so after a second stroke it is the newer one. Null
    // without a lens or with an empty list. The tests ask again after an Undo or an edit instead
    // of keeping the earlier pointer.
    BRED_OP* strokeOp() {
        LENS* lens = effectWalkLens(activePicture());
        if (!lens) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        return ops.empty() ? nullptr : ops.back();
    }
    COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    // The row's rectangle in the viewport's coordinates, which is why the clicks go to
    // tree()->viewport(). An object with no item in the tree gives an empty rectangle, and so does
    // a row inside a collapsed parent.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        // The click below toggles the branch, so on a row already open it would close it and hide
        // the stroke.
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        // The branch mark lies left of the row's own rectangle, in the last step of indentation.
        // With an indentation of 20 and a row starting at 40 the click lands at x = 30, the middle
        // of that step.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // The stroke's row double-clicked; the pane (of type Pane, captioned
    // title) gets prepare, then the button labelled. Whether the answer
    // performed the stroke again (the lens editor's count of re-applied
    // operations) is kept in reapplied_.
    template <class Pane>
    void edit(const QString& title, const std::function<void(Pane*)>& prepare, const QString& button) {
        // Rows of a hidden list cannot be clicked, so the Window menu brings it up first; a list
        // already in view is left as it is.
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        BRED_OP* op = strokeOp();
        ASSERT_NE(op, nullptr);
        // From the outside in: the lens is a child of the layer and has no row to click until the
        // layer is expanded, and the stroke's row likewise waits for the lens.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        std::int32_t commits = 0;
        // Set up before the double-click that opens the pane. The function runs while the pane is
        // up and writes to this method's locals by reference, which holds because the pane is
        // answered before edit returns.
        expectModal(title.toStdString(), [&edited, &commits, title, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<Pane*>(modal);
            ASSERT_NE(pane, nullptr) << "not the pane " << title.toStdString();
            EXPECT_EQ(pane->windowTitle(), title);
            edited = pane->GetEditedOp();
            // Counted once the pane is open and before prepare, so the difference taken at the end
            // covers the changes made in the pane and its answer, and no earlier re-application.
            commits = CLensEditor::instance().reapplies;
            prepare(pane);
            // An ASSERT failing in prepare returns from prepare alone. Without this check the
            // button would still be clicked, and later failures would bury the first one.
            if (::testing::Test::HasFatalFailure()) return;
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // The pane has to work on the recorded operation itself and not on another one. If the
        // pane did not come up, edited is still null and this fails as well.
        EXPECT_EQ(edited, op);
        // Any change of the count means performed again; how often is not kept. The flag speaks
        // for the latest edit, so a test has to read it before it calls edit again.
        reapplied_ = CLensEditor::instance().reapplies != commits;
    }
    static void click(platform::ui::Dialog* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        // Near the left end, where a radio button or check box has its mark. Qt takes clicks on a
        // radio button only over its mark and label, so the centre of a wide one could miss.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        settle();
    }
    // A press at from and a release at to, both a fraction of the
    // slider's width across its middle.
    static void drag(CValueSlider* slider, double from, double to) {
        // The move goes through the midpoint, so the slider sees motion on the way and not a
        // single jump. On a slider 100 pixels wide, 0.2 to 0.8 presses at 20, moves to 50 and 80,
        // and releases at 80.
        const int y = slider->height() / 2;
        const QPoint start(static_cast<int>(slider->width() * from), y);
        const QPoint end(static_cast<int>(slider->width() * to), y);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(slider, (start + end) / 2);
        QTest::mouseMove(slider, end);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
        settle();
    }
    // A slider put at value without a buddy write, then the message its
    // release sends: what the pane's release handler alone does.
    static void releaseAt(platform::ui::Dialog& pane, int id, int value) {
        auto* slider = pane.controlAs<CValueSlider>(id);
        ASSERT_NE(slider, nullptr) << id;
        // The thumb may settle next to the value asked for, so callers read GetPos() back and
        // compare the pane with that.
        slider->SetPos(value);
        // The message carries the control's id and the slider's pointer, as a release would, and
        // goes straight to the pane; no mouse event takes part that could write the value by
        // another way.
        platform::ui::sendMessage(&pane, ::controls::MSG_CONTROL_COMMAND, id,
                                  reinterpret_cast<std::intptr_t>(slider));
        settle();
    }
    // A missing control counts as unchecked, so a false answer alone does not prove that the
    // button exists.
    static bool checked(platform::ui::Dialog* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    // A missing control counts as disabled, in the same way as in checked().
    static bool enabled(platform::ui::Dialog* pane, int id) {
        QWidget* w = pane->control(id);
        return w && w->isEnabled();
    }
    // The old text is selected, so the first key replaces it. The keys arrive one by one, and a
    // pane that reacts to typing also sees the steps between: "150" comes as 1, 15 and 150.
    static void typeInto(platform::ui::Dialog* pane, int id, const QString& text) {
        auto* edit = pane->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Labels and line edits are read directly; other widgets, buttons for example, through their
    // "text" property. A missing control gives an empty string, just as an empty label does.
    static QString textOf(platform::ui::Dialog* pane, int id) {
        QWidget* w = pane->control(id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        return w ? w->property("text").toString() : QString();
    }
    // OK's pixels, Undo back to the saved file, the twin given the values
    // by give and performed again: the same pixels.
    void expectTwin(const uitest::EffectWalkRgb& edited, const std::string& before,
                    const std::function<void(BRED_OP*)>& give, const std::string& name) {
        // The caller has to take the edited pixels before calling, since this Undo removes them.
        // One Undo must be enough: it takes back the single step that OK made and gives the state
        // whose bytes are in before.
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the saved file";
        BRED_OP* op = strokeOp();
        ASSERT_NE(op, nullptr);
        give(op);
        // The values were set on the operation without any pane, so equal pixels show that the
        // pane handed over the same values and performed the stroke the same way. The picture is
        // left in the twin's state, and the tests go on from there.
        CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
        settle();
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, name + "-twin"));
    }

    // Set by edit: whether its answer performed the stroke again.
    bool reapplied_ = false;
};

}  // namespace

// A sharpen stroke: "Sh&arpen" checked and "&Blur" disabled; "&2 Pixels"
// and OK give the twin's pixels; opened again it checks "&2 Pixels", and
// "&1 Pixel" then Cancel leaves radius 2 and the file as it was. 150 typed
// as opacity shows nothing and gives 1.0. The tool-mode pane's "&Blur"
// makes the blur the current tool; its stroke opens with "Sh&arpen"
// disabled.
TEST_F(BrushPanesWalkTest, SharpenAndBlurShowTheirKindAndCancelPutsTheRadiusBack) {
    ASSERT_NO_FATAL_FAILURE(stroke(BPW_SHARPEN_BLUR));
    ASSERT_NE(dynamic_cast<SHARPEN_OP*>(strokeOp()), nullptr);
    // The tool's stroke starts with radius 1, so the change to 2 made in the pane is a real one.
    ASSERT_EQ(bpwRadiusOf(strokeOp()), 1);
    const std::string saved = pictureFileBytes();
    const uitest::EffectWalkRgb stroked = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(edit<CSharpenBlurOptionsDlg>(
        QStringLiteral("Sharpen & Blur Brush Options"),
        [](CSharpenBlurOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CSharpenBlurOptionsDlg::ID_SHARPEN));
            EXPECT_FALSE(enabled(pane, CSharpenBlurOptionsDlg::ID_BLUR));
            EXPECT_TRUE(checked(pane, CSharpenBlurOptionsDlg::ID_ONE_PIXEL));
            click(pane, CSharpenBlurOptionsDlg::ID_TWO_PIXELS);
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_);
    EXPECT_EQ(bpwRadiusOf(strokeOp()), 2);
    // Taken before expectTwin, which undoes the edit. The comparison with the first stroke keeps
    // the twin test from passing on two pictures that both ignored the radius.
    const uitest::EffectWalkRgb two = effectWalkPixels(activePicture());
    EXPECT_NE(two, stroked) << "the strong kernel shows";
    ASSERT_NO_FATAL_FAILURE(expectTwin(two, saved, [](BRED_OP* op) { static_cast<SHARPEN_OP*>(op)->setRadius(2); },
                                       "sharpen-two"));

    // The twin's state with radius 2 is saved and becomes the state that Cancel has to come back
    // to.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Save")}));
    const std::string before = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(edit<CSharpenBlurOptionsDlg>(
        QStringLiteral("Sharpen & Blur Brush Options"),
        [this](CSharpenBlurOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CSharpenBlurOptionsDlg::ID_TWO_PIXELS));
            click(pane, CSharpenBlurOptionsDlg::ID_ONE_PIXEL);
            // Read from the recorded operation while the pane is still open: the radius does not
            // wait for OK, which is why Cancel has to restore it. The spacing typed next gives
            // Cancel a second change to drop.
            EXPECT_EQ(bpwRadiusOf(strokeOp()), 1) << "written at once";
            ASSERT_NO_FATAL_FAILURE(typeInto(pane, CBrushOptionsPane::ID_SPACING, QStringLiteral("55")));
        },
        QStringLiteral("Cancel")));
    EXPECT_EQ(bpwRadiusOf(strokeOp()), 2) << "Cancel puts the opening radius back";
    // The radius went from 2 to 1 and back without the stroke being performed again, so the pixels
    // did not change on the way either.
    EXPECT_FALSE(reapplied_);
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";

    // 150 as opacity from an opacity of 50: no message, opacity 1.0.
    ASSERT_NO_FATAL_FAILURE(edit<CSharpenBlurOptionsDlg>(
        QStringLiteral("Sharpen & Blur Brush Options"),
        [](CSharpenBlurOptionsDlg* pane) { typeInto(pane, CBrushOptionsPane::ID_OPACITY, QStringLiteral("50")); },
        QStringLiteral("OK")));
    // Puts the opacity at a half, so that the 1.0 expected after typing 150 is a change and not
    // the value the stroke already had.
    EXPECT_FLOAT_EQ(bpwOpacityOf(strokeOp()), 0.5f);
    ASSERT_NO_FATAL_FAILURE(edit<CSharpenBlurOptionsDlg>(
        QStringLiteral("Sharpen & Blur Brush Options"),
        [](CSharpenBlurOptionsDlg* pane) {
            typeInto(pane, CBrushOptionsPane::ID_OPACITY, QStringLiteral("150"));
            // The keys give 1, 15 and then 150, which is held to 100. OK then writes 100 percent
            // as 1.0; without the limit the operation would get 1.5.
            EXPECT_EQ(pane->opacityPercent(), 100) << "clamped while typed";
        },
        QStringLiteral("OK")));
    EXPECT_FLOAT_EQ(bpwOpacityOf(strokeOp()), 1.0f);

    // The tool-mode pane, opened directly: "&Blur" makes the blur current.
    {
        // Built without an operation to edit, the pane is in tool mode and acts on the tool
        // manager.
        CSharpenBlurOptionsDlg pane(0, nullptr);
        pane.CreatePane(nullptr, nullptr);
        settle();
        EXPECT_TRUE(checked(&pane, CSharpenBlurOptionsDlg::ID_SHARPEN));
        click(&pane, CSharpenBlurOptionsDlg::ID_BLUR);
        TOOL_MANAGER* tools = theSession->viewToolManager();
        EXPECT_EQ(tools->viewBlurMode(), 1);
        EXPECT_EQ(theSession->viewCurrentTool(), tools->viewBlurOp());
        // Cancel closes the pane but does not take the choice of tool back: the stroke dragged
        // next is a blur.
        pane.cancel();
    }
    // No tool is picked from the palette first, because the stroke has to come from the blur that
    // the pane made current. Being recorded last, it is what strokeOp() returns from here on.
    dragOnView(activeView(), QPoint(24, 40), QPoint(96, 40), 10);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(dynamic_cast<BLUR_OP*>(strokeOp()), nullptr) << "a blur stroke";
    ASSERT_NO_FATAL_FAILURE(edit<CSharpenBlurOptionsDlg>(
        QStringLiteral("Sharpen & Blur Brush Options"),
        [](CSharpenBlurOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CSharpenBlurOptionsDlg::ID_BLUR));
            EXPECT_FALSE(enabled(pane, CSharpenBlurOptionsDlg::ID_SHARPEN));
        },
        QStringLiteral("OK")));
    // This pane was opened and answered with nothing touched, so OK has nothing to perform.
    EXPECT_FALSE(reapplied_) << "OK without a change";
}

// A smudge stroke: a spacing typed and typed back still performs it again
// on OK; a new spacing gives the twin's pixels. The tool-mode pane shows
// only "No options.".
TEST_F(BrushPanesWalkTest, SmudgeReappliesAfterAValueTypedBackAndShowsNoOptionsInToolMode) {
    ASSERT_NO_FATAL_FAILURE(stroke(BPW_SMUDGE));
    // The stroke recorded is a carrier, and the smudge is the effect operation inside it. Spacing
    // belongs to the carrier's brush, so bpwSpacingOf takes the carrier.
    auto* carried = dynamic_cast<STROKE_EFFECT_OP*>(strokeOp());
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(dynamic_cast<SMUDGE_OP*>(carried->viewEffectOp()), nullptr);
    const std::string saved = pictureFileBytes();
    const int opened = bpwSpacingOf(strokeOp());
    // Chosen to differ from the opening value whatever that is: an opening 40 gives 30, any other
    // gives 40.
    const int wanted = opened == 40 ? 30 : 40;
    ASSERT_NO_FATAL_FAILURE(edit<CSmudgeOptionsDlg>(
        QStringLiteral("Smudge Brush Options"),
        [opened](CSmudgeOptionsDlg* pane) {
            QWidget* label = pane->control(CSmudgeOptionsDlg::ID_NO_OPTIONS);
            ASSERT_NE(label, nullptr);
            // In edit mode the label is placed outside the pane's rectangle, so the check goes by
            // geometry; isVisible() would not tell.
            EXPECT_FALSE(pane->rect().intersects(label->geometry())) << "out of sight in edit mode";
            EXPECT_EQ(pane->spacingPercent(), opened);
            // The spacing goes away from its opening value and back, so at OK the values are the
            // same as before. The pane still has to perform the stroke, because what counts is
            // that the field was touched.
            typeInto(pane, CBrushOptionsPane::ID_SPACING, QStringLiteral("7"));
            typeInto(pane, CBrushOptionsPane::ID_SPACING, QString::number(opened));
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_) << "typed back still performs it again";
    // Takes back the re-application that changed no value, so the next edit starts from the saved
    // state and expectTwin can compare its Undo with saved.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(pictureFileBytes() == saved);

    ASSERT_NO_FATAL_FAILURE(edit<CSmudgeOptionsDlg>(
        QStringLiteral("Smudge Brush Options"),
        [wanted](CSmudgeOptionsDlg* pane) {
            typeInto(pane, CBrushOptionsPane::ID_SPACING, QString::number(wanted));
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_);
    EXPECT_EQ(bpwSpacingOf(strokeOp()), wanted);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    // The twin's spacing is made from the percent as a fraction: 40 becomes 0.4. The brush is used
    // without a null check because bpwSpacingOf has just read the wanted spacing through it.
    ASSERT_NO_FATAL_FAILURE(expectTwin(
        edited, saved, [wanted](BRED_OP* op) { bpwBrushOf(op)->setSpacing(static_cast<float>(wanted) * 0.01f); },
        "smudge-spacing"));

    CSmudgeOptionsDlg pane(0, nullptr);
    pane.CreatePane(nullptr, nullptr);
    settle();
    std::vector<QString> shown;
    for (QWidget* child : pane.findChildren<QWidget*>()) {
        // Children that are hidden or lie outside the pane's rectangle are not seen by a person,
        // so they do not count as shown.
        if (!child->isVisible() || !pane.rect().intersects(child->geometry())) continue;
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            shown.push_back(label->text());
        // A line edit in sight adds a word of its own, so the comparison with the single label
        // also fails if a value field shows up in tool mode.
        if (qobject_cast<QLineEdit*>(child)) shown.push_back(QStringLiteral("edit"));
    }
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("No options.")});
    pane.cancel();
}

// A water stroke: OK without a change performs nothing; the mixture alone
// performs it again, as the twin; Cancel after changes leaves the file.
TEST_F(BrushPanesWalkTest, WaterReappliesOnTheMixtureAloneAndNotWithoutAChange) {
    ASSERT_NO_FATAL_FAILURE(stroke(BPW_WATER));
    auto* carried = dynamic_cast<STROKE_EFFECT_OP*>(strokeOp());
    ASSERT_NE(carried, nullptr);
    auto* water = dynamic_cast<WATER_OP*>(carried->viewEffectOp());
    ASSERT_NE(water, nullptr);
    const std::string saved = pictureFileBytes();
    // Rounded to the whole percent that the pane shows: 0.8 gives 80.5 and so 80. The value wanted
    // is then 20, and 80 for any other mixture, so it differs from the opening one.
    const int mixture = static_cast<int>(water->viewMixture() * 100.0f + 0.5f);
    const int wanted = mixture == 80 ? 20 : 80;
    ASSERT_NO_FATAL_FAILURE(edit<CWaterBrushOptionsDlg>(
        QStringLiteral("Water Brush Options"),
        [mixture](CWaterBrushOptionsDlg* pane) { EXPECT_EQ(pane->mixturePercent(), mixture); },
        QStringLiteral("OK")));
    EXPECT_FALSE(reapplied_) << "OK without a change";
    EXPECT_TRUE(pictureFileBytes() == saved);

    ASSERT_NO_FATAL_FAILURE(edit<CWaterBrushOptionsDlg>(
        QStringLiteral("Water Brush Options"),
        [wanted](CWaterBrushOptionsDlg* pane) {
            typeInto(pane, CWaterBrushOptionsDlg::ID_MIXTURE, QString::number(wanted));
            // Two kinds of value are changed, the water's own mixture and the brush's opacity, so
            // Cancel has to drop both.
            typeInto(pane, CBrushOptionsPane::ID_OPACITY, QStringLiteral("30"));
        },
        QStringLiteral("Cancel")));
    EXPECT_FALSE(reapplied_);
    EXPECT_TRUE(pictureFileBytes() == saved) << "Cancel leaves the file byte-identical";

    ASSERT_NO_FATAL_FAILURE(edit<CWaterBrushOptionsDlg>(
        QStringLiteral("Water Brush Options"),
        [wanted](CWaterBrushOptionsDlg* pane) {
            typeInto(pane, CWaterBrushOptionsDlg::ID_MIXTURE, QString::number(wanted));
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_) << "the mixture alone";
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(expectTwin(
        edited, saved,
        [wanted](BRED_OP* op) {
            // The mixture lives in the water operation and not in the stroke that carries it, so
            // the twin goes through viewEffectOp() to set it. ReapplyOperation is still given the
            // stroke.
            static_cast<WATER_OP*>(op->viewEffectOp())->setMixture(static_cast<float>(wanted) * 0.01f);
        },
        "water-mixture"));
}

// A posterize stroke: levels typed and OK give the twin's pixels; (4, 4,
// 4) typed, to HSB and back gives (4, 4, 4), the first HSB visit (3, 2, 2); Cancel
// after a mode picked puts model and levels back and leaves the file; an
// HSB operation opens with its labels and ranges; a CMYK one checks no
// radio and colours the sliders cyan, magenta, yellow; 1 typed sets 2 with
// the text kept and OK shows 4023 and writes 2.
TEST_F(BrushPanesWalkTest, PosterizeModesKeepTheirLevelsAndCancelPutsTheModeBack) {
    ASSERT_NO_FATAL_FAILURE(stroke(BPW_POSTERIZE));
    ASSERT_NE(dynamic_cast<POSTERIZE_OP*>(strokeOp()), nullptr);
    const std::string saved = pictureFileBytes();
    const std::vector<std::int32_t> opened = bpwLevelsOf(strokeOp());
    ASSERT_EQ(opened, (std::vector<std::int32_t>{1, 4, 4, 4})) << "the tool's levels";
    // Kept as the stored floats and compared exactly after OK. A value written back through its
    // percent would move: a spacing of 0.253 shows as 25 and would come back as 0.25.
    float stored_spacing = 0.0f, stored_opacity = bpwOpacityOf(strokeOp());
    bpwBrushOf(strokeOp())->viewSpacing(stored_spacing);
    ASSERT_NO_FATAL_FAILURE(edit<CPosterizeBrushOptionsDlg>(
        QStringLiteral("Posterize Brush Options"),
        [](CPosterizeBrushOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CPosterizeBrushOptionsDlg::ID_RGB));
            EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_TOLERANCE), QStringLiteral("Color Levels"));
            ASSERT_NE(pane->tabBar(), nullptr);
            EXPECT_EQ(pane->tabBar()->tabText(1), QStringLiteral("Page2"));
            for (int k = 0; k < 3; ++k)
                typeInto(pane, CPosterizeBrushOptionsDlg::ID_LEVEL[k], QStringLiteral("6"));
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_);
    EXPECT_EQ(bpwLevelsOf(strokeOp()), (std::vector<std::int32_t>{1, 6, 6, 6}));
    // Opacity and spacing nobody changed are not written back through their
    // percents (a spacing stored as a truncated integer would move).
    float spacing_now = 0.0f;
    bpwBrushOf(strokeOp())->viewSpacing(spacing_now);
    EXPECT_EQ(spacing_now, stored_spacing);
    EXPECT_EQ(bpwOpacityOf(strokeOp()), stored_opacity);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(expectTwin(
        edited, saved, [](BRED_OP* op) { static_cast<POSTERIZE_OP*>(op)->setColorLevels(1, 6, 6, 6); },
        "posterize-levels"));
    // The state with levels of 6 is saved, so the Cancel below has something to restore that
    // differs both from the tool's 4s and from the HSB levels.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Save")}));
    const std::string before = pictureFileBytes();

    ASSERT_NO_FATAL_FAILURE(edit<CPosterizeBrushOptionsDlg>(
        QStringLiteral("Posterize Brush Options"),
        [this](CPosterizeBrushOptionsDlg* pane) {
            for (int k = 0; k < 3; ++k)
                typeInto(pane, CPosterizeBrushOptionsDlg::ID_LEVEL[k], QStringLiteral("4"));
            // Leaving RGB has to remember the typed 4s, though the operation was opened with 6s.
            // The first visit to HSB starts at 3, 2, 2, the low ends of the HSB ranges checked
            // further down.
            click(pane, CPosterizeBrushOptionsDlg::ID_HSB);
            EXPECT_EQ(std::vector<int>({pane->level(0), pane->level(1), pane->level(2)}), std::vector<int>({3, 2, 2}));
            EXPECT_EQ(bpwLevelsOf(strokeOp()), (std::vector<std::int32_t>{14, 3, 2, 2})) << "written at once";
            click(pane, CPosterizeBrushOptionsDlg::ID_RGB);
            EXPECT_EQ(std::vector<int>({pane->level(0), pane->level(1), pane->level(2)}), std::vector<int>({4, 4, 4}));
            // The pane is left in HSB, so at Cancel the operation stands at model 14, and both the
            // model and the three levels have to go back to 1 and 6, 6, 6.
            click(pane, CPosterizeBrushOptionsDlg::ID_HSB);
        },
        QStringLiteral("Cancel")));
    EXPECT_EQ(bpwLevelsOf(strokeOp()), (std::vector<std::int32_t>{1, 6, 6, 6})) << "Cancel puts the mode back";
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";

    // An HSB operation.
    static_cast<POSTERIZE_OP*>(strokeOp())->setColorLevels(14, 12, 5, 6);
    ASSERT_NO_FATAL_FAILURE(edit<CPosterizeBrushOptionsDlg>(
        QStringLiteral("Posterize Brush Options"),
        [](CPosterizeBrushOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CPosterizeBrushOptionsDlg::ID_HSB));
            const char* names[3] = {"H", "S", "B"};
            const int his[3] = {359, 100, 100};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_CHANNEL[k]), QString::fromLatin1(names[k]));
                EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_PERCENT[k]), QString()) << "no %";
                int lo = 0, hi = 0;
                // The first channel runs from 3 to 359, the other two from 2 to 100. The
                // operation's 12, 5 and 6 lie inside these ranges, so opening the pane does not
                // have to limit them.
                pane->rangeOf(k, &lo, &hi);
                EXPECT_EQ(lo, k == 0 ? 3 : 2);
                EXPECT_EQ(hi, his[k]);
                EXPECT_EQ(pane->sliderColour(k), k == 0 ? 0x000000u : 0x404040u);
            }
            EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_TOLERANCE), QStringLiteral("Color Levels"));
        },
        QStringLiteral("Cancel")));

    // A CMYK operation; 1 typed, then OK refused with message 4023.
    static_cast<POSTERIZE_OP*>(strokeOp())->setColorLevels(12, 50, 60, 70);
    // Filled in when the message box is answered, from inside the pane's function. It is declared
    // out here so that it is still there when the text is checked after edit returns.
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(edit<CPosterizeBrushOptionsDlg>(
        QStringLiteral("Posterize Brush Options"),
        [this, &refused](CPosterizeBrushOptionsDlg* pane) {
            EXPECT_FALSE(checked(pane, CPosterizeBrushOptionsDlg::ID_RGB));
            EXPECT_FALSE(checked(pane, CPosterizeBrushOptionsDlg::ID_HSB));
            // The colours have red in the lowest byte: cyan is no red with full green and blue,
            // which gives 0xFFFF00, and yellow is 0x00FFFF.
            EXPECT_EQ(pane->sliderColour(0), 0xFFFF00u) << "cyan";
            EXPECT_EQ(pane->sliderColour(1), 0xFF00FFu) << "magenta";
            EXPECT_EQ(pane->sliderColour(2), 0x00FFFFu) << "yellow";
            // 1 lies below the lowest level of 2. The value is raised while the text stays as
            // typed, and so OK still finds something to refuse.
            typeInto(pane, CPosterizeBrushOptionsDlg::ID_LEVEL[1], QStringLiteral("1"));
            EXPECT_EQ(pane->level(1), 2) << "clamped in the value";
            EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_LEVEL[1]), QStringLiteral("1")) << "text kept";
            // Set up before the command, since the box is modal and has to be answered while the
            // command runs.
            expectBox({QStringLiteral("OK")}, &refused);
            // This OK is sent from inside the pane's function and has to be refused. The click
            // that edit makes afterwards is a second OK, and it goes through because the refusal
            // has put 2 into the field.
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            EXPECT_EQ(textOf(pane, CPosterizeBrushOptionsDlg::ID_LEVEL[1]), QStringLiteral("2"));
        },
        QStringLiteral("OK")));
    EXPECT_NE(refused.allText().find("out of range"), std::string::npos) << refused.allText();
    // Index 2 is the second level, the one typed into, because index 0 holds the model.
    EXPECT_EQ(bpwLevelsOf(strokeOp())[2], 2);
}

// A threshold stroke: "Sa&mple" disabled without data; with a stored
// histogram, Sample draws 128 bars of the peak's parity, the tallest
// H - 10 pixels, the other parity unseen; a zero peak draws the frame only.
// A level typed and OK give the twin's pixels; OK without a change performs
// nothing.
TEST_F(BrushPanesWalkTest, ThresholdSamplesItsStoredHistogramAndReappliesOnlyAfterAChange) {
    ASSERT_NO_FATAL_FAILURE(stroke(BPW_THRESHOLD));
    auto* threshold = dynamic_cast<CONVERT_TO_BW_OP*>(strokeOp());
    ASSERT_NE(threshold, nullptr);
    CONVERT_TO_BW_EFFECT* effect = threshold->viewBwEffect();
    ASSERT_NE(effect, nullptr);
    // Emptied before the file's bytes are taken, so the pane opens without data and saved already
    // describes the emptied state.
    effect->clearHistogram();
    const std::string saved = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(edit<CThresholdBrushOptionsDlg>(
        QStringLiteral("Threshold Brush Options"),
        [](CThresholdBrushOptionsDlg* pane) {
            EXPECT_FALSE(enabled(pane, CThresholdBrushOptionsDlg::ID_SAMPLE)) << "no data";
            // The button is disabled and would ignore a click, so the handler is called directly
            // to reach the case of a peak of zero.
            pane->OnSample();
            EXPECT_TRUE(pane->histogramShown());
            EXPECT_EQ(pane->barCount(), 0) << "a zero peak: the frame without bars";
        },
        QStringLiteral("OK")));
    EXPECT_FALSE(reapplied_) << "Sample changes nothing that OK would perform";
    EXPECT_TRUE(pictureFileBytes() == saved);
    // Looked up again after OK and not kept from before the edit, since setCount below writes
    // through the effect found here.
    threshold = dynamic_cast<CONVERT_TO_BW_OP*>(strokeOp());
    ASSERT_NE(threshold, nullptr);
    effect = threshold->viewBwEffect();
    ASSERT_NE(effect, nullptr);

    // Counts on even bins (the peak 900 at bin 200), small ones on odd bins.
    const auto setCount = [effect](int h, int level, std::int32_t value) {
        // Writes one count straight into the effect's body: h picks the histogram, HISTOGRAM_BYTES
        // apart, and the level its 4-byte count. Level 200 lies 800 bytes into its histogram.
        effect->setBodyInt32(CONVERT_TO_BW_EFFECT::HISTOGRAMS_OFFSET + 8 + HISTOGRAM_ARRAY::HISTOGRAM_BYTES * h + 4 * level,
                             value);
    };
    // In the first histogram an even bin holds its own number and an odd bin 700. The 700 added to
    // bin 200 of the second makes 200 + 700 = 900 there, so the combined peak is on an even bin
    // and above the odd ones.
    for (int level = 0; level < 256; ++level) setCount(0, level, level % 2 == 0 ? level : 700);
    setCount(1, 200, 700);
    ASSERT_NO_FATAL_FAILURE(edit<CThresholdBrushOptionsDlg>(
        QStringLiteral("Threshold Brush Options"),
        [](CThresholdBrushOptionsDlg* pane) {
            ASSERT_TRUE(enabled(pane, CThresholdBrushOptionsDlg::ID_SAMPLE));
            ASSERT_NE(pane->tabBar(), nullptr);
            QTest::mouseClick(pane->tabBar(), Qt::LeftButton, Qt::NoModifier,
                              pane->tabBar()->tabRect(0).center());
            click(pane, CThresholdBrushOptionsDlg::ID_SAMPLE);
            // One bar for each bin of the peak's parity, 256 / 2 = 128. Here bar k stands for bin
            // 2k, so bar 100 is the peak at bin 200.
            ASSERT_EQ(pane->barCount(), 128);
            QWidget* place = pane->control(CThresholdBrushOptionsDlg::ID_HISTOGRAM);
            ASSERT_NE(place, nullptr);
            const int h = place->height();
            EXPECT_EQ(pane->barHeight(100), h - 10) << "the peak's bar";
            // Bar 1 is bin 2 with a count of 2. The scale is 900 counts over h - 10 pixels; with h
            // = 100 that is 10 counts a pixel, and 2 / 10 is cut to 0.
            EXPECT_EQ(pane->barHeight(1), static_cast<int>(2.0 / (900.0 / (h - 10))));
            const QImage drawn = place->grab().toImage();
            const QRgb grey = qRgb(128, 128, 128);
            // Column k + 1 holds bar k, drawn up from h - 5.
            int tallest = 0;
            for (int y = 0; y < drawn.height(); ++y)
                if (drawn.pixel(101, y) == grey) ++tallest;
            EXPECT_EQ(tallest, h - 10);
            // The peak's bar fills rows 6 to h - 5, both included, which makes h - 10 rows. The
            // four pixels checked are the first row outside and the last inside at either end.
            EXPECT_EQ(drawn.pixel(101, 5), qRgb(255, 255, 255)) << "above the tallest bar";
            EXPECT_EQ(drawn.pixel(101, 6), grey);
            EXPECT_EQ(drawn.pixel(101, h - 5), grey);
            EXPECT_EQ(drawn.pixel(101, h - 4), qRgb(255, 255, 255));
            // The odd bins (700 each, taller than their even neighbours) are
            // not shown: bar 10 is bin 20's.
            int bar_10 = 0;
            for (int y = 0; y < drawn.height(); ++y)
                if (drawn.pixel(11, y) == grey) ++bar_10;
            // Bin 20 holds 20; with h = 100 that is 2 pixels, and at least one pixel is expected
            // for a bar of height 0. Had bin 21 with its 700 been drawn, the column would be 70
            // pixels tall, far over the quarter allowed below.
            EXPECT_EQ(bar_10, std::max(1, pane->barHeight(10)));
            EXPECT_LT(bar_10, (h - 10) / 4);
        },
        QStringLiteral("Cancel")));

    // Taken afresh, because the counts written above changed the picture since saved. The next two
    // edits are compared with this state.
    const std::string before = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(edit<CThresholdBrushOptionsDlg>(
        QStringLiteral("Threshold Brush Options"), [](CThresholdBrushOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_FALSE(reapplied_) << "OK without a change";
    EXPECT_TRUE(pictureFileBytes() == before);

    ASSERT_NO_FATAL_FAILURE(edit<CThresholdBrushOptionsDlg>(
        QStringLiteral("Threshold Brush Options"),
        [](CThresholdBrushOptionsDlg* pane) {
            typeInto(pane, CThresholdBrushOptionsDlg::ID_LEVEL, QStringLiteral("60"));
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(reapplied_);
    // The edited pixels are taken first; expectTwin then undoes the level and has to find the
    // bytes of before, stored counts included.
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(expectTwin(
        edited, before, [](BRED_OP* op) { static_cast<CONVERT_TO_BW_OP*>(op)->setThreshold(60); }, "threshold-level"));
}

// The tool-mode panes, opened directly on the tool manager's operations:
// a Water slider dragged (or only released) gives the tool's mixture and
// takes the three positions as the pane's percents; Posterize levels typed
// and a colour mode go to the tool's operation at once; the Threshold level
// typed and its slider released go to it at once, and Sample counts the
// current picture into the tool's histogram and draws it.
TEST_F(BrushPanesWalkTest, ToolModePanesWriteTheToolsOperationsAtOnce) {
    // The blocks below each take the tool's own operation from the manager and open a pane on the
    // stack, so one pane is gone before the next is built.
    TOOL_MANAGER* tools = theSession->viewToolManager();
    {
        // The Water tool picked: its stroke operation carries the water.
        ASSERT_NO_FATAL_FAILURE(pickTool(BPW_WATER));
        auto* carried = dynamic_cast<STROKE_EFFECT_OP*>(tools->viewToolOp(TOOL_OP::STROKE_EFFECT_2));
        ASSERT_NE(carried, nullptr);
        auto* water = dynamic_cast<WATER_OP*>(carried->viewEffectOp());
        ASSERT_NE(water, nullptr);
        CWaterBrushOptionsDlg pane(0, nullptr);
        pane.CreatePane(nullptr, nullptr);
        settle();
        auto* slider = pane.controlAs<CValueSlider>(CWaterBrushOptionsDlg::ID_MIXTURE_SLIDER);
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->isVisible());
        // A low mixture set behind the pane's back, so that the value found after the drag can
        // only have come from the drag.
        water->setMixture(0.1f);
        ASSERT_NO_FATAL_FAILURE(drag(slider, 0.2, 0.8));
        const int dragged = slider->GetPos();
        EXPECT_GT(dragged, 50);
        // The pane, the operation and the edit are compared with the thumb's own position and not
        // with 80, since where a drag to 0.8 of the width ends depends on the slider's margins.
        EXPECT_EQ(pane.mixturePercent(), dragged);
        EXPECT_FLOAT_EQ(water->viewMixture(), static_cast<float>(dragged) * 0.01f);
        EXPECT_EQ(textOf(&pane, CWaterBrushOptionsDlg::ID_MIXTURE), QString::number(dragged));

        // The release alone: the mixture and the brush percents from the
        // thumbs, written to the edits.
        ASSERT_NO_FATAL_FAILURE(releaseAt(pane, CWaterBrushOptionsDlg::ID_MIXTURE_SLIDER, 30));
        // Read back because the thumb can stand one step off the 30 asked for; the checks after it
        // use the position really reached.
        const int released = pane.controlAs<CValueSlider>(CWaterBrushOptionsDlg::ID_MIXTURE_SLIDER)->GetPos();
        EXPECT_NEAR(released, 30, 1);
        EXPECT_EQ(pane.mixturePercent(), released);
        EXPECT_FLOAT_EQ(water->viewMixture(), static_cast<float>(released) * 0.01f);
        EXPECT_EQ(textOf(&pane, CWaterBrushOptionsDlg::ID_MIXTURE), QString::number(released));
        // Releasing the opacity slider makes the pane read its thumbs again. The mixture must come
        // out as it was, which the last check of this block holds.
        ASSERT_NO_FATAL_FAILURE(releaseAt(pane, CBrushOptionsPane::ID_OPACITY_SLIDER, 40));
        const int opacity = pane.controlAs<CValueSlider>(CBrushOptionsPane::ID_OPACITY_SLIDER)->GetPos();
        EXPECT_EQ(pane.opacityPercent(), opacity);
        EXPECT_EQ(textOf(&pane, CBrushOptionsPane::ID_OPACITY), QString::number(opacity));
        EXPECT_FLOAT_EQ(water->viewMixture(), static_cast<float>(released) * 0.01f) << "the mixture stays";
        pane.cancel();
    }
    {
        auto* posterize = dynamic_cast<POSTERIZE_OP*>(tools->viewPosterizeOp());
        ASSERT_NE(posterize, nullptr);
        // A known start, so the levels expected below do not depend on what an earlier use of the
        // tool left.
        posterize->setColorLevels(1, 4, 4, 4);
        CPosterizeBrushOptionsDlg pane(0, nullptr);
        pane.CreatePane(nullptr, nullptr);
        settle();
        EXPECT_EQ(pane.tabBar(), nullptr) << "no tabs in tool mode";
        ASSERT_NO_FATAL_FAILURE(typeInto(&pane, CPosterizeBrushOptionsDlg::ID_LEVEL[1], QStringLiteral("9")));
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{1, 4, 9, 4})) << "written while typed";
        // Typed as 3, 30 and 300; the last is held to 255, the upper end for RGB. The 9 in the
        // second level stays, so one field's typing does not disturb another.
        ASSERT_NO_FATAL_FAILURE(typeInto(&pane, CPosterizeBrushOptionsDlg::ID_LEVEL[2], QStringLiteral("300")));
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{1, 4, 9, 255})) << "clamped to the RGB range";
        click(&pane, CPosterizeBrushOptionsDlg::ID_HSB);
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{14, 3, 2, 2})) << "the first HSB visit";
        // The upper end depends on the mode: in HSB the first level stops at 359, where RGB
        // allowed no more than 255.
        ASSERT_NO_FATAL_FAILURE(typeInto(&pane, CPosterizeBrushOptionsDlg::ID_LEVEL[0], QStringLiteral("400")));
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{14, 359, 2, 2}));
        click(&pane, CPosterizeBrushOptionsDlg::ID_RGB);
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{1, 4, 9, 255})) << "the RGB memory";
        pane.cancel();
        // Unlike the pane opened on a stroke, this one does not put the opening mode and levels
        // back on Cancel.
        EXPECT_EQ(bpwLevelsOf(posterize), (std::vector<std::int32_t>{1, 4, 9, 255})) << "tool mode keeps its changes";
    }
    {
        auto* threshold = dynamic_cast<CONVERT_TO_BW_OP*>(tools->viewConvertToBwOp());
        ASSERT_NE(threshold, nullptr);
        // Starts at -1, outside the levels, so a call that wrote nothing could not pass for a real
        // threshold.
        const auto levelOf = [threshold] {
            std::int32_t level = -1;
            threshold->viewThreshold(nullptr, &level);
            return level;
        };
        CThresholdBrushOptionsDlg pane(0, nullptr);
        pane.CreatePane(nullptr, nullptr);
        settle();
        EXPECT_EQ(pane.tabBar(), nullptr) << "no tabs in tool mode";
        ASSERT_NO_FATAL_FAILURE(typeInto(&pane, CThresholdBrushOptionsDlg::ID_LEVEL, QStringLiteral("77")));
        EXPECT_EQ(levelOf(), 77) << "written while typed";
        ASSERT_NO_FATAL_FAILURE(typeInto(&pane, CThresholdBrushOptionsDlg::ID_LEVEL, QStringLiteral("999")));
        EXPECT_EQ(levelOf(), 255) << "clamped";
        auto* slider = pane.controlAs<CValueSlider>(CThresholdBrushOptionsDlg::ID_LEVEL_SLIDER);
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->isVisible());
        // Dragged leftwards from a level of 255, so a result under 128 shows that the thumb
        // followed the mouse and that the new value replaced the typed one.
        ASSERT_NO_FATAL_FAILURE(drag(slider, 0.7, 0.3));
        EXPECT_LT(slider->GetPos(), 128);
        EXPECT_EQ(levelOf(), slider->GetPos());
        EXPECT_EQ(pane.threshold(), slider->GetPos());
        EXPECT_EQ(textOf(&pane, CThresholdBrushOptionsDlg::ID_LEVEL), QString::number(slider->GetPos()))
            << "the edit shows what the tool got";
        // The slider pointer found above is the same control, so GetPos() below gives the position
        // this release left.
        ASSERT_NO_FATAL_FAILURE(releaseAt(pane, CThresholdBrushOptionsDlg::ID_LEVEL_SLIDER, 200));
        EXPECT_NEAR(levelOf(), 200, 1) << "the release alone";
        EXPECT_EQ(levelOf(), slider->GetPos());

        // Sample in tool mode: the current picture counted afresh.
        ASSERT_NE(threshold->viewBwEffect(), nullptr);
        // With the counts known to be empty here, the bars checked below can only come from the
        // click on Sample.
        EXPECT_EQ(threshold->viewBwEffect()->viewHistogram()->viewMaxCount(), 0)
            << "the opening cleared the tool's histogram";
        QWidget* sample = pane.control(CThresholdBrushOptionsDlg::ID_SAMPLE);
        ASSERT_NE(sample, nullptr);
        // The pane may open folded, with Sample beyond its rectangle, where a click would not
        // reach it. The button is clicked only in that case, since it toggles and would fold a
        // pane that is already open.
        if (!pane.rect().contains(sample->geometry())) click(&pane, CToolOptionsDlg::ID_COLLAPSE);
        ASSERT_TRUE(pane.rect().contains(sample->geometry())) << "the pane opened out";
        ASSERT_TRUE(sample->isEnabled());
        click(&pane, CThresholdBrushOptionsDlg::ID_SAMPLE);
        const HISTOGRAM_ARRAY* counted = threshold->viewHistogram();
        ASSERT_NE(counted, nullptr);
        long peak_level = 0;
        const long peak = counted->viewMaxCombinedCount(&peak_level);
        EXPECT_GT(peak, 0) << "the picture's pixels counted";
        EXPECT_TRUE(pane.histogramShown());
        ASSERT_EQ(pane.barCount(), 128);
        const int h = pane.control(CThresholdBrushOptionsDlg::ID_HISTOGRAM)->height();
        // A bar stands for two bins, so the peak's bar is its level divided by two whatever its
        // parity: 200 and 201 both give bar 100.
        EXPECT_EQ(pane.barHeight(static_cast<int>(peak_level / 2)), h - 10) << "the peak's bar";
        pane.cancel();
    }
}
