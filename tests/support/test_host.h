// TEST_HOST: a small engine host for foundation tests, so that pages,
// containers, stores and object files run with no session.
//
// It registers itself on construction (before it makes its cache manager, which
// reads the undo level count through it) and unregisters on destruction. It
// keeps what the engine shows (texts and message-box ids), hands progress
// reports and the busy indicator to functions a test may install (a false
// answer is the user's stop: status 10000 with an empty message), and names
// scratch files "store_%05d" in a private folder made on first use.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "platform/file_io.h"
#include "support/engine_test.h"
#include "support/file_test.h"

class TEST_HOST : public ENGINE_HOST {
public:
    // The byte budget of the memory list of pages (the session's).
    static constexpr std::int64_t PAGE_MEMORY_BUDGET = 1500000;

    // Without a cache manager, persistent objects and pages take their
    // buffers from the heap, so they may outlive the host.
    explicit TEST_HOST(std::int32_t undo_levels = 1, bool with_cache_manager = true) : undo_levels_(undo_levels) {
        ENGINE_ROUTINE;
        setEngineHost(this);
        if (!with_cache_manager) return;
        cache_manager_ = new (std::nothrow) CACHE_MANAGER;
        page_memory_list_ = new (std::nothrow) PAGE_MEMORY_LIST(PAGE_MEMORY_BUDGET);
    }
    ~TEST_HOST() override {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        delete page_memory_list_;
        delete cache_manager_;
        if (engineHost() == this) setEngineHost(nullptr);
    }
    TEST_HOST(const TEST_HOST&) = delete;
    TEST_HOST& operator=(const TEST_HOST&) = delete;

    // ----- What a test sets and reads

    std::vector<std::string> messages;         // texts given to showMessage
    std::vector<std::int32_t> message_boxes;   // text ids given to showMessageBox
    bool suppress_errors = false;
    // Progress: every report, and the nesting of begin/end.
    std::function<bool(std::int32_t done, std::int32_t total)> progress_display;
    std::vector<std::pair<std::int32_t, std::int32_t>> progress_reports;
    std::int32_t progress_depth = 0;
    std::int32_t progress_begins = 0;
    // The user stops at the begin (no stretch is opened) or at the end (the
    // stretch is closed) of every stretch.
    bool stop_at_begin = false;
    bool stop_at_end = false;
    std::function<bool()> beach_ball_display;
    std::int32_t beach_balls = 0;

    // A handle standing for a raster manager made for file: the host answers
    // file for it in viewObjectFileOf. The handle is never dereferenced.
    OP_RASTER_MGR* rasterManagerFor(PERS_OBJECT_FILE* file) {
        handles_.push_back(std::make_unique<char>());
        auto* handle = reinterpret_cast<OP_RASTER_MGR*>(handles_.back().get());
        raster_files_[handle] = file;
        return handle;
    }
    // The folder of the scratch files (empty until the first name).
    std::string scratchFolder() const { return scratch_ ? scratch_->path() : std::string(); }

    // ----- ENGINE_HOST

    bool isErrorDisplaySuppressed() const override { return suppress_errors; }
    void showMessage(const char* text) override {
        if (text) messages.emplace_back(text);
    }
    void showMessageBox(std::int32_t text_id, std::int32_t, std::uint32_t) override {
        message_boxes.push_back(text_id);
    }
    void progressBegin() override {
        ENGINE_ROUTINE;
        ++progress_begins;
        if (stop_at_begin) {
            reportError(STATUS_SILENT, "", "TEST_HOST::progressBegin( )");
            return;
        }
        ++progress_depth;
    }
    void progressEnd() override {
        ENGINE_ROUTINE;
        if (progress_depth > 0) --progress_depth;
        if (stop_at_end) reportError(STATUS_SILENT, "", "TEST_HOST::progressEnd( )");
    }
    void progressReportCount(std::int32_t done, std::int32_t total) override {
        ENGINE_ROUTINE;
        progress_reports.emplace_back(done, total);
        if (progress_display && !progress_display(done, total)) {
            reportError(STATUS_SILENT, "", "TEST_HOST::progressReportCount( int, int )");
        }
    }
    void updateBeachBall() override {
        ENGINE_ROUTINE;
        ++beach_balls;
        if (beach_ball_display && !beach_ball_display()) reportError(STATUS_SILENT, "", "TEST_HOST::updateBeachBall( )");
    }
    std::int32_t viewUndoLevels() const noexcept override { return undo_levels_; }
    void viewCacheManager(CACHE_MANAGER** out) const noexcept override { *out = cache_manager_; }
    void viewPageMemoryList(PAGE_MEMORY_LIST** out) const noexcept override { *out = page_memory_list_; }
    void genScratchPathName(VL_PATH** out) override {
        *out = nullptr;
        if (!scratch_) scratch_ = std::make_unique<TempFolder>();
        if (scratch_->path().empty()) return;
        for (int attempt = 0; attempt < 100000; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "store_%05d", ++scratch_counter_);
            const std::string path = scratch_->path() + name;
            int error = 0;
            if (platform::createNewFile(path.c_str(), &error) || error != EEXIST) {
                last_name_ = std::make_unique<VL_PATH>(path.c_str());
                *out = last_name_.get();
                return;
            }
        }
    }
    PERS_OBJECT_FILE* viewObjectFileOf(OP_RASTER_MGR* manager) override {
        auto it = raster_files_.find(manager);
        return it == raster_files_.end() ? nullptr : it->second;
    }

private:
    std::int32_t undo_levels_;
    CACHE_MANAGER* cache_manager_ = nullptr;
    PAGE_MEMORY_LIST* page_memory_list_ = nullptr;
    std::unique_ptr<TempFolder> scratch_;
    std::unique_ptr<VL_PATH> last_name_;
    std::int32_t scratch_counter_ = 0;
    std::vector<std::unique_ptr<char>> handles_;
    std::map<OP_RASTER_MGR*, PERS_OBJECT_FILE*> raster_files_;
};

// An engine test with a test host (made in SetUp, after the status stack is
// cleared, and gone before the stack is checked).
class HostTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host_ = std::make_unique<TEST_HOST>(undoLevels());
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        host_.reset();
        EngineTest::TearDown();
    }
    // The undo level count of the fixture's host.
    virtual std::int32_t undoLevels() const { return 1; }

    std::unique_ptr<TEST_HOST> host_;
};

// A host test with the page pool of the host's cache manager.
class HostPoolTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        CACHE_MANAGER* manager = nullptr;
        host_->viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        pool_ = manager->viewPool();
    }

    PAGE_POOL* pool_ = nullptr;
};

// A host test with a private folder for files.
class HostFileTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
    }

    VL_PATH pathOf(const std::string& name, std::int32_t mode = 1) const {
        VL_PATH path((folder_ / name).c_str());
        path.setCompressionMode(mode);
        return path;
    }

    TempFolder folder_;
};

// A host file test around one container file, "work.q418", and its journal.
class WorkFileTest : public HostFileTest {
protected:
    std::string work() const { return folder_ / "work.q418"; }
    std::string journal() const { return work() + "-journal"; }
};
