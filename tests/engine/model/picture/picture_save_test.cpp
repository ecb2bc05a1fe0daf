// Save As of a picture on its own file: the target read back by a new
// session, the source left as it was, the targets refused, a full volume
// during the copy, and kills and power cuts at every step of a save over an
// existing picture file, of pictures saved as they were opened and of
// pictures with edits pending in their current store and in their objects
// (run in child processes, as in picture_power_loss_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/file_io.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_file_reader.h"
#include "support/picture_pixels.h"
#include "support/power_loss.h"
#include "support/session_test.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"

namespace {

// Crash points taken at random from a save's events by default.
constexpr std::size_t SAVE_SAMPLED_POINTS = 6;

// The pending edits of an edited save: random pixels written into the
// current store, and a lens inverting a box that overlaps them.
const BBOX SAVE_EDIT_BOX(2, 2, 50, 45);
const BBOX SAVE_LENS_BOX(30, 10, 65, 40);

// A Save As over an existing picture file: the source's current store in
// the file or in a scratch store, kept there by the save or not, and the
// picture saved as it was opened or with edits pending.
struct SAVE_CASE {
    const char* name;
    Boolean in_file, keep;
    bool edited;
};

// What a new opener of a picture file finds: the boxes of its lenses and
// the pixels it shows (opened for editing, as the editor opens it: pixels
// that the file does not stamp as its graphics' are replayed first).
struct SEEN_SAVED_FILE {
    Status_Code code = 0;
    std::vector<BBOX> lenses;
    std::vector<std::uint8_t> pixels;

    bool operator==(const SEEN_SAVED_FILE&) const = default;
};

}  // namespace

class PictureSaveTest : public StoredInvertPictureTest {
protected:
    // A picture file of random pixels (seed) at the path, closed.
    void makeFile(const std::string& text, unsigned seed, Boolean current_in_file = TRUE) {
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        createFromRandom(picture, current_in_file, seed);
        ASSERT_NO_FAILURE();
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }

    // A save with the n-th write from now failing as on a full volume: TRUE
    // when it worked; a failure is cleared.
    static bool saveFailingAt(PICTURE& picture, const std::string& target_text, int n) {
        VL_PATH target(target_text.c_str());
        platform::setFailingWrite(n);
        picture.saveAs(&target, TRUE);
        platform::setFailingWrite(0);
        const bool saved = !statusFailed();
        clearError();
        return saved;
    }

    // The picture file at the path, opened anew, shows the expected pixels;
    // it is closed again.
    static void expectReopensTo(const std::string& path_text, const std::vector<std::uint8_t>& expected,
                                const std::string& name) {
        VL_PATH path(path_text.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(pixels(picture), expected, name));
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }

    // A source and an existing target of other pixels, both closed: their
    // bytes, and what a reader finds in each.
    struct SAVE_OVER {
        std::string source_text, target_text;
        std::map<std::string, std::string> files;
        PICTURE_FILE_CONTENT old_content, new_content;
    };
    SAVE_OVER prepareSaveOver(Boolean in_file = TRUE) {
        SAVE_OVER s{folder_ / "source.vtl", folder_ / "target.vtl", {}, {}, {}};
        makeFile(s.source_text, 3, in_file);
        makeFile(s.target_text, 4);
        s.files = {{"source.vtl", readFileBytes(s.source_text)}, {"target.vtl", readFileBytes(s.target_text)}};
        s.old_content = readPictureFile(s.target_text);
        s.new_content = readPictureFile(s.source_text);
        return s;
    }

    // The source opened as the case says, with its edits made when it has
    // them; shown: the pixels it then shows.
    static void openForSave(PICTURE& picture, const SAVE_CASE& c, std::vector<std::uint8_t>* shown = nullptr) {
        picture.setCurrentStoreInFile(c.in_file);
        picture.open(FALSE, FALSE);
        if (statusFailed()) return;
        if (c.edited) {
            picture.softCommit();
            edit(picture, SAVE_EDIT_BOX, 31);
            addInvertingLens(picture, SAVE_LENS_BOX);
        }
        if (shown && !statusFailed()) *shown = pixels(picture);
    }

    // The boxes of the picture's lenses, in list order.
    static std::vector<BBOX> lensBoxes(PICTURE& picture) {
        std::vector<BBOX> boxes;
        LENS_LIST* lenses = nullptr;
        picture.viewLensList(&lenses);
        LENS* lens = nullptr;
        Boolean found = FALSE;
        if (lenses) {
            for (lenses->viewFirst(&lens, &found); found && lens; lenses->viewNext(&lens, &found))
                boxes.push_back(lens->viewRegionBox());
        }
        return boxes;
    }

    // The picture file at the path opened anew (see SEEN_SAVED_FILE); a
    // failure is answered in code and cleared.
    static SEEN_SAVED_FILE reopenSaved(const std::string& text) {
        SEEN_SAVED_FILE seen;
        {
            VL_PATH path(text.c_str());
            PICTURE picture(&path, 0.0);
            picture.open(FALSE, FALSE);
            if (!statusFailed()) {
                seen.lenses = lensBoxes(picture);
                seen.pixels = pixels(picture);
            }
            if (!statusFailed()) picture.close(FALSE);
            seen.code = statusFailed() ? statusCode() : 0;
            clearError();
        }
        clearError();
        return seen;
    }

    // The crash points of a save of that many events: every one with
    // GLIMMORA_POWER_CUT_EVERY_EVENT set (or every asked), else a seeded
    // choice, always with the first and the one after the save.
    static std::vector<int> savePoints(int events, unsigned salt, bool every) {
        std::vector<int> points;
        if (every || std::getenv("GLIMMORA_POWER_CUT_EVERY_EVENT")) {
            for (int k = 0; k <= events; ++k) points.push_back(k);
            return points;
        }
        std::mt19937 choose(static_cast<unsigned>(events) * 31u + salt);
        points = {0, events};
        while (points.size() < SAVE_SAMPLED_POINTS + 2)
            points.push_back(static_cast<int>(choose() % static_cast<unsigned>(events)));
        std::sort(points.begin(), points.end());
        return points;
    }

    // A Save As of the case over an existing picture file, stopped before
    // each of its crash points in each of the ways given (the cut's kinds):
    // the target reopens as its old picture or as the new one, by its
    // pixels and its lenses, and the source keeps every byte. Saved as it
    // was opened, the target's full store and root also read back as the
    // old file's or the source's.
    void stopSaveEverywhere(const SAVE_CASE& c, const std::vector<POWER_CUT_WAY>& ways, bool every_event);
};

void PictureSaveTest::stopSaveEverywhere(const SAVE_CASE& c, const std::vector<POWER_CUT_WAY>& ways,
                                         bool every_event) {
    SCOPED_TRACE(c.name);
    const std::string folder_text = folder_.path();
    restoreFolder(folder_text, {});
    const SAVE_OVER over = prepareSaveOver(c.in_file);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> source_pixels = [&] {
        VL_PATH path(over.source_text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(c.in_file);
        picture.open(FALSE, FALSE);
        std::vector<std::uint8_t> got = pixels(picture);
        picture.close(FALSE);
        return got;
    }();
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> shown;
    const POWER_LOSS_RUN run = [&](const POWER_LOSS_ARM& arm) {
        VL_PATH path(over.source_text.c_str());
        PICTURE picture(&path, 0.0);
        openForSave(picture, c, &shown);
        VL_PATH target(over.target_text.c_str());
        arm();
        picture.saveAs(&target, c.keep);
    };
    const SEEN_SAVED_FILE old_seen = reopenSaved(over.target_text);
    ASSERT_EQ(old_seen.code, 0);
    ASSERT_TRUE(old_seen.lenses.empty());

    // Once whole: the new picture at the target, every change synced.
    restoreFolder(folder_text, over.files);
    int unsynced = -1;
    const int events = countPowerLossEvents(folder_text, run, &unsynced);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(unsynced, 0) << "the save returned with changes not yet synced";
    ASSERT_GT(events, 0);
    const SEEN_SAVED_FILE new_seen = reopenSaved(over.target_text);
    ASSERT_EQ(new_seen.code, 0);
    ASSERT_NE(new_seen, old_seen);
    const PICTURE_FILE_CONTENT saved_content = readPictureFile(over.target_text);
    ASSERT_NO_FAILURE();
    if (c.edited) {
        EXPECT_EQ(new_seen.lenses, std::vector<BBOX>{SAVE_LENS_BOX});
        // The pixels go into the file with its current store: when the
        // store stays a scratch one the file replays its graphics instead.
        if (c.in_file || c.keep) {
            EXPECT_TRUE(same(new_seen.pixels, shown, "saved_edited_picture"));
        }
        EXPECT_NE(new_seen.pixels, source_pixels);
    } else {
        EXPECT_TRUE(new_seen.lenses.empty());
        EXPECT_TRUE(same(new_seen.pixels, source_pixels, "saved_picture"));
        EXPECT_EQ(saved_content, over.new_content);
    }

    int as_old = 0, as_new = 0;
    for (int k : savePoints(events, (c.in_file ? 5u : 11u) + (c.keep ? 0u : 2u) + (c.edited ? 17u : 0u), every_event)) {
        for (std::size_t v = 0; v < ways.size(); ++v) {
            SCOPED_TRACE(std::string("stopped before event ") + std::to_string(k + 1) + ", " + ways[v].name);
            restoreFolder(folder_text, over.files);
            const std::uint64_t seed = static_cast<std::uint64_t>(k) * 7919u + v;
            ASSERT_EQ(runWithPowerCut(folder_text, k, ways[v].kind, seed, run), platform::POWER_CUT_EXIT_CODE);
            const PICTURE_FILE_CONTENT found = readPictureFile(over.target_text);
            const Status_Code code = statusFailed() ? statusCode() : 0;
            clearError();
            EXPECT_EQ(code, 0);
            const SEEN_SAVED_FILE seen = reopenSaved(over.target_text);
            if (seen == old_seen) {
                ++as_old;
                EXPECT_EQ(found, over.old_content);
            } else if (seen == new_seen) {
                ++as_new;
                EXPECT_EQ(found, saved_content);
            } else {
                ADD_FAILURE() << "the target is neither its old picture nor the saved one: code " << seen.code << ", "
                              << seen.lenses.size() << " lenses, pixels "
                              << (seen.pixels == source_pixels ? "the source's as last saved" : "others");
            }
            EXPECT_EQ(readFileBytes(over.source_text), over.files.at("source.vtl"));
        }
    }
    std::printf("save as, %s: %d events: old %d, new %d\n", c.name, events, as_old, as_new);
    EXPECT_GT(as_old, 0);
    EXPECT_GT(as_new, 0);
}

// A picture opened from its file, edited behind a soft commit and saved
// over an existing file, for both places of its current store and both
// values of keep_current_store; then edited again and made permanent. The
// current store ends in the file when kept (a scratch one moved in), in a
// scratch store when not (an in-file one moved out after the saved pixels
// reached the file). A new session reads at the target what the file holds:
// the second edit when the store ended in the file, else the pixels the
// save wrote (the created ones when the store was never in the file). The
// source file keeps every byte and nothing is left beside the target.
TEST_F(PictureSaveTest, TheCurrentStoreGoesWhereTheSaveSaysAndReadsBack) {
    enum Expect { CREATED, EDITED, SECOND };
    struct CASE {
        Boolean in_file, keep;
        Boolean in_file_after;
        Expect read_back;
    };
    const CASE cases[] = {
        {TRUE, TRUE, TRUE, SECOND},
        {TRUE, FALSE, FALSE, EDITED},
        {FALSE, TRUE, TRUE, SECOND},
        {FALSE, FALSE, FALSE, CREATED},
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = std::string(c.in_file ? "in file" : "scratch") + (c.keep ? ", kept" : ", not kept");
        SCOPED_TRACE(name);
        const std::string source_text = folder_ / ("source" + std::to_string(n) + ".vtl");
        const std::string target_text = folder_ / ("target" + std::to_string(n) + ".vtl");
        ++n;
        makeFile(source_text, 3, c.in_file);
        makeFile(target_text, 4, c.in_file);
        const std::string source_bytes = readFileBytes(source_text);
        std::vector<std::uint8_t> created, edited, second;
        newSession();
        {
            VL_PATH path(source_text.c_str());
            PICTURE picture(&path, 0.0);
            picture.setCurrentStoreInFile(c.in_file);
            picture.open(FALSE, FALSE);
            ASSERT_NO_FAILURE();
            ASSERT_EQ(picture.isCurrentStoreInFile(), c.in_file);
            EXPECT_FALSE(picture.isDiscardOnClose());
            created = pixels(picture);
            picture.softCommit();
            edit(picture, BBOX(2, 2, 50, 45), 31);
            ASSERT_NO_FAILURE();
            edited = pixels(picture);
            VL_PATH target(target_text.c_str());
            picture.saveAs(&target, c.keep);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(std::string(picture.viewStore()->viewPath()->viewString()), target_text);
            EXPECT_EQ(picture.isCurrentStoreInFile(), c.in_file_after);
            EXPECT_TRUE(same(pixels(picture), edited, "saved_picture_" + std::to_string(n)));
            // Edited again, undone, redone and made permanent: it reaches the
            // file only when the current store is there.
            picture.softCommit();
            edit(picture, BBOX(20, 30, 59, 39), 32);
            second = pixels(picture);
            // The store the picture continues on keeps undo levels.
            Boolean done = FALSE;
            picture.undo(&done);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(same(pixels(picture), edited, "undone_after_save_" + std::to_string(n)));
            picture.redo(&done);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(same(pixels(picture), second, "redone_after_save_" + std::to_string(n)));
            picture.revertToCurrent(FALSE);
            ASSERT_NO_FAILURE();
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        EXPECT_EQ(readFileBytes(source_text), source_bytes);
        EXPECT_FALSE(fileExists(target_text + ".creating"));
        newSession();
        const std::vector<std::uint8_t>& expected =
            c.read_back == SECOND ? second : c.read_back == EDITED ? edited : created;
        expectReopensTo(target_text, expected, "target_in_a_new_session_" + std::to_string(n));
    }
}

// A picture made this session is no longer discard-on-close once saved; the
// file the program made for it goes, the target holds the picture.
TEST_F(PictureSaveTest, ANewPictureSavedKeepsItsFileAtTheTargetOnly) {
    const std::string made_text = folder_ / "made.vtl";
    const std::string target_text = folder_ / "named.vtl";
    VL_PATH path(made_text.c_str());
    PICTURE picture(&path, 0.0);
    StorePtr source = storeOf(W, H, RGBA8, opaquePixels(std::size_t{W} * H, 8));
    picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture.isDiscardOnClose());
    const PICTURE_FILE_CONTENT made = readPictureFile(made_text);
    ASSERT_NO_FAILURE();
    VL_PATH target(target_text.c_str());
    picture.saveAs(&target, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture.isDiscardOnClose());
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"named.vtl"});
    EXPECT_EQ(readPictureFile(target_text), made);
    EXPECT_NO_FAILURE();
}

// The picture's own path and the path of another open picture of the cache
// are refused before any byte is written: both files keep every byte,
// nothing is left beside them, and the picture stays on its file. Once the
// other picture is closed, the save goes through: the file is written over
// and the stale cached object of it is dropped.
TEST_F(PictureSaveTest, OwnPathAndAnOpenPicturesPathAreRefused) {
    const std::string own_text = folder_ / "own.vtl";
    const std::string other_text = folder_ / "other.vtl";
    makeFile(own_text, 5);
    makeFile(other_text, 6);
    const std::string own_bytes = readFileBytes(own_text);
    const std::string other_bytes = readFileBytes(other_text);
    VL_PATH own(own_text.c_str());
    PICTURE picture(&own, 0.0);
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    PICTURE_CACHE* cache = nullptr;
    session_->viewPictureCache(&cache);
    ASSERT_NE(cache, nullptr);
    PICTURE* other = nullptr;
    Boolean created = FALSE;
    cache->getByPath(other_text.c_str(), &other, &created);
    ASSERT_TRUE(created);
    other->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    for (const std::string& text : {own_text, other_text}) {
        SCOPED_TRACE(text);
        VL_PATH target(text.c_str());
        picture.saveAs(&target, TRUE);
        EXPECT_EQ(statusCode(), OS_FILE_ALREADY_OPEN);
        clearError();
        EXPECT_EQ(std::string(picture.viewStore()->viewPath()->viewString()), own_text);
    }
    EXPECT_EQ(readFileBytes(own_text), own_bytes);
    EXPECT_EQ(readFileBytes(other_text), other_bytes);
    EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"other.vtl", "own.vtl"}));

    other->close(FALSE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> shown = pixels(picture);
    VL_PATH target(other_text.c_str());
    picture.saveAs(&target, TRUE);
    ASSERT_NO_FAILURE();
    PICTURE* found_picture = nullptr;
    Boolean found = FALSE;
    cache->find(other_text.c_str(), &found_picture, &found);
    EXPECT_FALSE(found) << "the closed picture of the file written over is no longer cached";
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(own_text), own_bytes);
    expectReopensTo(other_text, shown, "saved_over_closed_cached");
}

// A write of the copy that fails on a full volume is reported; the target
// keeps its old file byte for byte, the copy goes, and the picture goes on
// on its own file (saved again afterwards, it reaches the target).
TEST_F(PictureSaveTest, AFailingWriteKeepsTheOldTarget) {
    const std::string source_text = folder_ / "source.vtl";
    const std::string target_text = folder_ / "target.vtl";
    makeFile(source_text, 3);
    makeFile(target_text, 4);
    const std::string target_bytes = readFileBytes(target_text);
    const PICTURE_FILE_CONTENT source_content = readPictureFile(source_text);
    ASSERT_NO_FAILURE();
    VL_PATH path(source_text.c_str());
    PICTURE picture(&path, 0.0);
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    VL_PATH target(target_text.c_str());
    platform::setFailingWrite(1);
    picture.saveAs(&target, TRUE);
    platform::setFailingWrite(0);
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_EQ(readFileBytes(target_text), target_bytes);
    EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"source.vtl", "target.vtl"}));
    EXPECT_EQ(std::string(picture.viewStore()->viewPath()->viewString()), source_text);
    picture.saveAs(&target, TRUE);
    ASSERT_NO_FAILURE();
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readPictureFile(target_text), source_content);
    EXPECT_NO_FAILURE();
}

// A full volume at each write of a save in turn (the file layer's failing
// write), with the current store in the file and in a scratch store moved
// into the file: the failure is reported and what the user has stays whole.
// Before the move the target keeps its old picture and the picture stays on
// its source; after it the target holds the saved picture, the picture
// stands on the target (no longer dropped on close) and its pixels read as
// saved. Either way the source keeps every byte, the picture closes cleanly
// and the target opens afterwards with the pixels it should hold.
TEST_F(PictureSaveTest, AFailingWriteAnywhereLeavesTheUserWholeFiles) {
    for (Boolean in_file : {TRUE, FALSE}) {
        SCOPED_TRACE(in_file ? "in file" : "scratch moved in");
        TempFolder folder;
        const std::string source_text = folder / "source.vtl";
        const std::string target_text = folder / "target.vtl";
        makeFile(source_text, 3, in_file);
        makeFile(target_text, 4, in_file);
        const std::map<std::string, std::string> files = {{"source.vtl", readFileBytes(source_text)},
                                                          {"target.vtl", readFileBytes(target_text)}};
        const PICTURE_FILE_CONTENT old_content = readPictureFile(target_text);
        const PICTURE_FILE_CONTENT new_content = readPictureFile(source_text);
        ASSERT_NO_FAILURE();
        int before = 0, after = 0;
        bool saved = false;
        for (int n = 1; n < 400 && !saved; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " fails");
            restoreFolder(folder.path(), files);
            std::vector<std::uint8_t> shown;
            {
                VL_PATH path(source_text.c_str());
                PICTURE picture(&path, 0.0);
                picture.setCurrentStoreInFile(in_file);
                picture.open(FALSE, FALSE);
                ASSERT_NO_FAILURE();
                shown = pixels(picture);
                saved = saveFailingAt(picture, target_text, n);
                const PICTURE_FILE_CONTENT found = readPictureFile(target_text);
                ASSERT_NO_FAILURE();
                const std::string now = picture.viewStore()->viewPath()->viewString();
                if (found == old_content) {
                    ASSERT_FALSE(saved);
                    EXPECT_EQ(now, source_text);
                    ++before;
                } else if (found == new_content) {
                    EXPECT_EQ(now, target_text);
                    EXPECT_FALSE(picture.isDiscardOnClose());
                    if (!saved) ++after;
                } else {
                    ADD_FAILURE() << "the target is neither its old picture nor the saved one";
                }
                EXPECT_TRUE(same(pixels(picture), shown, "picture after a failing write"));
                picture.close(FALSE);
                EXPECT_NO_FAILURE();
                clearError();
            }
            EXPECT_EQ(readFileBytes(source_text), files.at("source.vtl"));
            EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"source.vtl", "target.vtl"}));
            const PICTURE_FILE_CONTENT found = readPictureFile(target_text);
            EXPECT_TRUE(found == old_content || found == new_content);
            if (found == new_content) {
                expectReopensTo(target_text, shown, "target reopened");
            }
        }
        EXPECT_TRUE(saved);
        std::printf("failing write, %s: %d before the move, %d after it\n", in_file ? "in file" : "scratch",
                    before, after);
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
    }
}

// A picture made this session whose save fails at each write in turn: once
// the target holds it, the picture is no longer dropped on close (the
// program's own file goes, the target keeps the picture); before that the
// picture stays the program's file to drop, the target untouched.
TEST_F(PictureSaveTest, ANewPictureWhoseSaveFailsAfterTheMoveKeepsItsTarget) {
    bool saved = false;
    int before = 0, after = 0;
    for (int n = 1; n < 400 && !saved; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " fails");
        TempFolder folder;
        const std::string made_text = folder / "made.vtl";
        const std::string target_text = folder / "named.vtl";
        makeFile(target_text, 4);
        const PICTURE_FILE_CONTENT old_content = readPictureFile(target_text);
        PICTURE_FILE_CONTENT made;
        {
            VL_PATH path(made_text.c_str());
            PICTURE picture(&path, 0.0);
            StorePtr source = storeOf(W, H, RGBA8, opaquePixels(std::size_t{W} * H, 8));
            picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
            ASSERT_NO_FAILURE();
            made = readPictureFile(made_text);
            ASSERT_NO_FAILURE();
            saved = saveFailingAt(picture, target_text, n);
            const bool moved = readPictureFile(target_text) == made;
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture.isDiscardOnClose(), moved ? FALSE : TRUE);
            if (!saved) ++(moved ? after : before);
            picture.close(FALSE);
            EXPECT_NO_FAILURE();
            clearError();
        }
        const PICTURE_FILE_CONTENT found = readPictureFile(target_text);
        ASSERT_NO_FAILURE();
        if (found == made) EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"named.vtl"});
        else EXPECT_EQ(found, old_content);
    }
    EXPECT_TRUE(saved);
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

// A picture with edits pending in its current store and in its objects,
// its save failing at each write in turn as on a full volume, for the
// current store in the file and a scratch one moved in: the failure is
// reported and nothing the user has is lost. Before the move the target
// keeps its old picture, the picture stays on its source with its edits
// pending, and a save that then works takes them to the target whole; after
// it the picture stands on the target, which holds it whole. The source
// keeps every byte and nothing is left beside the files.
TEST_F(PictureSaveTest, AFailingWriteLeavesAnEditedPictureWholeWhereItStands) {
    for (Boolean in_file : {TRUE, FALSE}) {
        const SAVE_CASE c = {in_file ? "edited, in file" : "edited, scratch moved in", in_file, TRUE, true};
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string source_text = folder / "source.vtl";
        const std::string target_text = folder / "target.vtl";
        makeFile(source_text, 3, in_file);
        makeFile(target_text, 4);
        const std::map<std::string, std::string> files = {{"source.vtl", readFileBytes(source_text)},
                                                          {"target.vtl", readFileBytes(target_text)}};
        const SEEN_SAVED_FILE old_seen = reopenSaved(target_text);
        ASSERT_EQ(old_seen.code, 0);
        int before = 0, after = 0;
        bool saved = false;
        for (int n = 1; n < 400 && !saved; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " fails");
            restoreFolder(folder.path(), files);
            std::vector<std::uint8_t> shown;
            SEEN_SAVED_FILE whole;
            {
                VL_PATH path(source_text.c_str());
                PICTURE picture(&path, 0.0);
                openForSave(picture, c, &shown);
                ASSERT_NO_FAILURE();
                whole = {0, lensBoxes(picture), shown};
                saved = saveFailingAt(picture, target_text, n);
                const std::string now = picture.viewStore()->viewPath()->viewString();
                EXPECT_TRUE(same(pixels(picture), shown, "edited picture after a failing write"));
                EXPECT_EQ(lensBoxes(picture), whole.lenses);
                if (now == source_text) {
                    ASSERT_FALSE(saved);
                    ++before;
                    EXPECT_EQ(reopenSaved(target_text), old_seen);
                    // The edits are still pending on the source: saved now,
                    // they reach the target whole.
                    VL_PATH target(target_text.c_str());
                    picture.saveAs(&target, TRUE);
                    EXPECT_NO_FAILURE();
                    clearError();
                } else {
                    // The target holds the picture (read once it is closed).
                    EXPECT_EQ(now, target_text);
                    EXPECT_FALSE(picture.isDiscardOnClose());
                    if (!saved) ++after;
                }
                picture.close(FALSE);
                EXPECT_NO_FAILURE();
                clearError();
            }
            EXPECT_EQ(readFileBytes(source_text), files.at("source.vtl"));
            EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"source.vtl", "target.vtl"}));
            EXPECT_EQ(reopenSaved(target_text), whole);
        }
        EXPECT_TRUE(saved);
        std::printf("failing write, %s: %d before the move, %d after it\n", c.name, before, after);
        EXPECT_GT(before, 0);
    }
}

// A save whose last step, the move over the target, fails (the target is a
// folder): the file written beside it holds the edited picture whole and the
// picture goes on there, as a file of the program's own that goes when the
// picture closes; the source and the target are untouched, and a save to
// another path then takes the picture there whole.
TEST_F(PictureSaveTest, AMoveThatFailsLeavesSourceAndTargetAndKeepsThePicture) {
    const std::string source_text = folder_ / "source.vtl";
    const std::string target_text = folder_ / "target.vtl";
    const std::string other_text = folder_ / "other.vtl";
    makeFile(source_text, 3);
    std::filesystem::create_directory(target_text);
    writeFileBytes(target_text + "/inside", "kept");
    const std::string source_bytes = readFileBytes(source_text);
    SEEN_SAVED_FILE whole;
    {
        VL_PATH path(source_text.c_str());
        PICTURE picture(&path, 0.0);
        const SAVE_CASE c = {"edited", TRUE, TRUE, true};
        std::vector<std::uint8_t> shown;
        openForSave(picture, c, &shown);
        ASSERT_NO_FAILURE();
        whole = {0, lensBoxes(picture), shown};
        VL_PATH target(target_text.c_str());
        picture.saveAs(&target, TRUE);
        EXPECT_EQ(statusCode(), OS_FILE_OPERATION_ERROR);
        clearError();
        EXPECT_EQ(std::string(picture.viewStore()->viewPath()->viewString()), target_text + ".creating");
        EXPECT_TRUE(picture.isDiscardOnClose());
        EXPECT_TRUE(same(pixels(picture), shown, "picture after a failed move"));
        EXPECT_EQ(readFileBytes(source_text), source_bytes);
        EXPECT_EQ(readFileBytes(target_text + "/inside"), "kept");
        // Saving to the failed target again would write over the picture's
        // own file: refused.
        picture.saveAs(&target, TRUE);
        EXPECT_EQ(statusCode(), OS_FILE_ALREADY_OPEN);
        clearError();
        VL_PATH other(other_text.c_str());
        picture.saveAs(&other, TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture.isDiscardOnClose());
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"other.vtl", "source.vtl", "target.vtl"}));
    EXPECT_EQ(readFileBytes(source_text), source_bytes);
    EXPECT_EQ(reopenSaved(other_text), whole);
}

// A save killed while it commits into the file it makes beside the target
// leaves that file and its rollback journal there; the next save to the
// target, with its current store going into the new file or staying a
// scratch one (nothing of the new file is then opened for editing), makes
// both anew and leaves nothing beside the files.
TEST_F(PictureSaveTest, WhatAKilledSaveLeftBesideTheTargetGoesWithTheNextSave) {
    const SAVE_CASE killed = {"edited, current store in the file, kept", TRUE, TRUE, true};
    const SAVE_CASE nexts[] = {killed, {"as opened, scratch current store staying", FALSE, FALSE, false}};
    for (const SAVE_CASE& c : nexts) {
        SCOPED_TRACE(c.name);
        restoreFolder(folder_.path(), {});
        const SAVE_OVER over = prepareSaveOver(TRUE);
        ASSERT_NO_FAILURE();
        const std::string folder_text = folder_.path();
        const POWER_LOSS_RUN run = [&](const POWER_LOSS_ARM& arm) {
            VL_PATH path(over.source_text.c_str());
            PICTURE picture(&path, 0.0);
            openForSave(picture, killed);
            VL_PATH target(over.target_text.c_str());
            arm();
            picture.saveAs(&target, killed.keep);
        };
        const std::vector<std::string> left = {"source.vtl", "target.vtl", "target.vtl.creating",
                                               "target.vtl.creating-journal"};
        bool found = false;
        for (int k = 0; k < 200 && !found; ++k) {
            restoreFolder(folder_text, over.files);
            ASSERT_EQ(runWithPowerCut(folder_text, k, platform::PowerCut::KeepAll, 1, run),
                      platform::POWER_CUT_EXIT_CODE);
            found = namesIn(folder_text) == left;
        }
        ASSERT_TRUE(found) << "no kill left the new file and its journal beside the target";
        SEEN_SAVED_FILE whole;
        {
            VL_PATH path(over.source_text.c_str());
            PICTURE picture(&path, 0.0);
            std::vector<std::uint8_t> shown;
            openForSave(picture, c, &shown);
            ASSERT_NO_FAILURE();
            whole = {0, lensBoxes(picture), shown};
            VL_PATH target(over.target_text.c_str());
            picture.saveAs(&target, c.keep);
            ASSERT_NO_FAILURE();
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        EXPECT_EQ(namesIn(folder_text), (std::vector<std::string>{"source.vtl", "target.vtl"}));
        EXPECT_EQ(reopenSaved(over.target_text), whole);
    }
}

// Save As over an existing picture file with the power cut before each of
// its events (every write, size change, sync, name made or deleted) and once
// after it returned, in the three ways of support/power_loss.h: the target
// reads back as its old picture or as the saved one, never otherwise; for a
// picture with edits pending too, whether its current store is in the file
// or a scratch one, kept there or not.
TEST_F(PictureSaveTest, ASaveCutAnywhereLeavesTheOldTargetOrTheNewOne) {
    const std::vector<POWER_CUT_WAY> ways(std::begin(POWER_CUT_WAYS), std::end(POWER_CUT_WAYS));
    const SAVE_CASE cases[] = {
        {"as opened, current store in the file, kept", TRUE, TRUE, false},
        {"edited, current store in the file, kept", TRUE, TRUE, true},
        {"edited, current store in the file, not kept", TRUE, FALSE, true},
        {"edited, scratch current store moved in", FALSE, TRUE, true},
        {"edited, scratch current store staying", FALSE, FALSE, true},
    };
    for (const SAVE_CASE& c : cases) stopSaveEverywhere(c, ways, false);
}

// Save As of an edited picture over an existing picture file, its process
// killed before each of its events (every write, size change, sync, name
// made or deleted) and once after it returned, the system keeping what was
// written: the target reopens as its old picture or as the new one whole,
// its pixels and its lenses, with the current store in the file and with a
// scratch one moved in. (An in-file store not kept writes the same file;
// its move to a scratch store comes after the move over the target.)
TEST_F(PictureSaveTest, AnEditedSaveKilledAtAnyStepLeavesTheOldTargetOrTheNewPicture) {
    const std::vector<POWER_CUT_WAY> killed = {{platform::PowerCut::KeepAll, "killed"}};
    const SAVE_CASE cases[] = {
        {"edited, current store in the file, kept", TRUE, TRUE, true},
        {"edited, scratch current store moved in", FALSE, TRUE, true},
    };
    for (const SAVE_CASE& c : cases) stopSaveEverywhere(c, killed, true);
}

// Save As over an existing picture file with the process killed after each
// of its writes in turn (the kernel keeps what was written): the target
// reads back as its old picture or as the saved one.
TEST_F(PictureSaveTest, ASaveKilledAfterAnyWriteLeavesTheOldTargetOrTheNewOne) {
    const SAVE_OVER over = prepareSaveOver();
    ASSERT_NO_FAILURE();
    const std::string& source_text = over.source_text;
    const std::string& target_text = over.target_text;
    const auto& files = over.files;
    const PICTURE_FILE_CONTENT& old_content = over.old_content;
    const PICTURE_FILE_CONTENT& new_content = over.new_content;
    // crash_after 0: the writes of a whole save counted (the answer; an exit
    // code holds no more than 255).
    const auto save = [&](int crash_after) {
        return runInChild([&] {
            std::memset(&statusStack, 0, sizeof statusStack);
            VL_PATH path(source_text.c_str());
            PICTURE picture(&path, 0.0);
            picture.open(FALSE, FALSE);
            if (statusFailed()) return 2;
            VL_PATH target(target_text.c_str());
            platform::setCrashAfterWrites(crash_after);
            picture.saveAs(&target, TRUE);
            if (statusFailed()) return 3;
            return crash_after ? 0 : std::min(platform::viewWritesCounted(), 200);
        });
    };
    restoreFolder(folder_.path(), files);
    const int writes = save(0);
    ASSERT_GT(writes, 0);
    ASSERT_LT(writes, 200);
    int as_old = 0, as_new = 0;
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("killed after write " + std::to_string(n));
        restoreFolder(folder_.path(), files);
        EXPECT_EQ(save(n), platform::CRASH_EXIT_CODE);
        const PICTURE_FILE_CONTENT found = readPictureFile(target_text);
        EXPECT_NO_FAILURE();
        clearError();
        if (found == old_content) ++as_old;
        else if (found == new_content) ++as_new;
        else ADD_FAILURE() << "the target is neither its old picture nor the saved one";
    }
    EXPECT_GT(as_old, 0);
    EXPECT_GT(as_new, 0);
}

// The open version: a picture whose file is not open has no current version
// (-312); on the open version itself the conversion changes nothing, in the
// file or in the pixels.
TEST_F(PictureSaveTest, ConvertingToTheOpenVersionWithoutACheckpoint) {
    const std::string text = folder_ / "open.vtl";
    makeFile(text, 7);
    const std::string bytes = readFileBytes(text);
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.convertToOpenVersion();
    EXPECT_EQ(statusCode(), SM_FILE_INVALID_VERSION_NAME);
    clearError();
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> before = pixels(picture);
    picture.convertToOpenVersion();
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(picture), before, "open version"));
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(text), bytes);
}
