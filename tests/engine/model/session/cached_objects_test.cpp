#include "engine/model/session/cached_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

class CachedObjectsTest : public EngineTest {};

PERS_OBJECT* makeNothing() { return nullptr; }

std::vector<std::string> getterNames() {
    std::vector<std::string> names;
    for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) names.push_back(entry.name);
    return names;
}

// The layers register their getters when the session starts; each getter
// hands out one object, made on first request, which keeps the parameters
// set on it; two getters of one class hand out two objects; a getter nobody
// registered, or whose object cannot be made, answers null and reports
// nothing; the session's end deletes every object.
TEST_F(CachedObjectsTest, OneObjectPerGetterUntilTheSessionEnds) {
    {
        SESSION session;
        const std::vector<std::string> names = getterNames();
        for (const char* name : {"AddNoiseOp", "BorderFillOp", "PaintOp", "ToolPaintOp"}) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
        for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) {
            EXPECT_NE(entry.make, nullptr) << entry.name;
            EXPECT_EQ(entry.object, nullptr) << entry.name << ": nothing made before it is asked for";
        }

        // The upper layers' objects, by class id: the fills (class 20 twice,
        // 249) and Add Noise (99).
        struct CASE {
            const char* getter;
            Otype class_id;
        };
        for (const CASE c : {CASE{"PaintOp", 20}, CASE{"ToolPaintOp", 20}, CASE{"BorderFillOp", 249},
                             CASE{"AddNoiseOp", 99}}) {
            PERS_OBJECT* object = viewCachedObject(c.getter);
            ASSERT_NE(object, nullptr) << c.getter;
            EXPECT_EQ(object->viewClassId(), c.class_id) << c.getter;
            EXPECT_EQ(viewCachedObject(c.getter), object) << c.getter;
        }
        EXPECT_NE(viewCachedObject("PaintOp"), viewCachedObject("ToolPaintOp"));

        // The parameters stay with the object between requests.
        registerCachedObject("ProbeMark", []() -> PERS_OBJECT* { return new (std::nothrow) CROSS_HAIR(20, 20); });
        auto* mark = viewCachedObjectAs<CROSS_HAIR>("ProbeMark");
        ASSERT_NE(mark, nullptr);
        mark->moveCenterTo(LONG_POINT(100, 50));
        EXPECT_EQ(viewCachedObjectAs<CROSS_HAIR>("ProbeMark")->viewCenter().x, 100);

        EXPECT_EQ(viewCachedObject("BlurOp"), nullptr) << "not registered yet";
        EXPECT_EQ(viewCachedObject(nullptr), nullptr);
        registerCachedObject("NothingOp", makeNothing);
        EXPECT_EQ(viewCachedObject("NothingOp"), nullptr) << "out of memory";
        EXPECT_NO_FAILURE();
    }
    for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) {
        EXPECT_EQ(entry.object, nullptr) << entry.name << ": deleted with the session";
    }
    {
        SESSION next;
        auto* mark = viewCachedObjectAs<CROSS_HAIR>("ProbeMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->viewMoveCount(), 0) << "a new session starts from new objects";
    }
}

}  // namespace
