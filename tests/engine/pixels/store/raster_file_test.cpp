// The raster file: its body and pages written into an object file and read
// back by another process, the shared page object of view and edit, pages
// copied from a source store, reference counts that never go below zero, and
// pages held across a save.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;

class RasterFileTest : public SessionScratchTest {
protected:
    std::string filePath(const std::string& name) const { return parent_.path() + name; }
    static ImplConstr newConstr() {
        return ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE);
    }
    // A 256 x 256 ARGB store of 128 x 128 tiles filled with alpha 200 and a
    // red colour, pages written into the file.
    static RASTER_FILE* filledRaster(PERS_OBJECT_FILE* file, PIX_STORE* source = nullptr) {
        auto* raster = source ? new RASTER_FILE(source, file, newConstr()) : new RASTER_FILE(Boolean{TRUE}, file, newConstr());
        RGB_COLOR red;
        red.setRGB(1.0f, 0.0f, 0.0f);
        raster->createWithColor(256, 256, RGBA8, 72.0f, &red, 128, 128, 1, 200);
        return raster;
    }
    // The filled raster as the root of a new object file, committed.
    static RASTER_FILE* committedRaster(PERS_OBJECT_FILE& file) {
        file.create(20);
        RASTER_FILE* raster = filledRaster(&file);
        file.addObject(raster);
        file.setRoot(raster);
        file.commit();
        return raster;
    }
    static std::vector<u8> pageBytes(PIX_STORE* store, std::int32_t n) {
        PAGE* page = nullptr;
        store->viewPage(n, &page);
        if (statusFailed() || !page || !page->viewBuffer()) return {};
        std::vector<u8> out(page->viewBuffer(), page->viewBuffer() + page->viewPageSize());
        store->freePage(page);
        return out;
    }
};

TEST_F(RasterFileTest, FilledPagesAndBodyAreCommittedAndReadBackByAnotherProcess) {
    const std::string path = filePath("raster.pof");
    std::vector<u8> body;
    std::vector<std::vector<u8>> pages;
    {
        VL_PATH p(path.c_str());
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        ASSERT_NO_FAILURE();
        RASTER_FILE* raster = filledRaster(&file);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(raster->viewOpenCount(), 1);
        EXPECT_EQ(raster->viewEditCount(), 1);
        // The body, field by field at its offsets.
        const u8* b = raster->viewBody();
        EXPECT_EQ(getU32(b + 4), 1024u);   // row bytes
        EXPECT_EQ(getU32(b + 8), 256u);    // height
        EXPECT_EQ(getU32(b + 12), 2u);     // tile columns
        EXPECT_EQ(getU32(b + 16), 2u);     // tile rows
        EXPECT_EQ(getU32(b + 20), 512u);   // tile row bytes
        EXPECT_EQ(getU32(b + 24), 128u);   // tile height
        EXPECT_EQ(getU32(b + 28), 1u);     // RGBA8
        float r1 = 0, r2 = 0;
        std::memcpy(&r1, b + 32, 4);
        std::memcpy(&r2, b + 36, 4);
        EXPECT_EQ(r1, 72.0f);
        EXPECT_EQ(r2, 72.0f);
        EXPECT_EQ(getI32(b + 40), 0);
        EXPECT_EQ(getI32(b + 44), 0);
        EXPECT_EQ(getI32(b + 48), 255);
        EXPECT_EQ(getI32(b + 52), 255);
        EXPECT_EQ(getU32(b + 56), 1u);  // scale
        EXPECT_EQ(b[60], 4);
        EXPECT_EQ(b[61], 0);
        EXPECT_EQ(b[62], 1);
        for (int i = 63; i < 84; ++i) EXPECT_EQ(b[i], 0) << i;
        // Pages 0 to 3 of 65,536 bytes: the fill pixel 16,384 times each.
        PAGES* list = raster->viewPages();
        ASSERT_NE(list, nullptr);
        std::vector<std::int32_t> numbers;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&page, &found); found; list->viewNext(&page, &found)) {
            numbers.push_back(page->viewPageNumber());
            EXPECT_EQ(page->viewPageSize(), 65536);
            EXPECT_EQ(page->viewBuffer(), nullptr);  // written and let go
        }
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2, 3}));
        const u8 fill[4] = {200, 255, 0, 0};
        for (std::int32_t n = 0; n < 4; ++n) {
            const std::vector<u8> bytes = pageBytes(raster, n);
            ASSERT_EQ(bytes.size(), 65536u);
            for (std::size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(std::memcmp(&bytes[i], fill, 4), 0) << i;
        }
        // View and edit give one page object; only edit marks its body.
        PAGE* viewed = nullptr;
        PAGE* edited = nullptr;
        raster->viewPage(2, &viewed);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(viewed->viewBodyObject()->isBodyModified());
        raster->editPage(2, &edited);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(viewed, edited);
        EXPECT_EQ(edited->viewReferenceCount(), 2);
        EXPECT_TRUE(edited->viewBodyObject()->isBodyModified());
        for (int i = 0; i < 65536; ++i) edited->viewBuffer()[i] = static_cast<char>(i * 7 + 1);
        raster->freePage(viewed);
        EXPECT_NE(edited->viewBuffer(), nullptr);  // still held
        raster->freePage(edited);
        EXPECT_EQ(edited->viewBuffer(), nullptr);
        ASSERT_NO_FAILURE();
        raster->setResolution(300.0f);
        file.addObject(raster);
        file.setRoot(raster);
        file.commit();
        ASSERT_NO_FAILURE();
        body.assign(raster->viewBody() + 4, raster->viewBody() + RASTER_FILE::BODY_SIZE);
        for (std::int32_t n = 0; n < 4; ++n) pages.push_back(pageBytes(raster, n));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pages[2][5], static_cast<u8>(5 * 7 + 1));
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const int code = runInChild([&] {
        VL_PATH p(path.c_str());
        auto* file = new PERS_OBJECT_FILE(&p);
        file->open(TRUE);
        PERS_OBJECT* root = nullptr;
        file->viewRoot(&root);
        auto* raster = dynamic_cast<RASTER_FILE*>(root);
        if (statusFailed() || !raster) return 2;
        if (std::memcmp(raster->viewBody() + 4, body.data(), body.size()) != 0) return 3;
        raster->open(TRUE);
        std::uint32_t w = 0, h = 0;
        raster->viewSize(&w, &h);
        if (w != 256 || h != 256) return 4;
        for (std::int32_t n = 0; n < 4; ++n) {
            if (pageBytes(raster, n) != pages[static_cast<std::size_t>(n)]) return 5 + n;
        }
        return statusFailed() ? 10 : 0;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(RasterFileTest, PagesComeFromTheSourceStoreWhenFirstNeeded) {
    const std::string path = filePath("source.pof");
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    RASTER_FILE* source = filledRaster(&file);
    ASSERT_NO_FAILURE();
    PAGE* page = nullptr;
    source->editPage(3, &page);
    ASSERT_NO_FAILURE();
    std::memset(page->viewBuffer() + 100, 0x5A, 16);
    source->freePage(page);
    // Created with every page copied at once.
    RASTER_FILE* copy = new RASTER_FILE(source, &file, newConstr());
    copy->createBlank(256, 256, RGBA8, 128, 128, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(copy, 3), pageBytes(source, 3));
    // Deferred: no pages until one is asked for, then the source's bytes.
    RASTER_FILE* deferred = new RASTER_FILE(source, &file, newConstr());
    deferred->_create(256, 256, RGBA8, 128, 128, 0.0f, nullptr, 1, TRUE, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(deferred->viewBody()[RASTER_FILE::DEFERRED_OFFSET], 1);
    PAGE* first = nullptr;
    Boolean found = FALSE;
    deferred->viewPages()->viewFirst(&first, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(pageBytes(deferred, 3), pageBytes(source, 3));
    // Without a source a deferred page is zeros.
    RASTER_FILE* zeros = new RASTER_FILE(Boolean{TRUE}, &file, newConstr());
    zeros->_create(64, 64, RGBA8, 64, 64, 0.0f, nullptr, 1, TRUE, 0);
    EXPECT_EQ(pageBytes(zeros, 0), std::vector<u8>(64 * 64 * 4, 0));
    ASSERT_NO_FAILURE();
    delete zeros;
    delete deferred;
    delete copy;
    delete source;
    ASSERT_NO_FAILURE();
}

TEST_F(RasterFileTest, CountsAndRefusedOperations) {
    const std::string path = filePath("counts.pof");
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    RASTER_FILE* raster = filledRaster(&file);
    ASSERT_NO_FAILURE();
    PAGE* page = nullptr;
    raster->viewPage(1, &page);
    raster->freePage(page);
    // A freePage too many warns and keeps the count at 0.
    testing::internal::CaptureStdout();
    raster->freePage(page);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Warning : RASTER_FILE::freePage( PAGE *page_ptr )  : Inconsitency in reference count\n");
    EXPECT_EQ(page->viewReferenceCount(), 0);
    // The level operations are refused.
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    raster->undo(&pages, &done);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "RASTER_FILE::undo( )");
    clearError();
    // Its scratch stores are the session's native raster files.
    PIX_STORE* scratch = nullptr;
    raster->_newScratchStore(&scratch);
    ASSERT_NO_FAILURE();
    EXPECT_NE(dynamic_cast<VL_RASTER_FILE*>(scratch), nullptr);
    delete scratch;
    // Opens and closes.
    raster->close(FALSE);  // the creation's open
    EXPECT_EQ(raster->viewOpenCount(), 0);
    raster->softAcquire(0);
    EXPECT_TRUE(raster->viewStateFlag());
    raster->close(FALSE);
    raster->open(TRUE);
    raster->softAcquire(0);
    raster->close(FALSE);
    raster->close(TRUE);
    EXPECT_EQ(raster->viewOpenCount(), 0);
    EXPECT_FALSE(raster->viewStateFlag());
    EXPECT_FALSE(raster->hasPixelData());
    testing::internal::CaptureStdout();
    raster->close(TRUE);
    raster->release();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Warning : RASTER_FILE::close( Boolean )  : File is not open\n"
              "Warning : RASTER_FILE::release( )  : The raster file is not opened for editing\n");
    ASSERT_NO_FAILURE();
    delete raster;
}

TEST_F(RasterFileTest, TilesAndPreviousPagesHeldAcrossASaveStayValid) {
    VL_PATH p(filePath("held.pof").c_str());
    PERS_OBJECT_FILE file(&p);
    RASTER_FILE* raster = committedRaster(file);
    ASSERT_NO_FAILURE();
    TILE* tile = nullptr;
    raster->viewTile(0, 1, &tile);
    ASSERT_NO_FAILURE();
    PAGE* previous = nullptr;
    raster->viewPreviousPage(1, &previous);
    ASSERT_NO_FAILURE();
    ASSERT_NE(previous->viewBuffer(), nullptr);
    EXPECT_EQ(static_cast<u8>(previous->viewBuffer()[0]), 200);
    // Saving drops the previous pages; both holders keep valid bytes.
    testing::internal::CaptureStdout();
    file.commit();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NO_FAILURE();
    EXPECT_NE(out.find("Pages are being referenced...Will go out of sync"), std::string::npos);
    EXPECT_EQ(static_cast<u8>(previous->viewBuffer()[65535]), 0);
    EXPECT_EQ(static_cast<u8>(previous->viewBuffer()[65532]), 200);
    PAGE* again = nullptr;
    raster->viewPreviousPage(1, &again);
    ASSERT_NO_FAILURE();
    EXPECT_NE(again, previous);  // a new previous page after the save
    raster->freePage(again);
    raster->freePage(previous);  // the dropped page goes here
    raster->releaseTile(tile);
    ASSERT_NO_FAILURE();
    file.close(FALSE);
    ASSERT_NO_FAILURE();
}

// Without a source store the previous page is read from the object file's
// previous version: the committed bytes before a change, then after an undo
// step the bytes of the step before, while the page itself shows the newest.
TEST_F(RasterFileTest, PreviousPageIsTheFilesVersionBeforeTheLatestChange) {
    VL_PATH p(filePath("versions.pof").c_str());
    PERS_OBJECT_FILE file(&p);
    RASTER_FILE* raster = committedRaster(file);
    ASSERT_NO_FAILURE();
    auto change = [&](int period) {
        PAGE* page = nullptr;
        raster->editPage(1, &page);
        if (statusFailed()) return;
        for (int i = 0; i < 65536; ++i) page->viewBuffer()[i] = static_cast<char>(i % period);
        raster->freePage(page);
    };
    auto previousBytes = [&] {
        PAGE* previous = nullptr;
        raster->viewPreviousPage(1, &previous);
        if (statusFailed() || !previous || !previous->viewBuffer()) return std::vector<u8>();
        std::vector<u8> out(previous->viewBuffer(), previous->viewBuffer() + 65536);
        raster->freePage(previous);
        return out;
    };
    const std::vector<u8> committed = pageBytes(raster, 1);
    ASSERT_EQ(committed.size(), 65536u);
    change(251);
    ASSERT_NO_FAILURE();
    const std::vector<u8> changed = pageBytes(raster, 1);
    ASSERT_EQ(changed[1000], 1000 % 251);
    EXPECT_EQ(previousBytes(), committed);
    EXPECT_EQ(pageBytes(raster, 1), changed);  // the page itself is untouched
    file.softCommit();
    change(13);
    ASSERT_NO_FAILURE();
    const std::vector<u8> newest = pageBytes(raster, 1);
    ASSERT_EQ(newest[1000], 1000 % 13);
    EXPECT_EQ(previousBytes(), changed);
    EXPECT_EQ(pageBytes(raster, 1), newest);
    ASSERT_NO_FAILURE();
    file.close(FALSE);
    ASSERT_NO_FAILURE();
}

// A page made since the last commit of its file has no earlier version: its
// previous version is its bytes now, whether the file was not written since,
// only flushed (as the mask editor leaves a new mask), or committed; a later
// change still shows the committed bytes as the previous version.
TEST_F(RasterFileTest, APageMadeSinceTheLastCommitIsItsOwnPreviousVersion) {
    enum class State { Written, Flushed, Committed };
    const struct {
        const char* name;
        State state;
    } cases[] = {{"written", State::Written}, {"flushed", State::Flushed}, {"committed", State::Committed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VL_PATH p(filePath(std::string("new_pages_") + c.name + ".pof").c_str());
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        RASTER_FILE* raster = filledRaster(&file);
        file.addObject(raster);
        file.setRoot(raster);
        ASSERT_NO_FAILURE();
        if (c.state == State::Flushed) file.flushObjects();
        if (c.state == State::Committed) file.commit();
        ASSERT_NO_FAILURE();
        for (std::int32_t n : {0, 3}) {
            const std::vector<u8> current = pageBytes(raster, n);
            ASSERT_EQ(current.size(), 65536u);
            ASSERT_EQ(current[0], 200) << "the filled alpha";
            PAGE* previous = nullptr;
            raster->viewPreviousPage(n, &previous);
            ASSERT_FALSE(statusFailed()) << statusLocation() << ": " << statusMessage();
            ASSERT_NE(previous, nullptr);
            ASSERT_NE(previous->viewBuffer(), nullptr);
            EXPECT_EQ(std::vector<u8>(previous->viewBuffer(), previous->viewBuffer() + 65536), current) << "page " << n;
            raster->freePage(previous);
            EXPECT_EQ(pageBytes(raster, n), current) << "the page itself is untouched";
        }
        if (c.state == State::Committed) {
            // Changed after the commit: the previous version is the committed one.
            const std::vector<u8> committed = pageBytes(raster, 1);
            PAGE* page = nullptr;
            raster->editPage(1, &page);
            ASSERT_NO_FAILURE();
            std::memset(page->viewBuffer(), 7, 65536);
            raster->freePage(page);
            raster->removePreviousPages();
            PAGE* previous = nullptr;
            raster->viewPreviousPage(1, &previous);
            ASSERT_NO_FAILURE();
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(std::vector<u8>(previous->viewBuffer(), previous->viewBuffer() + 65536), committed);
            raster->freePage(previous);
        }
        ASSERT_NO_FAILURE();
        file.commit();  // what was made in memory only is the file's now
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

}  // namespace
