// The container's rollback journal after a crash: a journal is applied only
// to the container it names, only while that container's write marker says an
// update was cut short, and only when every entry lies inside the container;
// a marker left set without a usable journal makes the file refused, for
// reading too, with every byte kept for whoever recovers it. Also: the
// journal is never followed through a symbolic link, a reader never sees the
// pages of a commit in progress, and a container whose offsets do not fit the
// header's 32-bit fields is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/foundation/storage/q418_file.h"
#include "platform/file_io.h"
#include "support/container_test.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t JOURNAL_PAGE_SIZE = 64;

class Q418JournalTest : public WorkFileTest {
protected:
    void TearDown() override {
        platform::setCrashAfterWrites(0);
        WorkFileTest::TearDown();
    }

    // Page count, commit counter and the first byte of every page as a
    // reader sees them, or the failure's code (taken).
    static std::string contentOf(const std::string& path) { return describeQ418Taken(path, 0); }

    // A container of `pages` pages "abc..." committed once (none: created
    // only).
    void writeOld(const std::string& path, std::int32_t pages) {
        VL_PATH p(path.c_str());
        Q418_FILE file(&p, 0);
        file.create(8, JOURNAL_PAGE_SIZE, 0, 0, nullptr);
        file.softCommit();
        for (std::int32_t n = 0; n < pages; ++n) fillQ418Page(file, n, static_cast<char>('a' + n));
        if (pages > 0) file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }

    // A commit of path (pages 0.. made capital, two pages added) cut short by
    // a crash after the n-th write.
    int crashCommitAfter(const std::string& path, int n) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::memset(&statusStack, 0, sizeof statusStack);
            VL_PATH p(path.c_str());
            Q418_FILE file(&p, 0);
            file.acquire();
            file.softCommit();
            const std::int32_t pages = file.viewPageCount();
            for (std::int32_t k = 0; k < pages; ++k) fillQ418Page(file, k, static_cast<char>('A' + k));
            fillQ418Page(file, pages, 'Y');
            fillQ418Page(file, pages + 1, 'Z');
            if (statusFailed()) ::_exit(2);
            platform::setCrashAfterWrites(n);
            file.commit();
            ::_exit(statusFailed() ? 3 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The state a crash leaves when the journal is whole and synced, the
    // marker set, and (with pages_written) some page bytes already new.
    void interruptCommit(const std::string& path, bool pages_written) {
        const std::string old_bytes = readFileBytes(path);
        for (int n = 1; n < 200; ++n) {
            writeFileBytes(path, old_bytes);
            std::filesystem::remove(path + "-journal");
            ASSERT_EQ(crashCommitAfter(path, n), platform::CRASH_EXIT_CODE) << "the commit ended before the state";
            const std::string bytes = readFileBytes(path);
            const std::string j = readFileBytes(path + "-journal");
            const bool whole = j.size() > 8 && j.substr(j.size() - 8) == "JRNLDONE";
            const bool marked = bytes.size() > 48 && bytes[48] == 99;
            const bool changed = bytes.size() > 1024 && old_bytes.size() > 1024 &&
                                 bytes.substr(1024, old_bytes.size() - 1024) != old_bytes.substr(1024);
            if (whole && marked && (!pages_written || changed)) return;
        }
        FAIL() << "no crash left the state asked for";
    }

    // The journal's CRC made right again after its bytes were changed.
    static std::string restamped(std::string j) {
        const std::size_t end = j.size() - 12;
        put32(j, end, static_cast<std::int32_t>(crc32(0L, reinterpret_cast<const Bytef*>(j.data()), static_cast<uInt>(end))));
        return j;
    }
};

// A document whose first commit was cut short leaves its journal; a new
// container made at the same path is never rolled back with it, whether it is
// filled at its creation or by a commit.
TEST_F(Q418JournalTest, AJournalOfAnEarlierFileAtThePathIsNeverApplied) {
    VL_PATH p(work().c_str());
    for (const bool by_commit : {false, true}) {
        SCOPED_TRACE(by_commit ? "filled by a commit" : "filled at creation");
        std::filesystem::remove(work());
        ASSERT_NO_FATAL_FAILURE(writeOld(work(), 0));
        ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), false));
        ASSERT_TRUE(fileExists(journal()));
        {
            Q418_FILE file(&p, 0);
            char pattern[4] = {'n', 'e', 'w', '!'};
            file.create(8, JOURNAL_PAGE_SIZE, by_commit ? 0 : 4, by_commit ? 0 : 4, by_commit ? nullptr : pattern);
            ASSERT_NO_FAILURE();
            if (by_commit) {
                file.softCommit();
                for (std::int32_t n = 0; n < 4; ++n) fillQ418Page(file, n, 'n');
                file.commit();
                ASSERT_NO_FAILURE();
            }
            file.close();
        }
        const std::string made = readFileBytes(work());
        EXPECT_EQ(contentOf(work()), by_commit ? "4/1/nnnn" : "4/0/nnnn");
        Q418_FILE editor(&p, 0);
        editor.acquire();
        ASSERT_NO_FAILURE();
        editor.close();
        EXPECT_TRUE(readFileBytes(work()) == made);
        EXPECT_FALSE(fileExists(journal()));
    }
}

// The journal names its container (creation time, file id, base, commit
// counter): the journal of another container is not applied, and the file,
// whose own marker is set, is refused as damaged with its bytes kept.
TEST_F(Q418JournalTest, AJournalOfAnotherContainerIsNotApplied) {
    const std::string other = folder_ / "other.q418";
    ASSERT_NO_FATAL_FAILURE(writeOld(other, 3));
    ASSERT_NO_FATAL_FAILURE(interruptCommit(other, false));
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 3));
    // The two were made in one second: the work file is told apart by its
    // creation time.
    std::string bytes = readFileBytes(work());
    put32(bytes, 12, get32(bytes, 12) + 1);
    writeFileBytes(work(), bytes);
    ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), true));
    std::filesystem::copy_file(other + "-journal", journal(), std::filesystem::copy_options::overwrite_existing);
    const std::string file_bytes = readFileBytes(work());
    const std::string journal_bytes = readFileBytes(journal());

    EXPECT_EQ(contentOf(work()), "code " + std::to_string(Q418_INTERRUPTED_WRITE));
    VL_PATH p(work().c_str());
    Q418_FILE editor(&p, 0);
    editor.acquire();
    EXPECT_EQ(takeCode(), Q418_INTERRUPTED_WRITE);
    EXPECT_TRUE(readFileBytes(work()) == file_bytes);
    EXPECT_TRUE(readFileBytes(journal()) == journal_bytes);
}

// A journal that fails its check while the marker says a commit was cut
// short: nothing is deleted or served; reading and editing report the file
// damaged, and its bytes and the journal stay for whoever recovers them.
TEST_F(Q418JournalTest, ADamagedJournalOfAnInterruptedCommitIsKeptAndTheFileRefused) {
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 4));
    ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), true));
    std::string j = readFileBytes(journal());
    j[j.size() / 2] = static_cast<char>(j[j.size() / 2] ^ 0x5A);
    writeFileBytes(journal(), j);
    const std::string file_bytes = readFileBytes(work());

    VL_PATH p(work().c_str());
    for (int attempt = 0; attempt < 2; ++attempt) {
        Q418_FILE reader(&p, 0);
        reader.open();
        EXPECT_EQ(statusCode(), Q418_INTERRUPTED_WRITE);
        EXPECT_EQ(std::string(statusMessage()),
                  "The file " + work() +
                      " was left half-written by an interrupted save and cannot be recovered by this program; "
                      "it is kept as it is");
        clearError();
        EXPECT_EQ(reader.viewOpenCount(), 0);
        Q418_FILE editor(&p, 0);
        editor.acquire();
        EXPECT_EQ(takeCode(), Q418_INTERRUPTED_WRITE);
        EXPECT_FALSE(editor.isEditing());
        EXPECT_TRUE(readFileBytes(work()) == file_bytes);
        EXPECT_TRUE(readFileBytes(journal()) == j);
    }
}

// The journal's CRC is zlib's crc32 of every byte before it, as the format
// fixes it, and a journal so stamped is applied: the file reads as before the
// commit that was cut short.
TEST_F(Q418JournalTest, TheJournalCrcIsZlibsCrc32AndTheJournalIsApplied) {
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 24));
    const std::string before = contentOf(work());
    ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), true));
    const std::string j = readFileBytes(journal());
    ASSERT_GT(j.size(), 24u * JOURNAL_PAGE_SIZE);
    const std::size_t end = j.size() - 12;
    const auto want = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(j.data()), static_cast<uInt>(end)));
    const auto* tail = reinterpret_cast<const unsigned char*>(j.data() + end);
    const std::uint32_t stored = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<std::uint32_t>(tail[3]) << 24;
    EXPECT_EQ(stored, want);
    EXPECT_EQ(contentOf(work()), before);
    EXPECT_FALSE(fileExists(journal()));
}

// Entries that do not lie inside the container the journal names (or an old
// length beyond the file) are refused before anything is written: -13303,
// and the file and the journal stay as they are.
TEST_F(Q418JournalTest, JournalEntriesOutsideTheirContainerAreRefusedBeforeAnyWrite) {
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 4));
    ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), true));
    const std::string good = readFileBytes(journal());
    const std::string file_bytes = readFileBytes(work());
    ASSERT_EQ(good.substr(0, 8), "Q418JRNL");
    ASSERT_EQ(get32(good, 8), 2);
    const std::int32_t entries = get32(good, 40);
    ASSERT_GE(entries, 2);
    // The second entry (the first after the header block).
    const std::size_t header_entry = 44;
    const std::size_t second = header_entry + 12 + static_cast<std::size_t>(get32(good, header_entry + 8));
    struct DAMAGE {
        const char* what;
        std::size_t at;
        std::int64_t value;
        bool wide;
    };
    const DAMAGE damages[] = {
        {"old length beyond the file", 12, 1 << 20, true},
        {"old length inside the header area", 12, 1000, true},
        {"entry before the container", second, -64, true},
        {"entry beyond the old length", second, 1 << 20, true},
        {"entry running past the old length", second + 8, 1 << 16, false},
        {"base elsewhere", 20, 64, true},
    };
    VL_PATH p(work().c_str());
    for (const DAMAGE& d : damages) {
        SCOPED_TRACE(d.what);
        std::string j = good;
        if (d.wide) {
            put32(j, d.at, static_cast<std::int32_t>(d.value & 0xFFFFFFFF));
            put32(j, d.at + 4, static_cast<std::int32_t>(d.value >> 32));
        } else {
            put32(j, d.at, static_cast<std::int32_t>(d.value));
        }
        j = restamped(j);
        writeFileBytes(journal(), j);
        writeFileBytes(work(), file_bytes);
        Q418_FILE editor(&p, 0);
        editor.acquire();
        const Status_Code code = takeCode();
        EXPECT_TRUE(code == Q418_JOURNAL_ERROR || code == Q418_INTERRUPTED_WRITE) << code;
        EXPECT_TRUE(readFileBytes(work()) == file_bytes);
        EXPECT_TRUE(readFileBytes(journal()) == j);
    }
    // The journal as it was written rolls the commit back.
    writeFileBytes(journal(), good);
    EXPECT_EQ(contentOf(work()), "4/1/abcd");
    EXPECT_FALSE(fileExists(journal()));
}

// The journal is never followed through a symbolic link. With the marker
// clear a link at the journal's name is no journal of this file: it goes
// (never its target) and the commit makes a journal of its own. With the
// marker set the link is not read: the file is refused as damaged, and the
// link and its target stay. A new journal is only ever made as a new file.
TEST_F(Q418JournalTest, TheJournalIsNeverFollowedThroughALink) {
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 2));
    const std::string victim = folder_ / "victim";
    writeFileBytes(victim, "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), journal().c_str()), 0);
    VL_PATH p(work().c_str());
    {
        Q418_FILE file(&p, 0);
        file.acquire();
        ASSERT_NO_FAILURE();
        file.softCommit();
        fillQ418Page(file, 0, 'X');
        file.commit();
        ASSERT_NO_FAILURE();
        file.close();
    }
    EXPECT_EQ(readFileBytes(victim), "keep me");
    EXPECT_FALSE(fileExists(journal()));
    EXPECT_EQ(contentOf(work()), "2/2/Xb");

    ASSERT_NO_FATAL_FAILURE(interruptCommit(work(), true));
    const std::string kept = folder_ / "kept-journal";
    std::filesystem::rename(journal(), kept);
    const std::string journal_bytes = readFileBytes(kept);
    ASSERT_EQ(::symlink(kept.c_str(), journal().c_str()), 0);
    const std::string file_bytes = readFileBytes(work());
    EXPECT_EQ(contentOf(work()), "code " + std::to_string(Q418_INTERRUPTED_WRITE));
    EXPECT_TRUE(readFileBytes(work()) == file_bytes);
    EXPECT_TRUE(std::filesystem::is_symlink(journal()));
    EXPECT_TRUE(readFileBytes(kept) == journal_bytes);

    int error = 0;
    EXPECT_EQ(platform::openFile(journal().c_str(), platform::OpenMode::CreateNew, &error), -1);
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(readFileBytes(kept) == journal_bytes);
}

// A reader that opens while another process commits waits until the commit
// is over and then reads the new state; one that has to wait longer than a
// moment is told the file is busy. A reader opened before the commit never
// reads a page of it. (Readers in one process share their page cache, so the
// early reader is alone with the file in the second round.)
TEST_F(Q418JournalTest, AReaderNeverSeesACommitInProgress) {
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), 3));
    VL_PATH p(work().c_str());
    for (const int pause_ms : {300, 4000}) {
        SCOPED_TRACE(pause_ms);
        ASSERT_NO_FATAL_FAILURE(writeOld(work(), 3));
        const bool long_pause = pause_ms > 1000;
        // An early reader, before the commit, with page 0 read.
        Q418_FILE early(&p, 0);
        PAGE* page = nullptr;
        if (long_pause) {
            early.open();
            ASSERT_NO_FAILURE();
            early.viewPage(0, &page);
            ASSERT_NO_FAILURE();
            early.releasePage(page);
        }

        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::memset(&statusStack, 0, sizeof statusStack);
            ::close(ready[0]);
            Q418_FILE file(&p, 0);
            file.acquire();
            file.softCommit();
            for (std::int32_t n = 0; n < 3; ++n) fillQ418Page(file, n, static_cast<char>('A' + n));
            bool paused = false;
            const std::int32_t start = host_->beach_balls;
            host_->beach_ball_display = [&]() {
                // In the middle of the page writes: the marker is set.
                if (!paused && host_->beach_balls == start + 2) {
                    paused = true;
                    (void)!::write(ready[1], "x", 1);
                    ::usleep(static_cast<useconds_t>(pause_ms) * 1000);
                }
                return true;
            };
            file.commit();
            ::_exit(statusFailed() ? 1 : 0);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        const std::string seen = contentOf(work());
        EXPECT_EQ(seen, long_pause ? "code " + std::to_string(Q418_FILE_BUSY) : "3/2/ABC");
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (long_pause) {
            // The early reader does not mix the new page 1 with its old page 0.
            early.viewPage(1, &page);
            EXPECT_EQ(takeCode(), Q418_FILE_BUSY);
            early.close();
        }
        EXPECT_EQ(contentOf(work()), "3/2/ABC");
    }
}

// Base offsets and lengths are 32-bit fields of the header: a container that
// would lie beyond them is refused before anything is written.
TEST_F(Q418JournalTest, AContainerBeyondTheHeadersOffsetsIsRefused) {
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.setBaseOffset(std::int64_t{5} << 30);
    file.create(8, JOURNAL_PAGE_SIZE, 2, 0, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(fileExists(work()));
    file.setBaseOffset(std::int64_t{1} << 31);
    file.create(8, JOURNAL_PAGE_SIZE, 2, 0, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(fileExists(work()));
}

}  // namespace

namespace {

// The bytes of page n of the container that oldBytesTest commits before the
// commit it cuts short: a pattern of its own for pages 1, 2, 5, 9, 301 and 302, the
// letter 'a' + n for the rest.
bool patterned(std::int32_t n) { return n == 1 || n == 2 || n == 5 || n == 9 || n == 301 || n == 302; }

std::string journalledPage(std::int32_t n) {
    std::string bytes(JOURNAL_PAGE_SIZE, static_cast<char>('a' + n));
    if (patterned(n)) {
        for (std::int32_t i = 0; i < JOURNAL_PAGE_SIZE; ++i) bytes[i] = static_cast<char>(' ' + (n * 7 + i) % 90);
    }
    return bytes;
}

}  // namespace

// The journal keeps the exact old bytes of every page a commit overwrites,
// whether the unchanged level holds them in memory (pages viewed, pages the
// previous commit of the same container wrote, some of them in place of
// pages viewed before it) or they come from the file,
// the two mixed inside one run of neighbouring pages (more pieces than one
// gathered write takes); applied, it gives the file back page by page.
TEST_F(Q418JournalTest, OldBytesFromMemoryAndFromTheFileAreJournalledExactly) {
    constexpr std::int32_t PAGES = 700;
    ASSERT_NO_FATAL_FAILURE(writeOld(work(), PAGES));
    const std::string created = readFileBytes(work());
    const auto crashAfter = [&](int n) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::memset(&statusStack, 0, sizeof statusStack);
            VL_PATH p(work().c_str());
            Q418_FILE file(&p, 0);
            file.acquire();
            // Some pages viewed (held by the unchanged level), some not.
            for (std::int32_t k = 0; k < PAGES; ++k) {
                if (k % 3 == 2 || (patterned(k) && k % 2 == 0)) continue;
                PAGE* page = nullptr;
                file.viewPage(k, &page);
                if (statusFailed()) ::_exit(2);
                file.releasePage(page);
            }
            // A commit whose pages the unchanged level takes over.
            file.softCommit();
            for (std::int32_t k = 0; k < PAGES; ++k) {
                if (!patterned(k)) continue;
                PAGE* page = nullptr;
                file.editPage(k, &page);
                if (statusFailed()) ::_exit(2);
                const std::string bytes = journalledPage(k);
                std::memcpy(page->viewBuffer(), bytes.data(), bytes.size());
                file.releasePage(page);
            }
            file.commit();
            if (statusFailed()) ::_exit(2);
            // The commit cut short: every page changed, one added.
            file.softCommit();
            for (std::int32_t k = 0; k <= PAGES; ++k) fillQ418Page(file, k, static_cast<char>('A' + k));
            if (statusFailed()) ::_exit(2);
            platform::setCrashAfterWrites(n);
            file.commit();
            ::_exit(statusFailed() ? 3 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string j;
    for (int n = 1; n < 200 && j.empty(); ++n) {
        writeFileBytes(work(), created);
        std::filesystem::remove(journal());
        ASSERT_EQ(crashAfter(n), platform::CRASH_EXIT_CODE) << "the commit ended before the state";
        const std::string bytes = readFileBytes(work());
        const std::string whole = readFileBytes(journal());
        if (bytes.size() > 48 && bytes[48] == 99 && whole.size() > 8 && whole.substr(whole.size() - 8) == "JRNLDONE") {
            j = whole;
        }
    }
    ASSERT_FALSE(j.empty()) << "no crash left a whole journal with the marker set";
    // Every entry past the header block: the old pages, byte by byte.
    std::int64_t page_bytes = 0;
    std::size_t at = 44;
    const std::int32_t entries = get32(j, 40);
    for (std::int32_t e = 0; e < entries; ++e) {
        ASSERT_LE(at + 12, j.size());
        std::int64_t offset = 0;
        std::memcpy(&offset, j.data() + at, 8);
        const std::int32_t length = get32(j, at + 8);
        at += 12;
        ASSERT_LE(at + static_cast<std::size_t>(length), j.size());
        if (offset >= Q418_HEADER_AREA) {
            for (std::int64_t b = 0; b < length; b += JOURNAL_PAGE_SIZE) {
                const auto n = static_cast<std::int32_t>((offset - Q418_HEADER_AREA + b) / JOURNAL_PAGE_SIZE);
                EXPECT_EQ(j.substr(at + static_cast<std::size_t>(b), JOURNAL_PAGE_SIZE), journalledPage(n)) << "page " << n;
            }
            page_bytes += length;
        }
        at += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(page_bytes, std::int64_t{PAGES} * JOURNAL_PAGE_SIZE);
    // Applied by the next opener: every page as it was.
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.open();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(file.viewPageCount(), PAGES);
    for (std::int32_t n = 0; n < PAGES; ++n) {
        PAGE* page = nullptr;
        file.viewPage(n, &page);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(std::string(page->viewBuffer(), JOURNAL_PAGE_SIZE), journalledPage(n)) << "page " << n;
        file.releasePage(page);
    }
    file.close();
    EXPECT_FALSE(fileExists(journal()));
}
