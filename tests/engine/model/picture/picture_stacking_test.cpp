// The stacking order of a picture on its own file: one lens moved up and
// down, the selected lenses moved to the top and the bottom, and a drop of
// the selection next to a graphic of the same or another op layer. The
// lists are compared with the expected order, the pixels with the plain
// reference of the lenses in their new order, what is redisplayed with the
// box that changed, and the file's pages after an undo with those of
// before, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "picture_on_file_test.h"
#include "support/object_file_pages.h"
#include "support/replay_ops.h"
#include "support/undo_walk.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// A canvas layer that keeps the boxes the picture redisplays.
class BoxRecordingCanvasLayer : public CANVAS_LAYER {
public:
    explicit BoxRecordingCanvasLayer(REND_LAYER* layer) : CANVAS_LAYER(nullptr, layer) {}
    void updateDisplay(const BBOX& box, Boolean) override { boxes.push_back(box); }
    void updatePixels(TILE*, PIX_VEC_LIST*) override {}
    std::vector<BBOX> boxes;
};

// Overlapping boxes of the 70 x 50 picture (top, left, right, bottom).
BBOX boxAt(std::size_t i) {
    const auto k = static_cast<std::int32_t>(i % 6);
    return BBOX(3 + 5 * k, 4 + 8 * k, 30 + 7 * k, 22 + 4 * k);
}

class PictureStackingTest : public PictureOnFileTest {
protected:
    void TearDown() override {
        canvas_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }

    // A picture of random pixels with graphics of the kinds in the text:
    // 'i' an inverting lens, 'm' a 3 x 3 mean lens, 'r' an RTOP; the boxes
    // overlap so that the order shows in the pixels.
    void makePicture(const std::string& kinds) {
        const std::string text = folder_ / ("stacking" + std::to_string(++made_) + ".vtl");
        VL_PATH path(text.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 11);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
        base_ = pixels(*picture_);
        graphics_.clear();
        for (std::size_t i = 0; i < kinds.size(); ++i) graphics_.push_back(addGraphic(kinds[i], boxAt(i)));
        picture_->_replay(whole(), whole(), nullptr, nullptr, nullptr, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(same(pixels(*picture_), reference(), "made"));
    }
    GRAPHIC* addGraphic(char kind, const BBOX& box) {
        if (kind == 'r') {
            RTOP* rtop = RTOP::create();
            picture_->appendGraphic(rtop);
            EXPECT_NO_FAILURE();
            return rtop;
        }
        REGION* region =
            REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test");
        LENS* lens = nullptr;
        picture_->addLens(region, &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        InvertTestOp invert;
        MeanTestOp average;
        lens->addOp(kind == 'm' ? static_cast<BRED_OP*>(&average) : static_cast<BRED_OP*>(&invert), nullptr, nullptr,
                    picture_.get());
        EXPECT_NO_FAILURE();
        return lens;
    }
    LENS* lens(std::size_t i) { return dynamic_cast<LENS*>(graphics_[i]); }
    GROUP* groupOf(const std::vector<std::size_t>& members) {
        GROUP* group = GROUP::create();
        for (std::size_t i : members) group->addMember(graphics_[i]);
        picture_->appendGroup(group);
        EXPECT_NO_FAILURE();
        return group;
    }
    // The graphic and lens lists as indexes into graphics_.
    std::vector<int> indexesOf(const std::vector<GRAPHIC*>& list) const {
        std::vector<int> out;
        for (GRAPHIC* g : list)
            out.push_back(static_cast<int>(std::find(graphics_.begin(), graphics_.end(), g) - graphics_.begin()));
        return out;
    }
    std::vector<int> order() { return indexesOf(graphicsOf(*picture_)); }
    std::vector<int> lensOrder() {
        const std::vector<LENS*> listed = membersAs<LENS>(picture_->_viewLensList());
        return indexesOf(std::vector<GRAPHIC*>(listed.begin(), listed.end()));
    }
    // The lenses of the current layer in list order over the base pixels.
    Pixels reference() {
        Pixels out = base_;
        for (GRAPHIC* g : graphicsOf(*picture_)) {
            auto* l = dynamic_cast<LENS*>(g);
            if (!l) continue;
            const bool mean = dynamic_cast<MeanTestOp*>(l->viewOps().front()) != nullptr;
            applyReference(out, W, H, {l->viewRegionBox(), mean});
        }
        return out;
    }

    // The lenses of one layer in list order over the given start pixels.
    static Pixels layerReference(OP_LAYER* layer, Pixels start) {
        for (GRAPHIC* g : membersAs<GRAPHIC>(layer->viewGraphicList()))
            if (auto* l = dynamic_cast<LENS*>(g))
                applyReference(start, W, H,
                               {l->viewRegionBox(), dynamic_cast<MeanTestOp*>(l->viewOps().front()) != nullptr});
        return start;
    }
    // What shows with a layer above the base current: its lenses over clear
    // pixels of its colour, composed over what the layer below shows (a
    // clear pixel leaves the one below as it is).
    static Pixels upperLayerReference(OP_LAYER* layer, const Pixels& below) {
        const Pixels own = layerReference(layer, Pixels(static_cast<std::size_t>(W) * H * 4, 0));
        Pixels shown = below;
        for (std::size_t i = 0; i < shown.size(); i += 4) {
            const std::uint32_t a = own[i];
            if (a == 0) continue;
            for (std::size_t b = 0; b < 4; ++b) {
                const std::uint32_t x = shown[i + b] * (255 - a);
                shown[i + b] = static_cast<std::uint8_t>(own[i + b] + ((x + 1 + (x >> 8)) >> 8));
            }
        }
        return shown;
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BoxRecordingCanvasLayer> canvas_;
    std::vector<GRAPHIC*> graphics_;
    Pixels base_;
    int made_ = 0;
};

// The edge cases of the moves, as a table: the graphics made, the group or
// lens selected, the move, and the lists, change notes and pixels after it.
TEST_F(PictureStackingTest, MovesAsATable) {
    enum Move { LENS_UP, LENS_DOWN, SELECTION_UP, SELECTION_DOWN };
    struct CASE {
        const char* name;
        const char* kinds;
        Move move;
        std::size_t lens;                 // the lens moved alone
        std::vector<std::size_t> group;   // a group selected (mode 3)
        std::vector<std::size_t> lenses;  // lenses selected besides
        std::int32_t count;
        std::vector<int> order;
        std::vector<int> lens_order;
        int noted_on;  // -1: no change noted
    };
    const CASE cases[] = {
        {"top lens up", "imi", LENS_UP, 2, {}, {}, 1, {0, 1, 2}, {0, 1, 2}, -1},
        {"bottom lens down", "imi", LENS_DOWN, 0, {}, {}, 1, {0, 1, 2}, {0, 1, 2}, -1},
        {"up by one", "imi", LENS_UP, 0, {}, {}, 1, {1, 0, 2}, {1, 0, 2}, -1},
        {"up by 0 goes to the top", "imii", LENS_UP, 1, {}, {}, 0, {0, 2, 3, 1}, {0, 2, 3, 1}, -1},
        {"a large count appends", "imii", LENS_UP, 0, {}, {}, 99, {1, 2, 3, 0}, {1, 2, 3, 0}, -1},
        {"down by two", "imii", LENS_DOWN, 3, {}, {}, 2, {0, 3, 1, 2}, {0, 3, 1, 2}, -1},
        {"down by 0 goes to the bottom", "imir", LENS_DOWN, 2, {}, {}, 0, {2, 0, 1, 3}, {2, 0, 1}, -1},
        {"up past RTOPs only", "irrm", LENS_UP, 0, {}, {}, 2, {1, 2, 0, 3}, {0, 3}, -1},
        {"down past RTOPs only", "irrm", LENS_DOWN, 3, {}, {}, 2, {0, 3, 1, 2}, {0, 3}, -1},
        {"up past RTOPs and a lens", "irmr", LENS_UP, 0, {}, {}, 2, {1, 2, 0, 3}, {2, 0}, -1},
        {"group to the top", "imim", SELECTION_UP, 0, {0, 2}, {}, 1, {1, 3, 0, 2}, {1, 3, 0, 2}, 1},
        {"group and lens to the top", "imimi", SELECTION_UP, 0, {1}, {3}, 0, {0, 2, 4, 1, 3}, {0, 2, 4, 1, 3}, 2},
        {"group already on top", "imim", SELECTION_UP, 0, {2, 3}, {}, 0, {0, 1, 2, 3}, {0, 1, 2, 3}, -1},
        {"group down whatever the count", "imim", SELECTION_DOWN, 0, {1, 3}, {}, 1, {1, 3, 0, 2}, {1, 3, 0, 2}, 1},
        {"group down by 0", "imim", SELECTION_DOWN, 0, {1, 3}, {}, 0, {1, 3, 0, 2}, {1, 3, 0, 2}, 1},
        {"group down past RTOPs", "rimri", SELECTION_DOWN, 0, {2, 4}, {}, 7, {2, 4, 0, 1, 3}, {2, 4, 1}, 2},
        {"group already at the bottom", "imim", SELECTION_DOWN, 0, {0, 1}, {}, 0, {0, 1, 2, 3}, {0, 1, 2, 3}, -1},
        {"one lens selected: up does nothing", "imim", SELECTION_UP, 0, {}, {0}, 0, {0, 1, 2, 3}, {0, 1, 2, 3}, -1},
        {"one lens selected: down does nothing", "imim", SELECTION_DOWN, 0, {}, {3}, 0, {0, 1, 2, 3}, {0, 1, 2, 3},
         -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(makePicture(c.kinds));
        SELECTION* selection = picture_->viewSelection();
        if (!c.group.empty()) selection->add(groupOf(c.group), FALSE);
        for (std::size_t i : c.lenses) selection->addLens(lens(i), FALSE);
        ASSERT_NO_FAILURE();
        const std::size_t notes = picture_->noted_changes.size();
        const std::size_t updates = picture_->updated_areas.size();
        switch (c.move) {
            case LENS_UP: picture_->moveLensUp(lens(c.lens), c.count); break;
            case LENS_DOWN: picture_->moveLensDown(lens(c.lens), c.count); break;
            case SELECTION_UP: picture_->moveSelectionUpward(c.count); break;
            case SELECTION_DOWN: picture_->moveSelectionDownward(c.count); break;
        }
        ASSERT_NO_FAILURE();
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(lensOrder(), c.lens_order);
        if (c.noted_on < 0) {
            EXPECT_EQ(picture_->noted_changes.size(), notes);
            EXPECT_EQ(picture_->updated_areas.size(), updates);
        } else {
            ASSERT_EQ(picture_->noted_changes.size(), notes + 1);
            EXPECT_EQ(picture_->noted_changes.back().graphic, graphics_[static_cast<std::size_t>(c.noted_on)]);
            EXPECT_EQ(picture_->updated_areas.size(), updates + 1);
            // What was updated is what the new order shows.
            EXPECT_TRUE(same(pixels(*picture_), reference(), std::string("moved_") + c.kinds));
        }
        picture_->dropSelection(FALSE);
        picture_->close(FALSE);
        picture_.reset();
        ASSERT_NO_FAILURE();
    }
}

TEST_F(PictureStackingTest, OverlapBoxes) {
    ASSERT_NO_FATAL_FAILURE(makePicture("imir"));
    BBOX box(1, 2, 3, 4);
    // The last graphic, and a lens covered by nothing but an RTOP.
    picture_->viewOverlapBBox(graphics_[3], nullptr, 0, &box);
    EXPECT_EQ(box, BBOX());
    EXPECT_EQ(box.right, -1);
    box = BBOX(1, 2, 3, 4);
    picture_->viewOverlapBBox(graphics_[2], nullptr, 0, &box);
    EXPECT_TRUE(box.isEmpty());
    // The first lens under the next one (count 1) and under both.
    BBOX b0, b1, b2, one, two;
    for (auto [g, b] : {std::pair{0, &b0}, std::pair{1, &b1}, std::pair{2, &b2}})
        graphics_[static_cast<std::size_t>(g)]->viewRenderedBox(picture_.get(), b);
    b0.intersect(b1, one);
    b0.intersect(b2, two);
    picture_->viewOverlapBBox(graphics_[0], nullptr, 1, &box);
    EXPECT_EQ(box, one);
    picture_->viewOverlapBBox(graphics_[0], nullptr, 0, &box);
    one.expandToInclude(two);
    EXPECT_EQ(box, one);
}

// A drop in the same layer: the selection keeps its order next to the
// target, above or below; an unselected dragged graphic is selected alone
// first; the pixels are those of the new order and only the selection's
// rendered box is redisplayed.
TEST_F(PictureStackingTest, MoveSelectionToInTheSameLayer) {
    struct CASE {
        const char* name;
        const char* kinds;
        std::vector<std::size_t> selected;
        std::size_t target;
        std::size_t dragged;
        Boolean before;
        std::vector<int> order;
        std::vector<int> lens_order;
    };
    const CASE cases[] = {
        {"two up above the top", "imimi", {0, 2}, 4, 0, FALSE, {1, 3, 4, 0, 2}, {1, 3, 4, 0, 2}},
        {"two below the top", "imimi", {0, 2}, 4, 2, TRUE, {1, 3, 0, 2, 4}, {1, 3, 0, 2, 4}},
        {"two down below the bottom", "imimi", {2, 4}, 0, 4, TRUE, {2, 4, 0, 1, 3}, {2, 4, 0, 1, 3}},
        {"two down above the bottom", "imimi", {2, 4}, 0, 4, FALSE, {0, 2, 4, 1, 3}, {0, 2, 4, 1, 3}},
        {"around the target", "imimi", {0, 4}, 2, 4, FALSE, {1, 2, 0, 4, 3}, {1, 2, 0, 4, 3}},
        {"unselected dragged alone", "imimi", {0}, 1, 3, TRUE, {0, 3, 1, 2, 4}, {0, 3, 1, 2, 4}},
        {"above an RTOP", "irmri", {0}, 3, 0, FALSE, {1, 2, 3, 0, 4}, {2, 0, 4}},
        {"below an RTOP", "irmri", {4}, 1, 4, TRUE, {0, 4, 1, 2, 3}, {0, 4, 2}},
        {"an RTOP moved", "irmri", {}, 4, 1, FALSE, {0, 2, 3, 4, 1}, {0, 2, 4}},
        {"onto itself", "imimi", {1}, 1, 1, FALSE, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"inverting lenses only", "iiiii", {1, 3}, 0, 1, TRUE, {1, 3, 0, 2, 4}, {1, 3, 0, 2, 4}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(makePicture(c.kinds));
        SELECTION* selection = picture_->viewSelection();
        for (std::size_t i : c.selected) selection->addLens(lens(i), FALSE);
        ASSERT_NO_FAILURE();
        canvas_ = std::make_unique<BoxRecordingCanvasLayer>(picture_.get());
        const std::size_t notes = picture_->noted_changes.size();
        picture_->moveSelectionTo(graphics_[c.target], graphics_[c.dragged], c.before);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(lensOrder(), c.lens_order);
        BBOX area;
        selection->viewRenderedBBox(picture_.get(), &area);
        if (order() == std::vector<int>{0, 1, 2, 3, 4}) {
            EXPECT_EQ(picture_->noted_changes.size(), notes);
            EXPECT_TRUE(canvas_->boxes.empty());
        } else if (!area.isEmpty()) {
            ASSERT_EQ(picture_->noted_changes.size(), notes + 1);
            EXPECT_EQ(picture_->noted_changes.back().area, area);
            ASSERT_FALSE(canvas_->boxes.empty());
            // The change spreads only through the mean lenses above.
            const BBOX changed = picture_->updated_areas.back().first;
            if (std::string(c.kinds).find('m') == std::string::npos) {
                EXPECT_EQ(changed, area);
            }
            for (const BBOX& shown : canvas_->boxes) {
                BBOX inside;
                shown.intersect(changed, inside);
                EXPECT_EQ(inside, shown) << "redisplayed beyond the changed box";
            }
        }
        EXPECT_TRUE(same(pixels(*picture_), reference(), std::string("dropped_") + c.kinds));
        canvas_.reset();
        picture_->dropSelection(FALSE);
        picture_->close(FALSE);
        picture_.reset();
        ASSERT_NO_FAILURE();
    }
}

}  // namespace

namespace {

// A drop onto a graphic of another op layer: that layer becomes current,
// the moved graphics leave the first layer's lists for the second's next to
// the target (the lens list placed from the target layer's own lenses),
// take it as parent and are selected again.
TEST_F(PictureStackingTest, MoveSelectionToAnotherLayerMakesItCurrentAndReselects) {
    struct CASE {
        const char* name;
        std::vector<std::size_t> selected;  // of the first layer's 0..3
        std::size_t target;                 // of the second layer's 4..7
        Boolean before;
        std::vector<int> first;   // the first layer's graphics after
        std::vector<int> second;  // the second layer's graphics after
        std::vector<int> second_lenses;
    };
    // First layer "imri", second layer "mirm".
    const CASE cases[] = {
        {"two above the second's first", {0, 3}, 4, FALSE, {1, 2}, {4, 0, 3, 5, 6, 7}, {4, 0, 3, 5, 7}},
        {"one below an RTOP", {1}, 6, TRUE, {0, 2, 3}, {4, 5, 1, 6, 7}, {4, 5, 1, 7}},
        {"one above an RTOP", {3}, 6, FALSE, {0, 1, 2}, {4, 5, 6, 3, 7}, {4, 5, 3, 7}},
        {"below the second's first", {0}, 4, TRUE, {1, 2, 3}, {0, 4, 5, 6, 7}, {0, 4, 5, 7}},
        {"above the top", {0, 1}, 7, FALSE, {2, 3}, {4, 5, 6, 7, 0, 1}, {4, 5, 7, 0, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(makePicture("imri"));
        OP_LAYER* first = picture_->viewCurrentOpLayer();
        OP_LAYER* second = nullptr;
        picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture_->viewCurrentOpLayer(), second);
        for (char kind : std::string("mirm")) graphics_.push_back(addGraphic(kind, boxAt(graphics_.size() + 1)));
        picture_->setCurrentOpLayer(first, TRUE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture_->viewCurrentOpLayer(), first);
        SELECTION* selection = picture_->viewSelection();
        for (std::size_t i : c.selected) selection->addLens(lens(i), FALSE);
        // The first layer current: what it shows is its own lenses.
        ASSERT_TRUE(same(pixels(*picture_), layerReference(first, base_), "before_first_only"));

        picture_->moveSelectionTo(graphics_[c.target], graphics_[c.selected.front()], c.before);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewCurrentOpLayer(), second);
        EXPECT_EQ(indexesOf(membersAs<GRAPHIC>(first->viewGraphicList())), c.first);
        EXPECT_EQ(order(), c.second);
        EXPECT_EQ(lensOrder(), c.second_lenses);
        std::vector<LENS*> moved;
        for (std::size_t i : c.selected) {
            EXPECT_EQ(graphics_[i]->viewParent(), second);
            if (lens(i)) moved.push_back(lens(i));
        }
        EXPECT_EQ(selection->viewLenses(), moved);
        EXPECT_EQ(selection->viewMode(), moved.size() == 1 ? SELECTION_LENSES : SELECTION_MIXED);
        // The pixels: the second layer shows its new order at once, the
        // first its remaining lenses when it is current again.
        EXPECT_TRUE(same(pixels(*picture_), upperLayerReference(second, layerReference(first, base_)), "dropped_second"));
        picture_->dropSelection(FALSE);
        picture_->setCurrentOpLayer(first, TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixels(*picture_), layerReference(first, base_), "dropped_first"));
        picture_->close(FALSE);
        picture_.reset();
        ASSERT_NO_FAILURE();
    }
}

}  // namespace

namespace {

// A drop from the upper layer into the base: the base, current, shows its
// new order, and the upper layer what it has left when current again.
TEST_F(PictureStackingTest, MoveSelectionDownIntoTheBaseLayerShowsBothLayersNewOrders) {
    ASSERT_NO_FATAL_FAILURE(makePicture("imri"));
    OP_LAYER* first = picture_->viewCurrentOpLayer();
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    for (char kind : std::string("mirm")) graphics_.push_back(addGraphic(kind, boxAt(graphics_.size() + 1)));
    picture_->viewSelection()->addLens(lens(5), FALSE);
    picture_->moveSelectionTo(graphics_[1], graphics_[5], FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer(), first);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 5, 2, 3}));
    EXPECT_TRUE(same(pixels(*picture_), layerReference(first, base_), "lowered_first"));
    picture_->dropSelection(FALSE);
    picture_->setCurrentOpLayer(second, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(indexesOf(membersAs<GRAPHIC>(second->viewGraphicList())), (std::vector<int>{4, 6, 7}));
    EXPECT_TRUE(same(pixels(*picture_), upperLayerReference(second, layerReference(first, base_)), "lowered_second"));
}

// Members of a group dropped into another layer keep the group as parent:
// the parent is the group link, which the group's member list agrees with.
TEST_F(PictureStackingTest, GroupMembersDroppedIntoAnotherLayerStayInTheirGroup) {
    ASSERT_NO_FATAL_FAILURE(makePicture("imri"));
    OP_LAYER* first = picture_->viewCurrentOpLayer();
    GROUP* group = groupOf({0, 1});
    OP_LAYER* second = nullptr;
    picture_->addOpLayer(&second, RGBA8, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    graphics_.push_back(addGraphic('i', boxAt(5)));
    picture_->setCurrentOpLayer(first, TRUE);
    ASSERT_NO_FAILURE();
    picture_->viewSelection()->add(group, FALSE);
    picture_->moveSelectionTo(graphics_[4], graphics_[0], FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewCurrentOpLayer(), second);
    EXPECT_EQ(order(), (std::vector<int>{4, 0, 1}));
    EXPECT_EQ(indexesOf(membersAs<GRAPHIC>(first->viewGraphicList())), (std::vector<int>{2, 3}));
    for (std::size_t i : {0u, 1u}) EXPECT_EQ(graphics_[i]->viewGroup(), group);
    EXPECT_EQ(group->viewMembers(), (std::vector<GRAPHIC*>{graphics_[0], graphics_[1]}));
    picture_->dropSelection(FALSE);
}

// Random stacking moves with an undo at random points: each undo gives back
// the stored tree of before the move and the file's pages byte for byte as
// the checkpoint before the move left them. The moves are a table of step
// kinds: another edit joins the walk as one more row.
TEST_F(PictureStackingTest, RandomMovesUndoToTheFilePagesOfBefore) {
    std::mt19937 random(20261216);
    auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    PICTURE picture(W, H);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture.hasObjectFile());
    session_->setCurrentPicture(&picture);
    for (std::size_t i = 0; i < 9; ++i) {
        if (i % 4 == 3) {
            picture.appendGraphic(RTOP::create());
            continue;
        }
        const BBOX box = boxAt(i);
        LENS* lens = nullptr;
        picture.addLens(
            REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test"),
            &lens);
        ASSERT_NO_FAILURE();
    }
    for (std::vector<std::size_t> members : {std::vector<std::size_t>{0, 4}, std::vector<std::size_t>{2, 6}}) {
        GROUP* group = GROUP::create();
        for (std::size_t i : members) group->addMember(lensesOf(picture)[i]);
        picture.appendGroup(group);
        ASSERT_NO_FAILURE();
    }
    // The selection is the root's, loaded again by each undo: asked anew.
    auto pickLens = [&] {
        const std::vector<LENS*> all = lensesOf(picture);
        return all[below(all.size())];
    };
    // A few lenses or groups selected afresh, as the selection tool adds
    // them.
    auto selectSome = [&] {
        picture.dropSelection(FALSE);
        for (std::size_t k = 1 + below(3); k > 0; --k) {
            LENS* lens = pickLens();
            if (auto* group = static_cast<GROUP*>(lens->viewGroup())) {
                if (!picture.viewSelection()->isGroupSelected(group)) picture.viewSelection()->add(group, FALSE);
            } else if (!picture.viewSelection()->isLensSelected(lens)) {
                picture.viewSelection()->addLens(lens, FALSE);
            }
        }
    };
    auto count = [&] { return static_cast<std::int32_t>(below(5)) - 1; };
    struct STEP {
        const char* name;
        std::function<void()> run;
    };
    const STEP steps[] = {
        {"lens up", [&] { picture.moveLensUp(pickLens(), count()); }},
        {"lens down", [&] { picture.moveLensDown(pickLens(), count()); }},
        {"selection up",
         [&] {
             selectSome();
             picture.moveSelectionUpward(count());
         }},
        {"selection down",
         [&] {
             selectSome();
             picture.moveSelectionDownward(count());
         }},
        {"drop",
         [&] {
             selectSome();
             const std::vector<GRAPHIC*> all = graphicsOf(picture);
             const std::vector<GRAPHIC*> chosen = picture.viewSelection()->viewGraphics();
             if (chosen.empty()) return;
             picture.moveSelectionTo(all[below(all.size())], chosen[below(chosen.size())], below(2) ? TRUE : FALSE);
         }},
    };
    int undos = 0, reordered = 0;
    for (int n = 0; n < 200; ++n) {
        const STEP& step = steps[below(std::size(steps))];
        const auto tree_before = storedTreeWithGroups(picture);
        const std::vector<GRAPHIC*> order_before = graphicsOf(picture);
        picture.softCommit();
        ASSERT_NO_FAILURE();
        const PageBytes pages_before = objectFilePages(picture);
        ASSERT_NO_FAILURE();
        step.run();
        ASSERT_NO_FAILURE() << "step " << n << " " << step.name;
        if (graphicsOf(picture) != order_before) ++reordered;
        // The lens list keeps the graphic list's relative order.
        std::vector<GRAPHIC*> listed_lenses;
        for (GRAPHIC* g : graphicsOf(picture))
            if (g->isLens()) listed_lenses.push_back(g);
        const std::vector<LENS*> lens_list = membersAs<LENS>(picture._viewLensList());
        ASSERT_EQ(std::vector<GRAPHIC*>(lens_list.begin(), lens_list.end()), listed_lenses) << "step " << n;
        if (below(3) != 0) continue;
        Boolean done = FALSE;
        picture.undo(&done);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(done) << "step " << n << " " << step.name;
        ++undos;
        ASSERT_EQ(storedTreeWithGroups(picture), tree_before) << "step " << n << " " << step.name;
        const PageBytes pages_after = objectFilePages(picture);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(pages_after == pages_before)
            << "step " << n << " " << step.name << ":" << pageDifferences(pages_before, pages_after);
    }
    EXPECT_GT(undos, 40);
    EXPECT_GT(reordered, 80);
    picture.dropSelection(FALSE);
    session_->setCurrentPicture(nullptr);
}

}  // namespace
