// The base answers of the slots the graphic walks call: the Flash
// preparation of effect, raster and plain ops, and the slots only some ops
// provide (-3 elsewhere, outputs cleared).
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/model/ops/bred_op.h"
#include "engine/pixels/color/color.h"
#include "support/graphic_test.h"
#include "support/test_raster_op.h"

namespace {

// Swallows the colour, since the test reads only the record's flags.
struct Record : FLASH_SHAPE {
    void setColor(float, float, float) override {}
};

// Differs from a plain BRED_OP only in its answer to isEffectOp(), so a different result from
// prepareScript() can be put down to that answer.
class EffectLikeOp : public BRED_OP {
public:
    Boolean isEffectOp() override { return TRUE; }
};

class OpWalkSlotsTest : public GraphicTest {};

TEST_F(OpWalkSlotsTest, EffectAndRasterOpsMarkTheirGraphicsShapeRecord) {
    EffectLikeOp effect;
    TestRasterOp raster;
    BRED_OP plain;
    struct CASE {
        const char* what;
        BRED_OP* op;
        Boolean answer;
        std::uint32_t flags;
    } cases[] = {
        {"an effect op", &effect, TRUE, FLASH_SHAPE::FLAG_NEW | FLASH_SHAPE::FLAG_EFFECT},
        {"a raster op", &raster, TRUE, FLASH_SHAPE::FLAG_NEW | FLASH_SHAPE::FLAG_RASTER},
        {"any other op", &plain, FALSE, FLASH_SHAPE::FLAG_NEW},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each op keeps flags set by one case out of the next.
        Record record;
        EXPECT_EQ(c.op->prepareScript(&record, nullptr, nullptr), c.answer);
        // The flags are compared whole: a plain op answers FALSE yet still leaves FLAG_NEW on the
        // record.
        EXPECT_EQ(record.flags, c.flags);
        // Without a record even the effect and raster ops answer FALSE, and no error may be
        // raised.
        EXPECT_EQ(c.op->prepareScript(nullptr, nullptr, nullptr), FALSE);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(OpWalkSlotsTest, TheSlotsOfParticularOpsAreInvalidElsewhereAndClearTheirOutputs) {
    BRED_OP op;
    GEOM_INTERP brush;
    RGB_COLOR colour;
    // The outputs start non-null and at 7, so a slot that left them untouched would fail the
    // checks after the loop.
    GEOM_INTERP* brush_out = &brush;
    COLOR* colour_out = &colour;
    float a = 7.0f;
    float b = 7.0f;
    // The lambdas capture by reference, so the loop's calls write to the locals above.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"BRED_OP::scaleAndOffset( )",
         [&] { op.scaleAndOffset(nullptr, {}, FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), FLOAT_POINT(0, 0)); }},
        {"BRED_OP::viewPaintParams( )", [&] { op.viewPaintParams(&brush_out, &a, &colour_out); }},
        {"BRED_OP::viewBorderWidths( )", [&] { op.viewBorderWidths(&a, &b); }},
    };
    for (const auto& [location, call] : calls) {
        call();
        EXPECT_EQ(takeCode(), -3) << location;
    }
    EXPECT_EQ(brush_out, nullptr);
    EXPECT_EQ(colour_out, nullptr);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // Unlike the slots above, these two must accept the call silently, even with null arguments.
    op.refreshMask();
    op.updateScriptFrame(nullptr, nullptr, nullptr, 0.5f);
    EXPECT_NO_FAILURE() << "nothing to refresh or send for a plain op";
}

}  // namespace
