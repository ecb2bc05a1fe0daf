// Fixtures with a whole session, for tests of the layers above the
// foundation (foundation tests use the test host of support/test_host.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache_manager.h"
#include "engine/foundation/vl_path.h"
#include "engine/model/session.h"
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
