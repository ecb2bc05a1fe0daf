// Snapshots of a picture on its own file: the records and checkpoints they
// make and delete, the refusals, moving to an older snapshot and back
// (pixels compared exactly with a plain reference), the shift hooks, the
// Edit Undo operation, and the record bytes as the file stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "picture_on_file_test.h"
#include "support/bred_drive.h"
#include "support/object_file_pages.h"
#include "support/object_round_trip.h"
#include "support/replay_ops.h"
#include "stored_invert_op.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Sides come as top, left, right, bottom. The first two boxes overlap in rows 10 to 30 and columns
// 20 to 40, so a missing or misplaced lens also shows where both apply.
const BBOX FIRST_LENS(5, 4, 40, 30), SECOND_LENS(10, 20, 60, 45), THIRD_LENS(0, 30, 69, 12);

// The flag starts as FALSE, so a failed query reads as "not modified"; callers that depend on the
// answer check the status as well.
Boolean modified(PICTURE& picture) {
    Boolean m = FALSE;
    picture.viewStore()->isModified(&m);
    return m;
}

// The lens tests save before each snapshot, because a picture with uncommitted edits refuses to
// make one.
class PictureSnapshotsTest : public StoredInvertPictureTest {
protected:
    // Saved in place: everything committed.
    static void save(PICTURE& picture) {
        // TRUE keeps the edits: they are committed and become the newest state, which is why the
        // picture no longer counts as modified.
        picture.revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
        EXPECT_FALSE(modified(picture));
    }

    // The plain start pixels for the references. The seed 5 has to match the one the picture on
    // file was filled with, since the comparisons are exact.
    static Pixels randomPixels() { return opaquePixels(std::size_t{W} * H, 5); }
};

// The record and checkpoint bookkeeping, one fresh picture per case: each
// starts committed with the records A, B and "Current" (and the checkpoints
// A and B; the record "Current" of a new file names no checkpoint).
TEST_F(PictureSnapshotsTest, RecordsAndCheckpointsFollowEveryOperation) {
    struct CASE {
        const char* name;
        // The check runs in a function of its own, so a failing ASSERT inside it ends that case
        // only and the loop goes on with the next one.
        std::function<void(PICTURE&)> check;
    };
    const std::vector<CASE> cases = {
        {"a new snapshot goes in front of Current",
         [](PICTURE& p) {
             p.snapshot("C");
             EXPECT_NO_FAILURE();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", "C", "Current"}));
             // The two lists run in opposite directions: records from oldest to newest with
             // "Current" last, checkpoints from newest to oldest.
             EXPECT_EQ(checkpointNames(p), (std::vector<std::string>{"C", "B", "A"}));
             // A snapshot commits its own record, so a second one can follow at once without a
             // save in between.
             EXPECT_FALSE(modified(p));
         }},
        {"Current stands for the open version",
         [](PICTURE& p) {
             p.shiftToSnapshot("Current", FALSE);
             EXPECT_NO_FAILURE();
             EXPECT_TRUE(p.isAtLatestCkpt());
             EXPECT_STREQ(p.viewStore()->viewViewedName(), SM_OPEN_VERSION);
         }},
        {"at the newest version the current record is the last one",
         [](PICTURE& p) {
             SNAPSHOT* record = nullptr;
             p.viewCurrentSnapshot(&record);
             ASSERT_NE(record, nullptr);
             EXPECT_EQ(record->viewName(), "Current");
         }},
        {"deleting from A to Current keeps Current",
         [](PICTURE& p) {
             // The run includes its first name and stops before its last. From A to "Current"
             // therefore takes A and B, and both checkpoints go with their records.
             p.deleteSnapshots("A", "Current");
             EXPECT_NO_FAILURE();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"Current"}));
             EXPECT_TRUE(checkpointNames(p).empty());
             EXPECT_FALSE(modified(p));
         }},
        {"deleting a run takes exactly its checkpoints",
         [](PICTURE& p) {
             p.snapshot("C");
             // The same half-open run in the middle of the list: from B to C removes B alone, and
             // C keeps both its record and its checkpoint.
             p.deleteSnapshots("B", "C");
             EXPECT_NO_FAILURE();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "C", "Current"}));
             EXPECT_EQ(checkpointNames(p), (std::vector<std::string>{"C", "A"}));
         }},
        {"deleting a name no record has changes nothing",
         [](PICTURE& p) {
             // An unknown first name is not an error: no run starts, so nothing is deleted,
             // although the last name does exist.
             p.deleteSnapshots("Z", "Current");
             EXPECT_NO_FAILURE();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", "Current"}));
             EXPECT_EQ(checkpointNames(p), (std::vector<std::string>{"B", "A"}));
         }},
        {"a modified picture refuses snapshot and delete with -5513",
         [](PICTURE& p) {
             addInvertingLens(p, FIRST_LENS);
             ASSERT_TRUE(modified(p));
             // Both operations must refuse in the same way. The error is cleared inside the loop
             // so that the second pass sees a status of its own.
             for (int op = 0; op < 2; ++op) {
                 if (op == 0) p.snapshot("C");
                 else p.deleteSnapshots("A", "Current");
                 EXPECT_EQ(statusCode(), PICTURE_SNAPSHOT_MODIFIED);
                 EXPECT_STREQ(statusMessage(), "Picture is modified...Please save or undo changes and retry");
                 clearError();
                 EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", "Current"}));
                 EXPECT_EQ(checkpointNames(p), (std::vector<std::string>{"B", "A"}));
                 EXPECT_TRUE(modified(p));
                 // The refusal leaves the pending edit alone: the uncommitted lens is still in the
                 // picture, neither saved nor rolled back.
                 EXPECT_EQ(graphicsOf(p).size(), 1u);
             }
         }},
        {"names the record or the store cannot hold are refused up front",
         [](PICTURE& p) {
             // Three lengths around two limits. A record holds 63 characters and a NUL, so 64 fail
             // there; 63 pass the record but exceed the store's smaller SM_MAX_NAME; a name of
             // exactly SM_MAX_NAME fits both.
             const std::string too_long(64, 'n'), record_only(63, 'n'), fits(SM_MAX_NAME, 'n');
             p.snapshot(too_long.c_str());
             EXPECT_EQ(statusCode(), PICTURE_SNAPSHOT_NAME_TOO_LONG);
             clearError();
             p.snapshot(record_only.c_str());
             EXPECT_EQ(statusCode(), SM_FILE_NAME_TOO_LONG);
             clearError();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", "Current"}));
             // Neither refusal got as far as changing the store, so the valid name below can be
             // used without a save or an undo first.
             EXPECT_FALSE(modified(p));
             p.snapshot(fits.c_str());
             EXPECT_NO_FAILURE();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", fits, "Current"}));
         }},
        {"removing all snapshots empties the list and leaves the checkpoints",
         [](PICTURE& p) {
             // Unlike deleteSnapshots, this drops the records only, "Current" included. The
             // checkpoints stay in the store under their names.
             p.removeAllSnapshots();
             EXPECT_NO_FAILURE();
             EXPECT_TRUE(recordNames(p).empty());
             EXPECT_EQ(checkpointNames(p), (std::vector<std::string>{"B", "A"}));
         }},
        {"values and sound indexes are kept per checkpoint; unknown names give -312",
         [](PICTURE& p) {
             // Value and index are set on different checkpoints and read back by name, so the test
             // also shows that each call finds the right one.
             p.setCkptValue("A", 25);
             p.setSoundIndex("B", 3);
             std::int32_t value = 0, index = 0;
             p.viewCkptValue("A", &value);
             p.viewSoundIndex("B", &index);
             EXPECT_NO_FAILURE();
             EXPECT_EQ(value, 25);
             EXPECT_EQ(index, 3);
             p.viewCkptValue("nope", &value);
             EXPECT_EQ(statusCode(), SM_FILE_INVALID_VERSION_NAME);
             EXPECT_STREQ(statusMessage(), "Invalid version name");
             clearError();
             p.setSoundIndex("nope", 1);
             EXPECT_EQ(statusCode(), SM_FILE_INVALID_VERSION_NAME);
             clearError();
         }},
        {"a record that cannot be named leaves the list and the fold as they were",
         [](PICTURE& p) {
             LENS* first = addInvertingLens(p, FIRST_LENS);
             addInvertingLens(p, SECOND_LENS);
             p.foldUpTo(first);
             // Needed to reach the failure under test: with the lenses and the fold uncommitted,
             // snapshot would refuse the picture as modified before it tried the name.
             save(p);
             p.snapshot("A");  // the name is taken: the checkpoint fails
             EXPECT_TRUE(statusFailed());
             clearError();
             EXPECT_EQ(recordNames(p), (std::vector<std::string>{"A", "B", "Current"}));
             OP_LAYER* layer = nullptr;
             p.viewOpLayerAt(0, &layer);
             GRAPHIC* fold_point = nullptr;
             layer->viewFoldPoint(&fold_point);
             // The fold point must be the same lens object as before, not just some fold point, so
             // the failed snapshot has neither lost nor moved it.
             EXPECT_EQ(fold_point, first);
             EXPECT_TRUE(p.hasFoldedGraphics());
             EXPECT_FALSE(modified(p));
         }},
    };
    // The counter gives each case a file of its own, so no case sees records or checkpoints left
    // by an earlier one.
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PICTURE> picture = newPicture("records" + std::to_string(n++) + ".vtl");
        ASSERT_EQ(recordNames(*picture), (std::vector<std::string>{"Current"}));
        picture->snapshot("A");
        picture->snapshot("B");
        ASSERT_NO_FAILURE();
        ASSERT_EQ(recordNames(*picture), (std::vector<std::string>{"A", "B", "Current"}));
        c.check(*picture);
        // A case has to clear every error it expects. One left over is reported here, under its
        // own name, and then cleared so it cannot fail the next case.
        EXPECT_NO_FAILURE();
        clearError();
    }
}

// Snapshot A with one lens, a second lens saved after it: shifting to A
// shows A's pixels (in the snapshot store), shifting back the newest ones;
// the session's shift hooks run once per shift to a named snapshot, in
// order.
TEST_F(PictureSnapshotsTest, VisitingAnOlderSnapshotShowsItsPixels) {
    std::unique_ptr<PICTURE> picture = newPicture("visit.vtl");
    addInvertingLens(*picture, FIRST_LENS);
    save(*picture);
    picture->snapshot("A");
    ASSERT_NO_FAILURE();
    // Saved after A was made, so this lens belongs to the newest state only and tells the two
    // states apart.
    addInvertingLens(*picture, SECOND_LENS);
    save(*picture);

    std::vector<std::string> calls;
    SNAPSHOT_SHIFT_HOOKS& hooks = session_->viewSnapshotShiftHooks();
    for (const char* tag : {"first", "second"}) {
        // The hook holds a reference to the local list of calls and a plain pointer to the
        // picture, so it must not outlive this test.
        hooks.add([&calls, tag, p = picture.get()](PICTURE* given, std::int32_t arg) {
            calls.push_back(std::string(tag) + (given == p ? " picture" : " other") + " " + std::to_string(arg));
        });
    }

    Pixels at_a = randomPixels();
    invertReference(at_a, FIRST_LENS);
    // Copied before the second lens is applied: at_a keeps one inversion, newest has both, in the
    // order the lenses were added.
    Pixels newest = at_a;
    invertReference(newest, SECOND_LENS);

    // Each shift that reloads the display tells the application once that
    // the structure changed; a fast shift leaves that to fast mode.
    const auto notices = [&] {
        const std::vector<std::uint32_t>& all = session_->application_notices;
        return std::count(all.begin(), all.end(), SESSION::NOTICE_STRUCTURE_CHANGED);
    };
    // The notices of the setup are dropped, so the running count below reads 1, 2, 3 after the
    // three shifts.
    session_->application_notices.clear();
    picture->shiftToSnapshot("A", FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first picture 0", "second picture 0"}));
    EXPECT_FALSE(picture->isAtLatestCkpt());
    EXPECT_EQ(graphicsOf(*picture).size(), 1u);
    ASSERT_NE(picture->viewSnapshotStore(), nullptr);
    // Read from the snapshot store: while an older snapshot is shown, its pixels are there and not
    // in the picture's current store.
    EXPECT_TRUE(same(pixelsOf(picture->viewSnapshotStore(), RGBA8, whole()), at_a, "snapshot_a"));
    SNAPSHOT* record = nullptr;
    picture->viewCurrentSnapshot(&record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->viewName(), "A");

    picture->shiftToLatestSnapshot(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(notices(), 2);
    EXPECT_EQ(calls.size(), 2u);  // the move to the newest runs no hook
    EXPECT_TRUE(picture->isAtLatestCkpt());
    EXPECT_EQ(picture->viewSnapshotStore(), nullptr);
    EXPECT_EQ(graphicsOf(*picture).size(), 2u);
    EXPECT_TRUE(same(pixels(*picture), newest, "snapshot_latest"));

    picture->shiftToSnapshot("Current", FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(notices(), 3);
    // A shift by the name "Current" runs both hooks even though the picture already stands at the
    // newest version: 2 calls from the shift to A and 2 more here.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_TRUE(picture->isAtLatestCkpt());
    EXPECT_TRUE(same(pixels(*picture), newest, "snapshot_current"));
    // The hooks belong to the session, while the list and the picture they refer to end with this
    // function.
    hooks.clear();
}

// Edit Undo: nothing on a fresh picture (its page cache at level 1), one
// level back after an edit.
TEST_F(PictureSnapshotsTest, UndoOpStepsBackOnlyWhenTheStoreCan) {
    std::unique_ptr<PICTURE> picture = newPicture("undo.vtl");
    BRED bred(picture.get());
    ASSERT_FALSE(picture->viewStore()->canUndo());
    // Comparing the file's pages shows that an undo with nothing to step back to writes nothing,
    // which the status alone would not tell.
    const PageBytes fresh = objectFilePages(*picture);
    UNDO_OP undo;
    undo.performOn(&bred);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(objectFilePages(*picture) == fresh);

    // Opens the level that the undo returns to. The pages are taken after it and before the edit,
    // so they are exactly what the undo has to restore.
    picture->softCommit();
    const PageBytes before = objectFilePages(*picture);
    addInvertingLens(*picture, FIRST_LENS);
    // Without this check the test could pass on an undo that had nothing to take back.
    ASSERT_TRUE(picture->viewStore()->canUndo());
    undo.performOn(&bred);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(graphicsOf(*picture).empty());
    const PageBytes after = objectFilePages(*picture);
    EXPECT_TRUE(after == before) << pageDifferences(before, after);
}

// The stored record: class 198, body 68 with the name at 4 to 67 (the 63
// characters and the NUL; the store keeps the body from 4 on), one link; the
// list: class 199, body 8 (its count at 4), two links to its first and last
// node.
class SnapshotRecordTest : public ObjectRoundTripTest {};

TEST_F(SnapshotRecordTest, TheRecordAndTheListStoreTheirBytes) {
    const std::string name(63, 'x');
    std::int32_t record_id = 0, list_id = 0;
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("snapshots.pof", [&](PERS_OBJECT_FILE*) {
        // The name passed in has 65 characters, two more than the record holds; the constructor
        // cuts it to the first 63 instead of failing.
        auto* record = new SNAPSHOT(nullptr, (name + "yz").c_str(),
                                    ImplConstr::detached(SNAPSHOT::CLASS_ID, SNAPSHOT::BODY_SIZE, SNAPSHOT::LINK_SIZE));
        auto* list = new SNAPSHOT_LIST(
            ImplConstr::detached(SNAPSHOT_LIST::CLASS_ID, SNAPSHOT_LIST::BODY_SIZE, SNAPSHOT_LIST::LINK_SIZE));
        list->addAtEnd(record);
        // The ids come back in this order, so ids[0] is the record and ids[1] the list.
        return std::vector<PERS_OBJECT*>{record, list};
    });
    ASSERT_EQ(ids.size(), 2u);
    record_id = ids[0];
    list_id = ids[1];
    PERS_OBJECT_FILE* file = reopen();
    SM_FILE* store = file->viewStore();
    struct EXPECTED {
        std::int32_t id;
        Otype class_id;
        std::int32_t body_length;
        std::int32_t links;
    };
    // Stored lengths are the body sizes less the first 4 bytes, which are not kept: 68 gives 64
    // for the record, 8 gives 4 for the list.
    for (const EXPECTED& e : {EXPECTED{record_id, SNAPSHOT::CLASS_ID, 64, 1},
                              EXPECTED{list_id, SNAPSHOT_LIST::CLASS_ID, 4, 2}}) {
        std::int32_t record_class = 0, body_length = 0, links = 0, elements = 0;
        std::int16_t element_size = 0;
        store->viewEntityType(e.id, &record_class);
        store->viewEntityAttr(e.id, -1, &body_length, &links, &elements, &element_size);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(record_class, e.class_id);
        EXPECT_EQ(body_length, e.body_length);
        EXPECT_EQ(links, e.links);
    }
    std::vector<std::uint8_t> body(64);
    store->viewStamp(record_id, -1, body.data());
    ASSERT_NO_FAILURE();
    // The last byte stays 0: it is the NUL after 63 characters, and it also shows that nothing of
    // the cut "yz" reached the file.
    std::vector<std::uint8_t> want(64, 0);
    for (std::size_t i = 0; i < 63; ++i) want[i] = 'x';
    EXPECT_EQ(body, want);
    // Starts at -1 so that the 0 expected below must come from the file; a 0 link means the record
    // has no thumbnail.
    std::int32_t thumbnail = -1;
    store->viewLink(record_id, -1, 1, &thumbnail);
    EXPECT_EQ(thumbnail, 0);

    std::vector<std::uint8_t> list_body(4);
    store->viewStamp(list_id, -1, list_body.data());
    ASSERT_NO_FAILURE();
    // One record was added, so the stored count is 1, as a 32-bit little-endian number: bytes 1,
    // 0, 0, 0.
    EXPECT_EQ(list_body, le32({1}));

    PERS_OBJECT* object = nullptr;
    file->viewObject(list_id, &object);
    // The cast checks that the file made an object of the right class from the stored class number
    // before the list is used.
    auto* loaded = dynamic_cast<SNAPSHOT_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    SNAPSHOT* found = nullptr;
    loaded->find(name.c_str(), &found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->viewName(), name);
    EXPECT_FALSE(found->borrowsThumbnail());
    // The pointer still holds the record found above, so the null expected next proves that a
    // search without a name resets its result.
    loaded->find(nullptr, &found);
    EXPECT_EQ(found, nullptr);
}

}  // namespace
