// The skip operation on a picture whose tree lives in its file: what is
// skipped leaves the pixels once the picture repaints the boxes the op
// updated, and comes back exactly when shown again; nothing already in the
// asked state is repainted; Show All starts after the replay limit; an op
// shown again catches up with its deferred transform before the repaint;
// the controller's checkpoint takes a skip back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/ops/skip_op.h"
#include "support/bred_drive.h"
#include "support/object_round_trip.h"

namespace {

// A probe whose recorded copies are probes of the same kind: each copy notes,
// when asked to apply its deferred transform, how many updates the picture
// had made by then, and fails there while *fail is set.
class DeferringProbe : public ProbeOp {
public:
    DeferringProbe(const TestOpSettings& s, std::vector<std::int32_t>* log, PICTURE* picture, const bool* fail)
        : ProbeOp(s), log_(log), picture_watched_(picture), fail_(fail) {}

    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        Boolean made = FALSE;
        DeferringProbe* copy = _duplicateWith<DeferringProbe>(mgr, &made, "DeferringProbe::duplicate", [this] {
            return new (std::nothrow) DeferringProbe(settings, log_, picture_watched_, fail_);
        });
        if (copy && made) INT_OBJECT::_copyTo(copy);
        *out = copy;
        if (is_new) *is_new = made;
    }
    void applyDeferredTransform() override {
        log_->push_back(static_cast<std::int32_t>(picture_watched_->updated_areas.size()));
        if (*fail_) reportError(-1, "transform failed", "DeferringProbe::applyDeferredTransform");
    }

private:
    std::vector<std::int32_t>* log_;
    PICTURE* picture_watched_;
    const bool* fail_;
};

// A box painted with a value added to the display pixels.
struct PAINT {
    BBOX box;
    std::uint8_t add;
};

class SkipOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        display_ = giveDisplay(*picture_);
    }

    LENS* newLens(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        LENS* lens = nullptr;
        picture_->addLens(ownRegion(top, left, right, bottom), &lens);
        return lens;
    }
    // Records a painting op through the controller: on the lens (selected
    // for the perform), or on a new RTOP without one. Answers the copy.
    BRED_OP* record(LENS* lens, const PAINT& paint, std::int16_t kind = 0) {
        SELECTION* selection = picture_->viewSelection();
        selection->clear(FALSE);
        if (lens) selection->addLens(lens, FALSE);
        TestOpSettings s;
        s.box = paint.box;
        s.add = paint.add;
        s.cacheable = FALSE;
        s.kind = kind;
        DeferringProbe op(s, &deferred_, picture_.get(), &fail_deferred_);
        bred_->perform(&op);
        selection->clear(FALSE);
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
        GRAPHIC* holder = lens ? lens : graphics.back();
        const std::vector<BRED_OP*> ops = opsOf(holder->viewOpList());
        return ops.empty() ? nullptr : ops.back();
    }
    RTOP* rtopOf(BRED_OP* op) { return static_cast<RTOP*>(op->viewParent()); }

    static std::uint8_t basePixel(std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x + 3 * y) % 200);
    }
    // The untouched display with the paints added.
    static std::vector<std::uint8_t> expected(const std::vector<PAINT>& paints) {
        std::vector<std::uint8_t> out(DISPLAY_SIDE * DISPLAY_SIDE);
        for (std::int32_t y = 0; y < DISPLAY_SIDE; ++y)
            for (std::int32_t x = 0; x < DISPLAY_SIDE; ++x) out[y * DISPLAY_SIDE + x] = basePixel(x, y);
        for (const PAINT& p : paints)
            for (std::int32_t y = p.box.top; y <= p.box.bottom; ++y)
                for (std::int32_t x = p.box.left; x <= p.box.right; ++x) out[y * DISPLAY_SIDE + x] += p.add;
        return out;
    }
    void setDisplay(const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), display_->pageBytes(0));
    }
    // The whole picture painted from its tree over the untouched display.
    void paintAll() {
        setDisplay(expected({}));
        picture_->viewCurrentOpLayer()->replayOn(picture_.get());
    }
    // What the updates recorded since the records were cleared repaint:
    // inside each box, the pixels of a full replay; elsewhere what was shown.
    void showUpdates() {
        const std::vector<std::uint8_t> shown = displayBytes(display_);
        paintAll();
        const std::vector<std::uint8_t> full = displayBytes(display_);
        std::vector<std::uint8_t> out = shown;
        for (const auto& [render, show] : picture_->updated_areas) {
            BBOX box;
            render.intersect(BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1), box);
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x)
                    out[y * DISPLAY_SIDE + x] = full[y * DISPLAY_SIDE + x];
        }
        setDisplay(out);
        clearRecords();
    }
    void clearRecords() {
        picture_->noted_areas.clear();
        picture_->updated_areas.clear();
        deferred_.clear();
    }
    std::vector<BBOX> updatedBoxes() const {
        std::vector<BBOX> out;
        for (const auto& areas : picture_->updated_areas) out.push_back(areas.first);
        return out;
    }

    MEMORY_PIX_STORE* display_ = nullptr;
    std::vector<std::int32_t> deferred_;
    bool fail_deferred_ = false;
};

const PAINT A{BBOX(20, 20, 40, 40), 30};
const PAINT B{BBOX(60, 60, 80, 80), 50};
const PAINT C{BBOX(100, 10, 30, 120), 70};  // on an RTOP

TEST_F(SkipOpTest, IsATransientOpThatModifiesThePicture) {
    SKIP_OP op;
    EXPECT_EQ(op.viewClassId(), 0);
    EXPECT_EQ(op.viewKind(), 0);
    EXPECT_TRUE(op.modifiesPicture());
    EXPECT_FALSE(op.isRecordable());
    EXPECT_FALSE(op.isWholePicture());
    EXPECT_EQ(op.viewTargetObject(), nullptr);
    EXPECT_EQ(op.viewTargetOp(), nullptr);
    EXPECT_EQ(op.viewOpList(), nullptr);
    EXPECT_FALSE(op.viewSkip());
}

// One of a lens's two ops, reached three ways: as the target op, through an
// op list with the lens selected, and through an op list with nothing
// selected (the op's own lens measures it). Skipping repaints the op's box
// only, and the op's pixels go; skipping it again repaints nothing; showing
// it runs its deferred transform before the repaint and brings the pixels
// back exactly.
TEST_F(SkipOpTest, OneOfTwoOpsSkippedRepaintsThatOpsBox) {
    enum class Road { Target, ListWithSelection, ListAlone };
    for (Road road : {Road::Target, Road::ListWithSelection, Road::ListAlone}) {
        SCOPED_TRACE(static_cast<int>(road));
        startNewPicture();
        display_ = giveDisplay(*picture_);
        LENS* lens = newLens(10, 10, 100, 100);
        ASSERT_NE(lens, nullptr);
        BRED_OP* a = record(lens, A);
        BRED_OP* b = record(lens, B);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(a && b);
        paintAll();
        const std::vector<std::uint8_t> painted = displayBytes(display_);
        ASSERT_EQ(painted, expected({A, B}));
        clearRecords();

        std::unique_ptr<BRED_OP_LIST> list(BRED_OP_LIST::create("test"));
        list->addAtEnd(a);
        auto perform = [&](Boolean skip) {
            SKIP_OP op;
            if (road == Road::Target) {
                op.setTarget(lens, a, skip);
            } else {
                if (road == Road::ListWithSelection) picture_->viewSelection()->addLens(lens, FALSE);
                op.setOpList(list.get(), skip);
            }
            bred_->perform(&op);
            picture_->viewSelection()->clear(FALSE);
            EXPECT_EQ(op.viewTargetObject(), nullptr);
            EXPECT_EQ(op.viewTargetOp(), nullptr);
            EXPECT_EQ(op.viewOpList(), nullptr);
        };

        perform(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(a->isDisabled());
        EXPECT_FALSE(b->isDisabled());
        EXPECT_FALSE(lens->isDisabled());
        EXPECT_EQ(a->viewFlags(), INT_OBJECT::FLAG_DISABLED);
        EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{A.box});
        EXPECT_EQ(picture_->noted_areas, std::vector<BBOX>{A.box});
        EXPECT_TRUE(deferred_.empty());
        showUpdates();
        EXPECT_EQ(displayBytes(display_), expected({B})) << "the op's pixels are gone, the other's stay";

        perform(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture_->updated_areas.empty()) << "an op already skipped repaints nothing";
        EXPECT_TRUE(picture_->noted_areas.empty());
        EXPECT_TRUE(a->isDisabled());

        perform(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(a->isDisabled());
        EXPECT_EQ(a->viewFlags(), 0u);
        EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{A.box});
        EXPECT_EQ(deferred_, std::vector<std::int32_t>{0}) << "the deferred transform runs before the repaint";
        showUpdates();
        EXPECT_EQ(displayBytes(display_), painted) << "the pixels come back exactly";
    }
}

// Whole graphics: a lens as the target, an RTOP by its bucket fill (the
// picture's replay box is repainted), and the selection of a lens with an
// RTOP, and of a group; each skipped and shown again.
TEST_F(SkipOpTest, SkippedGraphicsLeaveTheirRenderedBoxes) {
    enum class Road { TargetLens, TargetRtopBucket, LensAndRtop, Group };
    struct CASE {
        Road road;
        bool first, second, rtop;  // skipped
        std::vector<PAINT> left;
        BBOX box;
    };
    const CASE cases[] = {
        {Road::TargetLens, true, false, false, {B, C}, A.box},
        {Road::TargetRtopBucket, false, false, true, {A, B}, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1)},
        {Road::LensAndRtop, true, false, true, {B}, BBOX(20, 10, 40, 120)},
        {Road::Group, true, true, false, {C}, BBOX(20, 20, 80, 80)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.road));
        startNewPicture();
        display_ = giveDisplay(*picture_);
        LENS* first = newLens(10, 10, 45, 45);
        LENS* second = newLens(55, 55, 90, 90);
        ASSERT_TRUE(first && second);
        record(first, A);
        record(second, B);
        BRED_OP* bucket = record(nullptr, C, OP_KIND_BUCKET_FILL);
        ASSERT_NO_FAILURE();
        RTOP* rtop = rtopOf(bucket);
        GROUP* group = nullptr;
        if (c.road == Road::Group) {
            group = GROUP::create();
            group->addMember(first);
            group->addMember(second);
            picture_->appendGroup(group);
            ASSERT_NO_FAILURE();
        }
        paintAll();
        const std::vector<std::uint8_t> painted = displayBytes(display_);
        ASSERT_EQ(painted, expected({A, B, C}));
        clearRecords();

        auto perform = [&](Boolean skip) {
            SELECTION* selection = picture_->viewSelection();
            SKIP_OP op;
            if (c.road == Road::TargetLens) op.setTarget(first, nullptr, skip);
            else if (c.road == Road::TargetRtopBucket) op.setTarget(rtop, bucket, skip);
            else op.setTarget(nullptr, nullptr, skip);
            if (c.road == Road::LensAndRtop) {
                selection->addLens(first, FALSE);
                selection->addRtop(rtop, FALSE);
            } else if (c.road == Road::Group) {
                selection->add(group, FALSE);
            }
            bred_->perform(&op);
            selection->clear(FALSE);
        };

        perform(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(first->isDisabled() != FALSE, c.first);
        EXPECT_EQ(second->isDisabled() != FALSE, c.second);
        EXPECT_EQ(rtop->isDisabled() != FALSE, c.rtop);
        EXPECT_FALSE(bucket->isDisabled()) << "an RTOP is skipped as a whole";
        EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{c.box}) << "one update over every box that changed";
        showUpdates();
        EXPECT_EQ(displayBytes(display_), expected(c.left));

        perform(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(first->isDisabled());
        EXPECT_FALSE(second->isDisabled());
        EXPECT_FALSE(rtop->isDisabled());
        EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{c.box});
        showUpdates();
        EXPECT_EQ(displayBytes(display_), painted);
    }
}

// An op layer as the target: the picture prepares for the skip while the
// layer is still enabled, the layer's two update boxes are repainted, every
// pixel of the layer goes and comes back; the layer already skipped is left
// alone.
TEST_F(SkipOpTest, AnOpLayerSkipsAsAWhole) {
    LENS* lens = newLens(10, 10, 100, 100);
    record(lens, A);
    record(nullptr, C);
    ASSERT_NO_FAILURE();
    paintAll();
    const std::vector<std::uint8_t> painted = displayBytes(display_);
    clearRecords();
    OP_LAYER* layer = picture_->viewCurrentOpLayer();
    const BBOX whole(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1);

    SKIP_OP op;
    op.setTarget(layer, nullptr, TRUE);
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(layer->isDisabled());
    ASSERT_EQ(picture_->skip_preparations.size(), 1u);
    EXPECT_EQ(picture_->skip_preparations[0].first, layer);
    EXPECT_FALSE(picture_->skip_preparations[0].second) << "prepared before the bit is set";
    ASSERT_EQ(picture_->updated_areas.size(), 1u);
    EXPECT_EQ(picture_->updated_areas[0].first, whole);
    EXPECT_EQ(picture_->updated_areas[0].second, whole);
    EXPECT_FALSE(lens->isDisabled()) << "the graphics keep their own state";
    showUpdates();
    EXPECT_EQ(displayBytes(display_), expected({}));

    op.setTarget(layer, nullptr, TRUE);
    bred_->perform(&op);
    EXPECT_TRUE(picture_->updated_areas.empty());

    op.setTarget(layer, nullptr, FALSE);
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(layer->isDisabled());
    EXPECT_EQ(picture_->skip_preparations.size(), 1u) << "showing needs no preparation";
    EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{whole});
    showUpdates();
    EXPECT_EQ(displayBytes(display_), painted);
}

// Show All over four graphics with the second as the replay limit: the first
// two keep their skip state, the skipped third graphic and the skipped op of
// the fourth are shown in one update, the op after its deferred transform.
// On a layer with nothing skipped it repaints nothing.
TEST_F(SkipOpTest, ShowAllStartsAfterTheReplayLimit) {
    LENS* held = newLens(5, 5, 15, 15);
    BRED_OP* held_op = record(held, PAINT{BBOX(6, 6, 14, 14), 10});
    RTOP* limit = rtopOf(record(nullptr, C));
    LENS* hidden = newLens(10, 10, 50, 50);
    record(hidden, A);
    LENS* partly = newLens(55, 55, 90, 90);
    BRED_OP* skipped_op = record(partly, B);
    ASSERT_NO_FAILURE();
    const PAINT kept{BBOX(6, 6, 14, 14), 10};
    paintAll();
    ASSERT_EQ(displayBytes(display_), expected({kept, C, A, B}));
    clearRecords();
    const std::int32_t commits = picture_->soft_commits;

    SKIP_OP op;
    op.showAll(bred_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->soft_commits, commits + 1);
    EXPECT_TRUE(picture_->updated_areas.empty()) << "nothing skipped, nothing repainted";
    clearRecords();

    held_op->setDisabled(TRUE);
    limit->setDisabled(TRUE);
    hidden->setDisabled(TRUE);
    skipped_op->setDisabled(TRUE);
    paintAll();
    ASSERT_EQ(displayBytes(display_), expected({}));
    picture_->viewCurrentOpLayer()->setReplayLimit(limit, FALSE);
    ASSERT_NO_FAILURE();

    session_->progress_displays_begun = 0;
    showAllCommand();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->progress_displays_begun, 1);
    EXPECT_EQ(session_->progress_display_name, REDRAWING_IMAGE_TEXT);
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_TRUE(held_op->isDisabled());
    EXPECT_TRUE(limit->isDisabled());
    EXPECT_FALSE(hidden->isDisabled());
    EXPECT_FALSE(skipped_op->isDisabled());
    BBOX box = A.box;
    box.expandToInclude(B.box);
    EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{box});
    EXPECT_EQ(deferred_, std::vector<std::int32_t>{0});
    showUpdates();
    EXPECT_EQ(displayBytes(display_), expected({A, B}));
}

// A Show All that fails half way leaves its failure reported and has the
// picture painted again from its op layers.
TEST_F(SkipOpTest, AFailingShowAllRebuildsThePicture) {
    LENS* lens = newLens(10, 10, 50, 50);
    BRED_OP* a = record(lens, A);
    ASSERT_NO_FAILURE();
    a->setDisabled(TRUE);
    const std::int32_t rebuilds = picture_->rebuilds;
    clearRecords();
    fail_deferred_ = true;
    SKIP_OP op;
    op.showAll(bred_.get());
    EXPECT_STREQ(statusLocation(), "DeferringProbe::applyDeferredTransform");
    clearError();
    EXPECT_EQ(picture_->rebuilds, rebuilds + 1);
    EXPECT_TRUE(picture_->updated_areas.empty());
}

// A browse-only window refuses Show All before anything changes.
TEST_F(SkipOpTest, ShowAllIsRefusedInABrowseOnlyWindow) {
    LENS* lens = newLens(10, 10, 50, 50);
    record(lens, A);
    ASSERT_NO_FAILURE();
    lens->setDisabled(TRUE);
    const std::int32_t commits = picture_->soft_commits;
    BRED browser(picture_.get(), TRUE);
    SKIP_OP op;
    op.showAll(&browser);
    EXPECT_EQ(statusCode(), BRED_BROWSE_ONLY);
    clearError();
    EXPECT_TRUE(lens->isDisabled());
    EXPECT_EQ(picture_->soft_commits, commits);
}

// Hide All skips every lens and RTOP of the layer in one update and empties
// the selection; Show Selection with chosen ops shows those ops alone.
TEST_F(SkipOpTest, TheCommandsHideAndShowTheSelection) {
    LENS* lens = newLens(10, 10, 100, 100);
    BRED_OP* a = record(lens, A);
    BRED_OP* b = record(lens, B);
    RTOP* rtop = rtopOf(record(nullptr, C));
    ASSERT_NO_FAILURE();
    paintAll();
    clearRecords();

    hideAllCommand(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(lens->isDisabled());
    EXPECT_TRUE(rtop->isDisabled());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    BBOX box = C.box;
    box.expandToInclude(BBOX(20, 20, 80, 80));
    EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{box});
    showUpdates();
    EXPECT_EQ(displayBytes(display_), expected({}));

    // The lens is shown again with one of its ops skipped.
    b->setDisabled(TRUE);
    lens->setDisabled(FALSE);
    paintAll();
    std::unique_ptr<BRED_OP_LIST> chosen(BRED_OP_LIST::create("test"));
    chosen->addAtEnd(b);
    skipSelectionCommand(FALSE, chosen.get());
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(a->isDisabled());
    EXPECT_FALSE(b->isDisabled());
    EXPECT_TRUE(rtop->isDisabled());
    EXPECT_EQ(updatedBoxes(), std::vector<BBOX>{B.box});
    showUpdates();
    EXPECT_EQ(displayBytes(display_), expected({A, B}));
}

// Performed through the controller, a skip follows the picture's checkpoint:
// undo brings back the stored flags of the op, redo the skip.
TEST_F(SkipOpTest, UndoTakesTheSkipBackInTheStoredTree) {
    LENS* lens = newLens(10, 10, 100, 100);
    BRED_OP* a = record(lens, A);
    ASSERT_NO_FAILURE();
    const std::int32_t commits = picture_->soft_commits;
    SKIP_OP op;
    op.setTarget(lens, a, TRUE);
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->soft_commits, commits + 1);
    constexpr std::size_t flags_at = INT_OBJECT::FLAGS_OFFSET - 4;  // stored offset
    EXPECT_EQ(static_cast<std::uint32_t>(storedBody(a)[flags_at]), INT_OBJECT::FLAG_DISABLED);
    EXPECT_TRUE(opsOf(picture_->viewOpList()).empty()) << "nothing is recorded";

    auto onlyOp = [&] {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
        EXPECT_EQ(graphics.size(), 1u);
        const std::vector<BRED_OP*> ops = graphics.empty() ? std::vector<BRED_OP*>{} : opsOf(graphics[0]->viewOpList());
        EXPECT_EQ(ops.size(), 1u);
        return ops.empty() ? nullptr : ops[0];
    };
    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_TRUE(done);
    ASSERT_NO_FAILURE();
    BRED_OP* back = onlyOp();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(storedBody(back)[flags_at], 0);
    EXPECT_FALSE(back->isDisabled());

    picture_->redo(&done);
    ASSERT_TRUE(done);
    ASSERT_NO_FAILURE();
    back = onlyOp();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isDisabled());
}

}  // namespace
