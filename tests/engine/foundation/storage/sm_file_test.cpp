#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/storage/sm_file.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

constexpr std::size_t PAGE = 16384;

std::size_t pageAt(std::int32_t n) { return 1024 + PAGE * static_cast<std::size_t>(n); }


// A body of n bytes whose bytes follow from a seed.
std::string smPattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) % 251);
    return s;
}

class SmFileTest : public HostFileTest {
protected:
    std::string file() const { return folder_ / "store.sm"; }

    std::string body(SM_FILE& store, std::int32_t id, std::int32_t version = -1) {
        std::int32_t length = 0, links = 0, count = 0;
        std::int16_t size = 0;
        store.viewEntityAttr(id, version, &length, &links, &count, &size);
        if (statusFailed()) return "?";
        std::string out(static_cast<std::size_t>(length), '\0');
        store.viewStamp(id, version, out.data());
        return statusFailed() ? "?" : out;
    }

    std::int32_t make(SM_FILE& store, const std::string& bytes, std::int32_t links = 0, std::int32_t record_id = 7) {
        std::int32_t id = -1, address = 0;
        store.createEntity(record_id, static_cast<std::int32_t>(bytes.size()), links, -1, -1, &id, &address);
        EXPECT_NO_FAILURE();
        store.setStamp(id, bytes.data());
        EXPECT_NO_FAILURE();
        return id;
    }
};

// The bytes of a new store: the container header at 0, the store header at
// 66, and the six initial pages, byte by byte.
TEST_F(SmFileTest, NewStoreBytes) {
    VL_PATH path(file().c_str());
    {
        SM_FILE store(&path);
        store.create(20);
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    const std::string bytes = readFileBytes(file());
    ASSERT_EQ(bytes.size(), pageAt(6));
    EXPECT_EQ(bytes.substr(0, 8), "Q418FILE");
    EXPECT_EQ(get32(bytes, 20), 16384);
    EXPECT_EQ(get32(bytes, 24), 96);
    EXPECT_EQ(get32(bytes, 40), 6);
    EXPECT_EQ(bytes.substr(48, 6), std::string(6, '\0'));

    std::string header(76, '\0');
    header.replace(0, 6, "SMFILE");
    put32(header, 8, 1);
    put16(header, 12, 1);
    header.replace(15, 12, "Open Version");
    put32(header, 52, 1);
    put16(header, 62, 5);
    put16(header, 66, 1);
    put16(header, 68, 5);
    put16(header, 70, 4082);
    put16(header, 72, 4082);
    put16(header, 74, 1);
    EXPECT_EQ(bytes.substr(66, 76), header);
    EXPECT_EQ(bytes.substr(142, 1024 - 142), std::string(1024 - 142, '\0'));

    std::vector<std::string> pages(6, std::string(PAGE, '\0'));
    put32(pages[0], 4 * 4082, 4 | 13 << 16);  // split class 4083: the rest of page 4
    put16(pages[2], 0, 3);                    // index entry 0: header page 3
    put16(pages[3], 0, 5);                    // entity 0: newest record page 5, slot 0, record id 0
    std::string& rec = pages[5];              // the first version entry
    put16(rec, 0, 1);
    put32(rec, 12, 4);   // data: page 4, word 0
    put32(rec, 16, 48);  // body length
    put32(rec, 20, 1);   // link count
    put32(rec, 24, 0);   // entity id 0 (newest record)
    put32(rec, 28, -1);
    put16(rec, 32, -1);
    put32(rec, 36, 2);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(bytes.substr(pageAt(n), PAGE), pages[n]) << "page " << n;

    EXPECT_TRUE(SM_FILE::isSmFile(&path));
    EXPECT_NO_FAILURE();
}

// Entities written and committed are read back by a new store object; a
// second commit with nothing changed leaves the file as it was.
TEST_F(SmFileTest, EntitiesSurviveReopen) {
    VL_PATH path(file().c_str());
    const std::string small = "twelve bytes";
    const std::string big = smPattern(40000, 3);  // a chain of page blocks
    std::int32_t a = 0, b = 0;
    {
        SM_FILE store(&path);
        store.create(4);
        ASSERT_NO_FAILURE();
        a = make(store, small, 2, 11);
        b = make(store, big, 1, 12);
        store.setLink(a, 1, b);
        store.setLink(a, 2, a);
        store.setLink(b, 1, a);
        store.setRoot(a);
        store.writeApplHeader(0, 4, "kind");
        store.commit();
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    const std::string committed = readFileBytes(file());
    EXPECT_EQ(committed.substr(142, 4), "kind");

    SM_FILE store(&path);
    store.open(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(store, a), small);
    EXPECT_EQ(body(store, b), big);
    std::int32_t link = 0, root = 0, type = 0;
    store.viewLink(a, -1, 1, &link);
    EXPECT_EQ(link, b);
    store.viewLink(a, -1, 2, &link);
    EXPECT_EQ(link, a);
    store.viewLink(b, -1, 1, &link);
    EXPECT_EQ(link, a);
    store.viewRoot(&root);
    EXPECT_EQ(root, a);
    store.viewEntityType(b, &type);
    EXPECT_EQ(type, 12);
    char kind[4] = {};
    store.readApplHeader(0, 4, kind);
    EXPECT_EQ(std::string(kind, 4), "kind");
    EXPECT_NO_FAILURE();
    store.commit();
    ASSERT_NO_FAILURE();
    store.close(FALSE);
    EXPECT_EQ(readFileBytes(file()), committed);
}

// Areas of 4096, 4097, 8190 and 8191 words (one link and the body) are laid
// out and read back whole.
TEST_F(SmFileTest, AreaSizesAroundPageBounds) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    std::vector<std::int32_t> ids;
    for (std::int32_t words : {4096, 4097, 8190, 8191}) {
        ids.push_back(make(store, smPattern(4 * static_cast<std::size_t>(words - 1), words), 1));
        store.setLink(ids.back(), 1, words);
    }
    store.commit();
    ASSERT_NO_FAILURE();
    std::size_t k = 0;
    for (std::int32_t words : {4096, 4097, 8190, 8191}) {
        std::int32_t link = 0;
        store.viewLink(ids[k], -1, 1, &link);
        EXPECT_EQ(link, words);
        EXPECT_EQ(body(store, ids[k]), smPattern(4 * static_cast<std::size_t>(words - 1), words)) << words;
        ++k;
    }
    store.close(FALSE);
}

TEST_F(SmFileTest, RollbackUndoRedo) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    const std::int32_t id = make(store, "one.");
    store.commit();
    ASSERT_NO_FAILURE();

    store.softCommit();  // each step begins with a soft commit
    store.setStamp(id, "two.");
    const std::int32_t added = make(store, "new.");
    store.softCommit();
    store.setStamp(id, "thr.");
    EXPECT_EQ(body(store, id), "thr.");
    Boolean done = FALSE;
    store.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(body(store, id), "two.");
    store.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(body(store, id), "one.");
    // With one undo level the oldest step goes back to the unchanged level,
    // and redo from there comes back to the working level at once.
    store.redo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(body(store, id), "thr.");
    EXPECT_EQ(body(store, added), "new.");
    store.redo(&done);
    EXPECT_FALSE(done);
    ASSERT_NO_FAILURE();

    store.rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(store, id), "one.");
    EXPECT_EQ(body(store, added), "?");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
    store.close(FALSE);
}

TEST_F(SmFileTest, CheckpointsShiftAndDelete) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    const std::int32_t x = make(store, "x-v1");
    const std::int32_t y = make(store, "y-v1");
    store.commit();
    char out[64] = {};
    Boolean created = FALSE;
    store.checkpoint("A", out, &created);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(created);
    EXPECT_EQ(store.viewLatestVersion(), 2);
    EXPECT_EQ(store.viewViewedVersion(), 2);

    // Nothing committed since: no new checkpoint.
    store.checkpoint("B", out, &created);
    EXPECT_FALSE(created);
    EXPECT_STREQ(out, "Open Version");

    std::int32_t version = 0, value = 0, sound = 7;
    store.viewCkptVersion("A", &version);
    EXPECT_EQ(version, 1);
    store.viewCkptValue("A", &value);
    EXPECT_EQ(value, -1);
    store.viewSoundIndex("A", &sound);
    EXPECT_EQ(sound, 0);
    store.viewCkptVersion("Open Version", &version);
    EXPECT_EQ(version, 2);
    store._generateCkptList();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(store.viewCkptNames()->viewCount(), 1);

    store.setStamp(x, "x-v2");
    store.commit();
    ASSERT_NO_FAILURE();
    store.shiftToCkpt("A");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewViewedVersion(), 1);
    EXPECT_EQ(body(store, x), "x-v1");
    // A checkpoint while an older version is viewed is refused and the view stays.
    store.checkpoint("C", out, &created);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(store.viewViewedVersion(), 1);
    store.shiftToLatestCkpt();
    EXPECT_EQ(body(store, x), "x-v2");
    store.shiftToCkpt("nope");
    EXPECT_EQ(pending(), "-307 The version name nope does not exist @ SM_FILE::_shiftToCkpt( char * )");
    clearError();

    // A taken name, a name too long: refused, nothing changes.
    store.checkpoint("A", out, &created);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    store.checkpoint(std::string(36, 'n').c_str(), out, &created);
    EXPECT_EQ(takeCode(), SM_FILE_NAME_TOO_LONG);
    EXPECT_EQ(store.viewLatestVersion(), 2);
    EXPECT_EQ(store.viewViewedVersion(), 2);
    store.checkpoint(std::string(35, 'n').c_str(), out, &created);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(created);
    EXPECT_EQ(store.viewLatestVersion(), 3);

    // Deleting A merges version 1 into 2: y, unchanged in 2, still shows.
    store._deleteCkpt("A");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(store, x), "x-v2");
    EXPECT_EQ(body(store, y), "y-v1");
    store.viewCkptVersion("A", &version);
    EXPECT_EQ(takeCode(), SM_FILE_INVALID_VERSION_NAME);
    EXPECT_EQ(store.viewCkptNames()->viewCount(), 1);  // the list follows
    store._deleteCkpt("A");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_CHECKPOINT);
    store.commit();
    ASSERT_NO_FAILURE();
    store.close(FALSE);

    SM_FILE again(&path);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(again, x), "x-v2");
    EXPECT_EQ(body(again, y), "y-v1");
    again.viewCkptVersion(std::string(35, 'n').c_str(), &version);
    EXPECT_EQ(version, 2);
    again.close(TRUE);
}

// Ids run to 16,777,215; the next one is refused.
TEST_F(SmFileTest, EntityIdLimit) {
    VL_PATH path(file().c_str());
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    std::string bytes = readFileBytes(file());
    put32(bytes, 66 + 52, SM_MAX_ENTITY_ID);
    writeFileBytes(file(), bytes);

    SM_FILE store(&path);
    store.open(FALSE);
    ASSERT_NO_FAILURE();
    const std::int32_t last = make(store, "last");
    EXPECT_EQ(last, 16777215);
    EXPECT_EQ(body(store, last), "last");
    std::int32_t id = 0, address = 0;
    store.createEntity(7, 4, 0, -1, -1, &id, &address);
    EXPECT_EQ(pending(),
              "-308 The entity page index 8192 (for entity 16777216) \t       exceeded the limit 8192 @ "
              "SM_FILE::createEntityHdr( )");
    clearError();
    store.close(FALSE);
}

// Deleted entities give their space back: the same work again does not grow
// the file.
TEST_F(SmFileTest, FreeSpaceIsReused) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    auto round = [&](int seed) {
        std::vector<std::int32_t> ids;
        for (int k = 0; k < 20; ++k) ids.push_back(make(store, smPattern(k % 2 ? 3000 : 30000, seed + k), 1));
        store.commit();
        return ids;
    };
    const std::vector<std::int32_t> first = round(1);
    const std::size_t size = readFileBytes(file()).size();
    for (std::int32_t id : first) store.deleteEntity(id);
    store.commit();
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> second = round(2);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(file()).size(), size);
    EXPECT_EQ(body(store, second[3]), smPattern(3000, 5));
    EXPECT_EQ(body(store, second[4]), smPattern(30000, 6));
    store.close(FALSE);
}

// Damaged files are refused with a clear error, never followed.
TEST_F(SmFileTest, DamagedFilesAreRefused) {
    VL_PATH path(file().c_str());
    std::int32_t id = 0;
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        id = make(store, "data");
        store.commit();
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    const std::string good = readFileBytes(file());
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        bool word;
    };
    const Case cases[] = {
        {"index entry past the file", pageAt(2), 999, false},
        {"entity header to a slot past the page", pageAt(3) + 8, 5 | 500 << 16, true},
        {"record that is its own older record", pageAt(5) + 40 + 4, 5 | 1 << 16, true},
        {"data area past its page", pageAt(5) + 40 + 12, 4 | 4096 << 16, true},
        {"negative body length", pageAt(5) + 40 + 16, -8, true},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.word) {
            put32(bytes, c.at, c.value);
        } else {
            put16(bytes, c.at, c.value);
        }
        if (std::string(c.what) == "record that is its own older record") put16(bytes, pageAt(5) + 40, 9);
        writeFileBytes(file(), bytes);
        SM_FILE store(&path);
        store.open(TRUE);
        ASSERT_NO_FAILURE() << c.what;
        std::string out(4, '\0');
        store.viewStamp(id, -1, out.data());
        EXPECT_EQ(statusCode(), SM_FILE_CORRUPT) << c.what << ": " << pending();
        EXPECT_EQ(std::string(statusMessage()), "The file " + file() + " is corrupt") << c.what;
        clearError();
        store.close(TRUE);
    }

    // A header that is not a store header.
    std::string bytes = good;
    bytes[66] = 'X';
    writeFileBytes(file(), bytes);
    SM_FILE store(&path);
    store.open(TRUE);
    EXPECT_EQ(pending(), "-300 The file  is not a valid sm file @ SM_FILE::_validate( )");
    clearError();
    EXPECT_EQ(store.viewOpenCount(), 0);
}

// A store over a store in use is refused naming the file.
TEST_F(SmFileTest, CreateOverStoreInUse) {
    VL_PATH path(file().c_str());
    SM_FILE first(&path);
    first.create(0);
    ASSERT_NO_FAILURE();
    const std::string before = readFileBytes(file());
    SM_FILE second(&path);
    second.create(0);
    EXPECT_EQ(pending(), "301 The file " + file() + " already exists @ SM_FILE::__validate( )");
    clearError();
    EXPECT_EQ(readFileBytes(file()), before);
    first.close(FALSE);
}

}  // namespace

namespace {

// Writes and deletions while a checkpoint is viewed change that checkpoint
// only; reverting to it drops everything newer.
TEST_F(SmFileTest, EditsWhileViewingCheckpoint) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    const std::int32_t x = make(store, "x-v1");
    const std::int32_t y = make(store, "y-v1");
    store.commit();
    char out[64] = {};
    Boolean created = FALSE;
    store.checkpoint("A", out, &created);
    ASSERT_NO_FAILURE();
    store.setStamp(y, "y-v2");
    const std::int32_t z = make(store, "z-v2");
    store.commit();
    store.checkpoint("B", out, &created);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewLatestVersion(), 3);

    store.shiftToCkpt("A");
    ASSERT_NO_FAILURE();
    store.setStamp(x, "x-A!");
    store.deleteEntity(y);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(store, x), "x-A!");
    EXPECT_EQ(body(store, y), "?");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
    EXPECT_EQ(body(store, z), "?");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
    // The newer versions keep what they showed.
    EXPECT_EQ(body(store, x, 2), "x-v1");
    EXPECT_EQ(body(store, x, 3), "x-v1");
    EXPECT_EQ(body(store, y, 2), "y-v2");
    EXPECT_EQ(body(store, y, 3), "y-v2");
    store.commit();
    ASSERT_NO_FAILURE();

    store.shiftToCkpt("A");
    store.revertToViewedCkpt();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewLatestVersion(), 2);
    EXPECT_EQ(store.viewViewedVersion(), 2);
    EXPECT_STREQ(store.viewViewedName(), "Open Version");
    EXPECT_EQ(body(store, x), "x-A!");
    EXPECT_EQ(body(store, y), "?");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
    EXPECT_EQ(body(store, z), "?");
    EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
    std::int32_t version = 0;
    store.viewCkptVersion("B", &version);
    EXPECT_EQ(takeCode(), SM_FILE_INVALID_VERSION_NAME);
    store.viewCkptVersion("A", &version);
    EXPECT_EQ(version, 1);
    store.close(FALSE);
}

// An area whose pages would pass the format's last page number reports a
// full file.
TEST_F(SmFileTest, FullFileIsReported) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    std::int32_t id = 0, address = 0;
    store.createEntity(7, 4, 0, 1 << 30, 1, &id, &address);
    EXPECT_EQ(pending(), "-316 The file " + file() + " is full @ SM_FILE::allocRun( )");
    clearError();
    store.rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewContainer()->viewPageCount(), 6);
    store.close(FALSE);
}

}  // namespace

namespace {

// Every byte of the store header, the entity index and headers and the
// version records, damaged in turn: opening and reading every entity either
// works or reports a clear failure, and never reads outside the file.
TEST_F(SmFileTest, DamagedBytesNeverCrash) {
    VL_PATH path(file().c_str());
    std::vector<std::int32_t> ids;
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        for (int k = 0; k < 4; ++k) ids.push_back(make(store, smPattern(k == 2 ? 20000 : 40, k), 1));
        store.setLink(ids[0], 1, ids[2]);
        char out[64] = {};
        Boolean created = FALSE;
        store.commit();
        store.checkpoint("A", out, &created);
        store.setStamp(ids[1], smPattern(40, 9).data());
        store.deleteEntity(ids[3]);
        // Released areas on the free lists.
        store.deleteEntity(make(store, smPattern(40, 5), 1));
        store.deleteEntity(make(store, smPattern(20000, 6), 1));
        store.commit();
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    const std::string good = readFileBytes(file());
    std::vector<std::size_t> places;
    for (std::size_t at = 66; at < 66 + 76; ++at) places.push_back(at);
    for (std::size_t at = pageAt(2); at < pageAt(2) + 8; ++at) places.push_back(at);
    for (std::size_t at = pageAt(3); at < pageAt(3) + 48; ++at) places.push_back(at);
    for (std::size_t at = pageAt(5); at < pageAt(5) + 40 * 9; at += 2) places.push_back(at);
    // What happened to the damaged files: refused at opening, opened and read
    // back whole, or opened and then refused on a read.
    int refused_at_open = 0, opened = 0, refused_on_read = 0;
    for (std::size_t at : places) {
        for (char value : {'\xFF', '\x41'}) {
            std::string bytes = good;
            bytes[at] = value;
            writeFileBytes(file(), bytes);
            SM_FILE store(&path);
            store.open(TRUE);
            if (statusFailed()) {
                ++refused_at_open;
                const Status_Code code = takeCode();
                EXPECT_TRUE(code == SM_FILE_CORRUPT || code == SM_FILE_INVALID) << "byte " << at << " code " << code;
                continue;
            }
            ++opened;
            for (std::int32_t id : ids) {
                for (std::int32_t version : {1, 2}) {
                    const std::string got = body(store, id, version);
                    std::int32_t link = 0;
                    if (!statusFailed()) store.viewLink(id, version, 1, &link);
                    if (statusFailed()) {
                        ++refused_on_read;
                        const Status_Code code = takeCode();
                        EXPECT_TRUE(code == SM_FILE_CORRUPT || code == SM_FILE_NO_SUCH_ENTITY)
                            << "byte " << at << " code " << code;
                    }
                }
            }
            store._generateCkptList();
            clearError();
            store.close(TRUE);
        }
    }
    // The sweep reaches every kind of outcome: the header checks refuse some
    // files, and of the files that open the reads refuse some and read others.
    EXPECT_GT(refused_at_open, 0);
    EXPECT_GT(opened, refused_at_open);
    EXPECT_GT(refused_on_read, 0);

    // The free-space tables and the header's allocation fields, damaged in
    // turn, under new entities and deletions.
    places.clear();
    for (std::size_t at = 66 + 52; at < 66 + 76; ++at) places.push_back(at);
    for (std::size_t at = pageAt(0); at < pageAt(2); ++at) {
        if (good[at] != 0) places.push_back(at);
    }
    EXPECT_GT(places.size(), 24u + 4);  // split class heads and released blocks
    int writes_refused = 0, writes_done = 0;
    for (std::size_t at : places) {
        for (char value : {'\xFF', '\x03'}) {
            std::string bytes = good;
            bytes[at] = value;
            writeFileBytes(file(), bytes);
            SM_FILE store(&path);
            store.open(FALSE);
            if (statusFailed()) {
                // The header's allocation fields are checked at opening.
                const Status_Code code = takeCode();
                EXPECT_EQ(code, SM_FILE_CORRUPT) << "byte " << at;
                EXPECT_LT(at, pageAt(0)) << "only the header is checked at opening";
                continue;
            }
            bool refused = false;
            for (std::size_t size : {40u, 20000u, 44u}) {
                std::int32_t id = 0, address = 0;
                store.createEntity(7, static_cast<std::int32_t>(size), 1, -1, -1, &id, &address);
                if (!statusFailed()) store.setStamp(id, smPattern(size, 1).data());
                if (!statusFailed() && size == 40) store.deleteEntity(id);
                if (statusFailed()) {
                    const Status_Code code = takeCode();
                    EXPECT_TRUE(code == SM_FILE_CORRUPT || code == SM_FILE_NO_SUCH_ENTITY || code == SM_FILE_FULL)
                        << "byte " << at << " code " << code;
                    refused = true;
                    break;
                }
            }
            refused ? ++writes_refused : ++writes_done;
            store.rollback();
            clearError();
            store.close(FALSE);
        }
    }
    // Damage that the allocations meet is refused, damage they do not meet
    // lets them work.
    EXPECT_GT(writes_refused, 0);
    EXPECT_GT(writes_done, 0);
}

}  // namespace

namespace {

// (The container keeps its commit journal beside the file as "<name>-journal",
// so the longest name that can be committed is 247 characters.)
TEST_F(SmFileTest, PathNameLengthAndClosedStore) {
    const std::string longest = folder_ / std::string(247, 'n');
    VL_PATH ok(longest.c_str());
    SM_FILE store(&ok);
    EXPECT_NO_FAILURE();
    store.create(0);
    ASSERT_NO_FAILURE();
    store.close(FALSE);
    EXPECT_TRUE(SM_FILE::isSmFile(&ok));

    const std::string name(256, 'n');
    VL_PATH too_long((folder_ / name).c_str());
    SM_FILE refused(&too_long);
    // (Messages are cut at 255 characters.)
    EXPECT_EQ(statusCode(), SM_FILE_PATH_TOO_LONG);
    EXPECT_EQ(std::string(statusMessage()), ("The path name " + name + " is too long").substr(0, 255));
    EXPECT_STREQ(statusLocation(), "SM_FILE::SM_FILE()");
    clearError();
    EXPECT_EQ(refused.viewContainer(), nullptr);
    // Such a store may only be deleted: every use is refused.
    refused.open(FALSE);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    refused.commit();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    std::int32_t id = 0, address = 0;
    refused.createEntity(1, 4, 0, -1, -1, &id, &address);
    EXPECT_EQ(takeCode(), SM_FILE_NOT_OPEN);

    // A closed store names its path.
    store.shiftToCkpt("A");
    EXPECT_EQ(statusCode(), SM_FILE_NOT_OPEN);
    EXPECT_EQ(std::string(statusMessage()), longest.substr(0, 255));
    EXPECT_STREQ(statusLocation(), "SM_FILE::shiftToCkpt( char * )");
    clearError();
}

// Records fill a page of 409 slots before the next record page, which names
// the one before it; ids from 2048 on have a header page of their own.
TEST_F(SmFileTest, RecordAndHeaderPagesGrow) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    for (int k = 1; k <= 409; ++k) make(store, "r");
    store.commit();
    std::string bytes = readFileBytes(file());
    // 410 records: slots 0..408 of page 5, then slot 0 of a new page 6.
    ASSERT_EQ(bytes.size(), pageAt(7));
    EXPECT_EQ(get32(bytes, pageAt(6) + 16380), 5);
    EXPECT_EQ(get32(bytes, pageAt(6)), 1);        // version 1
    EXPECT_EQ(get32(bytes, pageAt(6) + 16), 1);   // body length
    EXPECT_EQ(get32(bytes, 66 + 68) & 0xFFFF, 6);
    for (int k = 410; k < 2048; ++k) make(store, "r");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(make(store, "last"), 2048);
    store.commit();
    bytes = readFileBytes(file());
    const std::int32_t index1 = get32(bytes, pageAt(2)) >> 16;
    EXPECT_GT(index1, 6);
    EXPECT_EQ(body(store, 2048), "last");
    store.close(FALSE);
}

}  // namespace

namespace {

std::vector<std::string> names(SM_FILE& store) {
    std::vector<std::string> out;
    LL_Member member = nullptr;
    Boolean any = FALSE;
    STRING_LIST* list = store.viewCkptNames();
    if (!list) return {"(none)"};
    for (list->viewFirst(&member, &any); any && member; list->viewNext(&member, &any)) {
        out.emplace_back(static_cast<const char*>(member));
    }
    return out;
}

// Checkpoints between two others, and those newer than the viewed one, are
// merged away; what they changed stays in the next newer version.
TEST_F(SmFileTest, DeletingRangesOfCheckpoints) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    const std::int32_t x = make(store, "x-1.");
    char out[64] = {};
    Boolean created = FALSE;
    for (const char* name : {"A", "B", "C"}) {
        store.commit();
        store.checkpoint(name, out, &created);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(created);
        const std::string next = std::string("x-") + name + ".";
        store.setStamp(x, next.data());
    }
    store.commit();
    store._generateCkptList();
    EXPECT_EQ(names(store), (std::vector<std::string>{"C", "B", "A"}));

    store.deleteCkptsBetween("C", "A");
    ASSERT_NO_FAILURE();
    store._generateCkptList();
    EXPECT_EQ(names(store), (std::vector<std::string>{"C", "A"}));
    std::int32_t version = 0;
    store.viewCkptVersion("C", &version);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(body(store, x, 3), "x-B.");  // B's change now shows in C
    EXPECT_EQ(body(store, x, 1), "x-1.");

    store.shiftToCkpt("A");
    store.deleteNewerCkpts();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(names(store), (std::vector<std::string>{"A"}));
    store.shiftToLatestCkpt();
    EXPECT_EQ(body(store, x), "x-C.");
    store.close(FALSE);

    SM_FILE again(&path);
    again.open(TRUE);
    again._generateCkptList();
    EXPECT_EQ(names(again), (std::vector<std::string>{"A"}));
    EXPECT_EQ(body(again, x), "x-C.");
    EXPECT_EQ(body(again, x, 1), "x-1.");
    again.close(TRUE);
}

}  // namespace

namespace {

// An entity whose elements lie in a run of pages is copied on write as a run:
// the new version gets consecutive pages of its own with every element byte.
TEST_F(SmFileTest, RunsAreCopiedAsRuns) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    std::int32_t id = 0, address = 0;
    store.createEntity(9, 8, 1, 20000, 1, &id, &address);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(address >> 16, 0);  // whole pages from word 0
    const std::int32_t first = address & 0xFFFF;
    EXPECT_EQ(store.viewContainer()->viewPageCount(), first + 2);  // 5003 words: two pages
    // The client keeps its elements after the links and the body.
    const std::string elements = smPattern(20000, 4);
    for (int k = 0; k < 2; ++k) {
        class PAGE* page = nullptr;
        store.viewContainer()->editPage(first + k, &page);
        ASSERT_NO_FAILURE();
        const std::size_t from = k == 0 ? 12 : 0;
        const std::size_t at = k == 0 ? 0 : PAGE - 12;
        const std::size_t n = PAGE - from < 20000 - at ? PAGE - from : 20000 - at;
        std::memcpy(page->viewBuffer() + from, elements.data() + at, n);
        store.viewContainer()->releasePage(page);
    }
    store.setStamp(id, "body-one");
    store.commit();
    char out[64] = {};
    Boolean created = FALSE;
    store.checkpoint("A", out, &created);
    ASSERT_NO_FAILURE();
    store.setStamp(id, "body-two");
    ASSERT_NO_FAILURE();

    std::int32_t copied = 0;
    store.viewEntityRecordId(id, &copied, -1);
    EXPECT_EQ(copied >> 16, 0);
    EXPECT_NE(copied, address);
    EXPECT_EQ(body(store, id), "body-two");
    EXPECT_EQ(body(store, id, 1), "body-one");
    std::string got;
    for (int k = 0; k < 2; ++k) {
        class PAGE* page = nullptr;
        store.viewContainer()->viewPage((copied & 0xFFFF) + k, &page);
        ASSERT_NO_FAILURE();
        got.append(page->viewBuffer() + (k == 0 ? 12 : 0), k == 0 ? PAGE - 12 : 20000 - (PAGE - 12));
        store.viewContainer()->releasePage(page);
    }
    EXPECT_EQ(got, elements);
    store.close(FALSE);
}

}  // namespace

namespace {

// New sizes for an entity: a record of a checkpointed version is copied first
// (the checkpoint keeps the old layout); the open version's own record gets a
// new area in place, cut or zero-filled; a chained body grows too.
TEST_F(SmFileTest, ResizeEntityKeepsWhatFitsAndLeavesCheckpointsAlone) {
    VL_PATH path(file().c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    const std::string old_body = smPattern(10, 1);
    const std::int32_t id = make(store, old_body, 2);
    store.setLink(id, 1, 11);
    store.setLink(id, 2, 22);
    store.commit();
    char out[64] = {};
    Boolean created = FALSE;
    store.checkpoint("A", out, &created);
    ASSERT_NO_FAILURE();

    auto attr = [&](std::int32_t version) {
        std::int32_t length = 0, links = 0, count = 0;
        std::int16_t size = 0;
        store.viewEntityAttr(id, version, &length, &links, &count, &size);
        return std::to_string(length) + "/" + std::to_string(links) + "/" + std::to_string(count) + "/" +
               std::to_string(size);
    };
    auto link = [&](std::int32_t i, std::int32_t version = -1) {
        std::int32_t value = -1;
        store.viewLink(id, version, i, &value);
        return value;
    };

    store.resizeEntity(id, 16, 3, -1, -1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(attr(-1), "16/3/-1/-1");
    EXPECT_EQ(body(store, id), old_body + std::string(6, '\0'));
    EXPECT_EQ(link(1), 11);
    EXPECT_EQ(link(2), 22);
    EXPECT_EQ(link(3), 0);
    EXPECT_EQ(attr(1), "10/2/-1/-1");
    EXPECT_EQ(body(store, id, 1), old_body);
    EXPECT_EQ(link(2, 1), 22);

    // In place at the open version: cut to 3 bytes and 1 link.
    store.resizeEntity(id, 3, 1, -1, -1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(store, id), old_body.substr(0, 3));
    EXPECT_EQ(link(1), 11);
    EXPECT_EQ(attr(1), "10/2/-1/-1");

    // Beyond one block: a chain of pages holds the body.
    const std::int32_t big = 3 * SM_PAGE_SIZE;
    store.resizeEntity(id, big, 1, -1, -1);
    ASSERT_NO_FAILURE();
    const std::string grown = body(store, id);
    ASSERT_EQ(grown.size(), static_cast<std::size_t>(big));
    EXPECT_EQ(grown.substr(0, 3), old_body.substr(0, 3));
    EXPECT_EQ(grown.find_first_not_of('\0', 3), std::string::npos);
    store.commit();
    ASSERT_NO_FAILURE();

    struct CASE {
        std::int32_t id, length, links, count;
        Status_Code code;
    } cases[] = {
        {0, 4, 1, -1, STATUS_INVALID_INVOCATION},  // the version list
        {id, -1, 1, -1, STATUS_INVALID_INVOCATION},
        {id, 4, -1, -1, STATUS_INVALID_INVOCATION},
        {id, 4, 1, 400, STATUS_INVALID_INVOCATION},  // a run of pages
        {9999, 4, 1, -1, SM_FILE_NO_SUCH_ENTITY},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        store.resizeEntity(c.id, c.length, c.links, c.count, -1);
        EXPECT_EQ(takeCode(), c.code);
    }
    store.close(FALSE);
    EXPECT_NO_FAILURE();
    store.resizeEntity(id, 4, 1, -1, -1);
    EXPECT_EQ(takeCode(), SM_FILE_NOT_OPEN);
}

}  // namespace

// An entity deleted after a checkpoint reads as deleted at every version from
// its deletion on, whether it was changed first in the open version or not,
// and still reads as it was at the checkpoint; a second deletion is a no-op.
TEST_F(SmFileTest, DeletionAfterCheckpointHidesOlderRecords) {
    struct Case {
        const char* name;
        bool change_first;  // written in the open version before the deletion
        bool view_older;    // deleted while an older checkpoint is viewed
    };
    const Case cases[] = {
        {"deleted as checkpointed", false, false},
        {"changed, then deleted", true, false},
        {"deleted while an older checkpoint is viewed", false, true},
        {"changed and deleted while an older checkpoint is viewed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        VL_PATH path(file().c_str());
        std::int32_t x = 0, keep = 0;
        std::int32_t deleted_at = 0;
        {
            SM_FILE store(&path);
            store.create(0);
            ASSERT_NO_FAILURE();
            x = make(store, "x at A");
            keep = make(store, "kept");
            store.commit();
            char out[64] = {};
            Boolean created = FALSE;
            store.checkpoint("A", out, &created);
            ASSERT_NO_FAILURE();
            if (c.view_older) {
                store.setStamp(keep, "kept B");
                store.commit();
                store.checkpoint("B", out, &created);
                store.setStamp(keep, "kept C");
                store.commit();
                store.checkpoint("C", out, &created);
                ASSERT_NO_FAILURE();
                // x's record is older than the viewed checkpoint B.
                store.shiftToCkpt("B");
                ASSERT_NO_FAILURE();
            }
            deleted_at = store.viewViewedVersion();
            if (c.change_first) store.setStamp(x, "x later");
            store.deleteEntity(x);
            ASSERT_NO_FAILURE();
            store.deleteEntity(x);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(body(store, x), "?");
            EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
            std::int32_t written = 0;
            EXPECT_EQ(store.viewEntityVersion(x, -1, &written), FALSE);
            EXPECT_EQ(body(store, keep, 1), "kept");
            store.commit();
            ASSERT_NO_FAILURE();
            store.close(FALSE);
        }
        SM_FILE store(&path);
        store.open(FALSE);
        ASSERT_NO_FAILURE();
        const std::int32_t latest = store.viewLatestVersion();
        for (std::int32_t v = 1; v <= latest; ++v) {
            SCOPED_TRACE("version " + std::to_string(v));
            if (v < deleted_at) {
                EXPECT_EQ(body(store, x, v), "x at A");
            } else if (c.view_older && v > deleted_at) {
                // Newer versions keep what they showed.
                EXPECT_EQ(body(store, x, v), "x at A");
            } else {
                EXPECT_EQ(body(store, x, v), "?");
                EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
            }
        }
        EXPECT_NO_FAILURE();
        store.close(FALSE);
    }
}

namespace {

// The split summary of a store's bytes (lowest index, highest index, count of
// non-empty classes) as page 0 gives it, and as the header stores it.
struct SPLIT_SUMMARY {
    std::int32_t low = 0, high = 0, count = 0;
    bool operator==(const SPLIT_SUMMARY&) const = default;
};

SPLIT_SUMMARY summaryOfPage0(const std::string& bytes) {
    SPLIT_SUMMARY s;
    for (std::int32_t i = 0; i < 4096; ++i) {
        if (get32(bytes, pageAt(0) + 4 * static_cast<std::size_t>(i)) == 0) continue;
        if (s.count == 0) s.low = i;
        s.high = i;
        ++s.count;
    }
    return s;
}

SPLIT_SUMMARY summaryOfHeader(const std::string& bytes) {
    return {get16(bytes, 66 + 70), get16(bytes, 66 + 72), get16(bytes, 66 + 74)};
}

}  // namespace

// Entities of many sizes made, rewritten and deleted in random order, with
// commits, rollbacks and reopens between: every body reads back, free space
// is taken from the split classes the store holds (a class remembered from
// before a rollback or a reopen would hand out a block that is no longer
// free), and the header's split summary stays that of page 0.
TEST_F(SmFileTest, RandomEditsKeepBodiesAndSplitSummary) {
    std::mt19937 rng(20261214);
    auto randomBody = [&rng](int seed) {
        // Mostly small bodies, some of several pages (chains).
        const std::size_t n = rng() % 16 == 0 ? 16000 + rng() % 12000 : 1 + rng() % 700;
        return smPattern(n, seed);
    };
    VL_PATH path(file().c_str());
    std::map<std::int32_t, std::string> committed, current;
    auto check = [&](SM_FILE& store) {
        for (const auto& [id, bytes] : current) {
            ASSERT_EQ(body(store, id), bytes) << "entity " << id;
        }
    };
    auto store = std::make_unique<SM_FILE>(&path);
    store->create(0);
    ASSERT_NO_FAILURE();
    for (int step = 0; step < 240; ++step) {
        const unsigned op = rng() % 100;
        if (op < 40 || current.empty()) {
            const std::int32_t id = make(*store, randomBody(step));
            ASSERT_NO_FAILURE();
            current[id] = body(*store, id);
        } else if (op < 55) {
            auto it = std::next(current.begin(), static_cast<long>(rng() % current.size()));
            std::string bytes = smPattern(it->second.size(), step);
            store->setStamp(it->first, bytes.data());
            it->second = bytes;
        } else if (op < 75) {
            auto it = std::next(current.begin(), static_cast<long>(rng() % current.size()));
            store->deleteEntity(it->first);
            current.erase(it);
        } else if (op < 87) {
            store->commit();
            committed = current;
        } else if (op < 96) {
            store->rollback();
            current = committed;
        } else {
            store->commit();
            committed = current;
            store->close(FALSE);
            ASSERT_NO_FAILURE();
            const std::string bytes = readFileBytes(file());
            EXPECT_EQ(summaryOfHeader(bytes), summaryOfPage0(bytes)) << "step " << step;
            store = std::make_unique<SM_FILE>(&path);
            store->open(FALSE);
        }
        ASSERT_NO_FAILURE() << "step " << step;
    }
    check(*store);
    store->commit();
    store->close(FALSE);
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(file());
    EXPECT_EQ(summaryOfHeader(bytes), summaryOfPage0(bytes));
    EXPECT_GT(summaryOfPage0(bytes).count, 2) << "the walk should leave several split classes";
    store = std::make_unique<SM_FILE>(&path);
    store->open(TRUE);
    check(*store);
    EXPECT_NO_FAILURE();
    store->close(TRUE);
}

// Entities made across the pages of the entity index (2048 headers a page)
// are found through a rollback, undo and redo and a reopen, with the index
// page kept in memory. After the rollback a body of three pages comes
// first, so that the ids made again get header pages other than before.
TEST_F(SmFileTest, EntitiesAcrossIndexPagesThroughRollbackUndoAndReopen) {
    VL_PATH path(file().c_str());
    std::vector<std::int32_t> ids;
    const auto makeMany = [&](SM_FILE& store, std::int32_t count, int seed) {
        for (std::int32_t k = 0; k < count; ++k) ids.push_back(make(store, smPattern(4, seed + k)));
    };
    const auto check = [&](SM_FILE& store, int seed, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            ASSERT_EQ(body(store, ids[k]), smPattern(4, seed + static_cast<int>(k - from))) << "entity " << ids[k];
        }
    };
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        makeMany(store, 2100, 1);  // ids 1 .. 2100: two index pages
        check(store, 1, 0, 2100);
        store.rollback();
        ASSERT_NO_FAILURE();
        ids.clear();
        make(store, smPattern(3 * 16384, 77));
        makeMany(store, 2100, 5);  // ids 2 .. 2101
        store.commit();
        ASSERT_NO_FAILURE();
        check(store, 5, 0, 2100);

        store.softCommit();
        makeMany(store, 2100, 9);  // into a third index page
        check(store, 9, 2100, 4200);
        Boolean done = FALSE;
        store.undo(&done);
        EXPECT_TRUE(done);
        std::int32_t written = 0;
        store.viewEntityVersion(ids[4199], -1, &written);
        EXPECT_EQ(takeCode(), SM_FILE_NO_SUCH_ENTITY);
        check(store, 5, 0, 2100);
        store.redo(&done);
        EXPECT_TRUE(done);
        check(store, 9, 2100, 4200);
        store.commit();
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    SM_FILE again(&path);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    check(again, 5, 0, 2100);
    check(again, 9, 2100, 4200);
    again.close(TRUE);
}

// Pages held between calls (inside a client's hold and after each call while
// the cache is the store's alone) are always the pages a look-up would find:
// random writes and reads inside one long hold, with commits, undo steps,
// redo, rollbacks and checkpoint shifts between them, read as a model says,
// and so does the file reopened.
TEST_F(SmFileTest, HeldPagesFollowEveryLevelChange) {
    VL_PATH path(file().c_str());
    std::map<std::int32_t, std::string> model, committed, before_step;
    std::mt19937 rng(41);
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        SM_FILE::PAGE_HOLD hold(&store);
        for (int k = 0; k < 600; ++k) {
            const std::int32_t id = make(store, smPattern(8 + k % 40, k));
            model[id] = smPattern(8 + k % 40, k);
        }
        store.commit();
        ASSERT_NO_FAILURE();
        committed = model;
        std::vector<std::int32_t> ids;
        for (const auto& [id, bytes] : model) ids.push_back(id);
        for (int round = 0; round < 12; ++round) {
            for (int k = 0; k < 150; ++k) {
                const std::int32_t id = ids[rng() % ids.size()];
                if (!model.count(id)) continue;
                std::string bytes = smPattern(model[id].size(), round * 1000 + k);
                store.setStamp(id, bytes.data());
                ASSERT_NO_FAILURE();
                model[id] = bytes;
                const std::int32_t other = ids[rng() % ids.size()];
                if (model.count(other)) {
                    ASSERT_EQ(body(store, other), model[other]) << "round " << round;
                }
            }
            switch (round % 4) {
                case 0:
                    store.commit();
                    committed = model;
                    break;
                case 1:
                    store.rollback();
                    model = committed;
                    break;
                case 2: {
                    store.softCommit();
                    before_step = model;
                    std::string bytes = smPattern(model[ids[3]].size(), 99 + round);
                    store.setStamp(ids[3], bytes.data());
                    model[ids[3]] = bytes;
                    Boolean done = FALSE;
                    store.undo(&done);
                    ASSERT_TRUE(done);
                    for (std::size_t i = 0; i < ids.size(); i += 7) ASSERT_EQ(body(store, ids[i]), before_step[ids[i]]);
                    store.redo(&done);
                    ASSERT_TRUE(done);
                    break;
                }
                default: {
                    char out[64] = {};
                    Boolean created = FALSE;
                    store.commit();
                    committed = model;
                    store.checkpoint(("c" + std::to_string(round)).c_str(), out, &created);
                    ASSERT_NO_FAILURE();
                    std::string bytes = smPattern(model[ids[5]].size(), 7 + round);
                    store.setStamp(ids[5], bytes.data());
                    store.shiftToCkpt(("c" + std::to_string(round)).c_str());
                    ASSERT_EQ(body(store, ids[5]), model[ids[5]]);
                    store.shiftToLatestCkpt();
                    ASSERT_EQ(body(store, ids[5]), bytes);
                    model[ids[5]] = bytes;
                    break;
                }
            }
            ASSERT_NO_FAILURE();
            for (const auto& [id, bytes] : model) ASSERT_EQ(body(store, id), bytes) << "round " << round;
        }
        store.commit();
        ASSERT_NO_FAILURE();
        store.close(FALSE);
    }
    SM_FILE again(&path);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    for (const auto& [id, bytes] : model) ASSERT_EQ(body(again, id), bytes);
    again.close(TRUE);
}

// Pages HELD_PAGES apart share an entry of the held pages: inside one hold,
// entities whose areas lie on such pages are written and read in turns (a
// view of one page, then an edit of the other, and back), and each reads its
// own bytes, before and after a commit, after a rollback and reopened.
TEST_F(SmFileTest, HeldPagesSharingAnEntryTakeTurns) {
    VL_PATH path(file().c_str());
    constexpr std::int32_t BODY = 16000;  // one area to a page
    std::map<std::int32_t, std::int32_t> id_of_page;
    std::map<std::int32_t, std::string> model;
    {
        SM_FILE store(&path);
        store.create(0);
        ASSERT_NO_FAILURE();
        for (int k = 0; k < SM_FILE::HELD_PAGES + 24; ++k) {
            std::int32_t id = -1, address = 0;
            store.createEntity(7, BODY, 0, -1, -1, &id, &address);
            ASSERT_NO_FAILURE();
            const std::string bytes = smPattern(BODY, k);
            store.setStamp(id, bytes.data());
            model[id] = bytes;
            id_of_page[address & 0xFFFF] = id;
        }
        store.commit();
        ASSERT_NO_FAILURE();
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (const auto& [page, id] : id_of_page) {
            const auto other = id_of_page.find(page + SM_FILE::HELD_PAGES);
            if (other != id_of_page.end()) pairs.emplace_back(id, other->second);
        }
        ASSERT_GE(pairs.size(), 8u);
        std::map<std::int32_t, std::string> committed = model;
        for (int round = 0; round < 3; ++round) {
            SM_FILE::PAGE_HOLD hold(&store);
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const auto [a, b] = pairs[i];
                ASSERT_EQ(body(store, a), model[a]);
                const std::string bytes = smPattern(BODY, 1000 * (round + 1) + static_cast<int>(i));
                store.setStamp(b, bytes.data());
                model[b] = bytes;
                ASSERT_EQ(body(store, a), model[a]);
                ASSERT_EQ(body(store, b), model[b]);
                store.setStamp(a, model[b].data());
                model[a] = model[b];
                ASSERT_EQ(body(store, b), model[b]);
            }
            ASSERT_NO_FAILURE();
            if (round == 1) {
                store.rollback();
                model = committed;
            } else {
                store.commit();
                committed = model;
            }
            ASSERT_NO_FAILURE();
            for (const auto& [id, bytes] : model) ASSERT_EQ(body(store, id), bytes) << "round " << round;
        }
        store.close(FALSE);
    }
    SM_FILE again(&path);
    again.open(TRUE);
    ASSERT_NO_FAILURE();
    for (const auto& [id, bytes] : model) ASSERT_EQ(body(again, id), bytes);
    again.close(TRUE);
}

// Two stores on one file in one process share its page cache: neither keeps
// pages between its calls, so each reads what the other wrote.
TEST_F(SmFileTest, TwoStoresOnOneFileSeeEachOthersWrites) {
    VL_PATH path(file().c_str());
    SM_FILE editor(&path);
    editor.create(0);
    ASSERT_NO_FAILURE();
    const std::int32_t x = make(editor, "one.");
    editor.commit();
    ASSERT_NO_FAILURE();
    SM_FILE reader(&path);
    reader.open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(reader, x), "one.");
    editor.setStamp(x, "two.");
    EXPECT_EQ(body(editor, x), "two.");
    EXPECT_EQ(body(reader, x), "two.");
    editor.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body(reader, x), "two.");
    reader.close(TRUE);
    // The reader gone, the editor keeps its pages between calls again.
    editor.setStamp(x, "thr.");
    EXPECT_EQ(body(editor, x), "thr.");
    editor.rollback();
    EXPECT_EQ(body(editor, x), "two.");
    editor.close(FALSE);
}
