// Undo, redo and stepping all levels of a picture on its own file, beyond
// the graphics' caches: the upper op layers keep their own stores across
// the reload, a failing end of a step takes the picture back whole, fast
// mode is entered again over the level reached; the locator follows the
// saved states, and the open version's region layer shows as a new one. An
// op layer added over lenses changes nothing shown, before or after a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/change_listeners.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"
#include "support/undo_walk.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

const BBOX LEVEL_FIRST_LENS(5, 4, 40, 30), LEVEL_SECOND_LENS(10, 20, 60, 45);

// A tool window that counts the codes it is told and, once armed, fails at
// the n-th 'SELc' from then on.
class CountingListener : public ChangeListener {
public:
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override {
        codes.push_back(code);
        if (code != CHANGE_SELECTION) return;
        ++selections;
        if (fail_at > 0 && --fail_at == 0) reportError(-4242, "refused", "COUNTING_LISTENER::noteChange( )");
    }
    std::vector<CHANGE_CODE> codes;
    int selections = 0;
    int fail_at = 0;
};

class PictureLevelStepsTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        for (auto role : {CHANGE_LISTENER_ROLE::LOCATOR, CHANGE_LISTENER_ROLE::TOOL_OPTIONS})
            session_->setChangeListener(role, nullptr);
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        StoredInvertPictureTest::TearDown();
    }

    // A picture with a second op layer over its base layer, current: the
    // lenses go into it, and it replays into a store of its own. With
    // second, a second lens on a later level.
    std::unique_ptr<PICTURE> upperLayerPicture(const std::string& name, bool second) {
        std::unique_ptr<PICTURE> picture = newPicture(name);
        picture->softCommit();
        BBOX whole_box = whole();
        OP_LAYER* upper = nullptr;
        picture->addOpLayer(&upper, RGBA8, nullptr, &whole_box);
        if (upper) picture->setCurrentOpLayer(upper, FALSE);
        addInvertingLens(*picture, LEVEL_FIRST_LENS);
        picture->softCommit();
        if (second) addInvertingLens(*picture, LEVEL_SECOND_LENS);
        EXPECT_NO_FAILURE();
        return picture;
    }

    // Two inverting lenses and an upper op layer, each step on a level of
    // its own: both lenses in the base with the base current, or the second
    // one drawn in the upper layer, which is current.
    std::unique_ptr<PICTURE> twoLayerPicture(const std::string& name, bool second_above) {
        std::unique_ptr<PICTURE> picture = newPicture(name);
        picture->softCommit();
        OP_LAYER* base = picture->viewCurrentOpLayer();
        addInvertingLens(*picture, LEVEL_FIRST_LENS);
        if (!second_above) addInvertingLens(*picture, LEVEL_SECOND_LENS);
        picture->softCommit();
        BBOX whole_box = whole();
        OP_LAYER* upper = nullptr;
        picture->addOpLayer(&upper, RGBA8, nullptr, &whole_box);
        if (second_above) addInvertingLens(*picture, LEVEL_SECOND_LENS);
        else picture->setCurrentOpLayer(base, TRUE);
        picture->softCommit();
        EXPECT_NO_FAILURE();
        return picture;
    }

    // Two lenses on the base layer, each on a level of its own.
    std::unique_ptr<PICTURE> plainPicture(const std::string& name) {
        std::unique_ptr<PICTURE> picture = newPicture(name);
        picture->softCommit();
        addInvertingLens(*picture, LEVEL_FIRST_LENS);
        picture->softCommit();
        addInvertingLens(*picture, LEVEL_SECOND_LENS);
        EXPECT_NO_FAILURE();
        return picture;
    }

    // The second op layer's own store (null when it has none yet).
    static PIX_STORE* upperStore(PICTURE& picture, Boolean* up_to_date = nullptr) {
        OP_LAYER* layer = nullptr;
        picture.viewOpLayerAt(1, &layer);
        if (!layer) return nullptr;
        if (up_to_date) *up_to_date = layer->isRendered();
        PIX_STORE* store = nullptr;
        Boolean is_new = FALSE;
        layer->viewCurrPixStore(&store, 1, &is_new);
        return is_new ? nullptr : store;
    }
};

// Undo and redo give the upper layer its own store back across the reload,
// up to date, and the pixels are those of a picture that never had the step
// taken back (or had it all along).
TEST_F(PictureLevelStepsTest, UpperLayersKeepTheirStoresAcrossUndoAndRedo) {
    const Pixels one = pixels(*upperLayerPicture("one.vtl", false));
    const Pixels two = pixels(*upperLayerPicture("two.vtl", true));
    ASSERT_NO_FAILURE();
    std::unique_ptr<PICTURE> picture = upperLayerPicture("steps.vtl", true);
    PIX_STORE* kept = upperStore(*picture);
    ASSERT_NE(kept, nullptr);
    struct STEP {
        const char* what;
        bool back;
        const Pixels* expected;
    };
    for (const STEP& step : {STEP{"undo", true, &one}, STEP{"redo", false, &two}, STEP{"undo again", true, &one}}) {
        SCOPED_TRACE(step.what);
        Boolean done = FALSE;
        step.back ? picture->undo(&done) : picture->redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        Boolean up_to_date = FALSE;
        EXPECT_EQ(upperStore(*picture, &up_to_date), kept) << "the store is handed over, not made again";
        EXPECT_TRUE(up_to_date);
        EXPECT_TRUE(same(pixels(*picture), *step.expected, std::string("kept_") + step.what));
    }
    // An edit after the undo replays over the kept store as over a new one.
    addInvertingLens(*picture, LEVEL_SECOND_LENS);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture), two, "kept_edit_after"));
}

// When putting the outlines back fails at the end of an undo (or a redo),
// the picture steps back whole to the level it left: objects and pixels;
// the failure stays and done is FALSE. The next step works.
TEST_F(PictureLevelStepsTest, AFailingEndOfAStepTakesThePictureBack) {
    CountingListener options;
    session_->setChangeListener(CHANGE_LISTENER_ROLE::TOOL_OPTIONS, &options);
    const Pixels created = opaquePixels(std::size_t{W} * H, 5);
    const Pixels two = pixels(*plainPicture("two.vtl"));
    Pixels one = created;
    invertReference(one, LEVEL_FIRST_LENS);
    ASSERT_FALSE(one == two);
    std::unique_ptr<PICTURE> picture = plainPicture("fail.vtl");
    session_->setCurrentPicture(picture.get());
    // How many selection notes a step makes; the last one is at its end.
    Boolean done = FALSE;
    options.selections = 0;
    picture->undo(&done);
    ASSERT_NO_FAILURE();
    const int per_undo = options.selections;
    options.selections = 0;
    picture->redo(&done);
    ASSERT_NO_FAILURE();
    const int per_redo = options.selections;
    ASSERT_GT(per_undo, 0);
    ASSERT_GT(per_redo, 0);
    ASSERT_EQ(lensesOf(*picture).size(), 2u);

    struct STEP {
        const char* what;
        bool back;
        int notes;
        std::size_t lenses_kept;
        const Pixels* kept;
        const Pixels* reached;
    };
    for (const STEP& step : {STEP{"undo", true, per_undo, 2, &two, &one}, STEP{"redo", false, per_redo, 1, &one, &two}}) {
        SCOPED_TRACE(step.what);
        options.fail_at = step.notes;
        done = TRUE;
        step.back ? picture->undo(&done) : picture->redo(&done);
        EXPECT_EQ(statusCode(), -4242);
        clearError();
        EXPECT_EQ(options.fail_at, 0) << "the failure came at the end of the step";
        EXPECT_FALSE(done);
        EXPECT_EQ(lensesOf(*picture).size(), step.lenses_kept);
        EXPECT_TRUE(same(pixels(*picture), *step.kept, std::string("failed_") + step.what));
        // The same step again, without the failure.
        step.back ? picture->undo(&done) : picture->redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        EXPECT_TRUE(same(pixels(*picture), *step.reached, std::string("after_") + step.what));
    }
    // A replay from scratch agrees with what the steps show.
    std::vector<LENS*> lenses = lensesOf(*picture);
    ASSERT_FALSE(lenses.empty());
    BBOX changed, replay;
    picture->noteGraphicChange(lenses.front(), static_cast<BRED_OP*>(nullptr), whole(), &changed, &replay, TRUE);
    picture->updateArea(&changed, &replay);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture), two, "failed_steps_replayed"));
}

// Stepping all levels in fast mode: the reduced stores of the level left
// go, the picture is in fast mode again at the window's factor over the
// level reached ('SUSc' told), and leaving fast mode shows exactly the
// pixels of that level at full resolution.
TEST_F(PictureLevelStepsTest, StepAllInFastModeEntersItAgainOverTheLevelReached) {
    const Pixels created = opaquePixels(std::size_t{W} * H, 5);
    struct CASE {
        const char* what;
        std::vector<Boolean> steps;
        const Pixels* expected;
    };
    int n = 0;
    for (const CASE& c : {CASE{"back", {TRUE}, &created}, CASE{"back twice", {TRUE, TRUE}, &created}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PICTURE> picture = plainPicture("fast" + std::to_string(n++) + ".vtl");
        BRED window(picture.get());
        Q418_CANVAS canvas(-1);
        window.setCanvas(&canvas);
        session_->setCurrentBred(&window);
        picture->enterFastMode();
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture->viewFastModeFactor(), 2);
        for (const Boolean to_first : c.steps) {
            session_->broadcast_changes.clear();
            picture->stepAll(to_first);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture->viewFastModeFactor(), 2);
            EXPECT_NE(picture->viewFastModeStore(), nullptr);
            EXPECT_NE(std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(), CHANGE_SUSPENDED),
                      0);
            EXPECT_EQ(lensesOf(*picture).size(), to_first ? 0u : 2u);
        }
        // Leaving replays the level reached at full resolution.
        picture->leaveFastMode();
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture->isFastMode());
        EXPECT_TRUE(same(pixels(*picture), *c.expected, "fast_" + std::to_string(n)));
        // Outside fast mode the step stays out of it and says nothing of it.
        session_->broadcast_changes.clear();
        picture->stepAll(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture->isFastMode());
        EXPECT_EQ(std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(), CHANGE_SUSPENDED), 0);
        session_->setCurrentBred(nullptr);
    }
}

// Making the state permanent and Save As show the picture in the locator
// when it is the current picture of the current window; a picture not
// current says nothing, and a picture without a session is saved all the
// same.
TEST_F(PictureLevelStepsTest, TheLocatorFollowsTheSavedStates) {
    CountingListener locator;
    session_->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, &locator);
    std::unique_ptr<PICTURE> picture = newPicture("locator.vtl");
    addInvertingLens(*picture, LEVEL_FIRST_LENS);
    picture->revertToCurrent(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(locator.codes.empty()) << "not the current picture";
    BRED window(picture.get());
    session_->setCurrentBred(&window);
    picture->revertToCurrent(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(locator.codes, std::vector<CHANGE_CODE>{CHANGE_PICTURE});
    const std::string target = folder_ / "saved.vtl";
    VL_PATH path(target.c_str());
    picture->saveAs(&path, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(locator.codes, (std::vector<CHANGE_CODE>{CHANGE_PICTURE, CHANGE_PICTURE}));
}

// The checkpoint made the open version: the region layer's veil covers the
// outside and its mode-changed flag is clear, as on a new layer.
TEST_F(PictureLevelStepsTest, TheOpenVersionShowsANewRegionLayer) {
    std::unique_ptr<PICTURE> picture = newPicture("regions.vtl");
    addInvertingLens(*picture, LEVEL_FIRST_LENS);
    picture->revertToCurrent(TRUE);
    picture->snapshot("A");
    picture->revertToCurrent(TRUE);
    addInvertingLens(*picture, LEVEL_SECOND_LENS);
    picture->revertToCurrent(TRUE);
    picture->shiftToSnapshot("A", FALSE);
    ASSERT_NO_FAILURE();
    REGION_LAYER* regions = picture->viewRegionLayer();
    ASSERT_NE(regions, nullptr);
    regions->veilInside();
    regions->removeAllRegions(FALSE);  // turns the veil back: the mode changed
    regions->veilInside();
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(regions->isVeilInside());
    ASSERT_TRUE(regions->isModeChanged());
    picture->convertToOpenVersion();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(regions->isVeilInside());
    EXPECT_FALSE(regions->isModeChanged());
    EXPECT_EQ(lensesOf(*picture).size(), 1u);
}

}  // namespace

namespace {

// A lens over the box without any operation: it changes no pixel.
LENS* addEffectFreeLens(PICTURE& picture, const BBOX& box) {
    LENS* lens = nullptr;
    picture.addLens(
        REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "plain"),
        &lens);
    if (!lens) return nullptr;
    picture.noteLensAdded(lens);
    BBOX changed, replay;
    picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay, TRUE);
    picture.updateArea(&changed, &replay);
    return lens;
}

// Every layer of the picture replayed over the whole picture and composed
// again, the top one last.
void replayAllLayersOf(PICTURE& picture, const BBOX& whole_box) {
    std::vector<OP_LAYER*> layers;
    OP_LAYER* layer = nullptr;
    for (picture.viewOpLayerAt(0, &layer); layer; picture.viewOpLayerAt(static_cast<int>(layers.size()), &layer)) {
        layers.push_back(layer);
        layer = nullptr;
    }
    for (OP_LAYER* each : layers) {
        each->setRenderBBox(whole_box);
        each->markUnrendered();
    }
    if (!layers.empty()) picture.replayOpLayer(layers.back());
}

}  // namespace

// Adding an op layer over a picture with a lens (one that inverts, one that
// changes nothing) shows the same pixels: the new layer starts clear, and a
// replay of every layer gives those pixels again.
TEST_F(PictureLevelStepsTest, AnAddedLayerChangesNothingShownNorAReplayOfThePicture) {
    struct LENS_CASE {
        const char* name;
        bool inverting;
    };
    for (const LENS_CASE& c : {LENS_CASE{"inverting", true}, LENS_CASE{"effect_free", false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture(std::string("added_") + c.name + ".vtl");
        picture->softCommit();
        if (c.inverting) addInvertingLens(*picture, LEVEL_FIRST_LENS);
        else ASSERT_NE(addEffectFreeLens(*picture, LEVEL_FIRST_LENS), nullptr);
        picture->softCommit();
        ASSERT_NO_FAILURE();
        const Pixels shown = pixels(*picture);
        EXPECT_EQ(shown == opaquePixels(std::size_t{W} * H, 5), !c.inverting) << "only the inverting lens shows";

        BBOX whole_box = whole();
        OP_LAYER* added = nullptr;
        picture->addOpLayer(&added, RGBA8, nullptr, &whole_box);
        ASSERT_NO_FAILURE();
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(same(pixels(*picture), shown, std::string("added_") + c.name));

        replayAllLayersOf(*picture, whole_box);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixels(*picture), shown, std::string("replayed_") + c.name));

        picture->close(FALSE);
        clearError();
    }
}

namespace {

using LayerBoxes = std::vector<std::vector<BBOX>>;

// Each op layer's lenses as their boxes, in list order.
LayerBoxes lensBoxesByLayer(PICTURE& picture) {
    LayerBoxes out;
    for (OP_LAYER* layer : picture.viewCurrentOpLayers()) {
        out.emplace_back();
        for (LENS* lens : membersAs<LENS>(layer->viewLensList())) out.back().push_back(lens->viewRegionBox());
    }
    return out;
}

}  // namespace

// A lens moved onto the other op layer (up into the upper layer, or down
// into the base) is one undo step: each Undo gives back the lists, the
// current layer and the pixels of a picture built without the move, each
// Redo those of a picture built with the lens where it went. Undone, the
// other layer made current shows as in the picture built without the move.
TEST_F(PictureLevelStepsTest, ALensMovedToAnotherLayerIsOneUndoStep) {
    struct CASE {
        const char* name;
        bool from_above;
    };
    for (const CASE& c : {CASE{"up", false}, CASE{"down", true}}) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::string("moved_") + c.name;
        std::unique_ptr<PICTURE> before = twoLayerPicture(stem + "_before.vtl", c.from_above);
        std::unique_ptr<PICTURE> after = twoLayerPicture(stem + "_after.vtl", !c.from_above);
        ASSERT_NO_FAILURE();
        const Pixels before_pixels = pixels(*before), after_pixels = pixels(*after);
        const LayerBoxes before_lists = lensBoxesByLayer(*before), after_lists = lensBoxesByLayer(*after);
        ASSERT_FALSE(before_pixels == after_pixels) << "the move shows";
        ASSERT_EQ(after_lists.size(), 2u);

        std::unique_ptr<PICTURE> picture = twoLayerPicture(stem + ".vtl", c.from_above);
        session_->setCurrentPicture(picture.get());
        ASSERT_NO_FAILURE();
        const std::int32_t from = c.from_above ? 1 : 0, to = 1 - from;
        OP_LAYER* target = nullptr;
        picture->viewOpLayerAt(to, &target);
        ASSERT_NE(target, nullptr);
        LENS* moved = lensesOf(*picture).back();
        picture->viewSelection()->addLens(moved, FALSE);
        picture->moveSelectionTo(target, moved, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture->viewOpLayerIndex(nullptr), to);
        ASSERT_EQ(lensBoxesByLayer(*picture), after_lists);
        ASSERT_TRUE(same(pixels(*picture), after_pixels, stem + "_moved"));

        for (const bool back : {true, false, true, false, true}) {
            SCOPED_TRACE(back ? "undo" : "redo");
            Boolean done = FALSE;
            back ? picture->undo(&done) : picture->redo(&done);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(done);
            EXPECT_EQ(picture->viewOpLayerIndex(nullptr), back ? from : to);
            EXPECT_EQ(lensBoxesByLayer(*picture), back ? before_lists : after_lists);
            EXPECT_TRUE(same(pixels(*picture), back ? before_pixels : after_pixels,
                             stem + (back ? "_undone" : "_redone")));
        }
        // The layer the lens went to, made current in both.
        OP_LAYER* again = nullptr;
        OP_LAYER* built = nullptr;
        picture->viewOpLayerAt(to, &again);
        before->viewOpLayerAt(to, &built);
        ASSERT_NE(again, nullptr);
        ASSERT_NE(built, nullptr);
        picture->setCurrentOpLayer(again, TRUE);
        before->setCurrentOpLayer(built, TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixels(*picture), pixels(*before), stem + "_other_layer"));
        session_->setCurrentPicture(nullptr);
    }
}

// An upper op layer deleted and the deletion undone: the layer comes back
// with its lens, the base stays current and shows as before, and the layer
// made current again shows as in the picture that never lost it.
TEST_F(PictureLevelStepsTest, AnUpperLayerDeletedAndUndoneShowsAsBefore) {
    std::unique_ptr<PICTURE> kept = twoLayerPicture("layer_kept.vtl", true);
    std::unique_ptr<PICTURE> picture = twoLayerPicture("layer_deleted.vtl", true);
    ASSERT_NO_FAILURE();
    const LayerBoxes lists = lensBoxesByLayer(*picture);
    OP_LAYER* upper = picture->viewCurrentOpLayer();
    picture->removeOpLayer(upper);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(lensBoxesByLayer(*picture).size(), 1u);
    const Pixels base_shown = pixels(*picture);
    Boolean done = FALSE;
    picture->undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(lensBoxesByLayer(*picture), lists);
    EXPECT_EQ(picture->viewOpLayerIndex(nullptr), 0);
    EXPECT_TRUE(same(pixels(*picture), base_shown, "layer_undone_base"));
    OP_LAYER* again = nullptr;
    picture->viewOpLayerAt(1, &again);
    ASSERT_NE(again, nullptr);
    picture->setCurrentOpLayer(again, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(*picture), pixels(*kept), "layer_undone_upper"));
}
