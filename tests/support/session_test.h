// A test fixture with a session and the page pool of its cache manager.
#pragma once

#include "engine/foundation/cache_manager.h"
#include "engine/model/session.h"
#include "support/engine_test.h"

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
