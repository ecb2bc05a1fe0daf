// Mutated bodies of the painting objects loaded through the class factory
// and replayed: the interpreters (fill, border), the brush tips (plain,
// air, elliptic), the line brush, and the operations of the brush tools
// (paint, paint source, line tool, erase, neon brush, texture paper, smudge,
// water, clone, reveal).
// Loading gives a failure code or an object of the class; an interpreter is
// then driven through a whole pass over a small freehand stroke (a tip), a
// small open polyline (the line brush), a small closed polygon (a fill) or
// no region layer (the border): every call leaves a code or finishes, the
// list stays inside its bucket, and every pixel lies in the region of
// interest (the line brush's grown by its margin). An operation is copied,
// compared with its copy and taken through a perform without a picture (a
// neon op stored without its two brushes is refused as it loads).
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/ops/bred_op.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/border_interp.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/paint/paint_source_op.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/paint/texture_paper_op.h"
#include "engine/paint/water_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "fuzz_support.h"
#include "support/memory_object_file.h"

namespace {

// The classes a body can be read as (byte 0 chooses, modulo the count).
constexpr Otype PAINT_CLASSES[] = {FILL_INTERP::CLASS_ID,   BORDER_INTERP::CLASS_ID, BRUSH::CLASS_ID,
                                   AIR_BRUSH::CLASS_ID,     ELLIPSE_BRUSH::CLASS_ID, LINE_BRUSH::CLASS_ID,
                                   PAINT_OP::CLASS_ID,      NEON_BRUSH_OP::CLASS_ID, TEXTURE_PAPER_OP::CLASS_ID,
                                   PAINT_SOURCE_OP::CLASS_ID, LINE_TOOL_OP::CLASS_ID, ERASE_OP::CLASS_ID,
                                   BUCKET_OP::CLASS_ID,     BORDER_FILL_OP::CLASS_ID, BEVEL_FILL_OP::CLASS_ID,
                                   COLUMN_FILL_OP::CLASS_ID,
                                   SMUDGE_OP::CLASS_ID,     WATER_OP::CLASS_ID,      CLONE_OP::CLASS_ID,
                                   REVEAL_OP::CLASS_ID,     COLOR_SPREAD_OP::CLASS_ID, PATTERN_OP::CLASS_ID};
constexpr std::size_t PAINT_CLASS_COUNT = sizeof(PAINT_CLASSES) / sizeof(PAINT_CLASSES[0]);

// The input: 1 byte class choice, 2 bytes the schema's body size of the
// class (0: the current layout), 1 byte its link count, 1 byte flags (bit 0:
// one dab per call, bit 1: a small bucket), then the stored body.
constexpr std::size_t HEADER = 5;
const BBOX FUZZ_ROI(0, 0, 95, 63);

void replay(GEOM_INTERP* interp, bool one_plop, bool small) {
    ENGINE_ROUTINE;
    std::unique_ptr<GEOM_COMP> shape;
    if (interp->interpKind == GEOM_INTERP_KIND_BRUSH) {
        // Absurd tips are refused before they compute (a code, not a crash);
        // the replay keeps to tips a test machine computes quickly.
        if (auto* tip = dynamic_cast<BRUSH*>(interp)) {
            float softness = 0;
            tip->viewSoftness(softness);
            const float side = tip->viewTipSize() * (softness + 1.0f) * 1.5f;
            if (!(side < 400.0f)) return;
        }
        const FLOAT_POINT path[] = {FLOAT_POINT(10.0f, 12.0f), FLOAT_POINT(60.0f, 30.0f), FLOAT_POINT(30.0f, 55.0f)};
        auto* stroke = new FREEHAND_STR(
            FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
        shape.reset(stroke);
        stroke->setVertices(path, 3, FALSE);
    } else if (interp->interpKind == GEOM_INTERP_KIND_LINE_BRUSH) {
        const FLOAT_POINT path[] = {FLOAT_POINT(8.0f, 6.0f), FLOAT_POINT(80.0f, 20.0f), FLOAT_POINT(80.0f, 20.0f),
                                    FLOAT_POINT(20.0f, 58.0f)};
        shape.reset(POLYSTR::create(FALSE, path, 4));
    } else if (interp->interpKind == GEOM_INTERP_KIND_FILL) {
        const FLOAT_POINT corners[] = {FLOAT_POINT(5.0f, 5.0f), FLOAT_POINT(70.0f, 9.0f), FLOAT_POINT(40.0f, 60.0f)};
        shape.reset(POLYSTR::create(TRUE, corners, 3));
    }
    if (statusFailed()) return;
    if (interp->interpKind != GEOM_INTERP_KIND_BORDER) interp->setShape(shape.get());
    if (statusFailed()) return;
    const std::uint32_t bucket = small ? 7 : 4096;
    PIX_VEC_LIST list(bucket, GRAY8);
    BBOX allowed = FUZZ_ROI;
    if (auto* line = dynamic_cast<LINE_BRUSH*>(interp)) {
        // Widths past the largest one a user can set are not replayed.
        long width = 0;
        line->viewLineWidth(width);
        if (width < 0 || width > LINE_BRUSH::MAX_WIDTH) return;
        const std::int32_t m = line->viewMargin();
        allowed = BBOX(FUZZ_ROI.top - m, FUZZ_ROI.left - m, FUZZ_ROI.right + m, FUZZ_ROI.bottom + m);
    }
    if (auto* brush = dynamic_cast<BRUSH*>(interp)) {
        // Tips whose alphas would be computed past 256 pixels a side (the
        // work store, the nominal size) are not replayed: their alphas alone
        // take seconds under the sanitizers (the tips' own bound is 16384).
        // The stored width, height and hot spot cost nothing and stay as
        // read, however absurd.
        float nw = 0, nh = 0;
        brush->viewNominalSize(nw, nh);
        const auto small_side = [](double side) { return side >= -256.0 && side <= 256.0; };
        float softness = 0;
        brush->viewSoftness(softness);
        const double work_side = (softness + 1.0) * (brush->viewTipSize() * 0.8 + 1.0) * 1.5;
        if (!small_side(nw) || !small_side(nh) || !small_side(work_side)) return;
    }
    interp->initForInterpreting(1);
    if (!statusFailed()) interp->setROI(FUZZ_ROI);
    Boolean done = FALSE;
    for (int calls = 0; !done && !statusFailed() && calls < 100000; ++calls) {
        interp->interpretGeom(&list, &done, one_plop ? TRUE : FALSE);
        if (statusFailed()) break;
        std::int64_t pixels = 0;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found)) {
            pixels += v->viewCount();
            const bool inside = v->viewY() >= allowed.top && v->viewY() <= allowed.bottom &&
                                v->viewX() >= allowed.left && v->viewX() + v->viewCount() - 1 <= allowed.right;
            fuzz::require(v->viewCount() == 0 || inside, "paint body", "a pixel outside the region of interest");
        }
        fuzz::require(pixels <= bucket, "paint body", "more pixels than the bucket holds");
    }
    if (statusFailed()) openLevel();
    interp->endInterpreting();
    if (interp->interpKind != GEOM_INTERP_KIND_BORDER) interp->setShape(nullptr);
}

// An operation's replay without a picture: its copy (with what it
// stored), the copy compared with it, and a perform.
void replayOp(GRAPHIST_GI_OP* op) {
    ENGINE_ROUTINE;
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    op->duplicate(nullptr, &copy, &made);
    if (statusFailed()) {
        if (made) delete copy;
        return;
    }
    if (copy && copy != op) {
        op->isEquivalent(copy);
        if (statusFailed()) openLevel();
        if (made) delete copy;
    }
    op->_acqData();
    if (!statusFailed()) op->_perform();
    if (statusFailed()) openLevel();
    op->_releaseData();
}

// The paint operation's parameters, then its replay.
void replayPaintOp(PAINT_OP* op) {
    ENGINE_ROUTINE;
    GEOM_INTERP* interp = nullptr;
    float opacity = 0.0f;
    COLOR* source = nullptr;
    op->viewParams(&interp, &opacity, &source);
    if (!statusFailed()) replayOp(op);
}

// The neon op's box, then its replay.
void replayNeonOp(NEON_BRUSH_OP* op) {
    ENGINE_ROUTINE;
    BBOX box;
    std::int16_t border = 0;
    std::int32_t a = 0, b = 0;
    op->viewRenderedBBox(box, &border, &a, &b);
    if (!statusFailed()) replayOp(op);
}

void loadPaintBody(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const Otype class_id = PAINT_CLASSES[data[0] % PAINT_CLASS_COUNT];
    const std::uint16_t stored_size = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::uint8_t links = data[3];
    MEMORY_OBJECT_FILE file;
    if (stored_size != 0) file.setStoredLayout(class_id, stored_size, links);
    auto& entity = file.entities[1];
    entity.record_id = class_id;
    entity.body.assign(data + HEADER, data + size);
    entity.links.assign(links % 3, 0);
    file.next_id = 2;
    PERS_OBJECT* object = nullptr;
    file.viewObject(1, &object);
    if (statusFailed()) return;
    if (class_id == SMUDGE_OP::CLASS_ID || class_id == WATER_OP::CLASS_ID || class_id == CLONE_OP::CLASS_ID ||
        class_id == REVEAL_OP::CLASS_ID) {
        auto* op = dynamic_cast<GRAPHIST_GI_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        replayOp(op);
        return;
    }
    if (class_id == COLOR_SPREAD_OP::CLASS_ID) {
        auto* op = dynamic_cast<COLOR_SPREAD_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        // The stored angle and depth through the parameters and a key frame
        // step, then the replay.
        Boolean drawn = FALSE;
        float opacity = 0.0f;
        int type = 0, parameter = 0;
        op->viewParameters(&drawn, &opacity, &type, &parameter);
        op->setAngle(op->viewAngle());
        replayOp(op);
        return;
    }
    if (class_id == PATTERN_OP::CLASS_ID) {
        auto* op = dynamic_cast<PATTERN_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        op->setAcquireFlag(FALSE);
        op->viewTiledPattern();
        if (statusFailed()) openLevel();
        replayPaintOp(op);
        return;
    }
    if (class_id == ERASE_OP::CLASS_ID) {
        auto* op = dynamic_cast<ERASE_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        replayOp(op);
        return;
    }
    if (class_id == PAINT_OP::CLASS_ID || class_id == TEXTURE_PAPER_OP::CLASS_ID ||
        class_id == PAINT_SOURCE_OP::CLASS_ID || class_id == LINE_TOOL_OP::CLASS_ID) {
        auto* op = dynamic_cast<PAINT_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        replayPaintOp(op);
        return;
    }
    if (class_id == BUCKET_OP::CLASS_ID) {
        auto* op = dynamic_cast<BUCKET_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        // The stored model and tolerances armed, the box asked, the replay.
        op->setColorModel(op->viewColorModel());
        BBOX box;
        std::int16_t border = 0;
        std::int32_t a = 0, b = 0;
        op->viewRenderedBBox(box, &border, &a, &b);
        if (!statusFailed()) replayOp(op);
        return;
    }
    if (class_id == BORDER_FILL_OP::CLASS_ID || class_id == BEVEL_FILL_OP::CLASS_ID ||
        class_id == COLUMN_FILL_OP::CLASS_ID) {
        auto* op = dynamic_cast<BORDER_FILL_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        // Stored widths, soft edge and angles through the transforms that
        // read them, then the replay.
        op->scaleSoftEdge(2.5f, 3.0f);
        op->scaleAndMove(0.5f, 0.25f, FLOAT_POINT(1.0f, 2.0f), FLOAT_POINT(3.0f, -4.0f));
        if (auto* column = dynamic_cast<COLUMN_FILL_OP*>(op)) {
            int light = 0, column_angle = 0, distance = 0;
            column->viewAngles(&light, &column_angle, &distance);
        }
        if (auto* bevel = dynamic_cast<BEVEL_FILL_OP*>(op)) bevel->setLightAngle(bevel->viewLightAngle());
        if (!statusFailed()) replayOp(op);
        return;
    }
    if (class_id == NEON_BRUSH_OP::CLASS_ID) {
        auto* op = dynamic_cast<NEON_BRUSH_OP*>(object);
        fuzz::require(op != nullptr && op->viewClassId() == class_id, "paint body",
                      "a painting entity loaded as another class");
        replayNeonOp(op);
        return;
    }
    auto* interp = dynamic_cast<GEOM_INTERP*>(object);
    fuzz::require(interp != nullptr && interp->viewClassId() == class_id, "paint body",
                  "a painting entity loaded as another class");
    replay(interp, data[4] & 1, data[4] & 2);
}

std::vector<std::uint8_t> seedOf(std::uint8_t choice, std::uint8_t flags, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out = {choice, 0, 0, 0, flags};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A stored tip body (offsets of the stored bytes: body offset - 4).
std::vector<std::uint8_t> tipBody(float size, float softness, std::int32_t overlap, std::int32_t scatter,
                                  std::int16_t fade, bool elliptic) {
    std::vector<std::uint8_t> body(elliptic ? 92 : 84, 0);
    auto f32 = [&](std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        putU32(body.data() + at, bits);
    };
    putU32(body.data() + 20, static_cast<std::uint32_t>(overlap));
    f32(36, softness);
    putU32(body.data() + 40, static_cast<std::uint32_t>(scatter));
    putU16(body.data() + 44, static_cast<std::uint16_t>(fade));
    f32(80, size);
    if (elliptic) {
        f32(84, 0.6f);
        f32(88, 25.0f);
    }
    return body;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        fuzz::writeSeed(dir, name, std::string(bytes.begin(), bytes.end()));
    };
    write("fill", seedOf(0, 2, {}));
    write("texture_paper", seedOf(8, 0, {}));
    std::vector<std::uint8_t> border(8, 0);
    putU32(border.data(), 3);
    putU32(border.data() + 4, 5);
    write("border", seedOf(1, 0, border));
    write("plain_tip", seedOf(2, 0, tipBody(9.0f, 0.5f, 50, 0, 0, false)));
    write("air_tip", seedOf(3, 1, tipBody(7.0f, 0.0f, 20, 30, 10, false)));
    write("round_tip", seedOf(4, 2, tipBody(11.0f, 0.5f, 70, 40, 5, true)));
    write("round_tip_faded_plops", seedOf(4, 1, tipBody(5.0f, 1.0f, 0, 0, 20, true)));
    std::vector<std::uint8_t> line(8, 0);
    putU32(line.data(), 6);
    write("line_brush", seedOf(5, 2, line));
    write("paint_op", seedOf(6, 0, std::vector<std::uint8_t>(PAINT_OP::BODY_SIZE - 4, 0)));
    write("neon_op", seedOf(7, 0, std::vector<std::uint8_t>(NEON_BRUSH_OP::BODY_SIZE - 4, 0)));
    write("paint_source_op", seedOf(9, 0, std::vector<std::uint8_t>(PAINT_SOURCE_OP::BODY_SIZE - 4, 0)));
    write("line_tool_op", seedOf(10, 0, std::vector<std::uint8_t>(LINE_TOOL_OP::BODY_SIZE - 4, 0)));
    std::vector<std::uint8_t> erase(ERASE_OP::BODY_SIZE - 4, 0);
    erase[ERASE_OP::TO_BACKGROUND_OFFSET - 4] = 1;
    write("erase_op", seedOf(11, 0, erase));
    std::vector<std::uint8_t> bucket(BUCKET_OP::BODY_SIZE - 4, 0);
    putU32(bucket.data() + BUCKET_OP::MODEL_OFFSET - 4, 903);
    write("bucket_op", seedOf(12, 0, bucket));
    std::vector<std::uint8_t> band(BORDER_FILL_OP::BODY_SIZE - 4, 0);
    putU32(band.data() + BORDER_FILL_OP::OUTER_WIDTH_OFFSET - 4, 0x40400000u);  // 3.0
    putU16(band.data() + BORDER_FILL_OP::SOFT_EDGE_OFFSET - 4, 10);
    write("border_fill_op", seedOf(13, 0, band));
    std::vector<std::uint8_t> bevel(BEVEL_FILL_OP::BODY_SIZE - 4, 0);
    putU16(bevel.data() + BEVEL_FILL_OP::LIGHT_OFFSET - 4, static_cast<std::uint16_t>(-725));
    write("bevel_fill_op", seedOf(14, 0, bevel));
    std::vector<std::uint8_t> column(COLUMN_FILL_OP::BODY_SIZE - 4, 0);
    putU32(column.data() + COLUMN_FILL_OP::SIDE_OPACITY_OFFSET - 4, 0x7FC00000u);  // NaN
    write("column_fill_op", seedOf(15, 0, column));
    write("smudge_op", seedOf(16, 0, std::vector<std::uint8_t>(SMUDGE_OP::BODY_SIZE - 4, 0)));
    std::vector<std::uint8_t> water(WATER_OP::BODY_SIZE - 4, 0);
    const float mixture = 0.5f;
    std::uint32_t mixture_bits = 0;
    std::memcpy(&mixture_bits, &mixture, 4);
    putU32(water.data() + WATER_OP::MIXTURE_OFFSET - 4, mixture_bits);
    write("water_op", seedOf(17, 0, water));
    std::vector<std::uint8_t> clone(CLONE_OP::BODY_SIZE - 4, 0);
    putU32(clone.data() + CLONE_OP::LIMIT_BOX_OFFSET - 4 + 8, 99);
    putU32(clone.data() + CLONE_OP::LIMIT_BOX_OFFSET - 4 + 12, 79);
    write("clone_op", seedOf(18, 0, clone));
    std::vector<std::uint8_t> reveal(REVEAL_OP::BODY_SIZE - 4, 0);
    reveal[REVEAL_OP::UNIFORM_COLOR_OFFSET - 4] = 1;
    putU32(reveal.data() + REVEAL_OP::SAMPLE_FREQUENCY_OFFSET - 4, 100);
    write("reveal_op", seedOf(19, 0, reveal));
    std::vector<std::uint8_t> spread(COLOR_SPREAD_OP::BODY_SIZE - 4, 0);
    putU32(spread.data() + COLOR_SPREAD_OP::TYPE_OFFSET - 4, 702);
    putU32(spread.data() + COLOR_SPREAD_OP::ANGLE_OFFSET - 4, static_cast<std::uint32_t>(-725));
    write("color_spread_op", seedOf(20, 0, spread));
    std::vector<std::uint8_t> pattern(PATTERN_OP::BODY_SIZE - 4, 0);
    putU32(pattern.data() + PATTERN_OP::TILE_METHOD_OFFSET - 4, 3);
    putU32(pattern.data() + PATTERN_OP::COMPRESSION_OFFSET - 4, static_cast<std::uint32_t>(-1));
    write("pattern_op", seedOf(21, 0, pattern));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadPaintBody(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
