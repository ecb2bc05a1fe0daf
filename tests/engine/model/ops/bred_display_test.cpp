// The edit controller's display side: the canvas layers it asks its window's
// canvas for and removes again, their activation, the window's cursor set
// and reset on entering and leaving, and the recording of an op while the
// picture is in fast mode (the op layer's fast-mode box, the
// partially-updated flag, the area redrawn now and the pixels the graphic's
// cache keeps, against a full-resolution recording).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/graphic_test.h"
#include "support/recorded_copy.h"

namespace {

using Calls = std::vector<std::pair<BRED*, BRED_OP*>>;

// The controller's fixture, with pictures shown in fast mode.
class BredDisplayTest : public BredTest {
protected:
    // A window's pane whose canvas shows the visible box, and a document of
    // the picture.
    struct SHOWN_WINDOW {
        SHOWN_WINDOW(PICTURE* picture, const BBOX& visible) : document(picture) {
            canvas.setVisibleBBox(visible);
            pane.canvas = &canvas;
        }
        Q418_CANVAS canvas;
        FakeCanvasPane pane;
        FakeCanvasDoc document;
    };
    void TearDown() override {
        canvas_.resetPendingRepaintBBox();
        BredTest::TearDown();
    }
    // A new picture with a display store, in fast mode or at full
    // resolution, its window showing the visible box with the pending
    // repaint box given. Answers the display store.
    MEMORY_PIX_STORE* startPictureShown(bool fast, const BBOX& visible, const BBOX& pending = BBOX()) {
        startNewPicture();
        MEMORY_PIX_STORE* display = giveDisplay(*picture_);
        canvas_.setVisibleBBox(visible);
        canvas_.resetPendingRepaintBBox();
        canvas_.addPendingRepaint(pending);
        picture_->setFastModeFactor(fast ? 2 : 0);
        return display;
    }
    // A probe that paints 9 over the box when performed.
    static void makePainting(ProbeOp& op, const BBOX& box, Boolean area_wide) {
        op.settings.box = box;
        op.settings.add = 9;
        op.paints = TRUE;
        op.area_wide = area_wide;
    }
    // A lens of the picture over the region with one op recorded over the
    // box (none for an empty box).
    LENS* lensWithOp(const BBOX& region, const BBOX& op_box = BBOX()) {
        LENS* lens = nullptr;
        picture_->addLens(ownRegion(region.top, region.left, region.right, region.bottom), &lens);
        if (lens && !op_box.isEmpty()) {
            TestOpSettings settings;
            settings.box = op_box;
            settings.cacheable = FALSE;
            TestOp op(settings);
            lens->addOp(&op, nullptr, nullptr, picture_.get());
        }
        return lens;
    }
    // The picture's tree replayed at full resolution over an untouched
    // display: its bytes (the picture keeps its own display and mode).
    std::vector<std::uint8_t> replayedBytes() {
        MEMORY_PIX_STORE* shown = dynamic_cast<MEMORY_PIX_STORE*>(picture_->viewDisplayStore());
        const std::int32_t factor = picture_->viewFastModeFactor();
        std::unique_ptr<MEMORY_PIX_STORE> fresh = newDisplayStore();
        picture_->setDisplayStore(fresh.get());
        picture_->setFastModeFactor(0);
        picture_->viewCurrentOpLayer()->replayOn(picture_.get());
        picture_->setFastModeFactor(factor);
        picture_->setDisplayStore(shown);
        return displayBytes(fresh.get());
    }
    BBOX regionDamage() const {
        BBOX a;
        BBOX b;
        picture_->viewRegionLayerBoxes(&a, &b);
        return a;
    }
    // A note of a change as the picture kept it.
    struct NOTE {
        GRAPHIC* graphic;
        BRED_OP* op;
        BBOX area;
        bool operator==(const NOTE& o) const {
            return graphic == o.graphic && op == o.op && area == o.area;
        }
    };
    std::vector<NOTE> notes() const {
        std::vector<NOTE> out;
        for (const PICTURE::NOTED_CHANGE& c : picture_->noted_changes) out.push_back({c.graphic, c.op, c.area});
        return out;
    }
    static BRED_OP* lastOp(GRAPHIC* graphic) {
        const std::vector<BRED_OP*> ops = opsOf(graphic->viewOpList());
        return ops.empty() ? nullptr : ops.back();
    }
};

// A window made for a pane whose canvas shows the picture asks that canvas
// for the region, reveal and lens preview layers in that order, and takes
// them off again when it goes; a window without a canvas asks nothing and
// answers FALSE for every layer.
TEST_F(BredDisplayTest, TheWindowsCanvasGetsTheOverlayLayersInOrderAndLosesThem) {
    SHOWN_WINDOW shown(picture_.get(), BBOX(0, 0, 63, 47));
    Q418_CANVAS& canvas = shown.canvas;
    FakeCanvasPane& pane = shown.pane;
    FakeCanvasDoc& document = shown.document;
    REND_LAYER* const overlays[3] = {picture_->viewRegionLayer(), picture_->viewRevealLayer(),
                                     picture_->viewLensPreviewLayer()};
    for (REND_LAYER* layer : overlays) ASSERT_NE(layer, nullptr);
    {
        BRED window(&pane, &document, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(pane.attached, picture_.get());
        EXPECT_EQ(window.viewCanvas(), &canvas);
        const std::vector<CANVAS_LAYER*>& layers = canvas.viewLayers();
        ASSERT_EQ(layers.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(layers[i]->viewRendLayer(), overlays[i]) << i;
            EXPECT_EQ(overlays[i]->viewCanvasLayerCount(), 1) << i;
        }
        EXPECT_EQ(window.viewRegionCanvasLayer(), layers[0]);
        EXPECT_EQ(window.viewRevealCanvasLayer(), layers[1]);
        EXPECT_EQ(window.viewLensPreviewCanvasLayer(), layers[2]);
        EXPECT_EQ(canvas.viewRegionCanvasLayer(), layers[0]);
        BBOX visible;
        window.viewVisibleBBox(visible);
        EXPECT_EQ(visible, BBOX(0, 0, 63, 47));
    }
    EXPECT_TRUE(canvas.viewLayers().empty());
    EXPECT_EQ(canvas.viewRegionCanvasLayer(), nullptr);
    for (REND_LAYER* layer : overlays) EXPECT_EQ(layer->viewCanvasLayerCount(), 0);

    // A pane without a canvas, and the fixture's controller made for the
    // picture alone and given a canvas afterwards: nothing is asked.
    FakeCanvasPane bare;
    {
        BRED window(&bare, &document, FALSE);
        EXPECT_EQ(bare.attached, picture_.get());
        EXPECT_EQ(window.viewCanvas(), nullptr);
        EXPECT_FALSE(window.isRegionLayerActive());
    }
    EXPECT_TRUE(canvas_.viewLayers().empty());
    bred_->activateRegionLayer();
    bred_->activateRevealLayer();
    bred_->activateLensPreviewLayer();
    EXPECT_FALSE(bred_->isRegionLayerActive());
    EXPECT_FALSE(bred_->isRevealLayerActive());
    EXPECT_FALSE(bred_->isLensPreviewLayerActive());
    EXPECT_FALSE(statusFailed()) << statusMessage();
    session_->setCurrentBred(bred_.get());
}

// Each layer switches on and off alone; switching the region layer on has
// its canvas layer ask the region layer for the visible box's pixels.
TEST_F(BredDisplayTest, EachOverlayLayerSwitchesOnAndOffAlone) {
    SHOWN_WINDOW shown(picture_.get(), BBOX(0, 0, 31, 31));
    BRED window(&shown.pane, &shown.document, FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    struct ROW {
        const char* name;
        Boolean (BRED::*is)() const noexcept;
        void (BRED::*on)();
        void (BRED::*off)();
    };
    const ROW rows[] = {
        {"region", &BRED::isRegionLayerActive, &BRED::activateRegionLayer, &BRED::deactivateRegionLayer},
        {"reveal", &BRED::isRevealLayerActive, &BRED::activateRevealLayer, &BRED::deactivateRevealLayer},
        {"lens preview", &BRED::isLensPreviewLayerActive, &BRED::activateLensPreviewLayer,
         &BRED::deactivateLensPreviewLayer},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE((window.*row.is)());
        (window.*row.on)();
        ASSERT_FALSE(statusFailed()) << statusMessage();
        for (const ROW& other : rows) EXPECT_EQ((window.*other.is)(), &other == &row ? TRUE : FALSE) << other.name;
        (window.*row.off)();
        EXPECT_FALSE((window.*row.is)());
    }
    EXPECT_EQ(window.viewRegionCanvasLayer()->supplied_boxes, std::vector<BBOX>{BBOX(0, 0, 31, 31)});
    session_->setCurrentBred(bred_.get());
}

// Entering an idle window sets its cursor for the op chosen (none for a
// modifying op in a window that is not the active one); leaving it idle, or
// with the op ending on the exit, resets it; an exit the op does not end
// on leaves the cursor alone. Without a cursor service nothing is called.
TEST_F(BredDisplayTest, EnterAndExitSetAndResetTheWindowsCursor) {
    FakeCursorService cursors;
    session_->setCursorService(&cursors);
    ProbeOp alternate;
    probe_.alternate = &alternate;
    BRED other(picture_.get());

    ASSERT_TRUE(drive(*bred_, "E5,5"));
    ASSERT_TRUE(drive(*bred_, "X5,5"));
    ASSERT_TRUE(drive(*bred_, "E5,5", {MODIFIER_CONTROL, 0}));
    session_->setCurrentBred(bred_.get());
    ASSERT_TRUE(drive(other, "E1,1"));
    session_->setCurrentBred(bred_.get());
    EXPECT_EQ(cursors.calls, (Calls{{bred_.get(), &probe_}, {bred_.get(), nullptr}, {bred_.get(), &alternate},
                                    {&other, nullptr}}));

    // While an op runs: an exit it does not end on, then one it ends on.
    probe_.alternate = nullptr;
    ASSERT_TRUE(drive(*bred_, "X0,0"));
    cursors.calls.clear();
    ASSERT_TRUE(drive(*bred_, "D1,1 X2,2"));
    EXPECT_TRUE(cursors.calls.empty());
    probe_.complete_on = 'X';
    ASSERT_TRUE(drive(*bred_, "X3,3"));
    EXPECT_FALSE(bred_->op_in_progress);
    EXPECT_EQ(cursors.calls, (Calls{{bred_.get(), nullptr}}));

    session_->setCursorService(nullptr);
    EXPECT_TRUE(drive(*bred_, "E5,5 X5,5"));
}

// A brush-driven op painting through a brush interpreter (kind 801).
class BrushStroke : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 134;  // unused by the ops recorded here
    static constexpr std::uint32_t LINK_SIZE = 24;
    // The live op borrows the brush (null: none); its recorded copies own
    // a copy of it.
    BrushStroke(BBOX box, BRUSH* brush)
        : GRAPHIST_GI_OP(FALSE, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)), box_(box) {
        if (brush) setLinkAt(BRUSH_LINK, brush);
    }
    ~BrushStroke() override {
        if (!viewLinksOwned()) setLinkAt(BRUSH_LINK, nullptr);
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        finishRecordedCopy<GRAPHIST_GI_OP>(this, new BrushStroke(box_, nullptr), mgr, out, is_new);
    }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) override {
        box = box_;
        *border = 0;
        *a = 0;
        *b = 0;
    }
    void replayOn(PICTURE*) override {}
    void _perform() override {}

private:
    BBOX box_;
};

// The bytes a graphic's cache keeps, painted over a blank store within
// clip (picture coordinates).
std::vector<std::uint8_t> cachedBytes(GRAPHIC* graphic, const BBOX& clip) {
    std::unique_ptr<MEMORY_PIX_STORE> blank = newDisplayStore();
    std::fill(blank->pageBytes(0), blank->pageBytes(0) + DISPLAY_SIDE * DISPLAY_SIDE, std::uint8_t{0});
    if (GRAPHIC_CACHE* cache = graphic ? graphic->viewCache() : nullptr) cache->paintInto(blank.get(), clip);
    return displayBytes(blank.get());
}
BBOX cacheBox(GRAPHIC* graphic) {
    BBOX box;
    if (GRAPHIC_CACHE* cache = graphic ? graphic->viewCache() : nullptr) cache->viewBBox(&box);
    return box;
}


// Nothing selected, in fast mode: the op layer's fast-mode box takes the
// op's damage D; an op reaching outside the visible box E is redrawn inside
// E only (RTOPs keep no cache: nothing else is noted) and marks the picture
// partially updated; an area-wide op is redrawn over all of D; a stroke
// redraws the canvas's pending repaint box inside E and resets it. The
// display store holds what a full-resolution recording leaves there.
TEST_F(BredDisplayTest, FastModeRecordingOnANewRtop) {
    const BBOX visible(0, 0, 29, 24);  // top, left, right, bottom
    struct ROW {
        const char* name;
        BBOX d;
        Boolean area_wide;
        bool stroke;
        BBOX pending;
        Boolean partial;
        std::vector<BBOX> redrawn;  // the areas noted and updated now
    };
    const ROW rows[] = {
        {"outside E", BBOX(10, 10, 40, 40), FALSE, false, BBOX(), TRUE, {}},
        {"inside E", BBOX(2, 3, 20, 20), FALSE, false, BBOX(), FALSE, {}},
        {"area-wide", BBOX(10, 10, 40, 40), TRUE, false, BBOX(), FALSE, {BBOX(10, 10, 40, 40)}},
        {"stroke", BBOX(10, 10, 40, 40), FALSE, true, BBOX(5, 12, 50, 33), FALSE, {BBOX(5, 12, 29, 24)}},
        {"stroke outside E", BBOX(10, 10, 40, 40), FALSE, true, BBOX(40, 40, 50, 50), FALSE, {}},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> full_pixels;
        for (const bool fast : {false, true}) {
            MEMORY_PIX_STORE* display = startPictureShown(fast, visible, row.pending);
            ProbeOp op;
            makePainting(op, row.d, row.area_wide);
            if (row.stroke) {
                // The stroke's pixels are painted as the probe paints them,
                // then the stroke is recorded.
                BRUSH brush;
                BrushStroke stroke(row.d, &brush);
                op.performOn(bred_.get());
                bred_->_record(&stroke);
            } else {
                bred_->perform(&op);
            }
            ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
            ASSERT_EQ(graphicsOf(*picture_).size(), 1u);
            EXPECT_TRUE(graphicsOf(*picture_)[0]->isRtop());
            EXPECT_EQ(displayPixel(display, row.d.left, row.d.top),
                      static_cast<std::uint8_t>((row.d.left + 3 * row.d.top) % 200 + 9));
            const BBOX fast_box = picture_->viewCurrentOpLayer()->viewFastModeBBox();
            if (!fast) {
                EXPECT_TRUE(fast_box.isEmpty());
                EXPECT_FALSE(picture_->isPartiallyUpdated());
                EXPECT_TRUE(picture_->noted_areas.empty());
                EXPECT_EQ(canvas_.viewPendingRepaintBBox(), row.pending) << "left alone at full resolution";
                full_pixels = displayBytes(display);
                continue;
            }
            EXPECT_EQ(fast_box, row.d);
            EXPECT_EQ(picture_->isPartiallyUpdated(), row.partial);
            EXPECT_EQ(picture_->noted_areas, row.redrawn);
            ASSERT_EQ(picture_->updated_areas.size(), row.redrawn.size());
            for (std::size_t i = 0; i < row.redrawn.size(); ++i) {
                EXPECT_EQ(picture_->updated_areas[i].first, row.redrawn[i]);
            }
            if (row.stroke) {
                EXPECT_TRUE(canvas_.viewPendingRepaintBBox().isEmpty());
            }
            EXPECT_EQ(displayBytes(display), full_pixels);
        }
    }
}

// One selected lens in fast mode, no graphic above it: the same step over
// the new copy's box, and the lens's cache keeps the display pixels of the
// part left by the step (the pixels a full-resolution recording leaves in
// the display store). Only an area-wide op is noted and redrawn now, over
// all of its box.
TEST_F(BredDisplayTest, FastModeRecordingOnASelectedLens) {
    const BBOX visible(0, 0, 29, 24);
    struct ROW {
        const char* name;
        BBOX d;
        Boolean area_wide;
        Boolean partial;
        BBOX noted;
        BBOX cached;  // in fast mode
    };
    const ROW rows[] = {
        {"outside E", BBOX(10, 10, 40, 40), FALSE, TRUE, BBOX(10, 10, 29, 24), BBOX(10, 10, 29, 24)},
        {"inside E", BBOX(6, 7, 20, 20), FALSE, FALSE, BBOX(6, 7, 20, 20), BBOX(6, 7, 20, 20)},
        {"area-wide", BBOX(10, 10, 40, 40), TRUE, FALSE, BBOX(10, 10, 40, 40), BBOX(10, 10, 40, 40)},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> full_pixels;
        for (const bool fast : {false, true}) {
            MEMORY_PIX_STORE* display = startPictureShown(fast, visible);
            LENS* lens = nullptr;
            picture_->addLens(ownRegion(5, 5, 60, 60), &lens);
            ASSERT_NE(lens, nullptr);
            // An earlier op of the lens, far from the new one.
            ProbeOp earlier;
            earlier.settings.box = BBOX(50, 50, 58, 58);
            picture_->viewSelection()->addLens(lens, TRUE);
            bred_->perform(&earlier);
            picture_->setPartiallyUpdated(FALSE);
            picture_->noted_areas.clear();
            ProbeOp op;
            makePainting(op, row.d, row.area_wide);
            bred_->perform(&op);
            ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
            EXPECT_EQ(opsOf(lens->viewOpList()).size(), 2u);
            if (!fast) {
                full_pixels = displayBytes(display);
                continue;
            }
            EXPECT_EQ(displayBytes(display), full_pixels);
            BBOX fast_box = row.d;
            fast_box.expandToInclude(BBOX(50, 50, 58, 58));
            EXPECT_EQ(picture_->viewCurrentOpLayer()->viewFastModeBBox(), fast_box);
            EXPECT_EQ(picture_->isPartiallyUpdated(), row.partial);
            EXPECT_EQ(picture_->noted_areas, row.area_wide ? std::vector<BBOX>{row.noted} : std::vector<BBOX>{});
            EXPECT_EQ(cacheBox(lens), row.cached);
            // The cache holds the display pixels of its box, nothing beside.
            std::vector<std::uint8_t> want(full_pixels.size(), 0);
            for (std::int32_t y = row.cached.top; y <= row.cached.bottom; ++y)
                for (std::int32_t x = row.cached.left; x <= row.cached.right; ++x)
                    want[y * DISPLAY_SIDE + x] = full_pixels[y * DISPLAY_SIDE + x];
            EXPECT_EQ(cachedBytes(lens, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1)), want);
            EXPECT_EQ(want[row.cached.top * DISPLAY_SIDE + row.cached.left],
                      static_cast<std::uint8_t>((row.cached.left + 3 * row.cached.top) % 200 + 9))
                << "the op's pixels";
        }
    }
}

// The members of a selected group in fast mode, apart and covered by no
// later graphic: each one's new copy grows the fast-mode box whole (not cut
// to the window, no partial update) and nothing is noted; with the updates
// suspended the fast-mode step is not taken.
TEST_F(BredDisplayTest, FastModeRecordingOnAGroupsMembers) {
    startPictureShown(true, BBOX(0, 0, 29, 24));
    LENS* members[2] = {nullptr, nullptr};
    picture_->addLens(ownRegion(5, 5, 30, 30), &members[0]);
    picture_->addLens(ownRegion(20, 40, 70, 60), &members[1]);
    GROUP* group = GROUP::create();
    ASSERT_NE(group, nullptr);
    for (LENS* member : members) {
        ASSERT_NE(member, nullptr);
        group->addMember(member);
    }
    picture_->appendGroup(group);
    picture_->viewSelection()->add(group, TRUE);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_GROUPS);
    probe_.settings.box = BBOX(10, 10, 50, 50);
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    std::vector<BBOX> boxes;
    BBOX fast_box;
    for (LENS* member : members) {
        const std::vector<BRED_OP*> ops = opsOf(member->viewOpList());
        ASSERT_EQ(ops.size(), 1u);
        BBOX box;
        member->viewOpBox(picture_.get(), ops[0], &box);
        boxes.push_back(box);
        fast_box.expandToInclude(box);
    }
    EXPECT_FALSE(fast_box.isEmpty());
    EXPECT_EQ(picture_->viewCurrentOpLayer()->viewFastModeBBox(), fast_box);
    EXPECT_EQ(boxes, (std::vector<BBOX>{BBOX(10, 10, 50, 50), BBOX(10, 10, 50, 50)}));
    EXPECT_TRUE(picture_->noted_areas.empty());
    EXPECT_TRUE(picture_->updated_areas.empty());
    EXPECT_FALSE(picture_->isPartiallyUpdated());

    // Updates suspended: noted, nothing grows, nothing redrawn.
    startNewPicture();
    picture_->setFastModeFactor(2);
    picture_->setUpdatesSuspended(TRUE);
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(picture_->viewCurrentOpLayer()->viewFastModeBBox().isEmpty());
    EXPECT_EQ(picture_->noted_areas.size(), 1u);
    EXPECT_TRUE(picture_->updated_areas.empty());
    EXPECT_FALSE(picture_->isPartiallyUpdated());
}

// One selected lens: with updates suspended the box the new copy affects
// is noted; otherwise, where a graphic above covers the lens (over the
// copy's box while the cache is not usable) or over the copy's box of a
// disabled lens, the change is noted over that box (over the area the cache
// keeps while it is usable), updated once under the progress display, and
// the lens's region box grown by it goes to the region layer's damage;
// uncovered, nothing is noted (but for an area-wide op in fast mode) and the
// op layer's fast-mode box takes the copy's box in fast mode. The display
// holds what a replay of the whole picture paints.
TEST_F(BredDisplayTest, RecordingOnTheSelectedLens) {
    const BBOX region(10, 10, 70, 70);  // top, left, right, bottom
    const BBOX paint(20, 20, 50, 50);
    const BBOX covered(40, 40, 50, 50);  // paint within the cover's op box
    const BBOX none;
    struct ROW {
        const char* name;
        bool cover;
        Boolean area_wide;
        Boolean suspended;
        Boolean cacheable;
        Boolean disabled;
        bool fast;
        BBOX noted;      // empty: nothing noted
        bool with_copy;  // the note names the new copy
        bool updated;    // one update of the area noted, damage added
        BBOX fast_box;
    };
    const ROW rows[] = {
        {"covered", true, FALSE, FALSE, FALSE, FALSE, false, covered, true, true, none},
        {"covered, area-wide", true, TRUE, FALSE, FALSE, FALSE, false, covered, true, true, none},
        {"covered, cache usable", true, FALSE, FALSE, TRUE, FALSE, false, region, true, true, none},
        {"covered, fast", true, FALSE, FALSE, FALSE, FALSE, true, covered, true, true, none},
        {"covered, suspended", true, FALSE, TRUE, FALSE, FALSE, false, paint, true, false, none},
        {"uncovered, suspended", false, FALSE, TRUE, TRUE, FALSE, true, paint, true, false, none},
        {"uncovered", false, FALSE, FALSE, FALSE, FALSE, false, none, false, false, none},
        {"uncovered, cache usable", false, FALSE, FALSE, TRUE, FALSE, false, none, false, false, none},
        {"uncovered, fast", false, FALSE, FALSE, TRUE, FALSE, true, none, false, false, paint},
        {"uncovered, fast, area-wide", false, TRUE, FALSE, FALSE, FALSE, true, paint, false, true, paint},
        {"disabled lens", false, FALSE, FALSE, FALSE, TRUE, false, paint, true, true, none},
        {"disabled lens, cache usable", false, FALSE, FALSE, TRUE, TRUE, false, region, true, true, none},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        MEMORY_PIX_STORE* display = startPictureShown(row.fast, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1));
        LENS* lens = lensWithOp(region);
        ASSERT_NE(lens, nullptr);
        if (row.cover) {
            ASSERT_NE(lensWithOp(BBOX(30, 30, 100, 100), BBOX(40, 40, 90, 90)), nullptr);
        }
        lens->setDisabled(row.disabled);
        picture_->setUpdatesSuspended(row.suspended);
        picture_->viewSelection()->addLens(lens, TRUE);
        ProbeOp op;
        makePainting(op, paint, row.area_wide);
        op.settings.cacheable = row.cacheable;
        const std::int32_t displays = session_->progress_displays_begun;
        bred_->perform(&op);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        BRED_OP* copy = lastOp(lens);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(lens->isCacheUsable(), row.cacheable);
        std::vector<NOTE> want;
        if (!row.noted.isEmpty()) want.push_back({lens, row.with_copy ? copy : nullptr, row.noted});
        EXPECT_EQ(notes(), want);
        std::vector<std::pair<BBOX, BBOX>> updates;
        if (row.updated) updates.emplace_back(row.noted, row.noted);
        EXPECT_EQ(picture_->updated_areas, updates);
        BBOX damage;
        if (row.updated && !(row.fast && row.area_wide)) {
            damage = region;
            damage.expandToInclude(row.noted);
        }
        EXPECT_EQ(regionDamage(), damage);
        // The op's own display plus one for each area updated under it.
        EXPECT_EQ(session_->progress_displays_begun - displays, damage.isEmpty() ? 1 : 2);
        EXPECT_EQ(session_->progress_displays_open, 0);
        EXPECT_EQ(picture_->viewCurrentOpLayer()->viewFastModeBBox(), row.fast_box);
        EXPECT_FALSE(picture_->isPartiallyUpdated());
        if (!row.disabled && !row.suspended) {
            EXPECT_EQ(displayBytes(display), replayedBytes());
        }
        picture_->setUpdatesSuspended(FALSE);
    }
}

// One group, or a group and a lens: every item records the op; the areas
// noted (the region boxes when the items overlap one another, else where
// later graphics cover them, the cached area while a cache is usable; the
// selection's box for an area-wide op, not over the members of a mixed
// selection's groups) are updated once, united, under the progress
// display, and the items' region boxes grown by that area go to the region
// layer's damage. With updates suspended each copy's box is noted and
// nothing is updated; uncovered items keep their caches over their copies'
// boxes, which the fast-mode box takes in fast mode.
TEST_F(BredDisplayTest, RecordingOnAGroupOrSeveralItems) {
    const BBOX a_region(10, 10, 40, 40);
    const BBOX b_near(30, 30, 60, 60);   // overlaps a
    const BBOX b_apart(10, 60, 90, 40);  // beside a
    const BBOX paint(20, 20, 50, 35);
    const BBOX cover_box(30, 30, 100, 100);
    const BBOX paint_covered(30, 30, 50, 35);
    const BBOX none;
    auto joined = [](BBOX a, const BBOX& b) {
        a.expandToInclude(b);
        return a;
    };
    struct ROW {
        const char* name;
        std::int16_t mode;
        bool near;
        bool cover;
        Boolean area_wide;
        Boolean suspended;
        Boolean cacheable;
        bool fast;
        // The areas noted over a and b (empty: none), with the new copies.
        BBOX a_noted;
        BBOX b_noted;
        bool with_copies;
        bool updated;
        BBOX fast_box;
    };
    const BBOX near_all = joined(a_region, b_near);
    const BBOX apart_all = joined(a_region, b_apart);
    const ROW rows[] = {
        {"group, overlapping", 3, true, false, FALSE, FALSE, FALSE, false, a_region, b_near, true, true, none},
        {"group, overlapping, cache usable", 3, true, false, FALSE, FALSE, TRUE, false, joined(a_region, paint),
         joined(b_near, paint), true, true, none},
        {"group, apart", 3, false, false, FALSE, FALSE, FALSE, false, none, none, true, false, none},
        {"group, apart, fast", 3, false, false, FALSE, FALSE, TRUE, true, none, none, true, false, paint},
        {"group, apart, covered", 3, false, true, FALSE, FALSE, FALSE, false, paint_covered, paint_covered, true,
         true, none},
        {"group, apart, covered, cache usable", 3, false, true, FALSE, FALSE, TRUE, true, joined(a_region, paint),
         joined(b_apart, paint), true, true, none},
        {"group, area-wide", 3, false, true, TRUE, FALSE, FALSE, false, apart_all, apart_all, false, true, none},
        {"group, suspended", 3, true, true, FALSE, TRUE, FALSE, false, paint, paint, true, false, none},
        {"group, area-wide, suspended", 3, true, false, TRUE, TRUE, FALSE, false, near_all, near_all, false, true,
         none},
        {"mixed, overlapping", 4, true, false, FALSE, FALSE, FALSE, false, a_region, b_near, true, true, none},
        {"mixed, apart, covered", 4, false, true, FALSE, FALSE, FALSE, true, paint_covered, paint_covered, true,
         true, none},
        {"mixed, apart", 4, false, false, FALSE, FALSE, FALSE, true, none, none, true, false, paint},
        {"mixed, area-wide", 4, true, false, TRUE, FALSE, FALSE, false, none, near_all, false, true, none},
        {"mixed, suspended", 4, false, false, FALSE, TRUE, TRUE, true, paint, paint, true, false, none},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        startPictureShown(row.fast, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1));
        const BBOX b_region = row.near ? b_near : b_apart;
        LENS* a = lensWithOp(a_region);
        LENS* b = lensWithOp(b_region);
        ASSERT_TRUE(a && b);
        if (row.cover) {
            ASSERT_NE(lensWithOp(BBOX(0, 0, 127, 127), cover_box), nullptr);
        }
        GROUP* group = GROUP::create();
        ASSERT_NE(group, nullptr);
        group->addMember(a);
        if (row.mode == SELECTION_GROUPS) group->addMember(b);
        picture_->appendGroup(group);
        SELECTION* selection = picture_->viewSelection();
        selection->add(group, TRUE);
        if (row.mode == SELECTION_MIXED) selection->addLens(b, TRUE);
        ASSERT_EQ(selection->viewMode(), row.mode);
        EXPECT_EQ(selection->viewMembersOverlap(), row.near ? TRUE : FALSE);
        picture_->setUpdatesSuspended(row.suspended);
        ProbeOp op;
        makePainting(op, paint, row.area_wide);
        op.settings.cacheable = row.cacheable;
        const std::int32_t displays = session_->progress_displays_begun;
        bred_->perform(&op);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        BRED_OP* copies[2] = {lastOp(a), lastOp(b)};
        ASSERT_TRUE(copies[0] && copies[1]);
        std::vector<NOTE> want;
        BBOX rendered;
        if (!row.a_noted.isEmpty()) want.push_back({a, row.with_copies ? copies[0] : nullptr, row.a_noted});
        if (!row.b_noted.isEmpty()) want.push_back({b, row.with_copies ? copies[1] : nullptr, row.b_noted});
        if (!row.suspended || row.area_wide)
            for (const NOTE& note : want) rendered.expandToInclude(note.area);
        EXPECT_EQ(notes(), want);
        std::vector<std::pair<BBOX, BBOX>> updates;
        if (row.updated) updates.emplace_back(rendered, rendered);
        EXPECT_EQ(picture_->updated_areas, updates);
        BBOX damage;
        if (row.updated) {
            // The region boxes of the items that went past the area-wide
            // and suspended steps, and the area updated.
            if (!row.area_wide) damage = joined(a_region, b_region);
            damage.expandToInclude(rendered);
        }
        EXPECT_EQ(regionDamage(), damage);
        EXPECT_EQ(session_->progress_displays_begun - displays, row.updated ? 2 : 1);
        EXPECT_EQ(session_->progress_displays_open, 0);
        EXPECT_EQ(picture_->viewCurrentOpLayer()->viewFastModeBBox(), row.fast_box);
        picture_->setUpdatesSuspended(FALSE);
    }
}

// The selection is narrower and lower than its items laid side by side only
// when they overlap in both directions; one item never overlaps; outside
// modes 3 and 4 the answer is FALSE.
TEST_F(BredDisplayTest, SelectedItemsOverlapOnlyInBothDirections) {
    struct ROW {
        const char* name;
        BBOX b;  // empty: a alone
        Boolean overlap;
    };
    const ROW rows[] = {
        {"crossing", BBOX(20, 20, 50, 50), TRUE},
        {"one pixel in common", BBOX(40, 40, 60, 60), TRUE},
        {"touching beside", BBOX(10, 41, 60, 40), FALSE},
        {"overlapping columns, apart rows", BBOX(50, 20, 50, 60), FALSE},
        {"overlapping rows, apart columns", BBOX(20, 50, 60, 30), FALSE},
        {"alone", BBOX(), FALSE},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        startNewPicture();
        LENS* a = lensWithOp(BBOX(10, 10, 40, 40));
        GROUP* group = GROUP::create();
        ASSERT_TRUE(a && group);
        group->addMember(a);
        picture_->appendGroup(group);
        SELECTION* selection = picture_->viewSelection();
        selection->add(group, TRUE);
        if (!row.b.isEmpty()) {
            LENS* b = lensWithOp(row.b);
            ASSERT_NE(b, nullptr);
            selection->addLens(b, TRUE);
        }
        EXPECT_EQ(selection->viewMembersOverlap(), row.overlap);
        selection->setMode(SELECTION_LENSES);
        EXPECT_FALSE(selection->viewMembersOverlap());
    }
}

// The recording walks the selection's lists and the groups' member lists
// without moving their cursors.
TEST_F(BredDisplayTest, RecordingKeepsTheCursorsOfTheLists) {
    startPictureShown(false, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1));
    LENS* lenses[4] = {lensWithOp(BBOX(10, 10, 20, 20)), lensWithOp(BBOX(30, 30, 40, 40)),
                       lensWithOp(BBOX(50, 50, 60, 60)), lensWithOp(BBOX(70, 70, 80, 80))};
    for (LENS* lens : lenses) ASSERT_NE(lens, nullptr);
    GROUP* group = GROUP::create();
    ASSERT_NE(group, nullptr);
    group->addMember(lenses[0]);
    group->addMember(lenses[1]);
    picture_->appendGroup(group);
    SELECTION* selection = picture_->viewSelection();
    selection->add(group, TRUE);
    selection->addLens(lenses[2], TRUE);
    selection->addLens(lenses[3], TRUE);
    LL_Member member = nullptr;
    Boolean found = FALSE;
    selection->viewLensList()->viewFirst(&member, &found);
    GRAPHIC* in_group = nullptr;
    group->viewFirstMember(&in_group, &found);
    probe_.settings.box = BBOX(0, 0, 100, 100);
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    for (LENS* lens : lenses) EXPECT_EQ(opsOf(lens->viewOpList()).size(), 1u);
    selection->viewLensList()->viewNext(&member, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(member, lenses[3]);
    group->viewNextMember(&in_group, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(in_group, lenses[1]);
}

}  // namespace
