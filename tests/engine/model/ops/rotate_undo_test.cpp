// Undo and redo over transform gestures: random sets of lenses (rectangles
// and masks, some with a raster op, some with a raster op holding a mask)
// are turned by random gestures of the Rotate tool through the edit
// controller (one lens or several, Shift or not, zoom levels 1 and -1), and
// in further walks also scaled by a handle of the Scale tool and mirrored
// by the flip op's gestures, slanted by the shear tool, distorted by the
// perspective tool, or moved by drags and nudges of the move tool and by
// drags of the mask move op, with undo and redo at random points. Each
// undo gives back the picture's stored tree as it was before the gesture,
// each redo the tree after it; after every gesture the rubber-band layer
// draws what it drew before the press.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/size_op.h"
#include "support/fake_user_prompt.h"
#include "support/transform_test.h"
#include "support/undo_walk.h"

namespace {


class RotateUndoTest : public TransformTest {
protected:
    // A lens over a mask: a rectangle lens grown by the expand op, which
    // makes its shape a mask.
    LENS* maskLens(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        LENS* lens = lensOver(static_cast<float>(top), static_cast<float>(left), static_cast<float>(right),
                              static_cast<float>(bottom));
        picture_->viewSelection()->addLens(lens, FALSE);
        EXPAND_OP expand;
        expand.setAmount(1);
        bred_->perform(&expand);
        EXPECT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        picture_->viewSelection()->removeLens(lens, FALSE);
        EXPECT_NE(dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()), nullptr) << "a mask now";
        return lens;
    }
    // Two to four lenses, each a rectangle or a mask at least 10 pixels on
    // a side, with no op, a raster op or a masked raster op.
    void startPicture(std::mt19937& random) {
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
        const std::int32_t count = 2 + below(3);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t left = 20 + below(60), top = 20 + below(60);
            const std::int32_t right = left + 10 + below(25), bottom = top + 10 + below(25);
            LENS* lens = below(3) == 0 ? maskLens(top, left, right, bottom)
                                       : lensOver(static_cast<float>(top), static_cast<float>(left),
                                                  static_cast<float>(right), static_cast<float>(bottom));
            ASSERT_NE(lens, nullptr);
            switch (below(3)) {
                case 1: ASSERT_NE(addRasterOp(lens), nullptr); break;
                case 2: ASSERT_NE(addMaskedRasterOp(lens, static_cast<std::uint32_t>(i)), nullptr); break;
                default: break;
            }
        }
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    // A random non-empty set of lenses selected, their numbers added to the
    // name.
    template <class BELOW>
    void selectSome(BELOW& below, std::string& name) {
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        for (std::size_t i = 0; i < lenses.size(); ++i)
            if (below(2) == 0 || (i + 1 == lenses.size() && name.back() == '(')) {
                select(lenses[i]);
                name += std::to_string(i);
            }
    }

    // The end of a gesture that may change nothing (a shear refused, a
    // move back to the start): back to the rotate tool; a gesture that left
    // the stored tree as it was is no edit (the selection is dropped).
    template <class TREE>
    void keepIfChanged(const TREE& tree_before, UndoWalk& walk, const std::string& name) {
        session_->setCurrentTool(rotate_);
        if (storedTree(*picture_) == tree_before) {
            picture_->dropSelection(FALSE);
            return;
        }
        ASSERT_TRUE(walk.editDone(name));
    }

    // A press at the picture's right edge, then drags at the angles (in
    // degrees about the centre the press fixed, at the press's distance;
    // counted from the press or from the x axis) and a release at the last.
    void pressAndTurn(TRANSFORM_OP* op, std::initializer_list<double> degrees, bool from_press, bool shift,
                      UndoWalk& walk, const std::string& name) {
        const float f = canvas_.viewZoomFactor();
        const DRIVE_KEYS keys{static_cast<std::int16_t>(shift ? MODIFIER_SHIFT : 0), 0};
        const FLOAT_POINT press(DISPLAY_SIDE - 4.0f, DISPLAY_SIDE / 2.0f);
        char text[64];
        std::snprintf(text, sizeof text, "D%.5f,%.5f", press.x / f, press.y / f);
        ASSERT_TRUE(drive(*bred_, text, keys)) << statusMessage() << walk.history() << " " << name;
        const FLOAT_POINT c = op->viewTransformCenter();
        const double r = std::hypot(press.x - c.x, press.y - c.y);
        const double from = from_press ? std::atan2(press.y - c.y, press.x - c.x) : 0.0;
        std::string script;
        for (const double d : degrees) {
            const double a = from + d * std::numbers::pi / 180.0;
            std::snprintf(text, sizeof text, "G%.5f,%.5f ", (c.x + r * std::cos(a)) / f, (c.y + r * std::sin(a)) / f);
            script += text;
        }
        // The release where the last drag went (appended apart: gcc takes
        // the one-expression form for an overlapping copy).
        const std::string last = script.substr(script.rfind('G') + 1);
        script += 'U';
        script += last;
        ASSERT_TRUE(drive(*bred_, script.c_str(), keys)) << statusMessage() << walk.history() << " " << name;
    }

    // One gesture: a random non-empty set of lenses selected, a press, a
    // drag half-way and a drag and release at a random angle about the
    // centre the press fixed.
    template <class BELOW>
    void gesture(BELOW& below, UndoWalk& walk) {
        session_->setCurrentTool(rotate_);
        std::string name = "rotate(";
        selectSome(below, name);
        const double degrees = static_cast<double>(below(3401)) / 10.0 - 170.0;
        const bool shift = below(4) == 0;
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[64];
        std::snprintf(text, sizeof text, " %.1f%s)", degrees, shift ? " shift" : "");
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const auto tree_before = storedTree(*picture_);
        ASSERT_NO_FATAL_FAILURE(pressAndTurn(rotate_, {degrees / 2, degrees}, true, shift, walk, name));
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        // A gesture that turned changed the stored tree.
        if (rotate_->viewAppliedAngle() != 0) {
            EXPECT_NE(storedTree(*picture_), tree_before) << name;
        }
        ASSERT_TRUE(walk.editDone(name));
    }

    // One gesture of the Shear tool on a random non-empty set of lenses: a
    // press, a drag half-way and a drag and release, with Shift, Alt or no
    // key. A gesture that fails (a shear meeting a masked op) leaves the
    // rubber-band layer as before the press too, and what it changed is
    // undone like an edit.
    template <class BELOW>
    void shearGesture(BELOW& below, UndoWalk& walk) {
        SHEAR_OP* op = nullptr;
        session_->viewShearOp(&op);
        ASSERT_NE(op, nullptr);
        session_->setCurrentTool(op);
        std::string name = "shear(";
        selectSome(below, name);
        const std::int16_t key = std::array<std::int16_t, 3>{0, MODIFIER_SHIFT, MODIFIER_WITH_ALT}[below(3)];
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        const float px = 20.0f + static_cast<float>(below(100)), py = 5.0f + static_cast<float>(below(130));
        const float dx = static_cast<float>(below(41)) - 20.0f, dy = static_cast<float>(below(41)) - 20.0f;
        char text[96];
        std::snprintf(text, sizeof text, " %g,%g by %g,%g key %d)", px, py, dx, dy, key);
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const auto tree_before = storedTree(*picture_);
        const std::string script = stepAt('D', px, py) + stepAt('G', px + dx / 2, py + dy / 2) +
                                   stepAt('G', px + dx, py + dy) + stepAt('U', px + dx, py + dy);
        const bool done = drive(*bred_, script.c_str(), DRIVE_KEYS{key, 0});
        if (!done) {
            EXPECT_TRUE(statusCode() == -3) << statusMessage() << " " << name;
            clearError();
        }
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        EXPECT_FALSE(bred_->op_in_progress) << name;
        ASSERT_NO_FATAL_FAILURE(keepIfChanged(tree_before, walk, name));
    }

    // One gesture of the Scale tool: a random handle (or none) of the
    // selection's box grabbed and dragged half-way and on to a point that
    // scales each way by 0.4 to 2 about its anchor, Shift or not.
    template <class BELOW>
    void scaleGesture(BELOW& below, UndoWalk& walk) {
        SCALE_OP* scale = nullptr;
        session_->viewScaleOp(&scale);
        ASSERT_NE(scale, nullptr);
        session_->setCurrentTool(scale);
        std::string name = "scale(";
        selectSome(below, name);
        FLOAT_BBOX box;
        for (LENS* lens : lensesOf(*picture_)) {
            if (!picture_->viewSelection()->isLensSelected(lens)) continue;
            FLOAT_BBOX part;
            lens->viewRegion()->viewShape()->viewBBox(part);
            if (box.isEmpty()) box = part;
            else box.expandToInclude(part);
        }
        const std::int32_t handle = static_cast<std::int32_t>(below(10));
        const bool shift = below(4) == 0;
        const float sx = 0.4f + static_cast<float>(below(17)) / 10.0f, sy = 0.4f + static_cast<float>(below(17)) / 10.0f;
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[160];
        std::snprintf(text, sizeof text, " handle %d, %.1f x %.1f%s)", handle, sx, sy, shift ? " shift" : "");
        name += text;
        scale->setHandle(handle, box);
        // The grabbed point: the handle's place on the box (the bottom-right
        // corner for none).
        const float xs[] = {box.left, (box.left + box.right) / 2, box.right, box.right,
                            box.right, (box.left + box.right) / 2, box.left, box.left};
        const float ys[] = {box.top, box.top, box.top, (box.top + box.bottom) / 2,
                            box.bottom, box.bottom, box.bottom, (box.top + box.bottom) / 2};
        const FLOAT_POINT press = handle < 8 ? FLOAT_POINT(xs[handle], ys[handle]) : FLOAT_POINT(box.right, box.bottom);
        const FLOAT_POINT a = scale->viewTransformCenter();
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const auto tree_before = storedTree(*picture_);
        const float f = canvas_.viewZoomFactor();
        auto point = [&](float t) {
            return FLOAT_POINT(a.x + (press.x - a.x) * (1 + (sx - 1) * t), a.y + (press.y - a.y) * (1 + (sy - 1) * t));
        };
        const FLOAT_POINT half = point(0.5f), end = point(1.0f);
        std::snprintf(text, sizeof text, "D%.5f,%.5f G%.5f,%.5f G%.5f,%.5f U%.5f,%.5f", press.x / f, press.y / f,
                      half.x / f, half.y / f, end.x / f, end.y / f, end.x / f, end.y / f);
        const DRIVE_KEYS keys{static_cast<std::int16_t>(shift ? MODIFIER_SHIFT : 0), 0};
        ASSERT_TRUE(drive(*bred_, text, keys)) << statusMessage() << walk.history() << " " << name;
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        if (scale->viewXFactor() != 1.0f || scale->viewYFactor() != 1.0f) {
            EXPECT_NE(storedTree(*picture_), tree_before) << name;
        }
        ASSERT_TRUE(walk.editDone(name));
    }

    // One gesture of the flip op: a press, two drags at random angles about
    // the centre and a release (Shift or not); the mirror always changes
    // the tree (its record at least).
    template <class BELOW>
    void flipGesture(BELOW& below, UndoWalk& walk) {
        session_->setCurrentTool(&flip_);
        std::string name = "flip(";
        selectSome(below, name);
        const bool shift = below(4) == 0;
        const double first = static_cast<double>(below(361)) - 180.0, second = static_cast<double>(below(361)) - 180.0;
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[96];
        std::snprintf(text, sizeof text, " %.0f %.0f%s)", first, second, shift ? " shift" : "");
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const auto tree_before = storedTree(*picture_);
        ASSERT_NO_FATAL_FAILURE(pressAndTurn(&flip_, {first, second}, false, shift, walk, name));
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        EXPECT_NE(storedTree(*picture_), tree_before) << name;
        ASSERT_TRUE(walk.editDone(name));
    }

    // One gesture of the move tool on a random non-empty set of lenses: a
    // press, a drag half-way and a drag and release by up to 20 pixels each
    // way (fractions included), Shift, Alt or no key, snap to pixel or not;
    // or arrow-key nudges that the next perform applies. The press begins
    // an undo step even when the move changes nothing.
    template <class BELOW>
    void moveGesture(BELOW& below, UndoWalk& walk, bool nudge) {
        MOVE_OP* move = nullptr;
        session_->viewMoveOp(&move);
        ASSERT_NE(move, nullptr);
        session_->setCurrentTool(move);
        std::string name = nudge ? "nudge(" : "move(";
        selectSome(below, name);
        const float dx = static_cast<float>(below(161)) / 4.0f - 20.0f, dy = static_cast<float>(below(161)) / 4.0f - 20.0f;
        const std::int16_t key = std::array<std::int16_t, 3>{0, MODIFIER_SHIFT, MODIFIER_WITH_ALT}[below(3)];
        const bool snap = below(2) == 0;
        session_->setSnapToPixel(snap ? TRUE : FALSE);
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[96];
        std::snprintf(text, sizeof text, " by %g,%g key %d%s)", dx, dy, key, snap ? " snap" : "");
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        if (nudge) {
            move->moveRbandBy(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
            move->moveRbandBy(static_cast<std::int32_t>(dy), 0);
            ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation() << " " << name;
            bred_->perform(move);
        } else {
            const float px = 20.0f + static_cast<float>(below(100)), py = 20.0f + static_cast<float>(below(100));
            const std::string script = stepAt('D', px, py) + stepAt('G', px + dx / 2, py + dy / 2) +
                                       stepAt('G', px + dx, py + dy) + stepAt('U', px + dx, py + dy);
            EXPECT_TRUE(drive(*bred_, script.c_str(), DRIVE_KEYS{key, 0})) << statusMessage() << " " << name;
        }
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation() << walk.history() << " " << name;
        session_->setSnapToPixel(TRUE);
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        EXPECT_FALSE(bred_->op_in_progress) << name;
        // Always an edit: the press (the perform) began an undo step.
        session_->setCurrentTool(rotate_);
        ASSERT_TRUE(walk.editDone(name));
    }

    // One gesture of the mask move op: on a random non-empty set of lenses,
    // a random set of their masked ops selected, a press, a drag and a
    // release; only the selected ops' masks move. The ops are deselected
    // again before the walk goes on.
    template <class BELOW>
    void maskMoveGesture(BELOW& below, UndoWalk& walk) {
        session_->setCurrentTool(&mask_move_);
        std::string name = "mask move(";
        selectSome(below, name);
        name += " ops";
        std::int32_t n = 0, picked = 0;
        for (LENS* lens : lensesOf(*picture_)) {
            if (!picture_->viewSelection()->isLensSelected(lens)) continue;
            for (BRED_OP* op : opsOf(lens->viewOpList())) {
                ATTENUATOR* attenuator = op->isBrushDriven() ? op->attenuatorPtr() : nullptr;
                if (attenuator && attenuator->viewKind() == ATTENUATOR::KIND_MASK && below(3) != 0) {
                    picture_->selectOp(op);
                    ++picked;
                    name += " " + std::to_string(n);
                }
                ++n;
            }
        }
        const float dx = static_cast<float>(below(41)) - 20.0f, dy = static_cast<float>(below(41)) - 20.0f;
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[64];
        std::snprintf(text, sizeof text, " by %g,%g)", dx, dy);
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const auto tree_before = storedTree(*picture_);
        const std::string script = stepAt('D', 60, 60) + stepAt('G', 60 + dx / 2, 60 + dy / 2) +
                                   stepAt('U', 60 + dx, 60 + dy);
        EXPECT_TRUE(drive(*bred_, script.c_str())) << statusMessage() << " " << name;
        ASSERT_FALSE(statusFailed()) << statusMessage() << walk.history() << " " << name;
        while (!picture_->viewSelectedOps().empty()) picture_->deselectOp(picture_->viewSelectedOps().front());
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        EXPECT_FALSE(bred_->op_in_progress) << name;
        // The masks of the picked ops moved by a whole delta.
        if (picked > 0 && (dx != 0 || dy != 0)) {
            EXPECT_NE(storedTree(*picture_), tree_before) << name;
        }
        // Always an edit: the press began an undo step.
        session_->setCurrentTool(rotate_);
        ASSERT_TRUE(walk.editDone(name));
    }

    // One gesture of the Perspective tool: one lens selected (in one gesture
    // of four a random non-empty set), a press near a random corner of the
    // first one's box and two drags, with Shift, Alt or no key. A gesture
    // that fails (several lenses selected: message 4027; a lens left too
    // small: message 4086; both silent; a corner dragged onto the opposite
    // edge: -14610) leaves the rubber-band layer as before the press too,
    // and what it changed is undone like an edit.
    template <class BELOW>
    void perspectiveGesture(BELOW& below, UndoWalk& walk) {
        PERSPECTIVE_OP* op = nullptr;
        session_->viewPerspectiveOp(&op);
        ASSERT_NE(op, nullptr);
        session_->setCurrentTool(op);
        FakeUserPrompt prompt;
        std::string name = "perspective(";
        if (below(4) == 0) {
            selectSome(below, name);
        } else {
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            const std::size_t one = below(lenses.size());
            select(lenses[one]);
            name += std::to_string(one);
        }
        FLOAT_BBOX box;
        for (LENS* lens : lensesOf(*picture_))
            if (picture_->viewSelection()->isLensSelected(lens)) {
                lens->viewRegion()->viewShape()->viewBBox(box);
                break;
            }
        const std::int32_t corner = static_cast<std::int32_t>(below(4));
        const float px = (corner == 1 || corner == 2 ? box.right : box.left) + static_cast<float>(below(5)) - 2.0f;
        const float py = (corner >= 2 ? box.bottom : box.top) + static_cast<float>(below(5)) - 2.0f;
        // Up to a third of the box each way: the corners neither meet nor
        // reach the opposite edge, so the lens keeps an area that the rotate
        // gestures after it can turn.
        const float dx = (static_cast<float>(below(65)) - 32.0f) / 96.0f * box.width();
        const float dy = (static_cast<float>(below(65)) - 32.0f) / 96.0f * box.height();
        const std::int16_t key = std::array<std::int16_t, 3>{0, MODIFIER_SHIFT, MODIFIER_WITH_ALT}[below(3)];
        canvas_.setZoom(below(2) == 0 ? 1 : -1);
        char text[96];
        std::snprintf(text, sizeof text, " corner %d by %.2f,%.2f key %d)", corner, dx, dy, key);
        name += text;
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const std::string script = stepAt('D', px, py) + stepAt('G', px + dx / 2, py + dy / 2) +
                                   stepAt('G', px + dx, py + dy) + stepAt('U', px + dx, py + dy);
        if (!drive(*bred_, script.c_str(), DRIVE_KEYS{key, 0})) {
            if (statusCode() == MATRIX_DEGENERATE_QUAD) {
                // Dragged onto the opposite edge: the box would map onto a
                // line.
                EXPECT_STREQ(statusMessage(), MSG_MATRIX_DEGENERATE_QUAD) << name;
            } else {
                EXPECT_EQ(statusCode(), STATUS_SILENT) << statusMessage() << " at " << statusLocation() << " " << name;
                ASSERT_FALSE(prompt.asked.empty()) << name;
                const std::int32_t told = prompt.asked.back().id;
                EXPECT_TRUE(told == STR_LENS_TOO_SMALL || told == STR_MULTIPLE_SELECTION) << told << " " << name;
            }
            clearError();
        }
        EXPECT_EQ(drawnSet(), drawn_before) << walk.history() << " " << name;
        EXPECT_FALSE(bred_->op_in_progress) << name;
        session_->setCurrentTool(rotate_);
        // Every press began an undo step, also one that changed nothing or
        // failed: the walk counts it as an edit.
        ASSERT_TRUE(walk.editDone(name));
    }

    // The gestures of the walks.
    enum class TOOL { ROTATE, SCALE, FLIP, SHEAR, PERSPECTIVE, MOVE, NUDGE, MASK_MOVE };

    // Runs of steps over pictures of the seeds: undo or redo (four in
    // seven), else a gesture of one of the given tools, picked at random
    // (always the one when only one is given).
    void walkRandomly(std::initializer_list<std::uint32_t> seeds, int steps,
                      std::initializer_list<TOOL> tools = {TOOL::ROTATE}) {
        for (std::uint32_t seed : seeds) {
            SCOPED_TRACE(seed);
            std::mt19937 random(seed);
            auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
            ASSERT_NO_FATAL_FAILURE(startPicture(random));
            UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
            for (int step = 0; step < steps; ++step) {
                if (walk.undoOrRedoOn(below(7))) continue;
                const TOOL tool = tools.size() > 1 ? tools.begin()[below(tools.size())] : *tools.begin();
                switch (tool) {
                    case TOOL::SCALE: ASSERT_NO_FATAL_FAILURE(scaleGesture(below, walk)); break;
                    case TOOL::FLIP: ASSERT_NO_FATAL_FAILURE(flipGesture(below, walk)); break;
                    case TOOL::SHEAR: ASSERT_NO_FATAL_FAILURE(shearGesture(below, walk)); break;
                    case TOOL::MOVE: ASSERT_NO_FATAL_FAILURE(moveGesture(below, walk, false)); break;
                    case TOOL::NUDGE: ASSERT_NO_FATAL_FAILURE(moveGesture(below, walk, true)); break;
                    case TOOL::MASK_MOVE: ASSERT_NO_FATAL_FAILURE(maskMoveGesture(below, walk)); break;
                    case TOOL::PERSPECTIVE: ASSERT_NO_FATAL_FAILURE(perspectiveGesture(below, walk)); break;
                    default: ASSERT_NO_FATAL_FAILURE(gesture(below, walk)); break;
                }
            }
            walk.backToTheOldestAndForwardToTheEnd();
        }
    }

    FLIP_OP flip_;
    MASK_MOVE_OP mask_move_;
};

// Runs of 12 steps: a gesture (three in seven), an undo or a redo.
TEST_F(RotateUndoTest, UndoAndRedoOfRotateGesturesRestoreTheStoredTree) {
    walkRandomly({1u, 4u, 7u, 12u, 23u, 31u}, 12);
}

// Runs of 12 steps mixing shear gestures (two in three gestures) with
// rotate gestures, undo and redo.
TEST_F(RotateUndoTest, UndoAndRedoOfShearGesturesRestoreTheStoredTree) {
    walkRandomly({2u, 5u, 9u, 14u, 27u, 33u}, 12, {TOOL::ROTATE, TOOL::SHEAR, TOOL::SHEAR});
}

// The same walks with scale and flip gestures among the turns.
TEST_F(RotateUndoTest, UndoAndRedoOfScaleAndFlipGesturesRestoreTheStoredTree) {
    walkRandomly({2u, 5u, 9u, 14u, 27u, 33u}, 14, {TOOL::ROTATE, TOOL::SCALE, TOOL::FLIP});
}

// The same walks with drags and arrow-key nudges of the move tool and drags
// of the mask move op among the turns.
TEST_F(RotateUndoTest, UndoAndRedoOfMoveGesturesRestoreTheStoredTree) {
    walkRandomly({3u, 6u, 10u, 17u, 29u, 41u}, 14, {TOOL::ROTATE, TOOL::MOVE, TOOL::NUDGE, TOOL::MASK_MOVE});
}

// Runs of 14 steps mixing perspective gestures (two in three gestures)
// with rotate gestures, undo and redo. Seed 199 takes a raster op's limit
// box past the perspective's horizon.
TEST_F(RotateUndoTest, UndoAndRedoOfPerspectiveGesturesRestoreTheStoredTree) {
    walkRandomly({2u, 3u, 6u, 8u, 11u, 17u, 19u, 26u, 29u, 35u, 41u, 44u, 54u, 71u, 199u, 233u}, 14,
                 {TOOL::ROTATE, TOOL::PERSPECTIVE, TOOL::PERSPECTIVE});
}

}  // namespace
