/*
 * Compresses files with OS_FILE::compressbyLZ77 and reads them back through OS_FILE, checking both
 * directions against zlib itself. An enveloped file is a 12-byte head, holding the content length
 * and an 8-byte tag, followed by a zlib stream; the mode of the path decides whether a reader sees
 * these raw bytes or the decompressed image. Hand-built envelopes with false lengths or broken
 * streams go through the same reader, while replaced array operators record how much it allocates.
 * Failures are left in a global status, so a test that expects one checks it and then calls
 * clearError() before going on.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/engine_host.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

// The largest array allocation of this program while tracking is on, so that
// a test can tell that a lying length was refused before anything was
// allocated for it.
namespace {
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};

// Raises g_largest to n if n is larger. A failed compare_exchange_weak reloads seen, so the loop
// ends once n is stored or another thread has stored something at least as large. malloc(0) may
// return null, so one byte is asked for instead and null means only that memory ran out.
void* trackedAllocate(std::size_t n) {
    if (g_tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
        }
    }
    return std::malloc(n ? n : 1);
}
}  // namespace

// Replaces the array form for the whole program. Single-object new is untouched, and std::string
// allocates through that one, so string buffers are not counted.
void* operator new[](std::size_t n) {
    void* p = trackedAllocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return trackedAllocate(n); }
// Memory from the operators above comes from malloc, so each array delete replaced here must hand
// it to free.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// The same bytes for every call with the same n. Blocks of 512 alternate: byte 600 is in block 1
// and is 'B', while byte 1100 is in block 2 and is noise. The noise uses the top byte of x because
// the low bits of such a generator repeat after short periods.
std::string mixedBytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of a repeated byte between stretches of noise.
        s[i] = (i / 512) % 2 ? static_cast<char>('A' + (i / 512) % 26) : static_cast<char>(x >> 24);
    }
    return s;
}

// compressBound gives room for the worst case; compress then sets length to the size really
// written, and the string is cut to it.
std::string zlibCompress(const std::string& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// Declared is written as given and never compared with the stream, so a test can make the head
// lie. Exactly 8 bytes of the tag are copied, without a terminator.
std::string envelope(std::uint32_t declared, const char* tag, const std::string& stream) {
    std::string head(12, '\0');
    putU32(head.data(), declared);
    std::memcpy(head.data() + 4, tag, 8);
    return head + stream;
}

class EnvelopeTest : public HostFileTest {
protected:
    // The whole content as an OS_FILE opened through a path of mode 1 reads it.
    std::string readThrough(const std::string& name) {
        const VL_PATH path = pathOf(name);
        OS_FILE file(&path);
        file.acquireForReading();
        if (statusFailed()) return "<failed>";
        // With an image, viewLength() is still the size on disk, so the buffer must be sized from
        // the image length instead.
        std::string content(file.viewImage() ? file.viewImageLength() : file.viewLength(), '\0');
        file.read(0, static_cast<std::int64_t>(content.size()), content.data());
        file.close();
        return content;
    }
};

TEST_F(EnvelopeTest, RoundTripCheckedAgainstZlib) {
    const std::string original = mixedBytes(100000);
    writeFileBytes(folder_ / "lens.kmd", original);
    VL_PATH path = pathOf("lens.kmd", 2);
    OS_FILE::compressbyLZ77(&path);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(path.viewCompressionMode(), 0);

    const std::string bytes = readFileBytes(folder_ / "lens.kmd");
    ASSERT_GT(bytes.size(), 12u);
    // 100000 is 0x000186A0, stored low byte first. The explicit count of 12 is needed because the
    // fourth byte is zero and would end a plain C string.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\xA0\x86\x01\x00LZ77V100", 12));  // 100000, the tag
    std::string decoded(original.size(), '\0');
    uLongf length = static_cast<uLongf>(decoded.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.data()), &length,
                         reinterpret_cast<const Bytef*>(bytes.data() + 12), static_cast<uLong>(bytes.size() - 12)),
              Z_OK);
    EXPECT_EQ(length, original.size());
    EXPECT_EQ(decoded, original);
    // Written beside the original and renamed over it: nothing else is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()),
                            std::filesystem::directory_iterator()),
              1);

    // Mode 1: read decompressed from the image; the length is the disk file's.
    const VL_PATH mode1 = pathOf("lens.kmd");
    OS_FILE file(&mode1);
    file.acquireForReading();
    ASSERT_NO_FAILURE();
    ASSERT_NE(file.viewImage(), nullptr);
    EXPECT_EQ(file.viewImageLength(), original.size());
    EXPECT_EQ(file.viewLength(), static_cast<std::int64_t>(bytes.size()));
    char part[300];
    file.read(70000, 300, part);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::string(part, 300), original.substr(70000, 300));
    // 99900 + 101 = 100001, one byte more than the image holds; part itself has room for 300.
    file.read(99900, 101, part);  // past the image: a failed read, nothing copied beyond it
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    file.close();
    EXPECT_EQ(file.viewImage(), nullptr);

    // Mode 0: raw, the envelope's own bytes.
    const VL_PATH raw = pathOf("lens.kmd", 0);
    char head[12];
    OS_FILE::readFromPath(0, 12, head, &raw);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::string(head, 12), bytes.substr(0, 12));
    const VL_PATH through = pathOf("lens.kmd");
    OS_FILE::readFromPath(0, 12, head, &through);
    EXPECT_EQ(std::string(head, 12), original.substr(0, 12));
}

TEST_F(EnvelopeTest, OldTagPlainFilesAndShortFiles) {
    const std::string original = mixedBytes(5000);
    writeFileBytes(folder_ / "old.kmb", envelope(5000, "MOSKAVEL", zlibCompress(original)));
    EXPECT_EQ(readThrough("old.kmb"), original);

    // A container file is no envelope: read from disk, no image.
    std::string plain = std::string("Q418FILE") + std::string(2000, '\x01');
    writeFileBytes(folder_ / "plain", plain);
    const VL_PATH path = pathOf("plain");
    OS_FILE file(&path);
    file.acquireForReading();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewImage(), nullptr);
    file.close();
    EXPECT_EQ(readThrough("plain"), plain);

    // Shorter than the envelope: the 12-byte test fails like a short read at
    // mode 1, and the file is left closed; mode 0 reads it.
    writeFileBytes(folder_ / "short", "tiny");
    const VL_PATH short1 = pathOf("short"), short0 = pathOf("short", 0);
    OS_FILE s1(&short1), s0(&short0);
    s1.acquireForReading();
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_FALSE(s1.isOpen());
    EXPECT_EQ(s1.viewOpenCount(), 0);
    // The status code is a silent one, so the message box is what tells the user, and it must
    // appear once only.
    ASSERT_EQ(host_->message_boxes.size(), 1u);
    EXPECT_EQ(host_->message_boxes[0], STR_FILE_NOT_READ);
    s0.acquireForReading();
    EXPECT_NO_FAILURE();
    s0.close();
}

TEST_F(EnvelopeTest, EmptyFileAndDoubleWrapping) {
    writeFileBytes(folder_ / "empty", "");
    VL_PATH empty = pathOf("empty");
    OS_FILE::compressbyLZ77(&empty);
    ASSERT_NO_FAILURE();
    // Even empty content has a zlib stream with header and checksum, so the file is longer than
    // its 12-byte head.
    EXPECT_EQ(readFileBytes(folder_ / "empty"), envelope(0, "LZ77V100", zlibCompress("")));
    EXPECT_EQ(readThrough("empty"), "");
    EXPECT_NO_FAILURE();

    // Compressing an enveloped file wraps it again; reading removes one layer.
    const std::string original = mixedBytes(3000);
    writeFileBytes(folder_ / "twice", original);
    VL_PATH twice = pathOf("twice");
    OS_FILE::compressbyLZ77(&twice);
    const std::string once = readFileBytes(folder_ / "twice");
    VL_PATH again = pathOf("twice");  // mode 1: the compressor still reads raw
    OS_FILE::compressbyLZ77(&again);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readThrough("twice"), once);
}

TEST_F(EnvelopeTest, BrokenEnvelopesAreRefusedWithoutLargeAllocation) {
    const std::string original = mixedBytes(100000);
    const std::string stream = zlibCompress(original);
    std::string garbage = stream;
    // Starts at 2 to keep the two-byte zlib header, so the damage is met while inflating. XOR with
    // a nonzero value changes each byte it touches.
    for (std::size_t i = 2; i < garbage.size(); i += 7) garbage[i] = static_cast<char>(garbage[i] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The whole stream inflates to 100000 bytes, so 100001 and 99999 test a mismatch of one byte
    // on either side. The last case declares 0, as an empty file does, but ends right after the
    // head.
    const Case cases[] = {
        {"declared 4 GiB", envelope(0xFFFFFFFFu, "LZ77V100", stream)},
        {"declared 1 GiB from a few bytes", envelope(1u << 30, "LZ77V100", stream.substr(0, 40))},
        {"declared one byte more", envelope(100001, "LZ77V100", stream)},
        {"declared one byte less", envelope(99999, "LZ77V100", stream)},
        {"truncated stream", envelope(100000, "LZ77V100", stream.substr(0, stream.size() / 2))},
        {"damaged stream", envelope(100000, "MOSKAVEL", garbage)},
        {"no stream", envelope(0, "LZ77V100", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(folder_ / "broken", c.bytes);
        const VL_PATH path = pathOf("broken");
        OS_FILE file(&path);
        // The record is a running maximum, so it is reset for each case, and tracking covers only
        // the acquire.
        g_largest = 0;
        g_tracking = true;
        file.acquireForReading();
        g_tracking = false;
        // 200000 bytes leave room for an honest buffer of 100000, yet are far below the 1 GiB and
        // 4 GiB declared.
        EXPECT_LE(g_largest.load(), 2 * original.size());
        EXPECT_EQ(statusCode(), OS_FILE_DAMAGED_ENVELOPE);
        EXPECT_STREQ(statusMessage(), "The compressed file is damaged");
        EXPECT_STREQ(statusLocation(), "UncompressbyLZ77()");
        clearError();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.viewOpenCount(), 0);
        EXPECT_EQ(file.viewImage(), nullptr);
    }
}

TEST_F(EnvelopeTest, FailedCompressionLeavesTheOriginal) {
    VL_PATH missing = pathOf("missing");
    OS_FILE::compressbyLZ77(&missing);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_FALSE(fileExists(folder_ / "missing"));

    // In a folder where no new file can be made the original stays as it was.
    const std::string original = mixedBytes(20000);
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    std::filesystem::create_directory(folder_ / "ro");
    writeFileBytes(folder_ / "ro/lib.kmd", original);
    ASSERT_EQ(::chmod((folder_ / "ro/lib.kmd").c_str(), 0644), 0);
    // Without write permission on the folder no file can be created in it, though lib.kmd stays
    // readable. Root passes over such permission bits, hence the unprivileged run below.
    ASSERT_EQ(::chmod((folder_ / "ro").c_str(), 0555), 0);
    // Returns 1 for a wrong status and 2 for wrong message boxes, so the value shows which check
    // failed; a negative result means the run was not possible. The boxes are cleared first so
    // that only those of this call count.
    const int result = runUnprivileged([&] {
        host_->message_boxes.clear();
        VL_PATH path((folder_ / "ro/lib.kmd").c_str());
        OS_FILE::compressbyLZ77(&path);
        if (statusCode() != STATUS_SILENT) return 1;
        clearError();
        return host_->message_boxes.size() == 1 && host_->message_boxes[0] == STR_FILE_ALREADY_OPEN ? 0 : 2;
    });
    if (result < 0) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFileBytes(folder_ / "ro/lib.kmd"), original);
    // One entry means that no partly written file stays beside the original.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "ro"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
