// The whole-picture resize and rotate operations: their stored bodies
// through a real object file, their copies inside and outside a
// duplication pass, and performs through an edit controller that leave a
// new picture file in the session's picture folder, compared pixel for
// pixel with references, and a record on the own list of the picture the
// controller shows; consecutive turns sharing one record; refusals that
// leave no file; the Rotate Image dialog's angle rules.
#include "engine/model/ops/picture_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/bred_drive.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Stored bodies and copies

using PictureOpsFileTest = ObjectRoundTripTest;

// The stored bytes both classes share (the body from offset 4): the new-op
// paint modes 1, 0, 0, 0 at body 44, the flags word 2 at 56, opacity 1.0
// at 196, the names "Default" and "default" at 60 and 124, the links-owned
// flag at 40.
StoredBytes baseStoredBytes(std::size_t stored_size, bool links_owned) {
    StoredBytes bytes(stored_size);
    bytes.i32(40, 1).i32(52, 2).f32(192, 1.0f);
    if (links_owned) bytes.i32(36, 1);
    return bytes;
}

Bytes withNames(Bytes bytes) {
    const std::string medium = "Default", preset = "default";
    for (std::size_t i = 0; i < medium.size(); ++i) bytes.at(56 + i) = static_cast<std::uint8_t>(medium[i]);
    for (std::size_t i = 0; i < preset.size(); ++i) bytes.at(120 + i) = static_cast<std::uint8_t>(preset[i]);
    return bytes;
}

TEST_F(PictureOpsFileTest, BothClassesRoundTripWithTheirFieldsAfterTheBasesBody) {
    auto* resize = new RESIZE_PIC_OP;
    resize->setSize(640, -480, 300);
    auto* rotate = new ROTATE_PIC_OP;
    rotate->setAngle(-10);
    rotate->addAngle(30);
    rotate->setLinksOwned(TRUE);
    auto* fresh = new ROTATE_PIC_OP;
    const std::vector<std::int32_t> ids = writeObjects("ops.q418", {resize, rotate, fresh});

    struct CASE {
        std::int32_t id;
        Otype class_id;
        Bytes golden;
    } cases[] = {
        {ids[0], RESIZE_PIC_OP::CLASS_ID,
         withNames(baseStoredBytes(212, false).i32(200, 640).i32(204, -480).i32(208, 300).bytes())},
        {ids[1], ROTATE_PIC_OP::CLASS_ID, withNames(baseStoredBytes(204, true).i32(200, 20).bytes())},
        {ids[2], ROTATE_PIC_OP::CLASS_ID, withNames(baseStoredBytes(204, false).bytes())},
    };
    PERS_OBJECT_FILE* file = reopen();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        PERS_OBJECT* object = nullptr;
        file->viewObject(c.id, &object);
        ASSERT_NO_FAILURE();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->viewClassId(), c.class_id);
        EXPECT_EQ(storedBody(object), c.golden);
        std::int32_t link = -1;
        for (int slot = 2; slot <= 4; ++slot) {
            file->viewLink(c.id, slot, &link);
            EXPECT_EQ(link, 0) << "link " << slot;
        }
    }
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    auto* loaded = dynamic_cast<RESIZE_PIC_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewWidth(), 640);
    EXPECT_EQ(loaded->viewHeight(), -480);
    EXPECT_EQ(loaded->viewResolution(), 300);
    EXPECT_EQ(loaded->viewKind(), 221);
    EXPECT_TRUE(loaded->isWholePicture() && loaded->isRecordable() && loaded->modifiesPicture());
    file->viewObject(ids[1], &object);
    auto* turned = dynamic_cast<ROTATE_PIC_OP*>(object);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->viewAngle(), 20);
    EXPECT_EQ(turned->viewKind(), OP_KIND_ROTATE_PICTURE);
    EXPECT_STREQ(turned->viewOpName(), "Rotate Picture");
    EXPECT_TRUE(turned->isWholePicture());
}

TEST_F(PictureOpsFileTest, CopiesCarryTheFieldsInsideAndOutsideADuplicationPass) {
    auto* stored = new RESIZE_PIC_OP;
    stored->setSize(33, 44, 150);
    stored->setOpacity(0.5f);
    const std::int32_t id = writeObjects("resize.q418", {stored})[0];
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(id, &object);
    auto* source = dynamic_cast<RESIZE_PIC_OP*>(object);
    ASSERT_NE(source, nullptr);

    auto check = [&](BRED_OP* copy) {
        auto* resized = dynamic_cast<RESIZE_PIC_OP*>(copy);
        ASSERT_NE(resized, nullptr);
        EXPECT_NE(resized, source);
        EXPECT_EQ(resized->viewWidth(), 33);
        EXPECT_EQ(resized->viewHeight(), 44);
        EXPECT_EQ(resized->viewResolution(), 150);
        float opacity = 0;
        resized->viewOpacity(&opacity);
        EXPECT_EQ(opacity, 0.5f) << "the base's fields come along";
        EXPECT_TRUE(resized->viewLinksOwned());
    };
    // Outside a pass: a new copy each time.
    BRED_OP* plain = nullptr;
    Boolean is_new = FALSE;
    source->duplicate(nullptr, &plain, &is_new);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(is_new);
    check(plain);
    std::unique_ptr<BRED_OP> plain_owner(plain);
    BRED_OP* without_flag = nullptr;
    source->duplicate(nullptr, &without_flag, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_NE(without_flag, plain);
    std::unique_ptr<BRED_OP> without_flag_owner(without_flag);

    // Inside a pass: the op's copy is made once and handed out again.
    ENTITY_TABLE::create(4);
    BRED_OP* first = nullptr;
    BRED_OP* again = nullptr;
    Boolean first_new = FALSE, again_new = TRUE;
    source->duplicate(nullptr, &first, &first_new);
    source->duplicate(nullptr, &again, &again_new);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(again_new);
    EXPECT_EQ(again, first);
    check(first);
    delete first;

    // The rotation's copy carries its angle.
    ROTATE_PIC_OP rotate;
    rotate.setAngle(-90);
    BRED_OP* turned = nullptr;
    rotate.duplicate(nullptr, &turned, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> turned_owner(turned);
    auto* turned_copy = dynamic_cast<ROTATE_PIC_OP*>(turned);
    ASSERT_NE(turned_copy, nullptr);
    EXPECT_EQ(turned_copy->viewAngle(), -90);
}

TEST_F(PictureOpsFileTest, AnglesAddUpAndOnlyAnotherRotationAddsItsTurn) {
    ROTATE_PIC_OP op;
    EXPECT_EQ(op.viewAngle(), 0);
    op.setAngle(-10);
    op.addAngle(30);
    EXPECT_EQ(op.viewAngle(), 20);
    ROTATE_PIC_OP later;
    later.setAngle(450);
    op.addTurnOf(&later);
    EXPECT_EQ(op.viewAngle(), 470);
    RESIZE_PIC_OP resize;
    resize.setSize(5, 5, 5);
    op.addTurnOf(&resize);
    op.addTurnOf(nullptr);
    EXPECT_EQ(op.viewAngle(), 470);
}

// ---------------------------------------------------------------------------
// Performs

// The w x h pixels of B bytes turned counterclockwise by quarter turns
// (a quarter turn takes the top-left pixel to the bottom-left).
Bytes turned(const Bytes& pixels, int w, int h, std::size_t B, int quarters) {
    Bytes out = pixels;
    for (int q = 0; q < quarters % 4; ++q) {
        Bytes next(out.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&next[(static_cast<std::size_t>(w - 1 - x) * h + y) * B],
                            &out[(static_cast<std::size_t>(y) * w + x) * B], B);
        out.swap(next);
        std::swap(w, h);
    }
    return out;
}

class PictureOpsPerformTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        BRED::last_recorded_was_rotation = FALSE;
    }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        source_.reset();
        source_store_.reset();
        BRED::last_recorded_was_rotation = FALSE;
        SessionScratchTest::TearDown();
    }
    // A w x h picture of the type with random pixels, shown by the
    // controller bred_ and current in the session.
    PICTURE* sourcePicture(int w, int h, Otype type, unsigned seed) {
        bred_.reset();
        source_.reset();
        // Opaque: a picture file keeps its pixels opaque.
        source_bytes_ = randomBytes(static_cast<std::size_t>(w * h) * pixBytesPerPixel[type], seed);
        for (std::size_t i = 0; i < source_bytes_.size(); i += pixBytesPerPixel[type]) source_bytes_[i] = 255;
        source_store_ = storeOf(w, h, type, source_bytes_);
        source_ = std::make_unique<PICTURE>(w, h);
        source_->setDisplayStore(source_store_.get());
        session_->setCurrentPicture(source_.get());
        bred_ = std::make_unique<BRED>(source_.get());
        session_->setCurrentBred(bred_.get());
        return source_.get();
    }
    std::string folderPath() {
        PICTURE_DIRECTORY* dir = nullptr;
        session_->viewCurrentPicDir(&dir);
        EXPECT_NE(dir, nullptr) << pending();
        return dir ? dir->viewPath()->viewString() : std::string();
    }
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }
    // The names the folder gained since before.
    std::vector<std::string> newNames(const std::vector<std::string>& before) {
        std::vector<std::string> added;
        for (const std::string& name : namesIn(folderPath()))
            if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
        return added;
    }
    // The current picture's pixels match the expected w x h pixels.
    ::testing::AssertionResult currentShows(const Bytes& expected, int w, int h, Otype type, const char* name) {
        int rw = 0, rh = 0;
        const Bytes actual = pixelsOf(current()->viewCurrentStore(), type, &rw, &rh);
        const auto B = static_cast<std::int32_t>(pixBytesPerPixel[type]);
        return imagesMatch(GOLDEN_VIEW::of(actual.data(), rw, rh, B), GOLDEN_VIEW::of(expected.data(), w, h, B), 0,
                           name);
    }

    Bytes source_bytes_;
    StorePtr source_store_;
    std::unique_ptr<PICTURE> source_;
    std::unique_ptr<BRED> bred_;
};

// A rotation performed through the controller turns the current picture
// into a new "pic_" file of the folder, which becomes current; the record
// goes on the own list of the picture the controller shows, not into an
// RTOP; a second turn right after joins that record with the summed angle,
// and replaying the record makes the final picture again.
TEST_F(PictureOpsPerformTest, RotationsMakeNewPicturesAndShareOneRecord) {
    constexpr int W = 19, H = 11;
    unsigned seed = 1;
    for (const Otype type : {RGBA8, GRAYA8}) {
        SCOPED_TRACE(type);
        const std::size_t B = pixBytesPerPixel[type];
        PICTURE* source = sourcePicture(W, H, type, ++seed);
        BRED::last_recorded_was_rotation = FALSE;
        std::vector<std::string> before = namesIn(folderPath());
        ROTATE_PIC_OP op;
        op.setAngle(90);
        bred_->perform(&op);
        ASSERT_NO_FAILURE();
        PICTURE* first = current();
        ASSERT_NE(first, source);
        std::vector<std::string> added = newNames(before);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_NE(added[0].find("pic_"), std::string::npos) << added[0];
        EXPECT_TRUE(currentShows(turned(source_bytes_, W, H, B, 1), H, W, type, "quarter"));
        std::vector<BRED_OP*> records = opsOf(source->viewOpList());
        ASSERT_EQ(records.size(), 1u);
        auto* record = dynamic_cast<ROTATE_PIC_OP*>(records[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record, &op);
        EXPECT_EQ(record->viewAngle(), 90);
        EXPECT_TRUE(graphicsOf(*source).empty()) << "no RTOP";
        EXPECT_TRUE(opsOf(first->viewOpList()).empty());
        EXPECT_EQ(op.viewPicture(), nullptr);

        // 450 turns by 90 more: the source half turned.
        before = namesIn(folderPath());
        op.setAngle(450);
        bred_->perform(&op);
        ASSERT_NO_FAILURE();
        PICTURE* second = current();
        ASSERT_NE(second, first);
        EXPECT_EQ(newNames(before).size(), 1u);
        EXPECT_TRUE(currentShows(turned(source_bytes_, W, H, B, 2), W, H, type, "half"));
        records = opsOf(source->viewOpList());
        ASSERT_EQ(records.size(), 1u) << "one record for both turns";
        EXPECT_EQ(record->viewAngle(), 540);
        EXPECT_EQ(op.viewAngle(), 450);
        EXPECT_TRUE(graphicsOf(*source).empty());

        // The record replayed with the source current: the half turn again,
        // in a picture of its own.
        session_->setCurrentPicture(source);
        record->replayOn(source);
        ASSERT_NO_FAILURE();
        EXPECT_NE(current(), source);
        EXPECT_NE(current(), second);
        EXPECT_TRUE(currentShows(turned(source_bytes_, W, H, B, 2), W, H, type, "replayed"));
    }
}

// A resize through the controller: the current picture becomes a new file
// of the folder holding the store's own scale; a selected region is dropped
// first, so the record goes on the picture's list and makes no lens.
TEST_F(PictureOpsPerformTest, AResizeMatchesTheStoresScale) {
    for (const Otype type : {RGBA8, GRAYA8}) {
        SCOPED_TRACE(type);
        PICTURE* source = sourcePicture(13, 7, type, 20 + type);
        source->viewSelection()->setRegion(
            REGION::create(RECTANGLE::create(LONG_POINT(1, 1), LONG_POINT(5, 5)), "test"));
        ASSERT_EQ(source->viewSelection()->viewMode(), SELECTION_REGION);
        const std::vector<std::string> before = namesIn(folderPath());
        RESIZE_PIC_OP op;
        op.setSize(26, 14, 150);
        bred_->perform(&op);
        ASSERT_NO_FAILURE();
        ASSERT_NE(current(), source);
        const std::vector<std::string> added = newNames(before);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_NE(added[0].find("pic_"), std::string::npos);
        StorePtr reference(FAST_RASTER::make("test"));
        source_store_->scale(2.0f, 2.0f, reference.get(), 0, nullptr);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const Bytes expected = pixelsOf(reference.get(), type, &rw, &rh);
        ASSERT_EQ(rw, 26);
        ASSERT_EQ(rh, 14);
        EXPECT_TRUE(currentShows(expected, 26, 14, type, "resized"));
        float resolution = 0.0f;
        current()->viewResolution(&resolution);
        EXPECT_EQ(resolution, 150.0f);
        const std::vector<BRED_OP*> records = opsOf(source->viewOpList());
        ASSERT_EQ(records.size(), 1u);
        auto* record = dynamic_cast<RESIZE_PIC_OP*>(records[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->viewWidth(), 26);
        EXPECT_EQ(record->viewResolution(), 150);
        EXPECT_EQ(source->viewSelection()->viewMode(), SELECTION_NONE);
        EXPECT_TRUE(graphicsOf(*source).empty()) << "no lens";
    }
}

// A width or height of 0 (an unset resize) is refused before a name is
// made: no file, no record, the current picture unchanged.
TEST_F(PictureOpsPerformTest, AnEmptySizeIsRefusedWithoutLeavingAFile) {
    PICTURE* source = sourcePicture(8, 8, RGBA8, 3);
    const std::vector<std::string> before = namesIn(folderPath());
    const std::int32_t sizes[][2] = {{0, 8}, {8, 0}, {0, 0}, {-3, 8}};
    for (const auto& size : sizes) {
        RESIZE_PIC_OP op;
        op.setSize(size[0], size[1], 72);
        bred_->perform(&op);
        EXPECT_STREQ(statusLocation(), "RESIZE_PIC_OP::_perform(  )");
        EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE) << size[0] << "x" << size[1];
        // performOn directly as well.
        op.performOn(bred_.get());
        EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE);
    }
    EXPECT_EQ(namesIn(folderPath()), before);
    EXPECT_EQ(current(), source);
    EXPECT_TRUE(opsOf(source->viewOpList()).empty());
    EXPECT_TRUE(session_->viewAdoptedPictures().empty());

    // Without a current picture: refused, nothing written either.
    session_->setCurrentPicture(nullptr);
    ROTATE_PIC_OP rotate;
    rotate.setAngle(90);
    rotate.performOn(bred_.get());
    EXPECT_STREQ(statusLocation(), "ROTATE_PIC_OP::_perform(  )");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(namesIn(folderPath()), before);
}

// performOn works on the session's current picture whatever controller it
// is handed (none included), and records nothing itself.
TEST_F(PictureOpsPerformTest, PerformOnIgnoresItsController) {
    constexpr int W = 6, H = 4;
    PICTURE other(10, 10);
    BRED elsewhere(&other);
    BRED* const controllers[] = {&elsewhere, nullptr};
    for (BRED* controller : controllers) {
        PICTURE* source = sourcePicture(W, H, RGBA8, 5);
        ROTATE_PIC_OP op;
        op.setAngle(-90);
        op.performOn(controller);
        ASSERT_NO_FAILURE();
        ASSERT_NE(current(), source);
        EXPECT_TRUE(currentShows(turned(source_bytes_, W, H, 4, 3), H, W, RGBA8, "clockwise"));
        EXPECT_TRUE(opsOf(source->viewOpList()).empty());
        EXPECT_TRUE(opsOf(other.viewOpList()).empty());
        EXPECT_EQ(op.viewPicture(), nullptr);
    }
}

// The perform takes the source's undo checkpoint before the record: undo
// takes the record back, redo brings it again with its angle; a turn joined
// to the record is undone to the earlier angle.
TEST_F(PictureOpsPerformTest, UndoAndRedoTakeTheRecordBackAndAgain) {
    PICTURE* source = sourcePicture(6, 4, RGBA8, 8);
    ROTATE_PIC_OP op;
    op.setAngle(270);
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(opsOf(source->viewOpList()).size(), 1u);
    Boolean done = FALSE;
    source->undo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    EXPECT_TRUE(opsOf(source->viewOpList()).empty());
    source->redo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    const std::vector<BRED_OP*> records = opsOf(source->viewOpList());
    ASSERT_EQ(records.size(), 1u);
    auto* record = dynamic_cast<ROTATE_PIC_OP*>(records[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->viewAngle(), 270);

    // A turn joined to that record is taken back to the earlier angle.
    op.setAngle(90);
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    auto angles = [&] {
        std::vector<std::int32_t> out;
        for (BRED_OP* entry : opsOf(source->viewOpList()))
            if (auto* turn = dynamic_cast<ROTATE_PIC_OP*>(entry)) out.push_back(turn->viewAngle());
        return out;
    };
    EXPECT_EQ(angles(), std::vector<std::int32_t>{360});
    source->undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(angles(), std::vector<std::int32_t>{270});
    source->redo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(angles(), std::vector<std::int32_t>{360});
}

// After a rotation recorded on one picture, a rotation of another picture
// whose list ends with a resize gets an entry of its own.
TEST_F(PictureOpsPerformTest, ATurnAfterATurnOfAnotherPictureIsNotLost) {
    PICTURE* source = sourcePicture(5, 3, RGBA8, 6);
    RESIZE_PIC_OP resize;
    resize.setSize(10, 6, 72);
    bred_->perform(&resize);
    ASSERT_NO_FAILURE();
    BRED::last_recorded_was_rotation = TRUE;  // a turn recorded elsewhere just before
    session_->setCurrentPicture(source);
    ROTATE_PIC_OP rotate;
    rotate.setAngle(180);
    bred_->perform(&rotate);
    ASSERT_NO_FAILURE();
    const std::vector<BRED_OP*> records = opsOf(source->viewOpList());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->viewKind(), RESIZE_PIC_OP::KIND);
    auto* turn = dynamic_cast<ROTATE_PIC_OP*>(records[1]);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->viewAngle(), 180);
    EXPECT_EQ(dynamic_cast<RESIZE_PIC_OP*>(records[0])->viewWidth(), 10);
}

// The Rotate Image dialog: 0 does nothing, a negative angle is stored plus
// 360, and the session's one rotation op is performed through the current
// controller under the dialog's progress text.
TEST_F(PictureOpsPerformTest, TheDialogSkipsZeroAndStoresNegativeAnglesPlus360) {
    constexpr int W = 7, H = 5;
    PICTURE* source = sourcePicture(W, H, RGBA8, 7);
    const std::vector<std::string> before = namesIn(folderPath());
    rotatePictureFromDialog(0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(current(), source);
    EXPECT_EQ(namesIn(folderPath()), before);
    EXPECT_EQ(session_->progress_displays_begun, 0);

    rotatePictureFromDialog(-90);
    ASSERT_NO_FAILURE();
    ROTATE_PIC_OP* op = nullptr;
    session_->viewRotatePicOp(&op);
    ASSERT_NE(op, nullptr);
    ROTATE_PIC_OP* again = nullptr;
    session_->viewRotatePicOp(&again);
    EXPECT_EQ(again, op) << "one op for the session";
    EXPECT_EQ(op->viewAngle(), 270);
    EXPECT_NE(current(), source);
    EXPECT_TRUE(currentShows(turned(source_bytes_, W, H, 4, 3), H, W, RGBA8, "dialog"));
    EXPECT_GE(session_->progress_displays_begun, 1);
    EXPECT_EQ(session_->progress_displays_open, 0);
    const std::vector<BRED_OP*> records = opsOf(source->viewOpList());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(dynamic_cast<ROTATE_PIC_OP*>(records[0])->viewAngle(), 270);
}

}  // namespace
