#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/cached_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/session/color_dist_filt.h"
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
            // Only the objects with start values are made with the session.
            EXPECT_EQ(entry.object != nullptr, entry.start != nullptr)
                << entry.name << ": nothing else made before it is asked for";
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

        EXPECT_EQ(viewCachedObject("ScaleMode403Op"), nullptr) << "not registered yet";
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

// Every getter the user interface asks for, with the class id of its object
// (0: the class has none of its own yet). Those whose class is built are
// registered and hand out one object of that class each; the others answer
// null until their class is built. The getters with start values have their
// objects made with the session, the values set.
struct GETTER_ROW {
    const char* name;
    Otype class_id;
    bool built;
};
const GETTER_ROW GETTERS[] = {
    // The image view's effect commands.
    {"AddNoiseOp", 99, true}, {"AverageOp", 107, true}, {"BlurOp", 81, true}, {"BrightenOp", 84, true},
    {"ColorBrushOp", 213, true}, {"ContrastOp", 119, true}, {"ContrastMapOp", 124, true},
    {"ConvertToBwOp", 86, true}, {"ConvertToGrayOp", 140, true}, {"CrystalizeOp", 177, true},
    {"CylinderOp", 134, true}, {"DarkenOp", 85, true}, {"DeInterlaceOp", 207, true}, {"DespeckleOp", 112, true},
    {"DiffuseOp", 174, true}, {"EdgeOp", 120, true}, {"EmbossOp", 114, true}, {"EqualizeOp", 126, true},
    {"EndPointsOp", 245, true}, {"EnhanceEdgeOp", 141, true}, {"GaussianBlurOp", 116, true},
    {"MagnifyOp", 6, true}, {"MaximumOp", 103, true}, {"MedianOp", 108, true}, {"MinimumOp", 104, true},
    {"MosaicOp", 98, true}, {"MotionBlurOp", 96, true}, {"NegativeOp", 110, true}, {"PhotograinOp", 168, true},
    {"PointillizeOp", 178, true}, {"PosterizeOp", 83, true}, {"ReduceOp", 88, true}, {"RippleOp", 138, true},
    {"SccOp", 243, true}, {"SharpenOp", 82, true}, {"SphereOp", 136, true}, {"ToneCastOp", 246, true},
    {"TraceContoursOp", 144, true}, {"TwirlOp", 161, true}, {"UsmOp", 247, true}, {"VideoColorOp", 209, true},
    {"WaveOp", 323, true}, {"WaveCOp", 325, true}, {"ShiftEffectOp", 259, true}, {"ShearEffectOp", 257, true},
    {"ScaleEffectOp", 261, true}, {"RotateEffectOp", 263, true}, {"PerspectiveEffectOp", 267, true},
    {"FlipEffectOp", 265, true},
    // Fills and brush commands.
    {"ColorSpreadOp", 7, true}, {"EraseOp", 19, true}, {"PaintOp", 20, true}, {"PaintSourceOp", 321, true},
    {"BorderFillOp", 249, true}, {"BevelFillOp", 326, true}, {"ColumnFillOp", 327, true}, {"PatternOp", 132, true},
    {"TexturePaperOp", 232, true},
    // Tools. The selection, curve, polygon, knot and Bezier tools' ops are
    // still their classes' own single instances, not in the table; the text
    // tool's two ops are session parts of the text layer.
    {"MoveOp", 11, true}, {"ZoomOutOp", 0, true}, {"SelectOp", 0, false}, {"PerspectiveOp", 63, true},
    {"ShearOp", 26, true}, {"PolycurOp", 0, false}, {"BezierToolOp", 0, false}, {"KnotOp", 0, false},
    {"RotateOp", 46, true}, {"ScaleOp", 15, true}, {"PolystrOp", 0, false}, {"ToolPaintOp", 20, true}, {"CloneOp", 55, true}, {"SmudgeOp", 127, true},
    {"WaterOp", 211, true}, {"NeonBrushOp", 217, true}, {"OpacitySpreadOp", 0, true}, {"BucketOp", 220, true},
    {"GrowOp", 0, true}, {"ColorPickOp", 0, true},
    {"ZoomInOp", 0, true}, {"AreaOp", 0, true}, {"RevealOp", 54, true}, {"StrokeEffectOp", 222, true},
    {"StrokeEffectOp2", 222, true}, {"StrokeEffectOp3", 222, true}, {"ScaleMode403Op", 15, false},
    {"ScaleMode403SubOp", 0, false}, {"PanOp", 0, true}, {"TemplateShapeOp", 0, true}, {"FreestrOp", 0, true},
    {"LineToolOp", 250, true}, {"Circle", 0, true}, {"Ellipse", 0, true}, {"Square", 0, true},
    // Others.
    {"LineBrush", 193, true}, {"LineToolCurve", 14, true}, {"ClipOp", 5, true}, {"LowResClipOp", 154, true},
    {"LowResRevealOp", 157, true}, {"LensTransformEffectOp", 269, true},
};

TEST_F(CachedObjectsTest, EveryGetterHandsOutOneObjectOfItsClassWithItsStartValues) {
    SESSION session;
    ASSERT_NO_FAILURE();
    // Made with the session: the magic wand's grow op (its colour filter in
    // the RGB model, 0.09 on each channel), the clone and reveal tools'
    // ops (painting the source through their tips) and the opacity spread
    // tool's op (inside 1.0, outside 0.0).
    std::vector<std::string> made_at_start;
    for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) {
        if (entry.object) made_at_start.push_back(entry.name);
    }
    std::sort(made_at_start.begin(), made_at_start.end());
    EXPECT_EQ(made_at_start, (std::vector<std::string>{"CloneOp", "GrowOp", "OpacitySpreadOp", "RevealOp"}));
    std::int32_t model = 0;
    float d[3] = {};
    ASSERT_NE(viewCachedObjectAs<GROW_OP>("GrowOp")->viewColorFilter(), nullptr);
    viewCachedObjectAs<GROW_OP>("GrowOp")->viewColorFilter()->viewColorModelAndDistances(&model, &d[0], &d[1], &d[2]);
    EXPECT_EQ(model, 901);
    for (float v : d) EXPECT_FLOAT_EQ(v, 0.09f);
    for (const char* name : {"CloneOp", "RevealOp"}) {
        EXPECT_EQ(viewCachedObjectAs<RASTER_OP>(name)->viewSourceBrushMode(), TRUE) << name;
    }
    GROW_OP* wand = nullptr;
    session.viewGrowOp(&wand);
    EXPECT_EQ(wand, viewCachedObjectAs<GROW_OP>("GrowOp")) << "the magic wand's op is the getter's";
    // So are the session's transform ops and clip op.
    ROTATE_OP* rotate = nullptr;
    session.viewRotateOp(&rotate);
    EXPECT_EQ(static_cast<PERS_OBJECT*>(rotate), viewCachedObject("RotateOp"));
    CLIP_OP* clip = nullptr;
    session.viewClipOp(&clip);
    EXPECT_EQ(static_cast<PERS_OBJECT*>(clip), viewCachedObject("ClipOp"));
    // And the Line tool's line brush.
    GEOM_INTERP* line = nullptr;
    session.viewLineBrush(&line);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(static_cast<PERS_OBJECT*>(line), viewCachedObject("LineBrush"));
    EXPECT_EQ(line->interpKind, GEOM_INTERP_KIND_LINE_BRUSH);

    std::vector<PERS_OBJECT*> objects;
    for (const GETTER_ROW& row : GETTERS) {
        SCOPED_TRACE(row.name);
        PERS_OBJECT* object = viewCachedObject(row.name);
        if (!row.built) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        if (row.class_id != 0) {
            EXPECT_EQ(object->viewClassId(), row.class_id);
        }
        EXPECT_EQ(viewCachedObject(row.name), object);
        EXPECT_EQ(std::find(objects.begin(), objects.end(), object), objects.end()) << "shared with another getter";
        objects.push_back(object);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// A getter is found by its name's text, whatever holds it: a buffer used
// for one name and then another finds each getter in turn, a copy of a
// literal finds the literal's getter, and a name not registered finds none.
TEST_F(CachedObjectsTest, GettersAreFoundByTheTextOfTheirNames) {
    SESSION session;
    PERS_OBJECT* rotate = viewCachedObject("RotateOp");
    PERS_OBJECT* shear = viewCachedObject("ShearOp");
    ASSERT_NE(rotate, nullptr);
    ASSERT_NE(shear, nullptr);
    char name[32] = "RotateOp";
    for (int round = 0; round < 3; ++round) {
        std::strcpy(name, "RotateOp");
        EXPECT_EQ(viewMadeCachedObject(name), rotate);
        EXPECT_EQ(viewCachedObject(name), rotate);
        std::strcpy(name, "ShearOp");
        EXPECT_EQ(viewMadeCachedObject(name), shear);
        std::strcpy(name, "ShearOpX");
        EXPECT_EQ(viewMadeCachedObject(name), nullptr);
        std::strcpy(name, "Shear");
        EXPECT_EQ(viewCachedObject(name), nullptr);
    }
    const std::string copy = "ShearOp";
    EXPECT_EQ(viewMadeCachedObject(copy.c_str()), shear);
    EXPECT_EQ(viewMadeCachedObject("ShearOp"), shear);
    EXPECT_NO_FAILURE();
}

}  // namespace
