// The record of edited pages kept by the current-image store, over the
// in-memory raster as its base: bits set by editPage (and widened for page
// numbers past the record), the changed flag set by every step, and the
// record made at creation and at the first open.
#include "engine/pixels/store/curr_pix_store.h"

#include <cstdint>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "support/session_test.h"

namespace {

using CURRENT_STORE = CURR_PIX_STORE_LAYER<RASTER>;

// Checks the two things a current-image store tells its user about edits: a bit array with one bit
// per edited page, and a single changed flag. The tests change pages through edit, read the record
// back through setBits as a list of page numbers, and clear bits and flag themselves, as a
// consumer of the edits would. The record belongs to the store and is viewed in place, so clearing
// a bit through the viewed pointer changes what setBits reports next.
class CurrPixStoreTest : public SessionScratchTest {
protected:
    static CURRENT_STORE* newStore() {
        return new CURRENT_STORE(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    }
    // Starting from -1 includes page 0, and a negative result ends the walk, so the numbers come
    // out ascending. A store without a record gives the same empty list as one with a clear
    // record; a test that cares must check the pointer itself.
    static std::vector<std::int32_t> setBits(CURRENT_STORE* store) {
        BIT_ARRAY* bits = nullptr;
        store->viewEditedPages(&bits);
        std::vector<std::int32_t> out;
        for (std::int32_t i = bits ? bits->viewNextSet(-1) : -1; i >= 0; i = bits->viewNextSet(i)) out.push_back(i);
        return out;
    }
    // Returns quietly on failure and leaves the status for the caller to check. The page taken by
    // editPage has to be given back with freePage.
    static void edit(CURRENT_STORE* store, std::int32_t n) {
        PAGE* page = nullptr;
        store->editPage(n, &page);
        if (statusFailed() || !page) return;
        page->viewBuffer()[0] = 1;
        store->freePage(page);
    }
};

TEST_F(CurrPixStoreTest, EditsSetTheirPageBitAndStepsOnlyTheChangedFlag) {
    CURRENT_STORE* store = newStore();
    BIT_ARRAY* bits = nullptr;
    store->viewEditedPages(&bits);
    EXPECT_EQ(bits, nullptr);
    EXPECT_FALSE(store->viewChangedFlag());
    store->createBlank(50, 20, GRAY8, 10, 10, 255);  // 5 x 2 = 10 pages
    ASSERT_NO_FAILURE();
    store->viewEditedPages(&bits);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->viewSize(), 10);
    EXPECT_TRUE(setBits(store).empty());
    EXPECT_FALSE(store->viewChangedFlag());

    store->softCommit();
    edit(store, 5);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(setBits(store), (std::vector<std::int32_t>{5}));
    EXPECT_TRUE(store->viewChangedFlag());
    // The picture processed page 5.
    store->viewEditedPages(&bits);
    // Bit and flag are separate, so both are reset here; otherwise the loop below would find page
    // 5 and a flag left over from the edit.
    bits->clearBit(5);
    store->clearChangedFlag();

    // The order matters: each redo follows the undo that gives it something to restore. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Step {
        const char* name;
        void (*run)(CURRENT_STORE*);
    } steps[] = {
        {"undo", [](CURRENT_STORE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->undo(&p, &d); }},
        {"redo", [](CURRENT_STORE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->redo(&p, &d); }},
        {"undoAll", [](CURRENT_STORE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->undoAll(&p, &d); }},
        {"redoAll", [](CURRENT_STORE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->redoAll(&p, &d); }},
        {"rollback", [](CURRENT_STORE* s) { s->rollback(); }},
    };
    for (const Step& step : steps) {
        step.run(store);
        ASSERT_NO_FAILURE() << step.name;
        EXPECT_TRUE(store->viewChangedFlag()) << step.name;
        EXPECT_TRUE(setBits(store).empty()) << step.name;
        // Cleared after each step, so the next one has to raise the flag itself.
        store->clearChangedFlag();
    }
    store->markAllPagesEdited();
    EXPECT_EQ(setBits(store).size(), 10u);
    EXPECT_TRUE(store->viewChangedFlag());
    delete store;
}

TEST_F(CurrPixStoreTest, PagesBeyondTheRecordWidenItAndKeepTheBitsSetSoFar) {
    CURRENT_STORE* store = newStore();
    store->createBlank(50, 20, GRAY8, 10, 10, 255);
    edit(store, 2);
    // The store has 10 pages, numbered 0 to 9, so bit 5000 lies far outside the record made at
    // creation.
    edit(store, 5000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(setBits(store), (std::vector<std::int32_t>{2, 5000}));
    BIT_ARRAY* bits = nullptr;
    store->viewEditedPages(&bits);
    // Holding bit 5000 takes at least 5001 bits; the exact width is left open.
    EXPECT_GT(bits->viewSize(), 5000);
    edit(store, 9);
    EXPECT_EQ(setBits(store), (std::vector<std::int32_t>{2, 9, 5000}));
    // A new creation starts a new, clear record; opening keeps it.
    store->createBlank(30, 10, GRAY8, 10, 10, 255);
    EXPECT_TRUE(setBits(store).empty());
    store->viewEditedPages(&bits);
    // 30 x 10 pixels in 10 x 10 tiles make 3 x 1 = 3 pages, so the widened size is not carried
    // over.
    EXPECT_EQ(bits->viewSize(), 3);
    edit(store, 1);
    store->open(FALSE);
    EXPECT_EQ(setBits(store), (std::vector<std::int32_t>{1}));
    delete store;
}

}  // namespace
