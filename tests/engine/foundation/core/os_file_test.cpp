#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/engine_host.h"
#include "platform/file_io.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

// Bytes that differ from position to position.
std::string patternBytes(std::size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed + (i >> 8)) & 0xFF);
    return s;
}

// A 66-byte container header, field by field.
std::string q418Header(std::int16_t file_id, std::int16_t last, std::int32_t base, std::int32_t length,
                       std::int32_t page_size, std::int32_t page_count) {
    std::string h(66, '\0');
    std::memcpy(h.data(), "Q418FILE", 8);
    put32(h, 8, 1);            // version
    put32(h, 12, 1700000000);  // creation time
    put32(h, 16, 9);           // processor
    put32(h, 20, page_size);
    put32(h, 24, 96);  // application-header length
    // 28..39 open record, zeros
    put32(h, 40, page_count);
    put32(h, 44, 0);  // commit counter
    // 48..53 write marker, zeros
    put16(h, 54, file_id);
    put16(h, 56, last);
    put32(h, 58, base);
    put32(h, 62, length);
    return h;
}

class OsFileTest : public HostFileTest {
protected:
    // The pending failure must be the silent 10000 of a disk failure.
    void expectSilentFailure() {
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        clearError();
    }
};

TEST_F(OsFileTest, CountedOpensInTheThreeModes) {
    writeFileBytes(folder_ / "a", "abcdef-ghijkl-mn");
    const VL_PATH path = pathOf("a");
    OS_FILE file(&path);
    EXPECT_FALSE(file.isOpen());

    file.acquireForReading();
    file.acquireForReading();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(file.isUpdateMode());
    EXPECT_EQ(file.viewOpenCount(), 2);

    file.acquireForUpdate();  // the read-only descriptor is reopened for update
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.isUpdateMode());
    EXPECT_EQ(file.viewOpenCount(), 3);
    file.acquireForUpdate();  // already for update: only counts
    EXPECT_EQ(file.viewOpenCount(), 4);

    file.release();  // back to read-only, count unchanged
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(file.isUpdateMode());
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.viewOpenCount(), 4);
    file.release();  // read-only: nothing
    EXPECT_EQ(file.viewOpenCount(), 4);

    for (int i = 3; i >= 1; --i) {
        file.close();
        EXPECT_EQ(file.viewOpenCount(), i);
        EXPECT_TRUE(file.isOpen());
    }
    file.close();
    EXPECT_FALSE(file.isOpen());
    file.close();  // without an open: stays at zero
    EXPECT_EQ(file.viewOpenCount(), 0);

    // create counts on an open file and keeps its mode.
    file.acquireForReading();
    file.create();
    EXPECT_EQ(file.viewOpenCount(), 2);
    EXPECT_FALSE(file.isUpdateMode());
    file.close();
    file.close();
    EXPECT_EQ(readFileBytes(folder_ / "a"), "abcdef-ghijkl-mn");
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(host_->message_boxes.empty());
}

TEST_F(OsFileTest, UncountedDescriptorAndRefusedOpens) {
    writeFileBytes(folder_ / "a", "abcdef-ghijkl-mn");
    const VL_PATH path = pathOf("a");
    OS_FILE file(&path);
    char two[2];
    file.read(1, 2, two);  // opens read-only without counting
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.viewOpenCount(), 0);

    file.create();  // open but with no opens: refused, the file untouched
    EXPECT_EQ(statusCode(), OS_FILE_ALREADY_OPEN);
    EXPECT_STREQ(statusMessage(), "File is already open");
    EXPECT_STREQ(statusLocation(), "OS_FILE::create( )");
    clearError();

    // Acquiring the file whose descriptor a read left open counts the open,
    // so the close that answers it closes the descriptor.
    file.acquireForReading();
    EXPECT_EQ(file.viewOpenCount(), 1);
    file.close();
    EXPECT_FALSE(file.isOpen());

    file.accessDiskFile(4);
    EXPECT_EQ(statusCode(), OS_FILE_INVALID_ACCESS);
    EXPECT_STREQ(statusMessage(), "Invalid value for access_flag");
    clearError();
    EXPECT_EQ(file.viewLength(), 0);  // closed
    EXPECT_EQ(readFileBytes(folder_ / "a"), "abcdef-ghijkl-mn");
}

TEST_F(OsFileTest, PositionedReadsAndWritesReadBack) {
    const VL_PATH path = pathOf("data");
    OS_FILE file(&path);
    file.create();
    ASSERT_NO_FAILURE();
    const std::string head = patternBytes(100, 1), tail = patternBytes(50, 2);
    file.write(0, 100, head.data());
    file.write(200, 50, tail.data());  // beyond the end: the gap reads as zeros
    file.write(10, 5, "HELLO");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewWrittenCount(), 155);
    EXPECT_EQ(file.viewLength(), 250);

    char buffer[50];
    file.read(200, 50, buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::string(buffer, 50), tail);
    file.close();

    std::string expected = head + std::string(100, '\0') + tail;
    std::memcpy(expected.data() + 10, "HELLO", 5);
    EXPECT_EQ(readFileBytes(folder_ / "data"), expected);

    // write opens a closed file for update itself, without counting.
    file.write(249, 1, "Z");
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.isUpdateMode());
    EXPECT_EQ(file.viewOpenCount(), 0);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readFileBytes(folder_ / "data").back(), 'Z');

    // A read past the end is a failed read: text 4070, then the silent 10000.
    file.read(240, 20, buffer);
    expectSilentFailure();
    ASSERT_EQ(host_->message_boxes.size(), 1u);
    EXPECT_EQ(host_->message_boxes[0], STR_FILE_NOT_READ);
    file.readWithOrWithoutFeedBack(240, 20, buffer, FALSE);  // no text without feedback
    expectSilentFailure();
    EXPECT_EQ(host_->message_boxes.size(), 1u);
    file.close();
}

// Pieces of 0 to 12 bytes one after the other over size bytes.
template <class PIECE, class BYTE>
std::vector<PIECE> smallPiecesOver(BYTE* bytes, std::size_t size) {
    std::vector<PIECE> pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; at < size; ++i) {
        const std::size_t length = std::min<std::size_t>(i % 13, size - at);
        pieces.push_back(PIECE{bytes + at, length});
        at += length;
    }
    return pieces;
}

// A gathered write puts its pieces one after the other, also more pieces than
// one system call takes, pieces of no bytes among them, and counts as one
// write for the crash hooks.
TEST_F(OsFileTest, GatheredWritesPutThePiecesEndToEnd) {
    const VL_PATH path = pathOf("gathered");
    OS_FILE file(&path);
    file.create();
    ASSERT_NO_FAILURE();
    const std::string bytes = patternBytes(3000 * 7, 5);
    const auto pieces = smallPiecesOver<platform::WritePiece>(bytes.data(), bytes.size());
    ASSERT_GT(pieces.size(), 1024u);
    platform::setCrashAfterWrites(0);
    file.writeGather(100, pieces.data(), pieces.size());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(platform::viewWritesCounted(), 1);
    EXPECT_EQ(file.viewWrittenCount(), static_cast<std::int64_t>(bytes.size()));
    file.close();
    EXPECT_EQ(readFileBytes(folder_ / "gathered"), std::string(100, '\0') + bytes);

    // A full volume: the silent 10000 after the disk message.
    platform::setFailingWrite(1);
    file.writeGather(0, pieces.data(), 2);
    platform::setFailingWrite(0);
    expectSilentFailure();
    file.close();
}

// A scattered read fills its pieces one after the other from the offset on,
// also more pieces than one system call takes and pieces of no bytes among
// them; pieces reaching past the end of the file are a silent failure after
// the disk message.
TEST_F(OsFileTest, ScatteredReadsFillThePiecesEndToEnd) {
    const std::string bytes = patternBytes(3000 * 7, 9);
    writeFileBytes(folder_ / "scattered", std::string(100, 'x') + bytes);
    const VL_PATH path = pathOf("scattered");
    OS_FILE file(&path);
    file.acquireForReading();
    ASSERT_NO_FAILURE();
    std::string read(bytes.size(), '\0');
    const auto pieces = smallPiecesOver<platform::ReadPiece>(read.data(), read.size());
    ASSERT_GT(pieces.size(), 1024u);
    file.readScatter(100, pieces.data(), pieces.size());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(read, bytes);

    // One byte short at the end of the file.
    std::string tail(2, '\0');
    const platform::ReadPiece two[] = {{tail.data(), 1}, {tail.data() + 1, 1}};
    file.readScatter(static_cast<std::int64_t>(bytes.size()) + 99, two, 2);
    expectSilentFailure();
    EXPECT_EQ(host_->message_boxes.size(), 1u);
    file.close();
}

TEST_F(OsFileTest, SetLengthGrowsButNeverShortens) {
    writeFileBytes(folder_ / "f", "0123456789");
    const VL_PATH path = pathOf("f");
    OS_FILE file(&path);
    file.SetLength(100);  // closed: nothing
    EXPECT_EQ(readFileBytes(folder_ / "f").size(), 10u);
    file.acquireForUpdate();
    file.SetLength(4);  // shorter than the file: no byte is overwritten
    file.SetLength(20);
    ASSERT_NO_FAILURE();
    file.close();
    EXPECT_EQ(readFileBytes(folder_ / "f"), std::string("0123456789") + std::string(10, '\0'));
}

TEST_F(OsFileTest, ContainerChainFindsEachContainerById) {
    // Three containers in one disk file: id 1 at 0 (length field 0: 16 x 2 +
    // 1024 = 1056), id 2 at 1056 (length 1500), id 3 at 2556, the last.
    std::string bytes = q418Header(1, 0, 0, 0, 16, 2);
    bytes.resize(1056, '\0');
    bytes += q418Header(2, 0, 1056, 1500, 16384, 5);
    bytes.resize(2556, '\0');
    bytes += q418Header(3, 1, 2556, 0, 16384, 0);
    bytes.resize(3580, '\0');
    writeFileBytes(folder_ / "chain", bytes);

    const VL_PATH path = pathOf("chain");
    OS_FILE file(&path);
    EXPECT_EQ(file.fileOffset(3), -1);  // not open
    EXPECT_EQ(statusCode(), OS_FILE_NOT_OPEN);
    EXPECT_STREQ(statusMessage(), "File is not open");
    clearError();

    file.acquireForReading();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.fileOffset(1), 0);
    EXPECT_EQ(file.fileOffset(2), 1056);
    EXPECT_EQ(file.fileOffset(3), 2556);
    EXPECT_EQ(file.fileOffset(4), -1);  // a missing id is no error
    EXPECT_NO_FAILURE();
    file.close();
}

TEST_F(OsFileTest, ContainerChainThatIsNoChain) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string back = q418Header(1, 0, 0, 0, 16, 2);  // the second header points back to 0
    back.resize(1056, '\0');
    back += q418Header(2, 0, 0, 0, 16, 2);
    back.resize(2112, '\0');
    std::string still = q418Header(1, 0, 0, 0, 1024, -1);  // 1024 x -1 + 1024: a length of 0
    still.resize(1100, '\0');
    const Case cases[] = {
        {"not a container", std::string("NOTQ418F") + std::string(100, '\0')},
        {"chain pointing back", back},
        {"length that does not advance", still},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(folder_ / "x", c.bytes);
        const VL_PATH path = pathOf("x");
        OS_FILE file(&path);
        file.acquireForReading();
        EXPECT_EQ(file.fileOffset(7), -1);
        EXPECT_NO_FAILURE();
        file.close();
    }
}

TEST_F(OsFileTest, CopyBlockAcrossFilesInChunks) {
    const std::string source = patternBytes(40000);
    writeFileBytes(folder_ / "src", "xxxx" + source);
    writeFileBytes(folder_ / "dest", "");
    std::vector<std::int32_t> reports;
    host_->progress_display = [&](std::int32_t done, std::int32_t total) {
        EXPECT_EQ(total, 40000);
        reports.push_back(done);
        return true;
    };
    const VL_PATH src_path = pathOf("src"), dest_path = pathOf("dest");
    OS_FILE src(&src_path), dest(&dest_path);
    OS_FILE::copyBlock(&src, &dest, 4, 10, 40000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(reports, (std::vector<std::int32_t>{0, 16384, 32768}));  // chunks of 16384, 16384, 7232
    EXPECT_EQ(host_->progress_begins, 1);
    EXPECT_EQ(host_->progress_depth, 0) << "every stretch begun is ended";
    EXPECT_FALSE(src.isOpen());
    EXPECT_FALSE(dest.isOpen());
    EXPECT_EQ(readFileBytes(folder_ / "dest"), std::string(10, '\0') + source);

    // By paths: the target is created (truncated) first.
    writeFileBytes(folder_ / "copy", std::string(50000, 'q'));
    const VL_PATH copy_path = pathOf("copy");
    OS_FILE::copyFileBlock(&src_path, 4, &copy_path, 0, 40000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "copy"), source);
}

TEST_F(OsFileTest, CopyBlockWithinOneFileOverlapping) {
    const std::string original = patternBytes(50000);
    const VL_PATH path = pathOf("one");
    struct Case {
        std::int64_t src, dest, size;
    };
    for (const Case c : {Case{0, 1000, 40000}, Case{9000, 100, 40000}, Case{0, 45000, 5000}}) {
        SCOPED_TRACE(c.dest);
        writeFileBytes(folder_ / "one", original);
        std::string expected = original;
        if (static_cast<std::size_t>(c.dest + c.size) > expected.size()) expected.resize(c.dest + c.size);
        std::memmove(expected.data() + c.dest, original.data() + c.src, c.size);
        OS_FILE file(&path);
        OS_FILE::copyBlock(&file, c.src, c.dest, c.size);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readFileBytes(folder_ / "one"), expected);
    }
}

TEST_F(OsFileTest, FailedOrStoppedCopies) {
    writeFileBytes(folder_ / "src", patternBytes(40000));
    const VL_PATH src_path = pathOf("src"), dest_path = pathOf("dest");

    // The user stops the copy at the second chunk: 10000, both files closed.
    int calls = 0;
    host_->progress_display = [&](std::int32_t, std::int32_t) { return ++calls < 2; };
    writeFileBytes(folder_ / "dest", "");
    {
        OS_FILE src(&src_path), dest(&dest_path);
        OS_FILE::copyBlock(&src, &dest, 0, 0, 40000);
        expectSilentFailure();
        EXPECT_FALSE(src.isOpen());
        EXPECT_FALSE(dest.isOpen());
        EXPECT_EQ(readFileBytes(folder_ / "dest").size(), 16384u);
        EXPECT_EQ(host_->progress_depth, 0) << "a stopped copy ends its stretch too";
    }
    host_->progress_display = nullptr;

    // Stopped at the begin (nothing is copied) or at the end (all is): the
    // silent failure of the stop, the files closed, no stretch left open.
    for (const bool at_begin : {true, false}) {
        SCOPED_TRACE(at_begin ? "begin" : "end");
        host_->stop_at_begin = at_begin;
        host_->stop_at_end = !at_begin;
        writeFileBytes(folder_ / "dest", "");
        OS_FILE src(&src_path), dest(&dest_path);
        OS_FILE::copyBlock(&src, &dest, 0, 0, 40000);
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), at_begin ? "TEST_HOST::progressBegin( )" : "TEST_HOST::progressEnd( )");
        clearError();
        EXPECT_FALSE(src.isOpen());
        EXPECT_FALSE(dest.isOpen());
        EXPECT_EQ(readFileBytes(folder_ / "dest").size(), at_begin ? 0u : 40000u);
        OS_FILE one(&dest_path);
        OS_FILE::copyBlock(&one, 0, 100, 1000);
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        EXPECT_FALSE(one.isOpen());
        EXPECT_EQ(host_->progress_depth, 0);
    }
    host_->stop_at_begin = host_->stop_at_end = false;

    // A source shorter than the block: a failed read, no text, and the new
    // file is deleted again.
    OS_FILE::copyFileBlock(&src_path, 0, &dest_path, 0, 50000);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(),
                 "OS_FILE::copyBlock( OS_FILE *src_file_ptr, OS_FILE *dest_file_ptr,\t\t\t\t\t\t\t\tlong "
                 "src_offset, long dest_offset, long block_size )");
    clearError();
    EXPECT_FALSE(fileExists(folder_ / "dest"));
    EXPECT_TRUE(host_->message_boxes.empty());
}

TEST(OsFileMessage, ChosenByTheCause) {
    struct Case {
        OS_FILE_STEP step;
        int error;
        std::int32_t id;
    };
    const Case cases[] = {
        {OS_FILE_STEP::Create, ENOSPC, 4068},     {OS_FILE_STEP::Create, EACCES, 4014},
        {OS_FILE_STEP::Create, EROFS, 4014},      {OS_FILE_STEP::Create, ENOENT, 4071},
        {OS_FILE_STEP::Create, EIO, 4071},        {OS_FILE_STEP::OpenRead, ENOENT, 4070},
        {OS_FILE_STEP::OpenRead, EACCES, 4014},   {OS_FILE_STEP::OpenUpdate, EPERM, 4014},
        {OS_FILE_STEP::OpenUpdate, ENOENT, 4070}, {OS_FILE_STEP::OpenUpdate, EMFILE, 4014},
        {OS_FILE_STEP::Read, EIO, 4070},          {OS_FILE_STEP::Write, ENOSPC, 4068},
        {OS_FILE_STEP::Write, EDQUOT, 4068},      {OS_FILE_STEP::Write, EACCES, 4014},
        {OS_FILE_STEP::Write, EIO, 4068},         {OS_FILE_STEP::Close, EIO, 4069},
        {OS_FILE_STEP::Close, ENOSPC, 4068},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(osFileMessageId(c.step, c.error), c.id) << static_cast<int>(c.step) << " " << c.error;
    }
}

TEST_F(OsFileTest, DiskFailuresShowTheTextOfTheirCause) {
    // A missing file opened for reading.
    const VL_PATH missing = pathOf("missing");
    OS_FILE absent(&missing);
    absent.acquireForReading();
    expectSilentFailure();
    EXPECT_EQ(absent.viewOpenCount(), 0);
    ASSERT_EQ(host_->message_boxes.size(), 1u);
    EXPECT_EQ(host_->message_boxes[0], STR_FILE_NOT_READ);

    // A full device.
    if (fileExists("/dev/full")) {
        const VL_PATH full("/dev/full");
        OS_FILE device(&full);
        device.acquireForUpdate();
        ASSERT_NO_FAILURE();
        device.write(0, 4, "data");
        expectSilentFailure();
        EXPECT_EQ(device.viewWrittenCount(), 0);
        ASSERT_EQ(host_->message_boxes.size(), 2u);
        EXPECT_EQ(host_->message_boxes[1], STR_VOLUME_FULL);
        device.close();
    }

    // A file created in a read-only folder, by a user that permissions bind.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    std::filesystem::create_directory(folder_ / "ro");
    ASSERT_EQ(::chmod((folder_ / "ro").c_str(), 0555), 0);
    const int result = runUnprivileged([&] {
        host_->message_boxes.clear();
        const VL_PATH path((folder_ / "ro/new").c_str());
        OS_FILE file(&path);
        file.create();
        if (statusCode() != STATUS_SILENT || statusMessage()[0] != '\0') return 1;
        clearError();
        if (host_->message_boxes.size() != 1) return 2;
        return host_->message_boxes[0] == STR_FILE_ALREADY_OPEN ? 0 : host_->message_boxes[0] == STR_FILE_NOT_CREATED ? 3 : 4;
    });
    if (result < 0) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(result, 0);
}

TEST_F(OsFileTest, RenameToKeepsTheOldPathWhenTheMoveFails) {
    writeFileBytes(folder_ / "old", "content");
    writeFileBytes(folder_ / "taken", "other");
    const VL_PATH old_path = pathOf("old");
    OS_FILE file(&old_path);

    for (const char* target : {"no-such-folder/new", "taken"}) {
        SCOPED_TRACE(target);
        const VL_PATH bad = pathOf(target);
        file.renameTo(&bad);
        EXPECT_EQ(statusCode(), OS_FILE_OPERATION_ERROR);
        EXPECT_STREQ(statusMessage(), "Rename file error");
        clearError();
        EXPECT_EQ(*file.viewPath(), old_path);
        EXPECT_EQ(readFileBytes(folder_ / "old"), "content");
    }
    EXPECT_EQ(readFileBytes(folder_ / "taken"), "other");  // never replaced

    const VL_PATH good = pathOf("moved");
    file.renameTo(&good);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(*file.viewPath(), good);
    EXPECT_FALSE(fileExists(folder_ / "old"));
    EXPECT_EQ(readFileBytes(folder_ / "moved"), "content");

    OS_FILE::renamePath(&good, (folder_ / "again").c_str());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "again"), "content");
}

// The power-loss record of the file layer: a cut keeps what was synced and,
// of what was not, nothing (LoseAll), every change but a torn last write
// (TearLast), a subset chosen by the seed (LoseSome, the same subset for the
// same seed) or everything (KeepAll: a process killed, the power kept).
TEST_F(OsFileTest, APowerCutKeepsWhatWasSyncedAndLosesOrTearsTheRest) {
    const std::string path = folder_ / "data";
    const std::string first = patternBytes(2000, 1);
    const std::string second = patternBytes(1500, 2);
    // first written and synced, then second written over it at 100, then a
    // file made and the folder left unsynced.
    const auto run = [&]() {
        writeFileBytes(path, std::string(2000, 'z'));
        platform::armPowerLoss(folder_.path().c_str());
        int error = 0;
        const int fd = platform::openFile(path.c_str(), platform::OpenMode::Update, &error);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(platform::writeAt(fd, first.data(), first.size(), 0, &error));
        EXPECT_TRUE(platform::syncFile(fd, &error));
        EXPECT_TRUE(platform::writeAt(fd, second.data(), second.size(), 100, &error));
        platform::closeFile(fd, &error);
        EXPECT_TRUE(platform::createNewFile((folder_ / "made").c_str(), &error));
        EXPECT_EQ(platform::viewPendingChanges(), 2);
        EXPECT_EQ(platform::viewPowerLossEvents(), 4);  // two writes, a sync, a name
    };
    std::string both = first;
    both.replace(100, second.size(), second);

    run();
    platform::powerCut(platform::PowerCut::LoseAll, 1);
    EXPECT_EQ(readFileBytes(path), first);
    EXPECT_FALSE(fileExists(folder_ / "made"));

    run();
    platform::powerCut(platform::PowerCut::KeepAll, 1);
    EXPECT_EQ(readFileBytes(path), both);
    EXPECT_TRUE(fileExists(folder_ / "made"));
    std::filesystem::remove(folder_ / "made");

    // Torn at a 512-byte boundary of the file inside the write: 100 (nothing),
    // 512, 1024 or 1536.
    std::set<std::size_t> cuts;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        run();
        platform::powerCut(platform::PowerCut::TearLast, seed);
        const std::string got = readFileBytes(path);
        std::size_t landed = 0;
        for (std::size_t cut : {100u, 512u, 1024u, 1536u}) {
            if (got == both.substr(0, cut) + first.substr(cut)) landed = cut;
        }
        EXPECT_NE(landed, 0u) << "seed " << seed;
        cuts.insert(landed);
        EXPECT_TRUE(fileExists(folder_ / "made"));
        std::filesystem::remove(folder_ / "made");
    }
    EXPECT_EQ(cuts, (std::set<std::size_t>{100, 512, 1024, 1536}));

    // Some: the write is kept or lost, the name kept or lost, each the same
    // for the same seed, and every combination turns up.
    std::set<std::string> outcomes;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::string once;
        for (int repeat = 0; repeat < 2; ++repeat) {
            run();
            platform::powerCut(platform::PowerCut::LoseSome, seed);
            const std::string got = readFileBytes(path);
            EXPECT_TRUE(got == first || got == both);
            const std::string outcome = std::string(got == both ? "write" : "-") + (fileExists(folder_ / "made") ? "+name" : "-");
            if (repeat == 0) once = outcome;
            EXPECT_EQ(outcome, once) << "seed " << seed;
            std::filesystem::remove(folder_ / "made");
        }
        outcomes.insert(once);
    }
    EXPECT_EQ(outcomes.size(), 4u);
    platform::disarmPowerLoss();
}

// A power cut right after a move has returned keeps the file at its new name
// with all its bytes: a rename syncs the folders of both names, a move across
// file systems syncs the copy and its folder before the original goes.
TEST_F(OsFileTest, AMoveIsDurableOnceItReturns) {
    const std::string content = patternBytes(5000);
    struct MOVE {
        const char* name;
        bool (*move)(const std::string& from, const std::string& to);
    };
    const MOVE moves[] = {
        {"rename", [](const std::string& from, const std::string& to) {
             const VL_PATH source(from.c_str());
             const VL_PATH target(to.c_str());
             OS_FILE file(&source);
             file.renameTo(&target);
             return !statusFailed();
         }},
        {"copy across file systems", [](const std::string& from, const std::string& to) {
             int error = 0;
             return platform::moveByCopy(from.c_str(), to.c_str(), &error);
         }},
    };
    for (const MOVE& m : moves) {
        SCOPED_TRACE(m.name);
        writeFileBytes(folder_ / "old", content);
        platform::armPowerLoss(folder_.path().c_str());
        ASSERT_TRUE(m.move(folder_ / "old", folder_ / "new"));
        EXPECT_EQ(platform::viewPendingChanges(), 0);
        platform::powerCut(platform::PowerCut::LoseAll, 1);
        EXPECT_FALSE(fileExists(folder_ / "old"));
        EXPECT_TRUE(readFileBytes(folder_ / "new") == content);
        std::filesystem::remove(folder_ / "new");
        std::filesystem::remove(folder_ / "old");
    }
}

TEST_F(OsFileTest, ChangePathDeletesTheOldFileOnlyWhenTheNewOneIsThere) {
    writeFileBytes(folder_ / "old", "old bytes");
    const VL_PATH old_path = pathOf("old"), new_path = pathOf("new");
    OS_FILE file(&old_path);
    file.acquireForUpdate();
    file.acquireForUpdate();

    file.changePath(&new_path, TRUE);  // nothing at the new path yet
    EXPECT_EQ(statusCode(), OS_FILE_ERROR);
    clearError();
    EXPECT_EQ(readFileBytes(folder_ / "old"), "old bytes");
    EXPECT_EQ(*file.viewPath(), old_path);
    EXPECT_EQ(file.viewOpenCount(), 2);
    EXPECT_TRUE(file.isUpdateMode());

    writeFileBytes(folder_ / "new", "new bytes");
    file.changePath(&new_path, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(folder_ / "old"));
    EXPECT_EQ(*file.viewPath(), new_path);
    EXPECT_EQ(file.viewOpenCount(), 2);  // reopened at the new path in its mode
    EXPECT_TRUE(file.isUpdateMode());
    file.write(0, 3, "NEW");
    char buffer[9];
    file.read(0, 9, buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::string(buffer, 9), "NEW bytes");
    file.close();
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readFileBytes(folder_ / "new"), "NEW bytes");
}

TEST_F(OsFileTest, CreateDirectoryReportsFailure) {
    const VL_PATH dir = pathOf("made/");
    Boolean existed = TRUE;
    OS_FILE::createDirectory(&dir, &existed);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(existed);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "made"));
    OS_FILE::createDirectory(&dir, &existed);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(existed);

    const VL_PATH orphan = pathOf("no/such/parent/");
    OS_FILE::createDirectory(&orphan, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(statusCode(), OS_FILE_DIRECTORY_ERROR);
    EXPECT_STREQ(statusMessage(), "Create directory error");
    clearError();
}

TEST_F(OsFileTest, UniqueNamesAreCreatedAndNeverReused) {
    const VL_PATH dir = pathOf("");
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[64] = "";
        OS_FILE::genUniqueName(&dir, name, sizeof name, "pic_");
        ASSERT_NO_FAILURE();
        const std::string n = name;
        ASSERT_GE(n.size(), 4u);
        EXPECT_EQ(n.substr(n.size() - 4), "pic_");
        EXPECT_EQ(n.find_first_not_of("0123456789"), n.size() - 4);
        EXPECT_TRUE(names.insert(n).second) << n;
        EXPECT_TRUE(fileExists(folder_ / n));  // taken in the same step
    }
    // An existing file keeps its content: its name is never handed out.
    for (const std::string& n : names) EXPECT_EQ(readFileBytes(folder_ / n), "");

    char small[8] = "abc";
    OS_FILE::genUniqueName(&dir, small, sizeof small, "pic_");  // no room for the digits
    EXPECT_EQ(statusCode(), OS_FILE_ERROR);
    clearError();
    EXPECT_STREQ(small, "abc");

    char digits[OS_FILE_DIGITS_SIZE];
    OS_FILE::reversedDigits(507, digits);
    EXPECT_STREQ(digits, "705");
    OS_FILE::reversedDigits(1234, digits);
    EXPECT_STREQ(digits, "4321");
    OS_FILE::reversedDigits(0, digits);
    EXPECT_STREQ(digits, "");
    OS_FILE::reversedDigits(4294967295u, digits);
    EXPECT_STREQ(digits, "5927694924");
}

// A tree: top/a, top/sub/b, top/sub/deeper/c, a link to an outside folder
// holding "keep", and a link to an outside file.
class OsFileTreeTest : public OsFileTest {
protected:
    void SetUp() override {
        OsFileTest::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(folder_ / "top/sub/deeper");
        fs::create_directories(folder_ / "outside");
        writeFileBytes(folder_ / "top/a", "a");
        writeFileBytes(folder_ / "top/sub/b", "b");
        writeFileBytes(folder_ / "top/sub/deeper/c", "c");
        writeFileBytes(folder_ / "outside/keep", "keep");
        fs::create_directory_symlink(folder_ / "outside", folder_ / "top/sub/link");
        fs::create_symlink(folder_ / "outside/keep", folder_ / "top/filelink");
    }
};

TEST_F(OsFileTreeTest, RemoveDirectoryNeverFollowsLinks) {
    const VL_PATH top = pathOf("top/");
    OS_FILE::removeDirectory(&top);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(folder_ / "top/a"));
    EXPECT_FALSE(fileExists(folder_ / "top/sub/b"));
    EXPECT_FALSE(fileExists(folder_ / "top/sub/deeper/c"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "top/sub/deeper"));  // folders stay
    EXPECT_TRUE(fileExists(folder_ / "top/sub/link"));                      // links stay
    EXPECT_EQ(readFileBytes(folder_ / "outside/keep"), "keep");             // and are not followed

    const VL_PATH one = pathOf("outside/keep");  // a file: deleted
    OS_FILE::removeDirectory(&one);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(folder_ / "outside/keep"));
    const VL_PATH none = pathOf("nothing/");
    OS_FILE::removeDirectory(&none);
    EXPECT_NO_FAILURE();
}

TEST_F(OsFileTreeTest, RemoveDirContentKeepsSubfoldersAndLinkTargets) {
    const VL_PATH top = pathOf("top/");
    OS_FILE::removeDirContent(&top);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(folder_ / "top/a"));
    EXPECT_FALSE(fileExists(folder_ / "top/filelink"));  // the link itself
    EXPECT_EQ(readFileBytes(folder_ / "outside/keep"), "keep");
    EXPECT_TRUE(fileExists(folder_ / "top/sub/b"));
}

TEST_F(OsFileTreeTest, CopyDirectoryCopiesFilesAndFoldersButNoLinks) {
    const VL_PATH top = pathOf("top/"), copy = pathOf("copy/");
    OS_FILE::copyDirectory(&top, &copy);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "copy/a"), "a");
    EXPECT_EQ(readFileBytes(folder_ / "copy/sub/deeper/c"), "c");
    EXPECT_FALSE(fileExists(folder_ / "copy/sub/link"));
    EXPECT_FALSE(fileExists(folder_ / "copy/filelink"));

    OS_FILE::copyDirectory(&top, &copy);  // targets exist: never replaced
    EXPECT_EQ(statusCode(), OS_FILE_OPERATION_ERROR);
    EXPECT_STREQ(statusMessage(), "Copy file error");
    clearError();

    const VL_PATH inside = pathOf("top/sub/inner/");  // into itself
    OS_FILE::copyDirectory(&top, &inside);
    EXPECT_EQ(statusCode(), OS_FILE_OPERATION_ERROR);
    clearError();
    EXPECT_FALSE(fileExists(folder_ / "top/sub/inner"));

    std::int64_t size = -1;
    const VL_PATH file = pathOf("outside/keep");
    OS_FILE::viewSize(&file, &size);
    EXPECT_EQ(size, 4);
    const VL_PATH none = pathOf("none");
    OS_FILE::viewSize(&none, &size);
    EXPECT_EQ(statusCode(), OS_FILE_ERROR);
    EXPECT_STREQ(statusMessage(), "File error");
    clearError();
    EXPECT_TRUE(OS_FILE::isExisting(&top));
    EXPECT_FALSE(OS_FILE::isExisting(&none));
}

}  // namespace
