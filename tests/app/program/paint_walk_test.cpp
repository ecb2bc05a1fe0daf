// The painting tools as a person meets them in the running program: a PNG
// picture opened through File Open, the Paint Brush picked on the Tools
// palette (or with its key), a stroke dragged on the picture window: the
// picture and the view hold the recorded stroke's dabs laid in the colour
// of its moment, as the picture's own painting rule lays them; Undo and
// Redo through the Edit menu, then Save As in the native format, give the
// file the same stroke saved at once gives; the picture closed and opened
// again, and a forced full replay, give the same pixels. The Eyedropper
// (its key) and an Alt-click with the Paint Brush pick the colour shown
// under the pointer into the foreground and the Tools palette's swatch,
// and paint nothing; the next stroke paints in it. The Line tool, clicked
// vertex by vertex and finished by a double click, paints every segment.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/palettes/tools_palette.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/bred_drive.h"
#include "support/paint_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using PwRgb = uitest::EffectWalkRgb;

constexpr int PW_PAINT_BRUSH = 160;
constexpr int PW_EYEDROPPER = 147;
constexpr int PW_LINE = 154;
constexpr int PW_CLONE = 137;
constexpr int PW_SMUDGE = 174;

// The walk picture's RGB as RGBA8 (A R G B, opaque) and back.
std::vector<std::uint8_t> pwArgbOf(const PwRgb& rgb) {
    std::vector<std::uint8_t> out;
    out.reserve(rgb.size() / 3 * 4);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert(out.end(), {255, rgb[i], rgb[i + 1], rgb[i + 2]});
    return out;
}
PwRgb pwRgbOf(const std::vector<std::uint8_t>& argb) {
    PwRgb out;
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

// The coverage of each dab a copy of the recorded tip lays along the
// recorded stroke, one dab a call, over the walk picture.
std::vector<std::vector<std::uint8_t>> pwDabsOf(PAINT_OP& op) {
    std::vector<std::vector<std::uint8_t>> dabs;
    GEOM_INTERP* tip = nullptr;
    if (op.viewBrush()) op.viewBrush()->duplicate(&tip, nullptr, nullptr);
    EXPECT_NE(tip, nullptr);
    if (!tip) return dabs;
    std::unique_ptr<GEOM_INTERP> owner(tip);
    PIX_VEC_LIST list(65536, GRAY8);
    tip->setShape(op.viewStrokeShape());
    tip->initForInterpreting(1);
    tip->setROI(BBOX(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1));
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list.clear();
        tip->interpretGeom(&list, &complete, TRUE);
        if (statusFailed() || list.viewBBox().isEmpty()) continue;
        std::vector<std::uint8_t> cov(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT, 0);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                if (x < 0 || y < 0 || x >= EFFECT_WALK_WIDTH || y >= EFFECT_WALK_HEIGHT) continue;
                cov[static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x] = *v->pixelAt(i);
            }
        }
        dabs.push_back(std::move(cov));
    }
    tip->endInterpreting();
    tip->setShape(nullptr);
    return dabs;
}

class PaintWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("paint_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }

    CToolsPaletteDlg* toolsPalette() {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        EXPECT_NE(palette, nullptr);
        if (palette && !palette->isVisible()) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        return palette;
    }
    // The tool's button on the Tools palette clicked.
    void clickTool(int code) {
        CToolsPaletteDlg* palette = toolsPalette();
        ASSERT_NE(palette, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == code && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "no button of tool " << code;
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        expectCurrentTool(code);
    }
    // A key typed on the picture window.
    void typeOnTheView(Qt::Key key) {
        QTest::keyClick(activeView()->viewport(), key, Qt::NoModifier);
        settle();
    }
    void expectCurrentTool(int code) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->GetCurrentTool(), code);
        ASSERT_NE(application()->session(), nullptr);
        ASSERT_NE(application()->session()->viewToolManager(), nullptr);
        EXPECT_EQ(application()->session()->viewToolManager()->viewCurrentCode(), code);
    }
    // A click on the picture window at a picture point, with modifiers.
    void clickOnTheView(QPoint at, Qt::KeyboardModifiers modifiers) {
        QWidget* port = activeView()->viewport();
        const QPoint p = activeView()->ScrolledToClient(QPoint(0, 0)) + at;
        QTest::mouseMove(port, p);
        QTest::mousePress(port, Qt::LeftButton, modifiers, p);
        settle();
        QTest::mouseRelease(port, Qt::LeftButton, modifiers, p);
        settle();
    }
    std::uint32_t foreground() {
        COLOR* colour = nullptr;
        application()->session()->viewForegroundColor(&colour);
        float r = 0, g = 0, b = 0;
        if (colour) colour->getRGB(&r, &g, &b);
        auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f + 0.5f); };
        return byte(r) | byte(g) << 8 | byte(b) << 16;
    }
    // The fixture's colour at a picture point: red | green << 8 | blue << 16.
    std::uint32_t fixtureColourAt(QPoint at) const {
        const std::size_t i = (static_cast<std::size_t>(at.y()) * EFFECT_WALK_WIDTH + at.x()) * 3;
        return fixture_[i] | fixture_[i + 1] << 8 | static_cast<std::uint32_t>(fixture_[i + 2]) << 16;
    }

    // The picture's one graphic holding one Paint operation (null, with a
    // test failure, otherwise).
    PAINT_OP* recordedStroke(std::size_t graphics_expected = 1) {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*activePicture());
        EXPECT_EQ(graphics.size(), graphics_expected);
        if (graphics.size() != graphics_expected) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(graphics.back()->viewOpList());
        EXPECT_EQ(ops.size(), 1u);
        auto* op = ops.size() == 1 ? dynamic_cast<PAINT_OP*>(ops[0]) : nullptr;
        EXPECT_NE(op, nullptr);
        return op;
    }
    // The pixels before, with the recorded stroke's dabs laid in its colour
    // at its opacity as the picture's own rule lays them.
    PwRgb strokeOver(const PwRgb& before, PAINT_OP& op) {
        const std::vector<std::vector<std::uint8_t>> dabs = pwDabsOf(op);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        EXPECT_GE(dabs.size(), 3u) << "dabs along the whole stroke";
        float opacity = 0.0f;
        op.viewOpacity(&opacity);
        std::vector<std::uint8_t> out = pwArgbOf(before);
        for (const std::vector<std::uint8_t>& cov : dabs)
            out = paintedWithColour(out, EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, cov, opacity, op.viewSource());
        return pwRgbOf(out);
    }

    // Save As in the native format (the file's bytes into *saved_bytes),
    // the picture closed and opened again: its pixels as want; then a
    // forced full replay (the current store scrambled, the whole picture
    // noted as changed from its first graphic on and updated) gives want
    // again.
    void saveReopenAndReplayTheStroke(const std::string& stem, const PwRgb& want, const std::string& name,
                                      std::string* saved_bytes) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        const std::string saved = stem + ".vtl";
        ASSERT_TRUE(fileExists(saved));
        *saved_bytes = readFileBytes(saved);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
        ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
        ASSERT_TRUE(pictureWindows().empty());

        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
        PICTURE* again = activePicture();
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(again), want, name + "-reopened"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-reopened-shown"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_FALSE(graphics.empty());
        const BBOX whole(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1);
        std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT * 4, 0);
        for (std::size_t i = 0; i < scrambled.size(); ++i)
            scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 31);
        again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
        BBOX changed, replay;
        again->noteGraphicChange(graphics.front(), nullptr, whole, &changed, &replay, TRUE);
        again->updateArea(&changed, &replay);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(again), want, name + "-replayed"));
    }
};

TEST_F(PaintWalkTest, AStrokeOfThePaintBrushIsUndoneRedoneSavedAndReopenedWithItsPixels) {
    // A twin: the same stroke on the same picture, saved at once.
    ASSERT_NO_FATAL_FAILURE(clickTool(PW_PAINT_BRUSH));
    const QPoint from(18, 20), to(100, 58);
    dragOnView(activeView(), from, to, 8);
    ASSERT_TRUE(modalsAsExpected());
    const std::string twin = work_ / "paint twin";
    expectFileDialog(twin, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(pictureWindows().empty());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));

    ASSERT_NO_FATAL_FAILURE(clickTool(PW_PAINT_BRUSH));
    dragOnView(activeView(), from, to, 8);
    ASSERT_TRUE(modalsAsExpected());
    PAINT_OP* stroke = recordedStroke();
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(stroke->viewBrush(), nullptr);
    EXPECT_EQ(stroke->viewBrush()->interpKind, GEOM_INTERP_KIND_BRUSH) << "the stroke is laid by a brush tip";
    ASSERT_NE(stroke->viewSource(), nullptr);
    const PwRgb painted = effectWalkPixels(activePicture());
    ASSERT_NE(painted, fixture_) << "the drag painted nothing";
    const PwRgb want = strokeOver(fixture_, *stroke);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(effectWalkSame(painted, want, "paint-stroke"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "paint-stroke-shown"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("paint-stroke"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "paint-stroke"));
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplayTheStroke(work_ / "paint", want, "paint-stroke", &saved));
    // Undone and redone, the saved file is the twin's, byte for byte but
    // the creation time of each container (bytes 12 to 15 after each
    // "Q418FILE").
    std::string twin_saved = readFileBytes(twin + ".vtl");
    ASSERT_GT(saved.size(), 16u);
    ASSERT_EQ(saved.size(), twin_saved.size());
    for (std::string* bytes : {&saved, &twin_saved}) {
        for (std::size_t at = bytes->find("Q418FILE"); at != std::string::npos && at + 16 <= bytes->size();
             at = bytes->find("Q418FILE", at + 1))
            std::fill(bytes->begin() + static_cast<std::ptrdiff_t>(at) + 12,
                      bytes->begin() + static_cast<std::ptrdiff_t>(at) + 16, '\0');
    }
    std::size_t first = 0;
    while (first < saved.size() && saved[first] == twin_saved[first]) ++first;
    EXPECT_EQ(first, saved.size()) << "undo and redo left the saved file differing from offset " << first;
}

// The keys: 'B' the Paint Brush, ',' the Eyedropper. The Eyedropper's click
// and the Paint Brush's Alt-click pick the colour under the pointer into
// the foreground and the palette's swatch and paint nothing; a stroke then
// paints in the picked colour.
TEST_F(PaintWalkTest, TheKeysPickTheToolsAndThePickedColourIsTheNextStrokes) {
    typeOnTheView(Qt::Key_B);
    ASSERT_NO_FATAL_FAILURE(expectCurrentTool(PW_PAINT_BRUSH));
    typeOnTheView(Qt::Key_Comma);
    ASSERT_NO_FATAL_FAILURE(expectCurrentTool(PW_EYEDROPPER));
    CToolsPaletteDlg* palette = toolsPalette();
    ASSERT_NE(palette, nullptr);

    const QPoint first(30, 25), second(95, 64);
    ASSERT_NE(fixtureColourAt(first), fixtureColourAt(second));
    clickOnTheView(first, Qt::NoModifier);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(foreground(), fixtureColourAt(first)) << "the Eyedropper's pick";
    EXPECT_EQ(palette->foregroundColor(), fixtureColourAt(first));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "eyedropper-painted-nothing"));
    EXPECT_TRUE(graphicsOf(*activePicture()).empty()) << "nothing recorded";

    ASSERT_NO_FATAL_FAILURE(clickTool(PW_PAINT_BRUSH));
    clickOnTheView(second, Qt::AltModifier);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(foreground(), fixtureColourAt(second)) << "the Alt-click's pick";
    EXPECT_EQ(palette->foregroundColor(), fixtureColourAt(second));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "alt-click-painted-nothing"));
    EXPECT_TRUE(graphicsOf(*activePicture()).empty()) << "nothing recorded";
    expectCurrentTool(PW_PAINT_BRUSH);

    dragOnView(activeView(), QPoint(15, 70), QPoint(105, 12), 8);
    ASSERT_TRUE(modalsAsExpected());
    PAINT_OP* stroke = recordedStroke();
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(stroke->viewSource(), nullptr);
    float r = 0, g = 0, b = 0;
    stroke->viewSource()->getRGB(&r, &g, &b);
    auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f + 0.5f); };
    EXPECT_EQ(byte(r) | byte(g) << 8 | byte(b) << 16, fixtureColourAt(second)) << "the stroke's colour";
    const PwRgb want = strokeOver(fixture_, *stroke);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "picked-colour-stroke"));
}

// The Line tool picked on the Tools palette and drawn as a person draws a
// line with it: a click at each vertex and a double click at the last one.
// The picture and the view hold every segment, as the recorded line (which
// holds the three vertices) is painted by the picture's own painting rule
// in the foreground colour; Undo takes it back.
TEST_F(PaintWalkTest, TheLineToolClickedInTheViewPaintsEverySegmentOfTheLine) {
    ASSERT_NO_FATAL_FAILURE(clickTool(PW_LINE));
    const QPoint a(14, 16), b(60, 66), c(108, 22);
    clickOnTheView(a, Qt::NoModifier);
    QTest::mouseMove(activeView()->viewport(), activeView()->ScrolledToClient(QPoint(0, 0)) + b);
    settle();
    clickOnTheView(b, Qt::NoModifier);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "line-drawn")) << "nothing yet";
    QTest::mouseMove(activeView()->viewport(), activeView()->ScrolledToClient(QPoint(0, 0)) + c);
    settle();
    QTest::mouseDClick(activeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       activeView()->ScrolledToClient(QPoint(0, 0)) + c);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    const std::vector<GRAPHIC*> graphics = graphicsOf(*activePicture());
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> ops = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    auto* line = dynamic_cast<LINE_TOOL_OP*>(ops[0]);
    ASSERT_NE(line, nullptr);
    auto* shape = dynamic_cast<ANALYTIC_SHAPE*>(line->viewStrokeShape());
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->viewVertices(), nullptr);
    EXPECT_EQ(shape->viewVertices()->viewCount(), 3) << "the line's three vertices";
    ASSERT_NE(line->viewBrush(), nullptr);
    ASSERT_NE(line->viewSource(), nullptr);
    GEOM_INTERP* brush = nullptr;
    line->viewBrush()->duplicate(&brush, nullptr, nullptr);
    ASSERT_NE(brush, nullptr);
    std::unique_ptr<GEOM_INTERP> owner(brush);
    const std::vector<std::vector<std::uint8_t>> dabs =
        strokeDabs(brush, line->viewStrokeShape(), EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    float opacity = 0.0f;
    line->viewOpacity(&opacity);
    std::vector<std::uint8_t> out = pwArgbOf(fixture_);
    for (const std::vector<std::uint8_t>& cov : dabs)
        out = paintedWithColour(out, EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, cov, opacity, line->viewSource());
    const PwRgb want = pwRgbOf(out);
    ASSERT_NE(want, fixture_);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "line"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "line-shown"));
    // Each segment shows: a pixel on the middle of either is painted.
    for (const QPoint& middle : {(a + b) / 2, (b + c) / 2}) {
        const std::size_t i = (static_cast<std::size_t>(middle.y()) * EFFECT_WALK_WIDTH + middle.x()) * 3;
        EXPECT_NE(PwRgb(want.begin() + i, want.begin() + i + 3), PwRgb(fixture_.begin() + i, fixture_.begin() + i + 3))
            << middle.x() << "," << middle.y();
    }
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("line"));
}

// The Clone tool picked on the Tools palette: an Alt-click sets the source,
// a drag then copies the source's pixels at the fixed offset (the press
// point shows the source point's colour); Undo takes the stroke back. The
// Smudge tool ('S') drags colour along its stroke: recorded as the stroke
// operation carrying the smudge operation; Undo takes it back.
TEST_F(PaintWalkTest, TheCloneAndSmudgeToolsPaintWhatADragAsksAndUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(clickTool(PW_CLONE));
    const QPoint source(20, 18), from(70, 40), to(100, 55);
    clickOnTheView(source, Qt::AltModifier);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(graphicsOf(*activePicture()).empty()) << "the Alt-click records nothing";
    dragOnView(activeView(), from, to, 8);
    ASSERT_TRUE(modalsAsExpected());
    const std::vector<GRAPHIC*> graphics = graphicsOf(*activePicture());
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> ops = opsOf(graphics.back()->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_NE(dynamic_cast<CLONE_OP*>(ops[0]), nullptr);
    const PwRgb painted = effectWalkPixels(activePicture());
    ASSERT_NE(painted, fixture_) << "the drag cloned nothing";
    const std::size_t at = (static_cast<std::size_t>(from.y()) * EFFECT_WALK_WIDTH + from.x()) * 3;
    EXPECT_EQ(painted[at] | painted[at + 1] << 8 | static_cast<std::uint32_t>(painted[at + 2]) << 16,
              fixtureColourAt(source))
        << "the press copies the source point";
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("clone-stroke"));

    typeOnTheView(Qt::Key_S);
    ASSERT_NO_FATAL_FAILURE(expectCurrentTool(PW_SMUDGE));
    dragOnView(activeView(), QPoint(30, 30), QPoint(90, 50), 8);
    ASSERT_TRUE(modalsAsExpected());
    const std::vector<GRAPHIC*> smudged = graphicsOf(*activePicture());
    ASSERT_FALSE(smudged.empty());
    const std::vector<BRED_OP*> smudge_ops = opsOf(smudged.back()->viewOpList());
    ASSERT_EQ(smudge_ops.size(), 1u);
    auto* carried = dynamic_cast<STROKE_EFFECT_OP*>(smudge_ops[0]);
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(carried->viewEffectOp(), nullptr);
    EXPECT_EQ(carried->viewEffectOp()->viewClassId(), SMUDGE_OP::CLASS_ID);
    EXPECT_NE(effectWalkPixels(activePicture()), fixture_) << "the drag smudged nothing";
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("smudge-stroke"));
}

}  // namespace
