// The graphic node: recording and removing ops, the cacheable rule, replay
// onto the picture it is given, and the copy of a graphic's content.
#include <optional>

#include "engine/foundation/objects/class_factory.h"
#include "support/graphic_test.h"
#include "support/fake_user_prompt.h"

namespace {

// Gives the op names in list order, in the same form as the replay log, so a test can compare
// content and order in one step.
std::vector<std::string> names(GRAPHIC* g) {
    std::vector<std::string> out;
    for (BRED_OP* op : g->viewOps()) out.push_back(op->viewName());
    return out;
}

using Names = std::vector<std::string>;

TEST_F(GraphicTest, NewLensLayoutAndLinks) {
    REGION* r = region(10, 10, 20, 20);
    LENS* l = lens(r);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(l->viewClassId(), LENS::CLASS_ID);
    // The body length and the slot count are fixed numbers here, so a change to the stored layout
    // shows up at once. Other tests read fields by their byte offset and depend on it too.
    EXPECT_EQ(l->viewBodyLength(), 92);
    EXPECT_EQ(l->viewLinkSlotCount(), 5);
    EXPECT_EQ(l->viewRegion(), r);
    ASSERT_NE(l->viewOpList(), nullptr);
    EXPECT_EQ(l->viewOpList()->viewClassId(), BRED_OP_LIST::CLASS_ID);
    EXPECT_EQ(l->viewOpCount(), 0);
    EXPECT_TRUE(l->isEmpty());
    EXPECT_TRUE(l->isLens() && l->isGraphic());
    // The three stored boxes start out empty and not valid. An empty stored box therefore says
    // nothing about the lens until updateBoxes has run.
    EXPECT_FALSE(l->areBoxesValid());
    EXPECT_EQ(l->viewStoredExtentBox(), BBOX());
    EXPECT_EQ(l->viewStoredRenderedBox(), BBOX());
    EXPECT_EQ(l->viewStoredRasterBox(), BBOX());
    EXPECT_EQ(l->viewLinkSlot(5).object, nullptr);
    GEOM_COMP* shape = nullptr;
    l->viewShape(&shape);
    EXPECT_EQ(shape, r->viewShape());
}

TEST_F(GraphicTest, AddOpRecordsAParentedCopy) {
    LENS* l = lens(region(0, 0, 50, 50));
    // The op lives on the stack. If the list held this object instead of a copy, it would keep a
    // pointer to it after the test returns.
    TestOp op(boxed(BBOX(1, 2, 3, 4)), "blur");
    BRED_OP* added = nullptr;
    l->addOp(&op, nullptr, &added);
    ASSERT_NO_FAILURE();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &op) << "the caller keeps its op";
    EXPECT_EQ(added->viewParent(), l);
    EXPECT_EQ(op.viewParent(), nullptr);
    EXPECT_STREQ(added->viewName(), "blur");
    EXPECT_EQ(l->viewOpCount(), 1);
    EXPECT_FALSE(l->hasErasingOp());
    TestOpSettings eraser;
    eraser.erasing = TRUE;
    record(l, eraser, "eraser");
    EXPECT_TRUE(l->hasErasingOp());
    // The erasing state is kept in the stored flags byte, which reads 1 here, and not just worked
    // out from the ops on demand.
    EXPECT_EQ(l->viewBody()[GRAPHIC::GRAPHIC_FLAGS_OFFSET], 1);
    EXPECT_EQ(names(l), (Names{"blur", "eraser"}));
}

// The flag goes FALSE, TRUE, TRUE as the clip, the blur and the second clip are recorded. TRUE
// therefore means that at least one op is cacheable, not that all of them are.
TEST_F(GraphicTest, LensCacheableIsTheOrOfItsOps) {
    LENS* l = lens(region(0, 0, 50, 50));
    TestOpSettings clip;
    clip.cacheable = FALSE;
    record(l, clip, "clip");
    EXPECT_FALSE(l->cacheable);
    record(l, TestOpSettings{}, "blur");
    EXPECT_TRUE(l->cacheable);
    record(l, clip, "clip2");
    EXPECT_TRUE(l->cacheable) << "a later non-cacheable op does not clear it";
}

TEST_F(GraphicTest, RecordingIntoAGroupDropsTheCache) {
    std::unique_ptr<GROUP> g(GROUP::create());
    ASSERT_NE(g, nullptr);
    RecordingCache::Log& log = newLog();
    // The group takes over the cache: nothing in the test deletes it, and the log must still count
    // one deletion. The two flags are then set by hand so that their reset can be seen.
    g->setCache(new RecordingCache(&log));
    g->cacheable = TRUE;
    g->cache_valid = TRUE;
    record(g.get(), TestOpSettings{}, "op");
    EXPECT_FALSE(g->cacheable);
    EXPECT_FALSE(g->cache_valid);
    EXPECT_EQ(g->viewCache(), nullptr);
    EXPECT_EQ(log.deleted, 1);
}

TEST_F(GraphicTest, InsertOpPlacesTheCopyBesideItsReference) {
    LENS* l = lens(region(0, 0, 50, 50));
    BRED_OP* a = record(l, {}, "a");
    BRED_OP* c = record(l, {}, "c");
    TestOp b({}, "b"), d({}, "d"), z({}, "z"), e({}, "e");
    BRED_OP* added = nullptr;
    // The Boolean picks the side: FALSE puts the copy before the reference op and TRUE behind it.
    // From a, c the list grows to a, b, c, then a, b, c, d, then z, a, b, c, d. A null reference
    // with TRUE appends, which adds e at the end. The out pointer may be null when the caller does
    // not need the copy.
    l->insertOp(&b, nullptr, c, FALSE, &added);
    EXPECT_EQ(added->viewParent(), l);
    l->insertOp(&d, nullptr, c, TRUE, nullptr);
    l->insertOp(&z, nullptr, a, FALSE, nullptr);
    l->insertOp(&e, nullptr, nullptr, TRUE, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(names(l), (Names{"z", "a", "b", "c", "d", "e"}));
}

TEST_F(GraphicTest, InsertOpOfAnOpAlreadyCopiedInAPassAddsNothing) {
    LENS* l = lens(region(0, 0, 50, 50));
    BRED_OP* a = record(l, {}, "a");
    TestOp again({}, "again");
    // Makes the op answer as if it had already been copied during the current pass, with a as that
    // copy. Adding it again would put the same op in the list twice, so the count must stay at 1.
    again.pass_copy = a;
    BRED_OP* added = nullptr;
    l->insertOp(&again, nullptr, a, TRUE, &added);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(added, a) << "the pass's copy is handed back";
    EXPECT_EQ(l->viewOpCount(), 1);
}

TEST_F(GraphicTest, RemoveOpKeepsTheCacheUntilTheListIsEmpty) {
    LENS* l = lens(region(0, 0, 50, 50));
    TestOpSettings eraser;
    eraser.erasing = TRUE;
    BRED_OP* a = record(l, eraser, "a");
    BRED_OP* b = record(l, {}, "b");
    RecordingCache::Log& log = newLog();
    auto* cache = new RecordingCache(&log);
    cache->setValid(TRUE);
    l->setCache(cache);
    l->cache_valid = TRUE;
    // No picture is needed here: neither op has a box, so both take the box of the lens's region.
    l->updateBoxes(nullptr);
    ASSERT_TRUE(l->areBoxesValid());
    // One op is left, so the cache object is worth keeping. Its pixels still show the removed op,
    // which is why both the lens's flag and the cache's own flag have to fall. The erasing state
    // falls as well, since the eraser was the op removed.
    l->removeOp(a);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(l->hasErasingOp());
    EXPECT_FALSE(l->areBoxesValid());
    EXPECT_FALSE(l->cache_valid);
    EXPECT_FALSE(cache->isValid());
    EXPECT_EQ(l->viewCache(), cache);
    // This empties the list and deletes the cache. The local cache pointer dangles from here on,
    // so the deletion is read from the log.
    l->removeOp(b);
    EXPECT_EQ(l->viewCache(), nullptr);
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(l->viewOpCount(), 0);
}

// The refusal has to come before anything is unlinked or deleted, because the op still belongs to
// the other lens's list. Reading its name afterwards shows that it is still there.
TEST_F(GraphicTest, RemoveOpRefusesAnOpOfAnotherGraphic) {
    LENS* l = lens(region(0, 0, 50, 50));
    LENS* other = lens(region(0, 0, 50, 50));
    record(l, {}, "mine");
    BRED_OP* theirs = record(other, {}, "theirs");
    l->removeOp(theirs);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(other->viewOpCount(), 1);
    EXPECT_STREQ(other->viewOps().at(0)->viewName(), "theirs") << "the op was not deleted";
}

TEST_F(GraphicTest, AClipThatRemovedOpsPushesItsAreaToTheOwningPicture) {
    // A clip op (class id 5) whose recording took the lens's earlier ops out.
    class RemovingClip : public TestOp {
    public:
        RemovingClip() : TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, CLIP_OP_CLASS_ID)) {}
        // The copy starts with removed set to TRUE through the member's initialiser, so the lens
        // finds the flag on the op it has recorded and not just on the caller's.
        void duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) override {
            *out = new RemovingClip;
            *is_new = TRUE;
        }
        Boolean hasRemovedOps() override { return removed; }
        void clearRemovedOps() override { removed = FALSE; }
        Boolean removed = TRUE;
    };
    PICTURE owner(100, 100), other(100, 100);
    // Another picture is made current so that a fallback to the session's picture would show up in
    // its counters.
    session_->setCurrentPicture(&other);
    LENS* l = lens(region(0, 0, 50, 50));
    RemovingClip clip;
    BRED_OP* added = nullptr;
    l->addOp(&clip, nullptr, &added, &owner);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(owner.graphic_notes, 1);
    EXPECT_EQ(owner.area_updates, 1);
    EXPECT_EQ(other.graphic_notes, 0) << "never the session's current picture";
    // The flag is cleared once the area has been passed on, so a later look at the same op does
    // not report it again.
    EXPECT_FALSE(static_cast<RemovingClip*>(added)->removed);
    // The pictures are locals of this test, so the session must not go on pointing at one of them
    // after they are destroyed.
    session_->setCurrentPicture(nullptr);
}

// ----- Replay

class ReplayTest : public GraphicTest {
protected:
    // The two sizes let one lens lie outside the first picture and inside the second. The last
    // pixel of the small one is at 99.
    PICTURE small_{100, 100};
    PICTURE large_{1000, 1000};
};

TEST_F(ReplayTest, OpsReplayInOrderSkippingDisabledOnes) {
    LENS* l = lens(region(10, 10, 20, 20));
    record(l, {}, "one");
    BRED_OP* two = record(l, {}, "two");
    record(l, {}, "three");
    two->setDisabled(TRUE);
    int reports = 0;
    // Returning true lets the replay go on; the test just counts the calls. The begin, the two ops
    // that run and the end account for at least four, hence the check for more than 3.
    session_->setProgressDisplay([&](double) {
        ++reports;
        return true;
    });
    l->replayOn(&small_);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog(), (Names{"one", "three"}));
    EXPECT_EQ(session_->viewProgressDepth(), 0);
    EXPECT_GT(reports, 3);
}

TEST_F(ReplayTest, ALensMeetingThePictureInOnePixelReplaysNothing) {
    // The lens (500..600) lies outside the small picture, and its corner
    // (99, 99) meets it in one pixel when moved; the large picture holds it.
    LENS* outside = lens(region(500, 500, 600, 600));
    LENS* corner = lens(region(99, 99, 150, 150));
    record(outside, {}, "outside");
    record(corner, {}, "corner");
    outside->replayOn(&small_);
    corner->replayOn(&small_);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(replayLog().empty());
    // The same two lenses now replay, so being skipped on the small picture left nothing behind in
    // them that blocks a later replay.
    outside->replayOn(&large_);
    corner->replayOn(&large_);
    EXPECT_EQ(replayLog(), (Names{"outside", "corner"})) << "the picture given decides, not the session's";
}

TEST_F(ReplayTest, DisabledGraphicReleasesAValidCache) {
    LENS* l = lens(region(10, 10, 20, 20));
    record(l, {}, "op");
    giveDisplay(small_);
    l->replayOn(&small_);
    ASSERT_TRUE(l->cache_valid);
    // The pointer is kept so the test can tell the same cache object, emptied, from a new one put
    // in its place.
    GRAPHIC_CACHE* cache = l->viewCache();
    ASSERT_NE(cache, nullptr);
    // Without this the first replay's entry would still be in the log, and the check for an empty
    // log would fail.
    replayLog().clear();
    l->setDisabled(TRUE);
    l->replayOn(&small_);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(replayLog().empty());
    EXPECT_FALSE(l->cache_valid);
    EXPECT_FALSE(cache->isValid());
    PIX_STORE* store = nullptr;
    cache->viewStore(&store);
    EXPECT_EQ(store, nullptr) << "the pixels are released";
    EXPECT_EQ(l->viewCache(), cache) << "the cache object stays";
}

TEST_F(ReplayTest, CachesPassThroughThePicturesListAndBackToTheirGraphic) {
    LENS* l = lens(region(10, 10, 20, 20));
    record(l, boxed(BBOX(10, 10, 20, 20)), "op");
    giveDisplay(small_);
    l->replayOn(&small_);
    ASSERT_TRUE(l->cache_valid);
    EXPECT_TRUE(l->isRenderedInside(&small_)) << "inside its own cache";
    GRAPHIC_CACHE* cache = l->viewCache();
    // An update keeps the previous state of the cache beside the new one, until commitCache lets
    // it go.
    l->updateCache(&small_, TRUE, BBOX());
    EXPECT_TRUE(cache->hasPrevious());
    l->commitCache();
    EXPECT_FALSE(cache->hasPrevious());

    GRAPHIC_CACHE_LIST* list = small_.viewCacheList();
    // The cache moves to the list instead of being copied: the lens is left without one and the
    // list holds one entry. adoptCache later reverses this and must bring back the very same
    // object, still valid.
    l->handOverCache(list);
    EXPECT_EQ(l->viewCache(), nullptr);
    EXPECT_EQ(list->viewCount(), 1);
    // The lens covers 10 to 20 and the replay box ends at 15, so it is not inside. A moment ago
    // the lens's own cache gave the opposite answer.
    small_.setReplayBBox(BBOX(0, 0, 15, 15));
    EXPECT_FALSE(l->isRenderedInside(&small_)) << "without a cache: the replay box";
    l->adoptCache(list);
    EXPECT_EQ(l->viewCache(), cache);
    EXPECT_TRUE(l->cache_valid);
    EXPECT_EQ(list->viewCount(), 0);

    // Despite the name, the cache object stays with the lens and just stops being valid. Compare
    // handOverCache, which takes the object away.
    l->dropCache();
    EXPECT_FALSE(l->cache_valid);
    EXPECT_EQ(l->viewCache(), cache);
    // A lens wholly outside the picture keeps no cache.
    l->cache_valid = FALSE;
    LENS* outside = lens(region(200, 200, 220, 220));
    record(outside, boxed(BBOX(200, 200, 220, 220)), "outside");
    outside->setCache(new GRAPHIC_CACHE(std::int32_t{0}));
    // The picture ends at 99 and the lens starts at 200, so there are no pixels to keep. The cache
    // set just before is removed instead of being filled.
    outside->updateCache(&small_, TRUE, BBOX());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(outside->viewCache(), nullptr);
}

TEST_F(ReplayTest, ACacheableLensPaintsAValidCacheAndRebuildsAStaleOne) {
    LENS* l = lens(region(10, 10, 20, 20));
    TestOpSettings add = boxed(BBOX(10, 10, 20, 20));
    // Adding 50 makes the op's effect visible in the pixels, so the test can tell a painted area
    // from an untouched one.
    add.add = 50;
    record(l, add, "op");
    ASSERT_TRUE(l->cacheable);
    MEMORY_PIX_STORE* display = giveDisplay(small_);
    l->replayOn(&small_);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog(), (Names{"op"}));
    ASSERT_TRUE(l->cache_valid);
    BBOX cached;
    l->viewCache()->viewBBox(&cached);
    EXPECT_EQ(cached, BBOX(10, 10, 20, 20));
    EXPECT_EQ(l->viewStoredRasterBox(), BBOX(10, 10, 20, 20));
    // Taken as a copy, since the display is replaced below and the later results are compared with
    // these bytes.
    const std::vector<std::uint8_t> replayed = displayBytes(display);

    // A fresh display: the valid cache paints the same pixels back.
    MEMORY_PIX_STORE* fresh = giveDisplay(small_);
    l->replayOn(&small_);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayLog().size(), 1u) << "a valid cache is painted, not replayed";
    EXPECT_EQ(displayBytes(fresh), replayed);

    // Only the running replay box is painted.
    fresh = giveDisplay(small_);
    small_.setReplayBBox(BBOX(0, 0, 14, 14));
    l->replayOn(&small_);
    // The display starts out as (x + 3 * y) % 200. Pixel (14, 14) is 56 and becomes 106, as the
    // replay box includes its edge at 14. Pixel (15, 15) lies just outside and stays at 60. The
    // largest sum, 199 + 50 = 249, still fits in a byte.
    EXPECT_EQ(displayPixel(fresh, 14, 14), std::uint8_t((14 + 3 * 14) % 200 + 50));
    EXPECT_EQ(displayPixel(fresh, 15, 15), std::uint8_t((15 + 3 * 15) % 200));

    // A stale cache is rebuilt from a new replay.
    l->cache_valid = FALSE;
    fresh = giveDisplay(small_);
    l->replayOn(&small_);
    EXPECT_EQ(replayLog().size(), 2u);
    EXPECT_EQ(displayBytes(fresh), replayed);
    EXPECT_TRUE(l->cache_valid);
}

TEST_F(ReplayTest, MissingPlugInSkippedWithOkIsAskedOnce) {
    FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
    LENS* l = lens(region(10, 10, 20, 20));
    TestOpSettings plug;
    plug.kind = OP_KIND_PLUG_IN;
    plug.plug_in_missing = TRUE;
    plug.plug_in_name = "Soft Glow 2";
    BRED_OP* op = record(l, plug, "plug");
    record(l, {}, "after");
    // The first replay asks, and the OK answer disables the op. The second then skips it like any
    // disabled op, which is why there is one question but two entries for "after".
    l->replayOn(&small_);
    l->replayOn(&small_);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, 3044);
    EXPECT_EQ(prompt.asked[0].text,
              "Plug-In\nPlug-in \"Soft Glow 2\" does not exist in current plug-in folder.\nClick \"OK\" to skip it. "
              "Click \"Cancel\" to abort current operation.\nOK\tCancel\t");
    EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
    EXPECT_TRUE(op->isDisabled());
    EXPECT_EQ(replayLog(), (Names{"after", "after"}));
}

// Cancel through a prompt, and the answer of a run with nobody to ask (no
// prompt installed): both stop the replay.
TEST_F(ReplayTest, MissingPlugInCancelledStopsSilentlyWithTheCursorKept) {
    for (const bool interactive : {true, false}) {
        replayLog().clear();
        std::optional<FakeUserPrompt> prompt;
        if (interactive) prompt.emplace(USER_PROMPT_ANSWER::Cancel);
        LENS* l = lens(region(10, 10, 20, 20));
        record(l, {}, "first");
        TestOpSettings plug;
        plug.kind = OP_KIND_PLUG_IN;
        plug.plug_in_missing = TRUE;
        BRED_OP* p = record(l, plug, "plug");
        record(l, {}, "last");
        BRED_OP_LIST* list = l->viewOpList();
        Boolean found = FALSE;
        // The cursor is placed on the plug-in op before the replay. The replay walks the same list
        // and breaks off midway, so it must put the cursor back on that way out too.
        list->find(p, &found);
        ASSERT_TRUE(found);
        // The capture surrounds just the replay and is closed before the first check, so the
        // messages of failed checks are not swallowed.
        testing::internal::CaptureStderr();
        l->replayOn(&small_);
        const std::string logged = testing::internal::GetCapturedStderr();
        // A cancel is reported as a status code with an empty message: callers can see that the
        // replay stopped, but there is no text to show to the user.
        EXPECT_EQ(statusCode(), GRAPHIC_REPLAY_CANCELLED);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), "GRAPHIC::replayOn( PICTURE *picture_ptr)");
        // Clears the cancel status so that the second pass starts without it.
        clearError();
        // With no prompt installed the question goes to stderr instead. Its quotes are empty
        // because this op was given no plug-in name.
        if (interactive) EXPECT_EQ(prompt->asked.size(), 1u);
        else EXPECT_NE(logged.find("Plug-in \"\" does not exist"), std::string::npos) << logged;
        EXPECT_EQ(replayLog(), (Names{"first"}));
        // Cancelling leaves the op enabled, unlike OK, so the next replay would ask about it
        // again.
        EXPECT_FALSE(p->isDisabled());
        EXPECT_EQ(session_->viewProgressDepth(), 0);
        PERS_OBJECT* next = nullptr;
        list->viewNext(&next, &found);
        ASSERT_TRUE(found);
        EXPECT_STREQ(static_cast<BRED_OP*>(next)->viewName(), "last") << "the cursor is where it was";
    }
}

// A lens whose cache steps report progress of their own, and note whether
// the progress display was on while they ran.
class ProgressReportingLens : public LENS {
public:
    explicit ProgressReportingLens(REGION* r)
        : LENS(r, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)) {}
    // Both cache steps are replaced, so the test does not depend on which of them the replay
    // chooses. Each call adds one entry to display_on.
    void updateCache(PICTURE*, Boolean, const BBOX&) override { reportSome(); }
    void paintCache(PICTURE*) override { reportSome(); }
    std::vector<Boolean> display_on;

private:
    void reportSome() {
        // The switch is read before anything is reported, so the entry shows the state the replay
        // had set for this step. The range opened next is closed again, which leaves the progress
        // depth as it was.
        display_on.push_back(theSession->isProgressDisplayOn());
        theSession->progressBegin();
        theSession->progressReportCount(1, 2);
        theSession->progressEnd();
    }
};

TEST_F(ReplayTest, TheCacheStepShowsNoProgressAndLeavesTheSwitchAsItWas) {
    std::vector<double> shown;
    session_->setProgressDisplay([&](double f) {
        shown.push_back(f);
        return true;
    });
    ProgressReportingLens l(region(10, 10, 20, 20));
    record(&l, {}, "a");
    ASSERT_TRUE(l.cacheable);
    l.replayOn(&small_);
    ASSERT_NO_FAILURE();
    // One entry means that one cache step ran, and FALSE that the display was off during it.
    EXPECT_EQ(l.display_on, std::vector<Boolean>{FALSE});
    EXPECT_EQ(shown.size(), 3u) << "the replay's begin, one op and end; nothing of the cache step";
    EXPECT_TRUE(session_->isProgressDisplayOn());

    // A caller that had switched the display off finds it off again.
    shown.clear();
    // This case catches a replay that simply turns the display on after the cache step. It has to
    // restore the value it found, here FALSE.
    session_->setProgressDisplayOn(FALSE);
    l.replayOn(&small_);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(session_->isProgressDisplayOn());
    session_->setProgressDisplayOn(TRUE);
}

TEST_F(ReplayTest, AFailedOpEndsTheReplayAndItsProgressRange) {
    session_->setProgressDisplay([](double) { return true; });
    // Opens a range on behalf of a caller. The failing replay must close the range it opened
    // itself and no more, so the depth has to return to 1, not 0.
    session_->progressBegin();
    ASSERT_EQ(session_->viewProgressDepth(), 1);
    LENS* l = lens(region(10, 10, 20, 20));
    TestOpSettings failing;
    failing.fail_replay = TRUE;
    record(l, failing, "fails");
    record(l, {}, "never");
    l->replayOn(&small_);
    EXPECT_EQ(takeCode(), -1);
    // The failing op writes its name to the log before it fails; the op behind it is not reached.
    EXPECT_EQ(replayLog(), (Names{"fails"}));
    EXPECT_EQ(session_->viewProgressDepth(), 1) << "the replay's own range is closed, the caller's stays";
    EXPECT_FALSE(l->cache_valid);
    session_->progressEnd();
}

TEST_F(ReplayTest, UsesSourcePixelsFollowsThePictureGiven) {
    LENS* l = lens(region(10, 10, 20, 20));
    record(l, {}, "plain");
    EXPECT_FALSE(l->usesSourcePixels(&small_));
    TestOpSettings clone;
    clone.kind = OP_KIND_CLONE;
    // The op is disabled as soon as it is recorded, to show that the answer depends on the op
    // being in the list and not on whether it would run.
    record(l, clone, "clone")->setDisabled(TRUE);
    EXPECT_TRUE(l->usesSourcePixels(&small_)) << "disabled or not";
    // The lens and its ops stay the same from here on. A fast mode factor of 2 on one picture, or
    // suspended updates on the other, is enough to turn the answer to FALSE.
    large_.setFastModeFactor(2);
    EXPECT_FALSE(l->usesSourcePixels(&large_));
    small_.setUpdatesSuspended(TRUE);
    EXPECT_FALSE(l->usesSourcePixels(&small_));
}

// ----- Copy

TEST_F(GraphicTest, CopyToTakesOutTheOldOpsAndCopiesEverything) {
    LENS* src = lens(region(0, 0, 50, 50));
    LENS* dst = lens(region(0, 0, 50, 50));
    TestOpSettings eraser;
    eraser.erasing = TRUE;
    record(src, boxed(BBOX(1, 1, 5, 5)), "a");
    record(src, eraser, "b");
    src->setName("source");
    src->setCachingAllowed(TRUE);
    // This has to come before setDisabled, because a disabled graphic does not recompute its
    // boxes. In the other order there would be no valid boxes to copy.
    src->updateBoxes(nullptr);
    src->setDisabled(TRUE);
    BRED_OP* old = record(dst, {}, "old");
    // The reference lets the test check that the old op still exists without reading through a
    // pointer that might be stale.
    INT_OBJECT_REF old_ref(old);
    src->_copyTo(nullptr, dst);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(names(dst), (Names{"a", "b"}));
    for (BRED_OP* op : dst->viewOps()) EXPECT_EQ(op->viewParent(), dst);
    EXPECT_EQ(old_ref.get(), old) << "the old op is taken out, not deleted";
    // Once taken out of the list the op has no owner, so the test has to delete it.
    delete old;
    EXPECT_STREQ(dst->viewName(), "source");
    EXPECT_TRUE(dst->isDisabled());
    // The source's erasing op accounts for 1, and the state set on the source before the copy for
    // the other 2.
    EXPECT_EQ(dst->viewBody()[GRAPHIC::GRAPHIC_FLAGS_OFFSET], 3);
    EXPECT_EQ(dst->viewStoredRenderedBox(), BBOX(0, 0, 50, 50)) << "the box-less eraser covers the region";
    EXPECT_TRUE(dst->areBoxesValid());
    EXPECT_EQ(src->viewOpCount(), 2);
}

TEST_F(GraphicTest, CopyOfAGraphicWithAnUnboundedOpRecomputesItsBoxes) {
    LENS* src = lens(region(0, 0, 50, 50));
    LENS* dst = lens(region(0, 0, 50, 50));
    TestOpSettings unbounded;
    unbounded.unbounded = TRUE;
    record(src, boxed(BBOX(1, 1, 5, 5)), "a");
    record(src, unbounded, "wide");
    src->updateBoxes(nullptr);
    // The source's boxes are valid, so the copy's invalid ones cannot simply be inherited. An
    // unbounded op's box depends on the picture it is measured against, and the copy has to work
    // it out again.
    ASSERT_TRUE(src->areBoxesValid());
    src->_copyTo(nullptr, dst);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(dst->areBoxesValid());
}

}  // namespace
