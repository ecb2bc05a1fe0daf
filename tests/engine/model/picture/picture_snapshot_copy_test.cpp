// A picture file made from one snapshot of another picture, a picture moved
// onto the checkpoint it shows (its open version), Revert from an older
// snapshot, and the picture directory's snapshot save: pixels compared
// exactly with a plain reference after the file is read back by a new
// picture, the source file compared byte for byte, and the failures that
// must leave no file behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"
#include "platform/file_io.h"
#include "support/file_test.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

const BBOX COPY_FIRST_LENS(5, 4, 40, 30), COPY_SECOND_LENS(10, 20, 60, 45), COPY_THIRD_LENS(0, 33, 69, 49);

class PictureSnapshotCopyTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        source_.reset();
        StoredInvertPictureTest::TearDown();
    }

    std::string pathOf(const std::string& name) { return folder_ / name; }

    // The source: random pixels; snapshot A with the first lens, B with the
    // second one too, and the third lens in the newest state; saved.
    PICTURE& makeSource(Boolean current_in_file) {
        const std::string text = pathOf("source.vtl");
        VL_PATH path(text.c_str());
        source_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*source_, current_in_file, 5);
        EXPECT_NO_FAILURE();
        const BBOX lenses[] = {COPY_FIRST_LENS, COPY_SECOND_LENS, COPY_THIRD_LENS};
        const char* names[] = {"A", "B"};
        for (int i = 0; i < 3; ++i) {
            addInvertingLens(*source_, lenses[i]);
            source_->revertToCurrent(TRUE);
            if (i < 2) source_->snapshot(names[i]);
            EXPECT_NO_FAILURE();
        }
        return *source_;
    }

    // The pixels with the first `lenses` lenses applied.
    static Pixels reference(int lenses) {
        Pixels pixels = opaquePixels(std::size_t{W} * H, 5);
        const BBOX boxes[] = {COPY_FIRST_LENS, COPY_SECOND_LENS, COPY_THIRD_LENS};
        for (int i = 0; i < lenses; ++i) invertReference(pixels, boxes[i]);
        return pixels;
    }

    // A new picture reads the file at the path: its pixels, records,
    // checkpoints and graphic count.
    struct READ_BACK {
        Pixels pixels;
        std::vector<std::string> records, checkpoints;
        std::size_t graphics = 0;
    };
    READ_BACK readBack(const std::string& text) {
        READ_BACK out;
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        EXPECT_NO_FAILURE();
        if (statusFailed()) return out;
        out.pixels = pixels(picture);
        out.records = recordNames(picture);
        out.checkpoints = checkpointNames(picture);
        out.graphics = graphicsOf(picture).size();
        picture.close(FALSE);
        EXPECT_NO_FAILURE();
        return out;
    }

    std::unique_ptr<PICTURE> source_;
};

// Each snapshot of the source, with its current store in the file or in a
// scratch store, copied to a file of its own: the copy holds that state's
// pixels and graphics, one version and one "Current" record, also when read
// back; the source file is untouched.
TEST_F(PictureSnapshotCopyTest, TheCopyHoldsTheSnapshotAlone) {
    struct CASE {
        const char* snapshot;
        int lenses;
    };
    const CASE cases[] = {{"A", 1}, {"B", 2}, {"Current", 3}};
    int n = 0;
    for (Boolean in_file : {TRUE, FALSE}) {
        PICTURE& source = makeSource(in_file);
        ASSERT_NO_FAILURE();
        const std::string source_bytes = readFileBytes(pathOf("source.vtl"));
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.snapshot) + (in_file ? " in file" : " scratch"));
            const std::string target = pathOf("copy" + std::to_string(n++) + ".vtl");
            VL_PATH path(target.c_str());
            {
                PICTURE copy(&path, 0.0);
                copy.create(&source, c.snapshot);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(copy.isDiscardOnClose());
                EXPECT_TRUE(copy.isAtLatestCkpt());
                EXPECT_EQ(copy.viewSnapshotStore(), nullptr);
                EXPECT_EQ(recordNames(copy), (std::vector<std::string>{"Current"}));
                EXPECT_TRUE(checkpointNames(copy).empty());
                EXPECT_EQ(graphicsOf(copy).size(), static_cast<std::size_t>(c.lenses));
                EXPECT_TRUE(same(pixels(copy), reference(c.lenses), std::string("copy_") + c.snapshot));
                copy.revertToCurrent(TRUE);
                copy.close(FALSE);
                ASSERT_NO_FAILURE();
            }
            const READ_BACK back = readBack(target);
            EXPECT_TRUE(same(back.pixels, reference(c.lenses), std::string("copy_read_") + c.snapshot));
            EXPECT_EQ(back.records, (std::vector<std::string>{"Current"}));
            EXPECT_TRUE(back.checkpoints.empty());
            EXPECT_EQ(back.graphics, static_cast<std::size_t>(c.lenses));
            EXPECT_TRUE(readFileBytes(pathOf("source.vtl")) == source_bytes);
        }
        // The source still stands at its newest state with its snapshots.
        EXPECT_TRUE(source.isAtLatestCkpt());
        EXPECT_EQ(recordNames(source), (std::vector<std::string>{"A", "B", "Current"}));
        EXPECT_TRUE(same(pixels(source), reference(3), "source_after"));
        source_.reset();
        std::filesystem::remove(pathOf("source.vtl"));
    }
}

// Refusals and failures part way: nothing at the target afterwards (or the
// file that was there, byte for byte), the source file byte-identical, and
// the picture object can be used again.
TEST_F(PictureSnapshotCopyTest, AFailedCopyLeavesNoFileAndTheSourceAsItWas) {
    PICTURE& source = makeSource(TRUE);
    ASSERT_NO_FAILURE();
    const std::string source_bytes = readFileBytes(pathOf("source.vtl"));
    const std::string existing = pathOf("existing.vtl");
    writeFileBytes(existing, "not a picture");
    struct CASE {
        const char* what;
        std::string target;
        const char* snapshot;
        Status_Code code;
    };
    const CASE cases[] = {
        {"a snapshot the source does not hold", pathOf("missing.vtl"), "Z", SM_FILE_NO_SUCH_VERSION},
        {"a file at the target", existing, "A", SM_FILE_EXISTS},
        {"the source's own path", pathOf("source.vtl"), "A", SM_FILE_EXISTS},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const bool was_there = fileExists(c.target);
        const std::string before = was_there ? readFileBytes(c.target) : std::string();
        VL_PATH path(c.target.c_str());
        PICTURE copy(&path, 0.0);
        copy.create(&source, c.snapshot);
        EXPECT_EQ(statusCode(), c.code);
        clearError();
        EXPECT_EQ(fileExists(c.target), was_there);
        if (was_there) {
            EXPECT_TRUE(readFileBytes(c.target) == before);
        }
        EXPECT_FALSE(fileExists(PICTURE::makingPath(&path).viewString()));
        EXPECT_TRUE(readFileBytes(pathOf("source.vtl")) == source_bytes);
        EXPECT_EQ(copy.viewOpenCount(), 0);
        // The same object makes the copy once the cause is gone.
        if (!was_there) {
            copy.create(&source, "A");
            EXPECT_NO_FAILURE();
            EXPECT_TRUE(same(pixels(copy), reference(1), "copy_after_failure"));
            copy.remove();
            EXPECT_NO_FAILURE();
        }
    }
    EXPECT_TRUE(same(pixels(source), reference(3), "source_after_failures"));

    // A write failing as on a full volume at every stage of the creation:
    // no file at the target, or the whole copy.
    int failed = 0, made = 0;
    for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144}) {
        SCOPED_TRACE("write " + std::to_string(n) + " fails");
        const std::string target = pathOf("full" + std::to_string(n) + ".vtl");
        VL_PATH path(target.c_str());
        PICTURE copy(&path, 0.0);
        platform::setFailingWrite(n);
        copy.create(&source, "B");
        platform::setFailingWrite(0);
        if (statusFailed()) {
            ++failed;
            clearError();
            EXPECT_FALSE(fileExists(target));
            EXPECT_FALSE(fileExists(PICTURE::makingPath(&path).viewString()));
            EXPECT_EQ(copy.viewOpenCount(), 0);
        } else {
            ++made;
            EXPECT_TRUE(same(pixels(copy), reference(2), "copy_full_volume"));
            copy.remove();
            EXPECT_NO_FAILURE();
        }
        EXPECT_TRUE(readFileBytes(pathOf("source.vtl")) == source_bytes);
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(made, 0);
}

// The source moved onto snapshot A, whose checkpoint becomes its open
// version: B and the newest state go, A's record stays with "Current" after
// it, the current store shows A; the file read back says the same. Revert
// from an older snapshot goes back to the newest state first.
TEST_F(PictureSnapshotCopyTest, ConvertingAndRevertingFromAnOlderSnapshot) {
    PICTURE& source = makeSource(TRUE);
    ASSERT_NO_FAILURE();
    source.shiftToSnapshot("B", FALSE);
    ASSERT_NO_FAILURE();
    source.revertToCurrent(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(source.isAtLatestCkpt());
    EXPECT_EQ(source.viewSnapshotStore(), nullptr);
    EXPECT_TRUE(same(pixels(source), reference(3), "reverted_to_newest"));
    EXPECT_EQ(recordNames(source), (std::vector<std::string>{"A", "B", "Current"}));

    // A name the store does not hold: refused before anything is unloaded.
    source.shiftToSnapshot("Z", FALSE);
    EXPECT_EQ(statusCode(), SM_FILE_NO_SUCH_VERSION);
    EXPECT_STREQ(statusMessage(), "The version name Z does not exist");
    clearError();
    EXPECT_TRUE(source.isAtLatestCkpt());
    EXPECT_EQ(graphicsOf(source).size(), 3u);
    EXPECT_NE(source.viewSelection(), nullptr);

    source.shiftToSnapshot("A", FALSE);
    ASSERT_NO_FAILURE();
    source.convertToOpenVersion();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(source.isAtLatestCkpt());
    EXPECT_STREQ(source.viewStore()->viewViewedName(), SM_OPEN_VERSION);
    EXPECT_EQ(source.viewSnapshotStore(), nullptr);
    EXPECT_EQ(recordNames(source), (std::vector<std::string>{"A", "Current"}));
    EXPECT_EQ(checkpointNames(source), (std::vector<std::string>{"A"}));
    EXPECT_EQ(graphicsOf(source).size(), 1u);
    EXPECT_TRUE(same(pixels(source), reference(1), "converted"));
    // On the open version it does nothing.
    source.convertToOpenVersion();
    EXPECT_NO_FAILURE();
    source.revertToCurrent(TRUE);
    source.close(FALSE);
    ASSERT_NO_FAILURE();
    const READ_BACK back = readBack(pathOf("source.vtl"));
    EXPECT_TRUE(same(back.pixels, reference(1), "converted_read"));
    EXPECT_EQ(back.records, (std::vector<std::string>{"A", "Current"}));
    EXPECT_EQ(back.checkpoints, (std::vector<std::string>{"A"}));
    EXPECT_EQ(back.graphics, 1u);
}

// The directory's snapshot save: a closed cached picture of the target is
// replaced by the new one, which is returned closed with an element; an
// open one, or the source's own path, refuses and writes nothing.
TEST_F(PictureSnapshotCopyTest, TheDirectorySavesASnapshotAsAPicture) {
    PICTURE& source = makeSource(TRUE);
    ASSERT_NO_FAILURE();
    const std::string source_bytes = readFileBytes(pathOf("source.vtl"));
    std::string folder_text = folder_.path();
    if (folder_text.back() != '/') folder_text += '/';
    VL_PATH folder_path(folder_text.c_str());
    PICTURE_DIRECTORY dir(&folder_path);
    PICTURE_CACHE* cache = pictureCacheOfSession();
    ASSERT_NE(cache, nullptr);

    const std::string target = pathOf("saved.vtl");
    VL_PATH target_path(target.c_str());
    // A blank picture the cache made for the path; the save replaces it (the
    // new one may come back at the freed one's address, so only what it
    // holds tells them apart).
    PICTURE* stale = nullptr;
    Boolean created = FALSE;
    cache->getByPath(target.c_str(), &stale, &created, 0, 0);
    ASSERT_TRUE(created);

    PICTURE* saved = nullptr;
    dir.convertSnapshotToPicture(&target_path, &source, "B", &saved);
    ASSERT_NO_FAILURE();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->viewOpenCount(), 0);
    EXPECT_FALSE(saved->isDiscardOnClose());
    PICTURE* found = nullptr;
    Boolean is_found = FALSE;
    cache->find(target.c_str(), &found, &is_found);
    EXPECT_TRUE(is_found);
    EXPECT_EQ(found, saved);
    ELEMENT_LIST* elements = nullptr;
    dir.viewElements(&elements);
    ASSERT_NE(elements, nullptr);
    ELEMENT* element = nullptr;
    Boolean any = FALSE;
    elements->viewFirst(&element, &any);
    ASSERT_TRUE(any);
    EXPECT_STREQ(element->viewName(), "saved.vtl");
    EXPECT_EQ(element->viewType(), ELEMENT_PICTURE);
    const READ_BACK back = readBack(target);
    EXPECT_TRUE(same(back.pixels, reference(2), "directory_saved"));
    EXPECT_EQ(back.records, (std::vector<std::string>{"Current"}));

    // Refusals: the saved picture open, and the source's own path.
    saved->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    const std::string saved_bytes = readFileBytes(target);
    for (const std::string& path : {target, pathOf("source.vtl")}) {
        SCOPED_TRACE(path);
        VL_PATH p(path.c_str());
        PICTURE* out = nullptr;
        dir.convertSnapshotToPicture(&p, &source, "A", &out);
        EXPECT_EQ(statusCode(), OS_FILE_ALREADY_OPEN);
        EXPECT_STREQ(statusMessage(), "File is already open");
        clearError();
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(readFileBytes(target) == saved_bytes);
    EXPECT_TRUE(readFileBytes(pathOf("source.vtl")) == source_bytes);
    saved->close(FALSE);
    ASSERT_NO_FAILURE();
}

}  // namespace
