// Strokes of the brush tools as a person draws them in the running program:
//  - every effect brush (Dodge/Burn, Color Change, Sharpen/Blur, Smudge,
//    Water, Posterize, Threshold, Effect) changes the picture when its
//    stroke is dragged across a lens, and what it shows is what the recorded
//    stroke gives when the lens performs it again;
//  - the Paint Brush dragged along the curve path (a curve left open) and
//    the program shut down: nothing of the brush box is read after it went;
//  - the Brush Trace and Magic Wand lenses clicked on the picture each make
//    a lens of the pixels it shows, without a message.
#include <gtest/gtest.h>

#include <QTest>

#include "app/lenses/lens_editor.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "support/ui/tool_pane_walk.h"

namespace {

using app::lenses::CLensEditor;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

struct StrokeTool {
    const char* name;
    int code;
    std::int16_t kind;
};

// The effect brushes of the Tools palette and the kind each records.
const StrokeTool STROKE_TOOLS[] = {
    {"DodgeBurn", 142, 6},   {"ColorChange", 138, 53}, {"SharpenBlur", 172, 3}, {"Smudge", 174, 56},
    {"Water", 131, 56},      {"Posterize", 163, 9},    {"Threshold", 179, 12},  {"Effect", 144, 56},
};

class StrokeToolsWalkTest : public uitest::ToolPaneWalkTest {
protected:
    // A stroke dragged across the lens, the program's loop running between
    // the press, each move and the release.
    void dragStroke(QPoint from, QPoint to) {
        QWidget* port = activeView()->viewport();
        const QPoint corner = activeView()->ScrolledToClient(QPoint(0, 0));
        QTest::mouseMove(port, corner + from);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, corner + from);
        settle();
        for (int i = 1; i <= 10; ++i) {
            const QPoint p = corner + from + (to - from) * i / 10;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(port->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            settle();
        }
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, corner + to);
        settle();
    }
};

class EffectBrushStrokeWalkTest : public StrokeToolsWalkTest, public ::testing::WithParamInterface<StrokeTool> {};

}  // namespace

TEST_P(EffectBrushStrokeWalkTest, TheStrokeShowsWhatItsRecordGives) {
    const StrokeTool& tool = GetParam();
    ASSERT_NO_FATAL_FAILURE(startPaneWalk(std::string("stroke_") + tool.name + ".png"));
    ASSERT_NO_FATAL_FAILURE(pickTool(tool.code));
    ASSERT_EQ(theSession->viewCurrentToolCode(), tool.code);
    ASSERT_NO_FATAL_FAILURE(dragStroke(QPoint(20, 25), QPoint(100, 55)));
    ASSERT_TRUE(modalsAsExpected());
    BRED_OP* op = onlyOpOfTheLens();
    ASSERT_NE(op, nullptr) << "the stroke recorded in the lens";
    ASSERT_EQ(op->viewKind(), tool.kind);
    const uitest::EffectWalkRgb drawn = effectWalkPixels(activePicture());
    EXPECT_TRUE(drawn != fixture_) << tool.name << ": the stroke changed no pixel";
    // The recorded stroke performed again by its lens.
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    const uitest::EffectWalkRgb performed = effectWalkPixels(activePicture());
    EXPECT_TRUE(performed != fixture_) << tool.name << ": the recorded stroke changes the picture";
    EXPECT_TRUE(effectWalkSame(drawn, performed, std::string("stroke-") + tool.name));
    EXPECT_TRUE(effectWalkSame(shown(), performed, std::string("stroke-shown-") + tool.name));
}

INSTANTIATE_TEST_SUITE_P(EffectBrushes, EffectBrushStrokeWalkTest, ::testing::ValuesIn(STROKE_TOOLS),
                         [](const ::testing::TestParamInfo<StrokeTool>& info) { return std::string(info.param.name); });

TEST_F(StrokeToolsWalkTest, APaintCurveDraggedOpenOutlivesNothingAtShutDown) {
    ASSERT_NO_FATAL_FAILURE(startPaneWalk("paint_curve_open.png"));
    ASSERT_NO_FATAL_FAILURE(pickTool(160));
    CBrushBox* box = theToolSettings().viewBrushBox();
    ASSERT_NE(box, nullptr);
    box->setCurrentGC(2);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // Dragged instead of clicked: the curve stays open.
    dragOnView(activeView(), QPoint(18, 20), QPoint(100, 58));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(theSession->viewToolManager()->viewPaintOp()->viewController(), nullptr) << "the curve is left open";
    // Under the sanitizers a read of the deleted stroke shape stops here.
    shutDownProgram();
    EXPECT_EQ(theSession, nullptr);
}

TEST_F(StrokeToolsWalkTest, TheBrushTraceAndMagicWandLensesClickedMakeALens) {
    ASSERT_NO_FATAL_FAILURE(startWalk("brush_trace.png"));
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    struct Click {
        Qt::Key key;
        int code;
        QPoint at;
    };
    const Click clicks[] = {{Qt::Key_T, TOOL_BRUSH_TRACE, QPoint(60, 40)}, {Qt::Key_M, 155, QPoint(30, 20)}};
    std::int32_t lenses = 0;
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.code);
        ASSERT_NO_FATAL_FAILURE(pickToolByKey(click.key, click.code));
        QWidget* port = activeView()->viewport();
        const QPoint at = activeView()->ScrolledToClient(QPoint(0, 0)) + click.at;
        QTest::mouseMove(port, at);
        settle();
        QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected()) << "no message box";
        EXPECT_EQ(activePicture()->_viewLensList()->viewCount(), ++lenses) << "the click became a lens";
        EXPECT_TRUE(effectWalkPixels(activePicture()) == fixture_) << "a selection tool changes no pixel";
    }
}
