// Fixtures with a whole session, for tests of the layers above the
// foundation (foundation tests use the test host of support/test_host.h).
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"
#include "support/file_test.h"

// A session and the page pool of its cache manager.
class SessionPoolTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = new SESSION;
        CACHE_MANAGER* manager = nullptr;
        session_->viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        pool_ = manager->viewPool();
    }
    void TearDown() override {
        delete session_;
        EngineTest::TearDown();
    }

    SESSION* session_ = nullptr;
    PAGE_POOL* pool_ = nullptr;
};

// A session and its page pool whose scratch folder is made under a private
// folder of the test (parent_), so that the test sees every scratch file and
// touches no other process's.
class SessionScratchTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        ASSERT_FALSE(parent_.path().empty());
        session_->setScratchParent(parent_.path());
    }
    // The scratch folder, made on first use.
    std::string scratchFolder() {
        VL_PATH* folder = nullptr;
        session_->viewScratchPath(&folder);
        return folder ? folder->viewString() : std::string();
    }
    // The names in the scratch folder, the owner mark and the journals that
    // the stores' editors keep beside their files left out.
    std::vector<std::string> scratchFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        const std::string journal = "-journal";
        for (const auto& entry : std::filesystem::directory_iterator(scratchFolder(), ec)) {
            const std::string name = entry.path().filename().string();
            const bool is_journal = name.size() > journal.size() &&
                                    name.compare(name.size() - journal.size(), journal.size(), journal) == 0;
            if (name != ".glimmora-owner" && !is_journal) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder parent_;
};

// A private folder and a session whose message display collects the texts it
// is given.
class SessionFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        session_.reset();
        EngineTest::TearDown();
    }

    VL_PATH pathOf(const std::string& name, std::int32_t mode = 1) const {
        VL_PATH path((folder_ / name).c_str());
        path.setCompressionMode(mode);
        return path;
    }

    TempFolder folder_;
    std::unique_ptr<SESSION> session_;
    std::vector<std::string> messages_;
};
