#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/q418_file.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

class Q418FileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
    }
    void TearDown() override {
        host_.reset();
        EngineTest::TearDown();
    }

    void startHost(int undo_levels = 1) { host_ = std::make_unique<TEST_HOST>(undo_levels); }

    std::string path(const std::string& name = "picture.q418") const { return folder_ / name; }

    // A page filled with one letter, through editPage or newPage.
    static void fillPage(Q418_FILE& file, std::int32_t n, char letter) {
        PAGE* page = nullptr;
        if (n == file.viewPageCount()) {
            file.newPage(&page);
        } else {
            file.editPage(n, &page);
        }
        ASSERT_NO_FAILURE();
        std::memset(page->viewBuffer(), letter, static_cast<std::size_t>(file.viewPageSize()));
        file.releasePage(page);
    }

    // The first byte of every page 0 .. count - 1 as the container shows it.
    static std::string pages(Q418_FILE& file, std::int32_t count) {
        std::string out;
        for (std::int32_t n = 0; n < count; ++n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            EXPECT_NO_FAILURE();
            if (!page) return out + "?";
            const char c = page->viewBuffer()[0];
            const std::string whole(page->viewBuffer(), static_cast<std::size_t>(file.viewPageSize()));
            EXPECT_EQ(whole, std::string(whole.size(), c)) << "page " << n;
            out += c == 0 ? '0' : c;
            file.releasePage(page);
        }
        return out;
    }

    static std::string header(Q418_FILE& file, std::int32_t length) {
        std::string out(static_cast<std::size_t>(length), '\0');
        file.readApplHeader(0, length, out.data());
        return out;
    }

    static void step(Q418_FILE& file) {
        file.softCommit();
        EXPECT_NO_FAILURE();
    }

    // Creates the container with three 16-byte pages "x", "y" and "z",
    // committed: the source of the tests of a tie.
    static void createXyzSource(Q418_FILE& source) {
        source.create(0, 16, 0, 0, nullptr);
        step(source);
        for (std::int32_t n = 0; n < 3; ++n) fillPage(source, n, static_cast<char>('x' + n));
        source.commit();
    }

    // A container of `pages` 256-byte pages "abc..." with the header "lens",
    // committed and then wrapped in the compressed envelope.
    void makeEnvelopedContainer(std::int32_t pages) {
        VL_PATH p(path().c_str());
        Q418_FILE file(&p, 0);
        file.create(4, 256, 0, 0, nullptr);
        step(file);
        for (std::int32_t n = 0; n < pages; ++n) fillPage(file, n, static_cast<char>('a' + n));
        file.writeApplHeader(0, 4, "lens", FALSE);
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
        OS_FILE::compressbyLZ77(&p);
        ASSERT_NO_FAILURE();
    }

    // Pages edited in random order over several undo steps, with a memory
    // budget for page bytes (0: none).
    void editInRandomOrderAndReadBack(std::int64_t budget);

    TempFolder folder_;
    std::unique_ptr<TEST_HOST> host_;
};

TEST_F(Q418FileTest, ANewContainerHeaderByteByByte) {
    startHost();
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    const std::int32_t before = static_cast<std::int32_t>(std::time(nullptr));
    file.create(96, 16384, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    const std::int32_t after = static_cast<std::int32_t>(std::time(nullptr));
    EXPECT_EQ(file.viewOpenCount(), 1);
    EXPECT_TRUE(file.isEditing());
    file.close();
    ASSERT_NO_FAILURE();

    const std::string b = readFileBytes(path());
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_EQ(b.substr(0, 8), "Q418FILE");
    EXPECT_EQ(get32(b, 8), 1);
    EXPECT_GE(get32(b, 12), before);
    EXPECT_LE(get32(b, 12), after);
    EXPECT_EQ(get32(b, 16), q418ProcessorWord());
    EXPECT_EQ(get32(b, 20), 16384);
    EXPECT_EQ(get32(b, 24), 96);
    EXPECT_EQ(b.substr(28, 12), std::string(12, '\0'));  // open record
    EXPECT_EQ(get32(b, 40), 0);                           // page count
    EXPECT_EQ(get32(b, 44), 0);                           // commit counter
    EXPECT_EQ(b.substr(48, 6), std::string(6, '\0'));     // write marker
    EXPECT_EQ(get16(b, 54), 0);                           // file id
    EXPECT_EQ(get16(b, 56), 1);                           // last flag
    EXPECT_EQ(get32(b, 58), 0);                           // base offset
    EXPECT_EQ(get32(b, 62), 0);                           // length
    EXPECT_EQ(b.substr(66), std::string(1024 - 66, '\0'));
}

TEST_F(Q418FileTest, CreationWithPagesAndPatterns) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(0, 4096, 3, 0, nullptr);
        ASSERT_NO_FAILURE();
        file.close();
    }
    EXPECT_EQ(readFileBytes(path()).size(), 1024u + 3 * 4096);

    VL_PATH q(path("pattern.q418").c_str());
    {
        Q418_FILE file(&q, 0);
        char pattern[4] = {static_cast<char>(255), 0, 0, 0};
        file.create(0, 8, 2, 4, pattern);
        ASSERT_NO_FAILURE();
        file.close();
    }
    const std::string b = readFileBytes(path("pattern.q418"));
    ASSERT_EQ(b.size(), 1024u + 16);
    const std::string pixel("\xff\0\0\0", 4);
    EXPECT_EQ(b.substr(1024), pixel + pixel + pixel + pixel);
    EXPECT_EQ(host_->progress_reports, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(host_->progress_depth, 0);

    // The user stops the filling at its second page: the silent failure, the
    // stretch ended, and no file left behind.
    {
        VL_PATH stopped(path("stopped.q418").c_str());
        Q418_FILE file(&stopped, 0);
        host_->progress_display = [](std::int32_t done, std::int32_t) { return done < 1; };
        char pattern[4] = {7, 7, 7, 7};
        file.create(0, 8, 4, 4, pattern);
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        EXPECT_EQ(host_->progress_depth, 0);
        EXPECT_EQ(file.viewOpenCount(), 0);
        EXPECT_FALSE(fileExists(path("stopped.q418")));
        host_->progress_display = nullptr;
    }

    // A pattern that does not divide the page size, or a header too long.
    VL_PATH r(path("bad.q418").c_str());
    Q418_FILE bad(&r, 0);
    char four[4] = {1, 2, 3, 4};
    bad.create(0, 10, 1, 4, four);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    bad.create(959, 16, 1, 0, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(fileExists(path("bad.q418")));
}

TEST_F(Q418FileTest, PagesCommittedAndReadBackByAnotherContainer) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(16, 64, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        step(file);
        fillPage(file, 0, 'a');
        fillPage(file, 1, 'b');
        fillPage(file, 2, 'c');
        file.writeApplHeader(0, 5, "hello", FALSE);
        EXPECT_TRUE(file.isDirty());
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(file.isDirty());
        EXPECT_EQ(file.viewCommitCounter(), 1);
        EXPECT_EQ(file.viewPageCount(), 3);
        // A second commit changes pages 2 and 0 only.
        step(file);
        fillPage(file, 2, 'C');
        fillPage(file, 0, 'A');
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewCommitCounter(), 2);
        file.close();
    }
    const std::string b = readFileBytes(path());
    ASSERT_EQ(b.size(), 1024u + 3 * 64);
    EXPECT_EQ(get32(b, 40), 3);
    EXPECT_EQ(get32(b, 44), 2);
    EXPECT_EQ(b.substr(48, 6), std::string(6, '\0'));
    EXPECT_EQ(b.substr(66, 16), std::string("hello") + std::string(11, '\0'));
    EXPECT_EQ(b.substr(1024), std::string(64, 'A') + std::string(64, 'b') + std::string(64, 'C'));
    EXPECT_FALSE(fileExists(path() + "-journal"));

    Q418_FILE again(&p, 0);
    again.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(again.viewPageCount(), 3);
    EXPECT_EQ(again.viewPageSize(), 64);
    EXPECT_EQ(again.viewCommitCounter(), 2);
    EXPECT_EQ(pages(again, 3), "AbC");
    EXPECT_EQ(header(again, 5), "hello");
    again.close();
    EXPECT_NO_FAILURE();
}

TEST_F(Q418FileTest, ACommitWithoutPagesWritesOnlyTheApplicationHeader) {
    startHost();
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(8, 64, 2, 0, nullptr);
    ASSERT_NO_FAILURE();
    file.writeApplHeader(0, 3, "xyz", FALSE);
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewCommitCounter(), 0);
    const std::string b = readFileBytes(path());
    EXPECT_EQ(b.substr(66, 3), "xyz");
    EXPECT_EQ(get32(b, 44), 0);
    file.close();
}

// Pages taken without being written (allocatePages) are committed with their
// count: the file grows to hold them, and bytes left past the old end (a
// rolled-back early write) never become their content.
TEST_F(Q418FileTest, PagesTakenWithoutWritesAreCommittedAsZeros) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(8, 64, 0, 0, nullptr);
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }
    writeFileBytes(path(), readFileBytes(path()) + std::string(100, 'x'));
    {
        Q418_FILE file(&p, 0);
        file.acquire();
        std::int32_t first = -1;
        file.allocatePages(3, &first);
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewCommitCounter(), 1);
        file.close();
    }
    const std::string b = readFileBytes(path());
    EXPECT_EQ(b.size(), 1024u + 3 * 64);
    EXPECT_EQ(get32(b, 40), 3);
    EXPECT_EQ(b.substr(1024), std::string(3 * 64, '\0'));
    Q418_FILE reader(&p, 0);
    reader.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(reader.viewPageCount(), 3);
    EXPECT_EQ(pages(reader, 3), "000");
    reader.close();
    EXPECT_NO_FAILURE();
}

TEST_F(Q418FileTest, AContainerInACompressedEnvelopeIsReadThroughItsImage) {
    startHost();
    ASSERT_NO_FATAL_FAILURE(makeEnvelopedContainer(8));
    EXPECT_LT(readFileBytes(path()).size(), 1024u + 8 * 256);
    VL_PATH p(path().c_str());  // compression mode 1: an envelope is opened
    Q418_FILE file(&p, 0);
    file.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 8), "abcdefgh");
    EXPECT_EQ(header(file, 4), "lens");
    file.close();
}

// A container kept in the compressed envelope is read only: editing it is
// refused before any byte is written (from closed, and by a reader that
// would become an editor), and the file opens as it was.
TEST_F(Q418FileTest, AContainerInACompressedEnvelopeIsNotEdited) {
    startHost();
    ASSERT_NO_FATAL_FAILURE(makeEnvelopedContainer(4));
    const std::string enveloped = readFileBytes(path());
    const std::string refusal = "The file " + path() + " is compressed; it can be read but not changed";
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.acquire();
        EXPECT_EQ(statusCode(), Q418_FILE_COMPRESSED);
        EXPECT_EQ(std::string(statusMessage()), refusal);
        clearError();
        EXPECT_FALSE(file.isEditing());
        EXPECT_EQ(file.viewOpenCount(), 0);
        file.softAcquire(3);
        EXPECT_EQ(takeCode(), Q418_FILE_COMPRESSED);
    }
    {
        Q418_FILE file(&p, 0);
        file.open();
        ASSERT_NO_FAILURE();
        file.acquire();
        EXPECT_EQ(takeCode(), Q418_FILE_COMPRESSED);
        EXPECT_FALSE(file.isEditing());
        // Still a reader; nothing it may do writes the file.
        file.writeApplHeader(0, 4, "edit", TRUE);
        EXPECT_EQ(takeCode(), Q418_FILE_COMPRESSED);
        PAGE* page = nullptr;
        file.editPage(1, &page);
        if (!statusFailed()) {
            std::memset(page->viewBuffer(), 'X', 256);
            file.releasePage(page);
            file.commit();
        }
        EXPECT_EQ(takeCode(), Q418_FILE_COMPRESSED);
        file.close();
    }
    EXPECT_TRUE(readFileBytes(path()) == enveloped);
    Q418_FILE file(&p, 0);
    file.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 4), "abcd");
    file.close();
}

TEST_F(Q418FileTest, NewAndReservedPagesReadAsZeros) {
    startHost();
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, 32, 7, 0, nullptr);
    ASSERT_NO_FAILURE();
    step(file);
    PAGE* page = nullptr;
    file.newPage(&page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(page->viewPageNumber(), 7);
    EXPECT_EQ(std::string(page->viewBuffer(), 32), std::string(32, '\0'));
    EXPECT_EQ(file.viewPageCount(), 8);
    file.releasePage(page);

    std::int32_t first = -1;
    file.allocatePages(3, &first);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(file.viewPageCount(), 11);
    // Reserved beyond the end of the file: zeros, not a read failure.
    EXPECT_EQ(pages(file, 11), "00000000000");
    fillPage(file, 9, 'r');
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(path()).size(), 1024u + 11 * 32);
    EXPECT_EQ(pages(file, 11), "000000000r0");
    file.close();
}

// Pages viewed one after the other are read in runs of neighbours: every
// page handed out holds its own bytes, whatever the order of the views, with
// pages changed at an undo level in the middle of a run, pages reserved past
// the end of the file (zeros), and with almost no room in memory.
TEST_F(Q418FileTest, PagesViewedInAnyOrderHoldTheirOwnBytes) {
    constexpr std::int32_t SIZE = 64, WRITTEN = 90, COUNT = 94;
    const auto bytesOf = [](std::int32_t n, int version) {
        std::string out(SIZE, '\0');
        for (std::int32_t i = 0; i < SIZE; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(n * 7 + i + version * 101);
        return out;
    };
    struct ORDER {
        const char* name;
        std::vector<std::int32_t> numbers;
    };
    std::vector<ORDER> orders;
    {
        ORDER up{"ascending twice", {}}, down{"descending", {}}, odd{"every other, then the rest", {}},
            middle{"from the middle on, then from the start", {}};
        for (int twice = 0; twice < 2; ++twice) {
            for (std::int32_t n = 0; n < COUNT; ++n) up.numbers.push_back(n);
        }
        for (std::int32_t n = COUNT - 1; n >= 0; --n) down.numbers.push_back(n);
        for (std::int32_t n = 1; n < COUNT; n += 2) odd.numbers.push_back(n);
        for (std::int32_t n = 0; n < COUNT; n += 2) odd.numbers.push_back(n);
        for (std::int32_t n = 45; n < COUNT; ++n) middle.numbers.push_back(n);
        for (std::int32_t n = 0; n < COUNT; ++n) middle.numbers.push_back(n);
        orders = {up, down, odd, middle};
    }
    const std::vector<std::int32_t> changed = {3, 64, 65, 70, 89};
    for (const std::int64_t budget : {std::int64_t{0}, std::int64_t{2 * SIZE}}) {
        for (const bool editor : {false, true}) {
            for (const ORDER& order : orders) {
                SCOPED_TRACE(std::string(order.name) + (editor ? ", editor" : ", reader") +
                             (budget ? ", almost no memory" : ""));
                startHost(2);
                CACHE_MANAGER* manager = nullptr;
                host_->viewCacheManager(&manager);
                ASSERT_NE(manager, nullptr);
                manager->setMemoryBudget(budget);
                VL_PATH p(path().c_str());
                {
                    Q418_FILE file(&p, 0);
                    file.create(0, SIZE, 0, 0, nullptr);
                    ASSERT_NO_FAILURE();
                    for (std::int32_t n = 0; n < WRITTEN; ++n) {
                        PAGE* page = nullptr;
                        file.newPage(&page);
                        ASSERT_NO_FAILURE();
                        std::memcpy(page->viewBuffer(), bytesOf(n, 0).data(), SIZE);
                        file.releasePage(page);
                    }
                    std::int32_t first = -1;
                    file.allocatePages(COUNT - WRITTEN, &first);
                    file.commit();
                    file.close();
                    ASSERT_NO_FAILURE();
                }
                Q418_FILE file(&p, 0);
                if (editor) {
                    // Some pages changed at an undo level, not committed.
                    file.acquire();
                    ASSERT_NO_FAILURE();
                    step(file);
                    for (std::int32_t n : changed) {
                        PAGE* page = nullptr;
                        file.editPage(n, &page);
                        ASSERT_NO_FAILURE();
                        std::memcpy(page->viewBuffer(), bytesOf(n, 1).data(), SIZE);
                        file.releasePage(page);
                    }
                } else {
                    file.open();
                }
                ASSERT_NO_FAILURE();
                for (std::int32_t n : order.numbers) {
                    const bool was_changed = editor && std::count(changed.begin(), changed.end(), n) > 0;
                    const std::string expected = n >= WRITTEN ? std::string(SIZE, '\0') : bytesOf(n, was_changed ? 1 : 0);
                    PAGE* page = nullptr;
                    file.viewPage(n, &page);
                    ASSERT_NO_FAILURE();
                    ASSERT_EQ(std::string(page->viewBuffer(), SIZE), expected) << "page " << n;
                    file.releasePage(page);
                }
                file.close();
                host_.reset();
                ASSERT_NO_FAILURE();
            }
        }
    }
}

TEST_F(Q418FileTest, UndoAndRedoWithOneLevel) {
    startHost(1);
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(4, 16, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    step(file);
    fillPage(file, 0, 'a');
    fillPage(file, 1, 'a');
    file.writeApplHeader(0, 4, "one.", FALSE);
    step(file);
    fillPage(file, 1, 'b');
    fillPage(file, 2, 'b');
    file.writeApplHeader(0, 4, "two.", FALSE);
    EXPECT_EQ(pages(file, 3), "abb");

    Boolean done = FALSE;
    file.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(file.viewPageCount(), 2);
    EXPECT_EQ(pages(file, 2), "aa");
    EXPECT_EQ(header(file, 4), "one.");
    file.undo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(file.viewPageCount(), 0);
    EXPECT_EQ(header(file, 4), std::string(4, '\0'));
    file.redo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(file.viewPageCount(), 3);
    EXPECT_EQ(pages(file, 3), "abb");
    EXPECT_EQ(header(file, 4), "two.");
    file.redo(&done);
    EXPECT_FALSE(done);
    file.commit();
    ASSERT_NO_FAILURE();
    file.close();

    Q418_FILE again(&p, 0);
    again.open();
    EXPECT_EQ(pages(again, 3), "abb");
    EXPECT_EQ(header(again, 4), "two.");
    again.close();
}

TEST_F(Q418FileTest, UndoAndRedoWithThreeLevels) {
    startHost(3);
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(4, 16, 4, 0, nullptr);
    ASSERT_NO_FAILURE();
    // Pages 0..3 start as zeros; each step changes other pages.
    step(file);
    fillPage(file, 0, 'a');
    file.writeApplHeader(0, 4, "s1..", FALSE);
    step(file);
    fillPage(file, 1, 'b');
    fillPage(file, 4, 'b');  // a new page
    file.writeApplHeader(0, 4, "s2..", FALSE);
    step(file);
    fillPage(file, 0, 'c');
    fillPage(file, 2, 'c');
    file.writeApplHeader(0, 4, "s3..", FALSE);

    struct STATE {
        std::int32_t count;
        const char* pages;
        const char* header;
    };
    const STATE states[] = {
        {5, "cbc0b", "s3.."},  // newest
        {5, "ab00b", "s2.."},  // before step 3
        {4, "a000", "s1.."},   // before step 2
        {4, "0000", "\0\0\0\0"},  // before step 1
    };
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(file.viewPageCount(), states[depth].count);
        EXPECT_EQ(pages(file, states[depth].count), states[depth].pages);
        EXPECT_EQ(header(file, 4), std::string(states[depth].header, 4));
        Boolean done = FALSE;
        file.undo(&done);
        EXPECT_TRUE(done);
    }
    // At the unchanged level; redo returns to the newest state, then back.
    Boolean done = FALSE;
    file.redo(&done);
    EXPECT_EQ(pages(file, 5), "cbc0b");
    file.undo(&done);
    file.undo(&done);
    EXPECT_EQ(pages(file, 4), "a000");
    file.redo(&done);
    EXPECT_EQ(pages(file, 5), "ab00b");

    // A new step here forgets step 3 and keeps the older ones.
    step(file);
    fillPage(file, 3, 'd');
    EXPECT_EQ(pages(file, 5), "ab0db");
    file.undo(&done);
    EXPECT_EQ(pages(file, 5), "ab00b");
    file.undo(&done);
    EXPECT_EQ(pages(file, 4), "a000");
    file.redo(&done);
    file.redo(&done);
    file.commit();
    ASSERT_NO_FAILURE();
    file.close();
    const std::string b = readFileBytes(path());
    EXPECT_EQ(get32(b, 40), 5);
    EXPECT_EQ(b.substr(66, 4), "s2..");
    EXPECT_EQ(b.substr(1024), std::string(16, 'a') + std::string(16, 'b') + std::string(16, '\0') +
                                  std::string(16, 'd') + std::string(16, 'b'));
}

TEST_F(Q418FileTest, MarkedAndFrozenLevels) {
    startHost(1);
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, 16, 2, 0, nullptr);
    ASSERT_NO_FAILURE();
    step(file);
    fillPage(file, 0, 'm');
    file.mark();
    ASSERT_NO_FAILURE();
    step(file);
    fillPage(file, 0, 'n');
    fillPage(file, 1, 'n');
    EXPECT_EQ(pages(file, 2), "nn");
    file.setLevelType(6);  // the marked page
    EXPECT_EQ(pages(file, 2), "m0");
    file.setLevelType(4);  // the unchanged page
    EXPECT_EQ(pages(file, 2), "00");
    file.setLevelType(1);
    file.commit();  // folds the marked level in
    ASSERT_NO_FAILURE();

    step(file);
    fillPage(file, 0, 'n');
    file.freeze();
    ASSERT_NO_FAILURE();
    step(file);
    fillPage(file, 1, 'o');
    EXPECT_EQ(pages(file, 2), "no");
    file.shallowRollback();  // back to the frozen pages
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 2), "nn");
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(path()).substr(1024), std::string(16, 'n') + std::string(16, 'n'));

    testing::internal::CaptureStdout();
    file.setLevelType(7);
    PAGE* page = nullptr;
    file.viewPage(0, &page);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning : Q418_FILE::viewPage( long, PAGE** )  : Invalid level type\n");
    EXPECT_EQ(page, nullptr);
    EXPECT_NO_FAILURE();
    file.close();
}

TEST_F(Q418FileTest, EvictedPagesAreCommittedFromTheScratchFile) {
    startHost(1);
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, 128, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    step(file);
    for (std::int32_t n = 0; n < 6; ++n) fillPage(file, n, static_cast<char>('p' + n));
    file.cleanup(0);
    ASSERT_NO_FAILURE();
    PAGE_LIST_MGR* working = file.viewPageCache()->viewLevel(3);
    ASSERT_TRUE(working->isScratchCreated());
    const std::string scratch = working->viewPath()->viewString();
    EXPECT_EQ(readFileBytes(scratch).size(), 6u * 128);
    PAGE* page = nullptr;
    Boolean found = FALSE;
    working->viewPages()->viewFirst(&page, &found);
    EXPECT_EQ(page->viewBuffer(), nullptr);
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(path()).substr(1024, 128), std::string(128, 'p'));
    EXPECT_EQ(readFileBytes(path()).substr(1024 + 5 * 128), std::string(128, 'u'));
    EXPECT_FALSE(fileExists(scratch));  // the level was emptied by the commit
    EXPECT_EQ(pages(file, 6), "pqrstu");
    file.close();
}

TEST_F(Q418FileTest, TwoContainersInOneDiskFileFoundByFileId) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE first(&p, 1);
        first.setFixed(TRUE);  // another container follows
        first.create(4, 32, 2, 0, nullptr);
        ASSERT_NO_FAILURE();
        step(first);
        fillPage(first, 0, 'x');
        fillPage(first, 1, 'y');
        first.writeApplHeader(0, 4, "one!", FALSE);
        first.commit();
        ASSERT_NO_FAILURE();

        Q418_FILE second(&first, 2);
        second.setBaseOffset(first.viewFileLength());
        second.create(4, 16, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        step(second);
        fillPage(second, 0, 'k');
        second.writeApplHeader(0, 4, "two!", FALSE);
        second.commit();
        ASSERT_NO_FAILURE();
        second.close();
        first.close();
        EXPECT_NO_FAILURE();
    }
    const std::string b = readFileBytes(path());
    ASSERT_EQ(b.size(), 1024u + 64 + 1024 + 16);
    EXPECT_EQ(get16(b, 54), 1);
    EXPECT_EQ(get16(b, 56), 0);
    EXPECT_EQ(b.substr(1088, 8), "Q418FILE");
    EXPECT_EQ(get16(b, 1088 + 54), 2);
    EXPECT_EQ(get16(b, 1088 + 56), 1);
    EXPECT_EQ(get32(b, 1088 + 58), 1088);

    for (std::int16_t id : {2, 1}) {
        Q418_FILE file(&p, id);
        file.open();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewBaseOffset(), id == 1 ? 0 : 1088);
        EXPECT_EQ(pages(file, file.viewPageCount()), id == 1 ? "xy" : "k");
        EXPECT_EQ(header(file, 4), id == 1 ? "one!" : "two!");
        char buffer[1088 + 66 + 4];
        char* appl = nullptr;
        Boolean found = FALSE;
        file.peekApplHeader(4, &appl, buffer, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(std::string(appl, 4), id == 1 ? "one!" : "two!");
        Boolean verified = FALSE;
        file.verifyFile(&verified);
        EXPECT_TRUE(verified);
        file.close();
    }
    Q418_FILE missing(&p, 3);
    missing.open();
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_FALSE(host_->message_boxes.empty());
    EXPECT_EQ(host_->message_boxes.back(), STR_UNSUPPORTED_FILE);
}

// Three containers chained in one disk file, each found by its id; a chain
// cut short or pointing back refuses the containers past the damage and
// leaves those before it readable.
TEST_F(Q418FileTest, ThreeChainedContainersAndDamagedChains) {
    startHost();
    VL_PATH p(path().c_str());
    std::int64_t bases[3] = {};
    {
        Q418_FILE first(&p, 1);
        first.setFixed(TRUE);
        first.create(4, 32, 2, 0, nullptr);
        step(first);
        fillPage(first, 0, 'x');
        fillPage(first, 1, 'y');
        first.writeApplHeader(0, 4, "one!", FALSE);
        first.commit();
        ASSERT_NO_FAILURE();
        Q418_FILE second(&first, 2);
        second.setFixed(TRUE);
        second.setBaseOffset(first.viewFileLength());
        second.create(4, 16, 0, 0, nullptr);
        step(second);
        fillPage(second, 0, 'k');
        second.writeApplHeader(0, 4, "two!", FALSE);
        second.commit();
        ASSERT_NO_FAILURE();
        Q418_FILE third(&second, 3);
        third.setBaseOffset(second.viewBaseOffset() + second.viewFileLength());
        third.create(4, 16, 0, 0, nullptr);
        step(third);
        fillPage(third, 0, 'm');
        fillPage(third, 1, 'n');
        third.writeApplHeader(0, 4, "thr!", FALSE);
        third.commit();
        ASSERT_NO_FAILURE();
        bases[0] = first.viewBaseOffset();
        bases[1] = second.viewBaseOffset();
        bases[2] = third.viewBaseOffset();
        third.close();
        second.close();
        first.close();
        ASSERT_NO_FAILURE();
    }
    const std::string good = readFileBytes(path());
    ASSERT_EQ(bases[1], 1024 + 64);
    ASSERT_EQ(bases[2], bases[1] + 1024 + 16);
    ASSERT_EQ(good.size(), static_cast<std::size_t>(bases[2] + 1024 + 32));
    const char* const expected_pages[3] = {"xy", "k", "mn"};
    const char* const expected_headers[3] = {"one!", "two!", "thr!"};
    struct CHAIN_CASE {
        const char* what;
        std::string bytes;
        int readable;  // ids 1 .. readable open; the others are refused
        std::int32_t refusal;
    };
    std::string back = good;
    put32(back, static_cast<std::size_t>(bases[1]) + 62, static_cast<std::int32_t>(-bases[1]));
    const CHAIN_CASE cases[] = {
        {"intact", good, 3, 0},
        {"cut inside the third header area", good.substr(0, static_cast<std::size_t>(bases[2]) + 500), 2,
         STATUS_SILENT},
        {"cut inside the third container header", good.substr(0, static_cast<std::size_t>(bases[2]) + 40), 2,
         STATUS_SILENT},
        {"second with a length pointing back", back, 1, STATUS_SILENT},
    };
    for (const CHAIN_CASE& chain : cases) {
        SCOPED_TRACE(chain.what);
        writeFileBytes(path(), chain.bytes);
        for (std::int16_t id : {3, 1, 2}) {
            SCOPED_TRACE(id);
            Q418_FILE file(&p, id);
            file.open();
            if (id > chain.readable) {
                EXPECT_EQ(takeCode(), chain.refusal);
                EXPECT_EQ(file.viewOpenCount(), 0);
                continue;
            }
            ASSERT_NO_FAILURE();
            EXPECT_EQ(file.viewBaseOffset(), bases[id - 1]);
            EXPECT_EQ(pages(file, file.viewPageCount()), expected_pages[id - 1]);
            EXPECT_EQ(header(file, 4), expected_headers[id - 1]);
            file.close();
            EXPECT_NO_FAILURE();
        }
    }
}

TEST_F(Q418FileTest, DamagedHeadersAreRefused) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(16, 64, 2, 0, nullptr);
        file.close();
    }
    const std::string good = readFileBytes(path());
    struct DAMAGE {
        const char* what;
        std::size_t at;
        std::int32_t value;
    };
    const DAMAGE damages[] = {
        {"version", 8, 2},
        {"page size zero", 20, 0},
        {"page size negative", 20, -64},
        {"page size huge", 20, 0x7FFFFFFF},
        {"header too long", 24, 959},
        {"header negative", 24, -1},
        {"page count negative", 40, -1},
        {"pages beyond the file", 40, 3},
        {"length beyond the file", 62, 5000},
        {"base beyond the file", 58, 4096},
    };
    for (const DAMAGE& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bad = good;
        put32(bad, d.at, d.value);
        writeFileBytes(path(), bad);
        host_->message_boxes.clear();
        Q418_FILE file(&p, 0);
        file.open();
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        ASSERT_EQ(host_->message_boxes.size(), 1u);
        EXPECT_EQ(host_->message_boxes[0], STR_UNSUPPORTED_FILE);
        EXPECT_EQ(file.viewOpenCount(), 0);
        file.acquire();
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        EXPECT_FALSE(file.isEditing());
    }
    std::string bad = good;
    bad[0] = 'X';  // not a container at all
    writeFileBytes(path(), bad);
    Q418_FILE file(&p, 0);
    file.open();
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_FALSE(Q418_FILE::isQ418File(&p));
    EXPECT_NO_FAILURE();
    writeFileBytes(path(), good.substr(0, 40));
    EXPECT_FALSE(Q418_FILE::isQ418File(&p));
    EXPECT_EQ(takeCode(), STATUS_SILENT);  // the read failure stays reported
    writeFileBytes(path(), good);
    EXPECT_TRUE(Q418_FILE::isQ418File(&p));
}

TEST_F(Q418FileTest, OpenCountsAndWarnings) {
    startHost();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(0, 16, 1, 0, nullptr);
        file.close();
    }
    Q418_FILE file(&p, 0);
    file.open();
    file.open();
    EXPECT_EQ(file.viewOpenCount(), 2);
    file.close();
    EXPECT_EQ(file.viewOpenCount(), 1);
    EXPECT_NE(file.viewPageCache(), nullptr);
    file.acquire();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewOpenCount(), 1);
    EXPECT_TRUE(file.isEditing());
    file.close();
    EXPECT_EQ(file.viewOpenCount(), 0);
    EXPECT_EQ(file.viewPageCache(), nullptr);
    testing::internal::CaptureStdout();
    file.close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning : Q418_FILE::close( )  : The file " + path() + " is not open\n");
    EXPECT_NO_FAILURE();
}

TEST_F(Q418FileTest, ASecondEditorIsRefused) {
    startHost();
    VL_PATH p(path().c_str());
    Q418_FILE editor(&p, 0);
    editor.create(0, 16, 1, 0, nullptr);
    ASSERT_NO_FAILURE();

    // In this process, through another handle on the file.
    Q418_FILE second(&p, 0);
    second.acquire();
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_FALSE(host_->message_boxes.empty());
    EXPECT_EQ(host_->message_boxes.back(), STR_FILE_ALREADY_OPEN);
    EXPECT_FALSE(second.isEditing());
    EXPECT_EQ(second.viewOpenCount(), 0);
    // Reading is allowed.
    second.open();
    ASSERT_NO_FAILURE();
    second.close();
    // Creating over it is refused and leaves the file alone.
    Q418_FILE creator(&p, 0);
    creator.create(0, 16, 0, 0, nullptr);
    EXPECT_EQ(statusCode(), 3500);
    EXPECT_EQ(std::string(statusMessage()), "The file " + path() + " is open");
    EXPECT_STREQ(statusLocation(), "Q418_FILE::_validate( )");
    clearError();
    EXPECT_EQ(readFileBytes(path()).size(), 1024u + 16);

    // In another process.
    EXPECT_EQ(runInChild([&] {
                  std::memset(&statusStack, 0, sizeof statusStack);
                  Q418_FILE other(&p, 0);
                  other.acquire();
                  return statusCode() == STATUS_SILENT && !other.isEditing() ? 0 : 1;
              }),
              0);

    // Once the editor lets go, another may edit.
    editor.close();
    second.acquire();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(second.isEditing());
    second.release();
    EXPECT_FALSE(second.isEditing());
    editor.acquire();
    ASSERT_NO_FAILURE();
    editor.close();
    second.close();
}

// A raster store's geometry for a packed container: tiles 64 pixels wide,
// 40 of them stored per row, 2 rows, 3 stored bytes per pixel.
class FAKE_PACKED_STORE : public Q418_PACKED_STORE {
public:
    void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                          std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) override {
        *offset = static_cast<std::int64_t>(page_number) * 240;
        *columns = 40;
        *rows = 2;
        *bytes_per_pixel = 3;
        *box = BBOX(0, 0, 63, 1);
    }
    std::int64_t viewColorDataSize() override { return 2 * 240; }
};

TEST_F(Q418FileTest, PackedPagesLoseAndRegainTheirAlphaByte) {
    startHost();
    VL_PATH p(path().c_str());
    FAKE_PACKED_STORE store;
    Q418_FILE file(&p, 1);
    file.setPackedStore(&store);
    char pattern[4] = {static_cast<char>(255), 1, 2, 3};
    file.create(0, 64 * 2 * 4, 2, 4, pattern);
    ASSERT_NO_FAILURE();
    std::string b = readFileBytes(path());
    ASSERT_EQ(b.size(), 1024u + 480);
    EXPECT_EQ(get32(b, 62), 480 + 1024);
    std::string stored;
    for (int i = 0; i < 160; ++i) stored += "\x01\x02\x03";
    EXPECT_EQ(b.substr(1024), stored);

    // Page 1 read: 240 bytes, each row of 64 pixels has its first 40 filled
    // (the pixels beyond the stored part are not written by the load).
    PAGE* page = nullptr;
    file.viewPage(1, &page);
    ASSERT_NO_FAILURE();
    const unsigned char* px = reinterpret_cast<const unsigned char*>(page->viewBuffer());
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 40; ++col) {
            const unsigned char* q = px + (row * 64 + col) * 4;
            ASSERT_EQ(q[0], 255);
            ASSERT_EQ(q[1], 1);
            ASSERT_EQ(q[3], 3);
        }
    }
    file.releasePage(page);

    // Written back without the alpha byte.
    step(file);
    file.editPage(0, &page);
    ASSERT_NO_FAILURE();
    for (int i = 0; i < 64 * 2; ++i) {
        page->viewBuffer()[i * 4 + 1] = static_cast<char>(i);
    }
    file.releasePage(page);
    file.commit();
    ASSERT_NO_FAILURE();
    b = readFileBytes(path());
    EXPECT_EQ(static_cast<unsigned char>(b[1024]), 0);        // row 0, pixel 0
    EXPECT_EQ(static_cast<unsigned char>(b[1024 + 3]), 1);    // row 0, pixel 1
    EXPECT_EQ(static_cast<unsigned char>(b[1024 + 120]), 64); // row 1, pixel 0
    EXPECT_EQ(b.substr(1024 + 240), stored.substr(0, 240));   // page 1 untouched
    file.close();
}

// A 20 x 6 picture in tiles of 8 x 4 pixels, stored as a raster file keeps
// it: three tile columns (the last 4 pixels wide), two tile rows (the second
// 2 rows tall), each page's stored pixels right after the previous page's.
class CLIPPED_PACKED_STORE : public Q418_PACKED_STORE {
public:
    static constexpr std::int32_t WIDTH = 20, HEIGHT = 6, TILE_W = 8, TILE_H = 4, COLUMNS = 3, PAGES = 6;
    void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                          std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) override {
        const std::int32_t top = page_number / COLUMNS * TILE_H, left = page_number % COLUMNS * TILE_W;
        *columns = std::min(TILE_W, WIDTH - left);
        *rows = std::min(TILE_H, HEIGHT - top);
        *bytes_per_pixel = 3;
        *offset = 3 * (static_cast<std::int64_t>(top) * WIDTH + static_cast<std::int64_t>(left) * *rows);
        *box = BBOX(top, left, left + TILE_W - 1, top + TILE_H - 1);
    }
    std::int64_t viewColorDataSize() override { return 3 * WIDTH * HEIGHT; }
};

// Pages written together at the commit and read back together as one
// announced run: the file holds each page's stored pixels in place, and
// each page read shows them behind an opaque first byte with zeros past
// them, although the buffers it is read into come back from pages that held
// other bytes there.
TEST_F(Q418FileTest, PackedPagesGoOutAndComeBackInRuns) {
    startHost();
    VL_PATH p(path().c_str());
    using S = CLIPPED_PACKED_STORE;
    S store;
    constexpr std::int32_t page_size = S::TILE_W * S::TILE_H * 4;
    {
        Q418_FILE file(&p, 1);
        file.setPackedStore(&store);
        char pattern[4] = {static_cast<char>(255), 9, 9, 9};
        file.create(0, page_size, S::PAGES, 4, pattern);
        ASSERT_NO_FAILURE();
        step(file);
        for (std::int32_t n = 0; n < S::PAGES; ++n) {
            PAGE* page = nullptr;
            file.editPage(n, &page);
            ASSERT_NO_FAILURE();
            std::memset(page->viewBuffer(), 0xEE, page_size);  // also where nothing is stored
            for (int y = 0; y < S::TILE_H; ++y) {
                for (int x = 0; x < S::TILE_W; ++x) {
                    char* q = page->viewBuffer() + (y * S::TILE_W + x) * 4;
                    q[1] = static_cast<char>(n);
                    q[2] = static_cast<char>(x);
                    q[3] = static_cast<char>(y);
                }
            }
            file.releasePage(page);
        }
        file.commit();
        ASSERT_NO_FAILURE();
        file.close();
        ASSERT_NO_FAILURE();
    }
    std::string stored;
    for (std::int32_t n = 0; n < S::PAGES; ++n) {
        std::int64_t offset = 0;
        std::int32_t c = 0, r = 0, b = 0;
        BBOX box;
        store.viewPageGeometry(n, &offset, &c, &r, &b, &box);
        ASSERT_EQ(offset, static_cast<std::int64_t>(stored.size()));
        for (int y = 0; y < r; ++y) {
            for (int x = 0; x < c; ++x) stored += {static_cast<char>(n), static_cast<char>(x), static_cast<char>(y)};
        }
    }
    EXPECT_EQ(readFileBytes(path()).substr(1024), stored);

    Q418_FILE again(&p, 1);
    again.setPackedStore(&store);
    again.open();
    ASSERT_NO_FAILURE();
    for (const auto& [first, end] : std::vector<std::pair<int, int>>{{0, S::PAGES}, {1, 3}, {4, 5}}) {
        again.expectPageRun(first, end);
        for (std::int32_t n = first; n < end; ++n) {
            PAGE* page = nullptr;
            again.viewPage(n, &page);
            ASSERT_NO_FAILURE();
            std::int64_t offset = 0;
            std::int32_t c = 0, r = 0, b = 0;
            BBOX box;
            store.viewPageGeometry(n, &offset, &c, &r, &b, &box);
            std::string expected(page_size, '\0');
            for (int y = 0; y < r; ++y) {
                for (int x = 0; x < c; ++x) {
                    expected.replace((y * S::TILE_W + x) * 4, 4,
                                     {static_cast<char>(255), static_cast<char>(n), static_cast<char>(x),
                                      static_cast<char>(y)});
                }
            }
            EXPECT_EQ(std::string(page->viewBuffer(), page_size), expected) << "page " << n;
            again.releasePage(page);
        }
        again.expectPageRun(0, 0);
        // The next run reads its pages again, into buffers handed back.
        again.close();
        ASSERT_NO_FAILURE();
        again.open();
        ASSERT_NO_FAILURE();
    }
    again.close();
    EXPECT_NO_FAILURE();
}

TEST_F(Q418FileTest, CopiesMovesAndRemoval) {
    startHost();
    VL_PATH p(path().c_str());
    Q418_FILE source(&p, 0);
    source.create(6, 32, 0, 0, nullptr);
    step(source);
    fillPage(source, 0, 's');
    fillPage(source, 1, 't');
    source.writeApplHeader(0, 6, "source", FALSE);
    source.commit();
    ASSERT_NO_FAILURE();

    // A copy: the pages and the sizes, a fresh header.
    VL_PATH c(path("copy.q418").c_str());
    Q418_FILE copy(&c, 0);
    copy.createFrom(&source);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(copy.viewPageCount(), 2);
    EXPECT_EQ(copy.viewPageSize(), 32);
    EXPECT_EQ(copy.viewApplHeaderLength(), 6);
    EXPECT_EQ(pages(copy, 2), "st");
    EXPECT_EQ(header(copy, 6), std::string(6, '\0'));
    EXPECT_EQ(readFileBytes(path("copy.q418")).substr(1024), readFileBytes(path()).substr(1024));

    // Renamed: the file moves and the page cache follows the new path.
    VL_PATH moved(path("moved.q418").c_str());
    copy.renameTo(&moved);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(path("copy.q418")));
    EXPECT_TRUE(fileExists(path("moved.q418")));
    Q418_FILE_KEY* key = nullptr;
    copy.viewPageCache()->viewKey(&key);
    EXPECT_STREQ(key->path->viewString(), path("moved.q418").c_str());
    EXPECT_EQ(pages(copy, 2), "st");

    // Removing an open container warns, closes and deletes it.
    testing::internal::CaptureStdout();
    copy.remove();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning : Q418_FILE::remove(  )  : The file " + path("moved.q418") + " is open\n");
    EXPECT_FALSE(fileExists(path("moved.q418")));
    EXPECT_EQ(copy.viewOpenCount(), 0);
    testing::internal::CaptureStdout();
    copy.destroy();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning : Q418_FILE::destroy(  )  : The file " + path("moved.q418") + " is not open\n");
    EXPECT_NO_FAILURE();

    // The header written to the copy only is a change; undo all and redo all.
    source.writeApplHeader(0, 6, "SOURCE", FALSE);
    Boolean modified = FALSE;
    source.isModified(&modified);
    EXPECT_TRUE(modified);
    step(source);
    fillPage(source, 1, 'u');
    Boolean done = FALSE;
    source.undoAll(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(pages(source, 2), "st");
    source.redoAll(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(pages(source, 2), "su");
    source.rollback();
    EXPECT_EQ(pages(source, 2), "st");
    source.close();
    EXPECT_NO_FAILURE();
}

TEST_F(Q418FileTest, ASourceContainerStandsInUntilTheCommit) {
    startHost();
    VL_PATH a(path("a.q418").c_str());
    Q418_FILE source(&a, 0);
    createXyzSource(source);
    ASSERT_NO_FAILURE();

    VL_PATH b(path("b.q418").c_str());
    Q418_FILE target(&b, 0);
    target.create(0, 16, 3, 0, nullptr);
    ASSERT_NO_FAILURE();
    target.setSource(&source);
    EXPECT_EQ(pages(target, 3), "xyz");  // read through the source
    target.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(target.viewSource(), nullptr);
    EXPECT_EQ(readFileBytes(path("b.q418")).substr(1024),
              std::string(16, 'x') + std::string(16, 'y') + std::string(16, 'z'));
    target.close();
    source.close();
}

// The source copied in by commitFrozenLevel: the pages the container read
// before the tie do not come back, neither when viewed nor at the next
// commit (which writes the frozen level).
TEST_F(Q418FileTest, PagesReadBeforeATieGiveWayToTheSourceFrozenIn) {
    startHost();
    VL_PATH a(path("a.q418").c_str());
    Q418_FILE source(&a, 0);
    createXyzSource(source);
    ASSERT_NO_FAILURE();

    VL_PATH b(path("b.q418").c_str());
    Q418_FILE target(&b, 0);
    target.create(0, 16, 0, 0, nullptr);
    step(target);
    for (std::int32_t n = 0; n < 3; ++n) fillPage(target, n, '1');
    target.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(target, 3), "111");
    target.setSource(&source);
    target.commitFrozenLevel();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(target, 3), "xyz");
    step(target);
    fillPage(target, 1, 'B');
    target.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(target, 3), "xBz");
    EXPECT_EQ(readFileBytes(path("b.q418")).substr(1024),
              std::string(16, 'x') + std::string(16, 'B') + std::string(16, 'z'));
    target.close();
    source.close();
}

}  // namespace

// Pages edited in random order over several undo steps: every level keeps its
// pages in ascending order, each state reads back, and the commit writes the
// newest one.

TEST_F(Q418FileTest, PagesEditedInRandomOrderStaySortedAndReadBack) {
    editInRandomOrderAndReadBack(0);
}

// The same with room for 12 of the 300 pages: pages of every level go to
// their scratch files and the unchanged ones drop their bytes, and come back
// right; memory stays within the budget between calls, and the scratch files
// are gone with the container.
TEST_F(Q418FileTest, PagesEditedInRandomOrderUnderASmallMemoryBudget) {
    editInRandomOrderAndReadBack(12 * 16);
}

// Pages read in from the container beyond the read limit (here 10 pages of
// 300) give up their bytes, least recently used first, and are read again
// when next wanted: reads in order and at random show the committed bytes,
// a page held all along keeps its buffer, pages changed in the working level
// never drop theirs, the bytes of pages read in stay within the limit
// between calls, and pages wanted twice stay in memory however much is read
// after them.
TEST_F(Q418FileTest, PagesReadInBeyondTheReadLimitDropTheirBytesAndReadBackRight) {
    startHost(3);
    CACHE_MANAGER* manager = nullptr;
    host_->viewCacheManager(&manager);
    ASSERT_NE(manager, nullptr);
    PAGE_POOL* pool = manager->viewPool();
    constexpr std::int32_t COUNT = 300;
    constexpr std::int32_t SIZE = 16;
    pool->setReadLimit(10 * SIZE);
    VL_PATH p(path().c_str());
    std::string model;
    {
        Q418_FILE file(&p, 0);
        file.create(0, SIZE, COUNT, 0, nullptr);
        step(file);
        for (std::int32_t n = 0; n < COUNT; ++n) {
            const char letter = static_cast<char>('a' + n % 26);
            fillPage(file, n, letter);
            model += letter;
        }
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }
    const std::int64_t dropped_before = pool->viewPagesDropped();
    std::mt19937 random(27);
    std::vector<std::int32_t> order(COUNT);
    for (std::int32_t n = 0; n < COUNT; ++n) order[static_cast<std::size_t>(n)] = n;
    const auto readAtRandom = [&](Q418_FILE& file, const std::string& expected) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::int32_t n : order) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(std::string(page->viewBuffer(), SIZE), std::string(SIZE, expected[static_cast<std::size_t>(n)]))
                << "page " << n;
            file.releasePage(page);
            EXPECT_LE(pool->viewReadBytes(), 10 * SIZE);
        }
    };

    Q418_FILE file(&p, 0);
    file.open();
    ASSERT_NO_FAILURE();
    PAGE* held = nullptr;
    file.viewPage(7, &held);
    ASSERT_NO_FAILURE();
    const char* held_bytes = held->viewBuffer();
    EXPECT_EQ(pages(file, COUNT), model);
    EXPECT_LE(pool->viewReadBytes(), 10 * SIZE);
    readAtRandom(file, model);
    EXPECT_EQ(held->viewBuffer(), held_bytes);
    EXPECT_EQ(std::string(held->viewBuffer(), SIZE), std::string(SIZE, model[7]));
    file.releasePage(held);
    EXPECT_GT(pool->viewPagesDropped(), dropped_before + COUNT);

    // Editing: changed pages stay in memory however much is read after them.
    file.acquire();
    ASSERT_NO_FAILURE();
    step(file);
    for (std::int32_t n = 0; n < COUNT; n += 3) {
        fillPage(file, n, 'Z');
        model[static_cast<std::size_t>(n)] = 'Z';
    }
    readAtRandom(file, model);
    EXPECT_EQ(pages(file, COUNT), model);
    file.commit();
    ASSERT_NO_FAILURE();
    readAtRandom(file, model);
    file.close();
    Q418_FILE again(&p, 0);
    again.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(again, COUNT), model);
    again.close();
    EXPECT_EQ(pool->viewReadBytes(), 0);

    // Pages 0 .. 4 wanted twice (read in runs of 2 and 4 pages, within the
    // limit), then 100 others read once: reading 0 .. 4 again reads nothing
    // in, so nothing more is dropped.
    again.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(again, 5), model.substr(0, 5));
    EXPECT_EQ(pages(again, 5), model.substr(0, 5));
    for (std::int32_t n = 100; n < 200; ++n) {
        PAGE* page = nullptr;
        again.viewPage(n, &page);
        ASSERT_NO_FAILURE();
        again.releasePage(page);
    }
    const std::int64_t dropped = pool->viewPagesDropped();
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(pages(again, 5), model.substr(0, 5));
    EXPECT_EQ(pool->viewPagesDropped(), dropped);
    again.close();
}

// Pages announced as a run are read with the first of them that is viewed,
// in one go, and nothing is read ahead past the run; pages outside it are
// read as before. Each case counts the bytes read in (the pool's) and checks
// every page's bytes: a run in the middle, a run from a page in its middle,
// a run past the last page, a run meeting a page already in memory, and the
// run forgotten (pages viewed in order read ahead again).
TEST_F(Q418FileTest, PagesOfAnAnnouncedRunAreReadAtOnceAndNoneBeyond) {
    constexpr std::int32_t SIZE = 64, COUNT = 40;
    startHost();
    CACHE_MANAGER* manager = nullptr;
    host_->viewCacheManager(&manager);
    ASSERT_NE(manager, nullptr);
    PAGE_POOL* pool = manager->viewPool();
    VL_PATH p(path().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(0, SIZE, 0, 0, nullptr);
        step(file);
        for (std::int32_t n = 0; n < COUNT; ++n) fillPage(file, n, static_cast<char>('A' + n));
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }
    struct CASE {
        const char* name;
        std::int32_t first, end;     // the run announced
        std::int32_t from, to;       // the pages viewed, in order
        std::int32_t held;           // a page viewed before the run (-1: none)
        std::int32_t first_read;     // pages the first view reads
        std::int32_t all_read;       // pages all the views read
    };
    const CASE cases[] = {
        {"a run in the middle", 10, 17, 10, 16, -1, 7, 7},
        {"viewed from its middle", 10, 17, 13, 16, -1, 4, 4},
        {"past the last page", 36, 50, 36, 39, -1, 4, 4},
        {"meeting a page in memory", 10, 17, 10, 16, 13, 3, 6},
        {"forgotten", 0, 0, 10, 16, -1, 1, 7},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Q418_FILE file(&p, 0);
        file.open();
        ASSERT_NO_FAILURE();
        const auto view = [&](std::int32_t n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(std::string(page->viewBuffer(), SIZE), std::string(SIZE, static_cast<char>('A' + n))) << n;
            file.releasePage(page);
        };
        if (c.held >= 0) {
            // Viewed twice: it no longer counts among the pages read in.
            view(c.held);
            view(c.held);
        }
        const std::int64_t before = pool->viewReadBytes();
        file.expectPageRun(c.first, c.end);
        view(c.from);
        EXPECT_EQ(pool->viewReadBytes() - before, std::int64_t{c.first_read} * SIZE);
        for (std::int32_t n = c.from + 1; n <= c.to; ++n) view(n);
        EXPECT_EQ(pool->viewReadBytes() - before, std::int64_t{c.all_read} * SIZE);
        file.expectPageRun(0, 0);
        file.close();
        ASSERT_NO_FAILURE();
    }
}

// A read in order comes in runs of pages read ahead and, once the pages read
// in fill the read limit, drops the pages it has passed from the unchanged
// level (page objects too), keeping a few behind it; within the limit it
// keeps them all. Each case checks every byte of every page, in order and at
// random, while pages read ahead are then edited (some still in memory,
// never viewed), rolled back, edited again and committed, and read again by
// a fresh container: runs that meet changed pages at the working level, the
// last page of the container (299 pages, not a multiple of a run), a
// container at a base offset after another one in the same disk file, a
// small memory budget. A page held from its view on keeps its buffer and
// bytes.
TEST_F(Q418FileTest, PagesReadInRunsThenEditedRolledBackAndCommittedReadBackRight) {
    constexpr std::int32_t SIZE = 64, COUNT = 299;
    const auto bytesOf = [](std::int32_t n, int version) {
        std::string out(SIZE, '\0');
        for (std::int32_t i = 0; i < SIZE; ++i) {
            out[static_cast<std::size_t>(i)] = static_cast<char>(n * 7 + i * 3 + version * 101 + (n >> 8));
        }
        return out;
    };
    struct CASE {
        const char* name;
        bool after_another;        // the container at a base offset, behind another one
        std::int64_t budget;       // memory budget (0: none)
        std::int64_t read_limit;   // 0: the pool's own (the container fits)
    };
    const CASE cases[] = {
        {"alone", false, 0, 60 * SIZE},
        {"at a base offset", true, 0, 60 * SIZE},
        {"small memory budget", false, 24 * SIZE, 60 * SIZE},
        {"within the read limit, at a base offset", true, 0, 0},
    };
    const std::vector<std::int32_t> edited = {0, 1, 70, 200, 201, COUNT - 2, COUNT - 1};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        startHost(2);
        CACHE_MANAGER* manager = nullptr;
        host_->viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        manager->setMemoryBudget(c.budget);
        PAGE_POOL* pool = manager->viewPool();
        if (c.read_limit > 0) pool->setReadLimit(c.read_limit);
        std::error_code ec;
        std::filesystem::remove(path(), ec);
        VL_PATH p(path().c_str());
        const std::int16_t id = c.after_another ? 2 : 0;
        {
            Q418_FILE first(&p, c.after_another ? 1 : 0);
            if (c.after_another) {
                // 80 pages of the same size before it: a run read at the
                // wrong offset shows them.
                first.setFixed(TRUE);
                first.create(0, SIZE, 0, 0, nullptr);
                step(first);
                for (std::int32_t n = 0; n < 80; ++n) fillPage(first, n, 'Q');
                first.commit();
                ASSERT_NO_FAILURE();
            }
            std::unique_ptr<Q418_FILE> made;
            if (c.after_another) {
                made = std::make_unique<Q418_FILE>(&first, id);
                made->setBaseOffset(first.viewFileLength());
            }
            Q418_FILE& file = c.after_another ? *made : first;
            file.create(0, SIZE, 0, 0, nullptr);
            step(file);
            for (std::int32_t n = 0; n < COUNT; ++n) {
                PAGE* page = nullptr;
                file.newPage(&page);
                ASSERT_NO_FAILURE();
                std::memcpy(page->viewBuffer(), bytesOf(n, 0).data(), SIZE);
                file.releasePage(page);
            }
            file.commit();
            ASSERT_NO_FAILURE();
            if (made) made->close();
            first.close();
            ASSERT_NO_FAILURE();
        }
        std::vector<int> versions(COUNT, 0);
        std::mt19937 random(41);
        const auto readAll = [&](Q418_FILE& file, bool at_random) {
            std::vector<std::int32_t> order(COUNT);
            for (std::int32_t n = 0; n < COUNT; ++n) order[static_cast<std::size_t>(n)] = n;
            if (at_random) std::shuffle(order.begin(), order.end(), random);
            for (std::int32_t n : order) {
                PAGE* page = nullptr;
                file.viewPage(n, &page);
                ASSERT_NO_FAILURE();
                ASSERT_EQ(std::string(page->viewBuffer(), SIZE), bytesOf(n, versions[static_cast<std::size_t>(n)]))
                    << "page " << n << (at_random ? " at random" : " in order");
                file.releasePage(page);
                if (c.budget > 0) {
                    EXPECT_LE(pool->viewPageBytes(), c.budget);
                }
            }
        };
        const auto edit = [&](Q418_FILE& file, std::int32_t n, int version) {
            PAGE* page = nullptr;
            file.editPage(n, &page);
            ASSERT_NO_FAILURE();
            ASSERT_EQ(std::string(page->viewBuffer(), SIZE), bytesOf(n, versions[static_cast<std::size_t>(n)]));
            std::memcpy(page->viewBuffer(), bytesOf(n, version).data(), SIZE);
            file.releasePage(page);
            versions[static_cast<std::size_t>(n)] = version;
        };
        const auto unchangedPages = [](Q418_FILE& file) {
            return file.viewPageCache()->viewLevel(PAGE_CACHE::UNCHANGED)->viewPageCount();
        };

        Q418_FILE file(&p, id);
        file.acquire();
        ASSERT_NO_FAILURE();
        ASSERT_EQ(file.viewPageCount(), COUNT);
        // The first read in order holds page 5 from its view on.
        PAGE* held = nullptr;
        for (std::int32_t n = 0; n < COUNT; ++n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            ASSERT_NO_FAILURE();
            ASSERT_EQ(std::string(page->viewBuffer(), SIZE), bytesOf(n, 0)) << "page " << n;
            if (n == 5) {
                held = page;
            } else {
                file.releasePage(page);
            }
        }
        const char* held_buffer = held->viewBuffer();
        // The read in order kept only what lies around its end (and the
        // page held), or all within the limit.
        if (c.read_limit > 0) {
            EXPECT_LT(unchangedPages(file), 100);
        } else {
            EXPECT_EQ(unchangedPages(file), COUNT);
        }
        EXPECT_EQ(held->viewBuffer(), held_buffer);
        EXPECT_EQ(std::string(held->viewBuffer(), SIZE), bytesOf(5, 0));
        file.releasePage(held);

        // Pages 0 .. 9 viewed in order read pages after them ahead; 70 is
        // edited while read ahead and never viewed, the others after they
        // were passed (or never read).
        for (std::int32_t n = 0; n < 10; ++n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            ASSERT_NO_FAILURE();
            file.releasePage(page);
        }
        step(file);
        for (std::int32_t n : {70, 200, 0, 1, 201, COUNT - 1, COUNT - 2}) edit(file, n, 1);
        readAll(file, false);
        readAll(file, true);
        file.rollback();
        ASSERT_NO_FAILURE();
        for (std::int32_t n : edited) versions[static_cast<std::size_t>(n)] = 0;
        readAll(file, false);

        step(file);
        for (std::int32_t n : edited) edit(file, n, 2);
        readAll(file, false);
        file.commit();
        ASSERT_NO_FAILURE();
        readAll(file, false);
        readAll(file, true);
        file.close();
        ASSERT_NO_FAILURE();

        Q418_FILE again(&p, id);
        again.open();
        ASSERT_NO_FAILURE();
        const std::int64_t dropped = pool->viewPagesDropped();
        readAll(again, false);
        if (c.read_limit > 0) {
            EXPECT_LT(unchangedPages(again), 100);
        } else {
            // All within the limit: read once, the second read reads
            // nothing in.
            EXPECT_EQ(pool->viewPagesDropped(), dropped);
            const std::int64_t read_bytes = pool->viewReadBytes();
            readAll(again, false);
            EXPECT_EQ(unchangedPages(again), COUNT);
            EXPECT_EQ(pool->viewReadBytes(), read_bytes - COUNT * SIZE);
        }
        readAll(again, true);
        again.close();
        ASSERT_NO_FAILURE();
        host_.reset();
    }
}

// Only pages whose bytes are the container's leave the unchanged level when
// reads make room: with a read limit of 4 pages, a page held, pages changed
// at the working level, and the unchanged level of soft editing (whose
// commit put its pages there, written nowhere) stay through reads in order
// and at random, and every page shows its bytes; pages read and given back
// go.
TEST_F(Q418FileTest, OnlyPagesHoldingTheContainersBytesLeaveTheUnchangedLevel) {
    constexpr std::int32_t SIZE = 32, COUNT = 200;
    for (const bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "soft edit committed" : "edit at the working level");
        startHost(2);
        CACHE_MANAGER* manager = nullptr;
        host_->viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        manager->viewPool()->setReadLimit(4 * SIZE);
        std::error_code ec;
        std::filesystem::remove(path(), ec);
        VL_PATH p(path().c_str());
        std::string model;
        {
            Q418_FILE file(&p, 0);
            file.create(0, SIZE, 0, 0, nullptr);
            step(file);
            for (std::int32_t n = 0; n < COUNT; ++n) {
                fillPage(file, n, static_cast<char>('a' + n % 26));
                model += static_cast<char>('a' + n % 26);
            }
            file.commit();
            file.close();
            ASSERT_NO_FAILURE();
        }
        Q418_FILE file(&p, 0);
        if (soft) {
            file.softAcquire(2);
        } else {
            file.acquire();
        }
        ASSERT_NO_FAILURE();
        step(file);
        for (std::int32_t n : {3, 90, 91, COUNT - 1}) {
            fillPage(file, n, 'Z');
            model[static_cast<std::size_t>(n)] = 'Z';
        }
        // The soft commit leaves its pages in the unchanged level only.
        if (soft) file.commit();
        ASSERT_NO_FAILURE();
        const std::string on_disk = readFileBytes(path());
        PAGE* held = nullptr;
        file.viewPage(120, &held);
        ASSERT_NO_FAILURE();
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(pages(file, COUNT), model);
            std::vector<std::int32_t> order(COUNT);
            for (std::int32_t n = 0; n < COUNT; ++n) order[static_cast<std::size_t>(n)] = n;
            std::shuffle(order.begin(), order.end(), std::mt19937(pass));
            for (std::int32_t n : order) {
                PAGE* page = nullptr;
                file.viewPage(n, &page);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(std::string(page->viewBuffer(), SIZE), std::string(SIZE, model[static_cast<std::size_t>(n)]))
                    << "page " << n;
                file.releasePage(page);
            }
        }
        EXPECT_EQ(std::string(held->viewBuffer(), SIZE), std::string(SIZE, model[120]));
        file.releasePage(held);
        PAGE_LIST_MGR* unchanged = file.viewPageCache()->viewLevel(PAGE_CACHE::UNCHANGED);
        // In soft editing the unchanged level is not the container's bytes:
        // nothing of it leaves.
        if (soft) {
            EXPECT_EQ(unchanged->viewPageCount(), COUNT);
        } else {
            EXPECT_LE(unchanged->viewPageCount(), 4 + 1);
        }
        EXPECT_TRUE(readFileBytes(path()) == on_disk);  // nothing written
        file.close();
        host_.reset();
        ASSERT_NO_FAILURE();
    }
}

namespace {

void Q418FileTest::editInRandomOrderAndReadBack(std::int64_t budget) {
    startHost(3);
    CACHE_MANAGER* manager = nullptr;
    host_->viewCacheManager(&manager);
    ASSERT_NE(manager, nullptr);
    manager->setMemoryBudget(budget);
    PAGE_POOL* pool = manager->viewPool();
    const auto withinBudget = [&]() {
        if (budget > 0) {
            EXPECT_LE(pool->viewPageBytes(), budget);
        }
    };
    VL_PATH p(path().c_str());
    Q418_FILE file(&p, 0);
    constexpr std::int32_t COUNT = 300;
    file.create(0, 16, COUNT, 0, nullptr);
    ASSERT_NO_FAILURE();
    std::mt19937 random(14);
    std::string model(COUNT, '0');
    std::vector<std::string> states;
    auto levelsSorted = [&]() {
        PAGE_CACHE* cache = file.viewPageCache();
        for (std::int32_t level = 0; level < cache->viewLevelCount(); ++level) {
            PAGE_LIST_MGR* manager = cache->viewLevel(level);
            if (!manager || !manager->viewPages()) continue;
            PAGE* page = nullptr;
            Boolean found = FALSE;
            std::int32_t last = -1;
            manager->viewPages()->viewFirst(&page, &found);
            while (found) {
                EXPECT_LE(last, page->viewPageNumber()) << "level " << level;
                last = page->viewPageNumber();
                manager->viewPages()->viewNext(&page, &found);
            }
            EXPECT_NO_FAILURE();
        }
    };
    for (int s = 0; s < 3; ++s) {
        step(file);
        states.push_back(model);
        std::vector<std::int32_t> order(COUNT);
        for (std::int32_t n = 0; n < COUNT; ++n) order[static_cast<std::size_t>(n)] = n;
        std::shuffle(order.begin(), order.end(), random);
        order.resize(COUNT / 2);
        // Some pages twice in a step.
        for (int k = 0; k < 20; ++k) order.push_back(order[static_cast<std::size_t>(k) * 3]);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const char letter = static_cast<char>('a' + (s * 7 + static_cast<int>(k)) % 26);
            fillPage(file, order[k], letter);
            model[static_cast<std::size_t>(order[k])] = letter;
        }
        levelsSorted();
        EXPECT_EQ(pages(file, COUNT), model);
        withinBudget();
    }
    // Back through the steps and forward again.
    Boolean done = FALSE;
    for (int s = 2; s >= 1; --s) {
        file.undo(&done);
        EXPECT_TRUE(done);
        EXPECT_EQ(pages(file, COUNT), states[static_cast<std::size_t>(s)]);
        levelsSorted();
        withinBudget();
    }
    file.redo(&done);
    file.redo(&done);
    EXPECT_EQ(pages(file, COUNT), model);
    file.commit();
    ASSERT_NO_FAILURE();
    file.close();
    const std::string b = readFileBytes(path());
    std::string expected;
    for (char c : model) expected += std::string(16, c == '0' ? '\0' : c);
    EXPECT_EQ(b.substr(1024), expected);
    withinBudget();
    Q418_FILE again(&p, 0);
    again.open();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(again, COUNT), model);
    withinBudget();
    again.close();
    if (budget > 0) {
        EXPECT_GT(pool->viewPagesEvicted(), 0);
        EXPECT_GT(pool->viewPagesDropped(), 0);
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_empty(host_->scratchFolder(), ec));
    }
}

}  // namespace
