// A picture with its controller over a canvas and the session's rotate op as
// the current tool, for the transform ops' tests: lenses made over
// rectangles and selected as the selection tool selects them (their
// outlines registered under kind 1 without drawing), raster ops (plain or
// holding a mask) and lens masks on them, a snapshot of what the
// rubber-band layer draws, and the corners of a rectangle turned about a
// point for reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/grey_mask_store.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"
#include "support/test_raster_op.h"

class TransformTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        session_->viewRotateOp(&rotate_);
        ASSERT_NE(rotate_, nullptr);
        session_->setCurrentTool(rotate_);
        raster_class_ = std::make_unique<TestRasterOpClass>();
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<std::uint8_t> pixels = randomBytes(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE * 4, 7);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                                 reinterpret_cast<char*>(pixels.data()), FALSE);
        picture_->setDisplayStore(display_.get());
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        if (picture_) picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        display_.reset();
        raster_class_.reset();
    }
    // A raster op that captures and paints the display over the lens,
    // recorded on it through the controller (the selection is kept).
    RASTER_OP* addRasterOp(LENS* lens) { return recordRasterOp(lens, nullptr); }
    // The same holding a 16 x 16 MASK at the lens's top-left, its values
    // (x * 13 + y * 7 + seed) % 256.
    RASTER_OP* addMaskedRasterOp(LENS* lens, std::uint32_t seed = 0) {
        OwnedGreyStore store = makeGreyStore(session_, 16, 16, [seed](std::int32_t x, std::int32_t y) {
            return static_cast<std::uint8_t>((x * 13 + y * 7 + seed) % 256);
        });
        EXPECT_TRUE(store);
        if (!store) return nullptr;
        MASK* mask = MASK::create("test");
        BBOX box;
        lens->viewBBox(box);
        mask->create(store.get(), BBOX(0, 0, 15, 15), LONG_POINT(box.left, box.top), nullptr);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return recordRasterOp(lens, mask);
    }
    RASTER_OP* recordRasterOp(LENS* lens, ATTENUATOR* mask) {
        SELECTION* selection = picture_->viewSelection();
        const bool was_selected = selection->isLensSelected(lens);
        if (!was_selected) selection->addLens(lens, FALSE);
        TestRasterOp op;
        op.source = display_.get();
        op.limit = BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);
        op.setModeByte(1, 1);
        if (mask) op.setAttenuator(mask);  // the op owns it
        bred_->perform(&op);
        EXPECT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        if (!was_selected) selection->removeLens(lens, FALSE);
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        return ops.empty() ? nullptr : dynamic_cast<RASTER_OP*>(ops.back());
    }
    // A lens mask of 16 x 12 at (left, top) on the lens's region: a paste
    // mask over a copy of a rectangle region.
    void addLensMask(LENS* lens, float left, float top) {
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(left, top), FLOAT_POINT(left + 16, top + 12));
        REGION* pasted = REGION::create(rectangle, "pasted");
        OP_RASTER_MGR* mgr = nullptr;
        picture_->viewOpRasterMgr(&mgr);
        lens->viewRegion()->addPasteMask(mgr, pasted, FALSE);
        delete pasted;
        delete rectangle;
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    // The float box of the graphic's lens mask's outline (empty without).
    static FLOAT_BBOX lensMaskBox(GRAPHIC* graphic) {
        FLOAT_BBOX box;
        GEOM_COMP* shape = nullptr;
        if (LENS_MASK* mask = graphic->viewRegion()->viewLensMask()) mask->viewShape(&shape);
        if (shape) shape->viewBBox(box);
        return box;
    }
    // A lens of the picture over the rectangle (float corners allowed).
    LENS* lensOver(float top, float left, float right, float bottom) {
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(left, top), FLOAT_POINT(right, bottom));
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(rectangle, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        return lens;
    }
    // The same with a checkpoint after it, so that its shape is no longer
    // new in the file's open version and records its transforms.
    LENS* checkpointedLensOver(float top, float left, float right, float bottom) {
        LENS* lens = lensOver(top, left, right, bottom);
        char name[64] = {};
        Boolean created = FALSE;
        picture_->checkpoint("key", name, &created);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return lens;
    }
    // A group of the picture holding the lenses.
    GROUP* groupOf(std::initializer_list<LENS*> members) {
        GROUP* group = GROUP::create();
        EXPECT_NE(group, nullptr);
        for (LENS* lens : members) group->addMember(lens);
        picture_->appendGroup(group);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return group;
    }
    void select(LENS* lens) {
        // Asked first, as the selection tool asks (an undo brings back the
        // selection of its level).
        if (picture_->viewSelection()->isLensSelected(lens)) return;
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewRbandRendLayer()->addShape(lens->viewRegion()->viewShape(), RBAND_KIND_SELECTION, FALSE);
    }
    // The clip shape's matrix of a raster op of a new lens over (40, 30,
    // 90, 70) after transform(op) (the replay of a transform op, or a
    // transform called directly for reference).
    template <class TRANSFORM>
    std::vector<float> matrixAfter(TRANSFORM transform) {
        std::vector<float> out;
        RASTER_OP* raster = addRasterOp(lensOver(40, 30, 90, 70));
        EXPECT_NE(raster, nullptr);
        if (!raster) return out;
        transform(raster);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        const float(*m)[3] = raster->viewClipShape()->viewTransformMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.push_back(m[r][c]);
        return out;
    }
    // What the rubber-band layer shows: how many items, and whether each
    // selected lens's outline is among them.
    std::vector<std::int32_t> drawnSet() {
        RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
        std::vector<std::int32_t> out{layer->viewDrawnCount()};
        for (GRAPHIC* graphic : graphicsOf(*picture_))
            if (REGION* r = graphic->viewRegion()) out.push_back(layer->isOutlineDrawn(r->viewShape()) ? 1 : 0);
        return out;
    }
    static std::vector<FLOAT_POINT> cornersOf(GEOM_COMP* shape) {
        std::vector<FLOAT_POINT> out;
        auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        if (!analytic) return out;
        for (std::int32_t i = 0; i < 4; ++i) {
            FLOAT_POINT p;
            analytic->viewVertexAt(i, p);
            out.push_back(p);
        }
        return out;
    }
    // The corners of (top, left, right, bottom) turned by degrees (clockwise
    // on the screen) about c, in the rectangle's vertex order.
    static std::vector<FLOAT_POINT> turnedCorners(float top, float left, float right, float bottom, double degrees,
                                                  FLOAT_POINT c) {
        const double a = degrees * 3.141592653589793 / 180.0;
        std::vector<FLOAT_POINT> out;
        for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
            const double dx = x - c.x, dy = y - c.y;
            out.emplace_back(static_cast<float>(c.x + dx * std::cos(a) - dy * std::sin(a)),
                             static_cast<float>(c.y + dx * std::sin(a) + dy * std::cos(a)));
        }
        return out;
    }
    static void expectNear(const std::vector<FLOAT_POINT>& got, const std::vector<FLOAT_POINT>& want, float tolerance) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "corner " << i;
            EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "corner " << i;
        }
    }

    // The lens of the gesture tests: (top 40, left 30, right 90, bottom 70),
    // centroid (60, 55), with a raster op (raster_), after a checkpoint (so
    // that the shape records its transforms), selected alone (mode 2).
    LENS* gestureLens() {
        LENS* lens = lensOver(40, 30, 90, 70);
        raster_ = addRasterOp(lens);
        EXPECT_NE(raster_, nullptr);
        char name[64] = {};
        Boolean created = FALSE;
        picture_->checkpoint("key", name, &created);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        select(lens);
        return lens;
    }
    // The clip shape's matrix of raster_, row-major.
    std::vector<float> opMatrix() {
        std::vector<float> out;
        const float(*m)[3] = raster_->viewClipShape()->viewTransformMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.push_back(m[r][c]);
        return out;
    }
    // raster_'s matrix now is m x before (row-major), each entry within
    // the tolerance plus that share of its size.
    void expectOpMatrixIs(const float m[3][3], const std::vector<float>& before, float share = 0.0f) {
        const std::vector<float> after = opMatrix();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float want = 0;
                for (int k = 0; k < 3; ++k) want += m[i][k] * before[k * 3 + j];
                EXPECT_NEAR(after[i * 3 + j], want, 2e-3f + share * std::fabs(want)) << i << "," << j;
            }
    }
    // A drive step ("D", "G" or "U") at a picture position, in window
    // positions of the canvas's zoom.
    std::string stepAt(char code, float x, float y) {
        const float f = canvas_.viewZoomFactor();
        return std::string(1, code) + std::to_string(x / f) + "," + std::to_string(y / f) + " ";
    }

    ROTATE_OP* rotate_ = nullptr;  // the session's
    RASTER_OP* raster_ = nullptr;
    std::unique_ptr<TestRasterOpClass> raster_class_;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
};

// Each stored op read back from the file: an OP of its class id and kind,
// with the stored body given.
template <class OP>
void expectStoredTransformOps(PERS_OBJECT_FILE* file, const std::vector<std::int32_t>& ids,
                              const std::vector<std::vector<std::uint8_t>>& golden, std::int16_t kind) {
    ASSERT_EQ(ids.size(), golden.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->viewClassId(), OP::CLASS_ID);
        EXPECT_EQ(storedBody(object), golden[i]);
        auto* op = dynamic_cast<OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->viewKind(), kind);
    }
}
