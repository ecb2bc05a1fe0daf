// Mutated bodies of the spreads loaded through the class factory and applied
// to a mask: the point, line, shape and uniform kinds and the opacity spreads
// that own them. Key counts beyond the four slots, keys and points that are
// not numbers and absurd lengths or depths give a code or a mask, never a
// crash; a mask byte only ever falls (the spread scales it by at most 1).
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "fuzz_support.h"
#include "support/memory_object_file.h"

namespace {

constexpr Otype SPREAD_CLASSES[] = {POINT_SPREAD::CLASS_ID,
                                    LINE_SPREAD::CLASS_ID,
                                    SHAPE_SPREAD::CLASS_ID,
                                    UNIFORM_SPREAD::CLASS_ID,
                                    OPACITY_SPREAD::POINT_CLASS_ID,
                                    OPACITY_SPREAD::LINE_CLASS_ID,
                                    OPACITY_SPREAD::SHAPE_CLASS_ID,
                                    OPACITY_SPREAD::UNIFORM_CLASS_ID};
constexpr std::size_t SPREAD_CLASS_COUNT = sizeof(SPREAD_CLASSES) / sizeof(SPREAD_CLASSES[0]);

// The input: 1 byte class choice, 2 bytes the schema's body size (0: the
// current layout), 1 byte the links, 1 byte the mask step (1 to 4), then the
// stored body. The entity's links: a line spread links a stored straight
// line; a shape spread a stored outer rectangle (bit 0 of the links byte
// drops it) and inner rectangle (bit 1 adds it); an opacity spread a stored
// spread of its kind (for the shape kind radial, or in border mode with bit
// 2); the point and uniform kinds take (links byte % 3) empty links.
constexpr std::size_t HEADER = 5;

constexpr std::int32_t MAX_FUZZ_BAND = 64;

void applyToMask(PERS_OBJECT* object, unsigned step) {
    ENGINE_ROUTINE;
    const BBOX box(-7, -9, 40, 30);
    const unsigned columns = (box.right - box.left + step) / step;
    const unsigned rows = (box.bottom - box.top + step) / step;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 29 + 3);
    const std::vector<std::uint8_t> before = mask;
    // A border band many pixels wide or deep costs a mask grown and numbered
    // over its whole box (up to thousands of pixels a side): loaded, but not
    // applied, so that the fuzzer keeps its pace.
    if (auto* shape = dynamic_cast<SHAPE_SPREAD*>(object);
        shape && shape->isBorderSpread() &&
        (shape->viewHalfWidth() > MAX_FUZZ_BAND || shape->viewDepth() > MAX_FUZZ_BAND || shape->viewHalfWidth() < 0 ||
         shape->viewDepth() < -MAX_FUZZ_BAND))
        return;
    if (auto* spread = dynamic_cast<SPREAD*>(object)) {
        spread->initForSpread(static_cast<int>(step));
        if (!statusFailed()) spread->applySpreadOnMask(0, mask.data(), box, &step);
        if (statusFailed()) openLevel();
        spread->releaseSpread();
    } else if (auto* opacity = dynamic_cast<OPACITY_SPREAD*>(object)) {
        opacity->initForSpread(static_cast<int>(step));
        if (!statusFailed()) opacity->applySpreadOnMask(0, mask.data(), box, &step);
        if (statusFailed()) openLevel();
        opacity->releaseSpread();
    }
    for (std::size_t i = 0; i < mask.size(); ++i)
        fuzz::require(mask[i] <= before[i], "spread body", "a mask byte grew");
}

// The geometry a fuzzed body links to, stored in the file before it.
struct STORED_GEOMETRY {
    std::int32_t line = 0, outer = 0, inner = 0;
    std::int32_t point_spread = 0, line_spread = 0, radial_spread = 0, border_spread = 0, uniform_spread = 0;
};

STORED_GEOMETRY storeGeometry(MEMORY_OBJECT_FILE& file) {
    ENGINE_ROUTINE;
    STORED_GEOMETRY ids;
    auto* line = new STRAIGHT_LINE();
    line->_setEnds(FLOAT_POINT(-3.0f, 4.0f), FLOAT_POINT(33.0f, 21.0f));
    RECTANGLE* outer = RECTANGLE::create(LONG_POINT(-5, -6), LONG_POINT(36, 27));
    RECTANGLE* inner = RECTANGLE::create(LONG_POINT(8, 5), LONG_POINT(15, 12));
    auto* point = new POINT_SPREAD(SPREAD::OPACITY_SOURCE);
    point->setKeyCount(3);
    point->setOpacity(1.0f, 0.3f);
    for (int k = 0; k < 4; ++k) point->setKeyPoint(k, FLOAT_POINT(4.0f + 9.0f * k, 2.0f + 6.0f * k));
    auto* linear = new LINE_SPREAD(SPREAD::OPACITY_SOURCE);
    linear->setOpacity(0.9f, 0.1f);
    linear->setBaseline(FLOAT_POINT(0.0f, 3.0f), FLOAT_POINT(30.0f, 25.0f));
    auto* radial = new SHAPE_SPREAD(SPREAD::OPACITY_SOURCE);
    radial->setOpacity(1.0f, 0.0f);
    radial->setShapes(inner, outer, FALSE);
    auto* border = new SHAPE_SPREAD(SPREAD::OPACITY_SOURCE);
    border->setOpacity(1.0f, 0.0f);
    border->setBorder(outer, 6, 3, FALSE);
    auto* uniform = new UNIFORM_SPREAD(SPREAD::OPACITY_SOURCE);
    uniform->setOpacity(0.5f, 1.0f);
    PERS_OBJECT* objects[] = {line, outer, inner, point, linear, radial, border, uniform};
    if (statusFailed()) {
        for (PERS_OBJECT* o : objects) delete o;
        return ids;
    }
    for (PERS_OBJECT* o : objects) file.addObject(o);
    file.flushObjects();
    if (statusFailed()) return ids;
    ids = {line->viewId(),   outer->viewId(),  inner->viewId(),  point->viewId(),
           linear->viewId(), radial->viewId(), border->viewId(), uniform->viewId()};
    file.unloadObjects();
    return ids;
}

std::vector<std::int32_t> linksOf(Otype class_id, std::uint8_t links, const STORED_GEOMETRY& g) {
    switch (class_id) {
        case LINE_SPREAD::CLASS_ID: return {g.line};
        case SHAPE_SPREAD::CLASS_ID: return {links & 2 ? g.inner : 0, links & 1 ? 0 : g.outer};
        case OPACITY_SPREAD::POINT_CLASS_ID: return {g.point_spread};
        case OPACITY_SPREAD::LINE_CLASS_ID: return {g.line_spread};
        case OPACITY_SPREAD::SHAPE_CLASS_ID: return {links & 4 ? g.border_spread : g.radial_spread};
        case OPACITY_SPREAD::UNIFORM_CLASS_ID: return {g.uniform_spread};
        default: return std::vector<std::int32_t>(links % 3, 0);
    }
}

void loadSpreadBody(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const Otype class_id = SPREAD_CLASSES[data[0] % SPREAD_CLASS_COUNT];
    const std::uint16_t stored_size = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::uint8_t links = data[3];
    // The geometry's entities are stored once and copied into every file.
    static const auto stored = [] {
        MEMORY_OBJECT_FILE file;
        const STORED_GEOMETRY ids = storeGeometry(file);
        return std::make_tuple(ids, file.entities, file.next_id);
    }();
    if (statusFailed()) return;
    const STORED_GEOMETRY& geometry = std::get<0>(stored);
    MEMORY_OBJECT_FILE file;
    file.entities = std::get<1>(stored);
    file.next_id = std::get<2>(stored);
    if (stored_size != 0) file.setStoredLayout(class_id, stored_size, links);
    const std::int32_t id = file.next_id++;
    auto& entity = file.entities[id];
    entity.record_id = class_id;
    entity.body.assign(data + HEADER, data + size);
    entity.links = linksOf(class_id, links, geometry);
    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    if (statusFailed()) return;
    fuzz::require(object != nullptr && object->viewClassId() == class_id, "spread body",
                  "a spread entity loaded as another class");
    applyToMask(object, 1u + data[4] % 4u);
}

std::vector<std::uint8_t> seedOf(std::uint8_t choice, std::uint8_t step, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out = {choice, 0, 0, 0, step};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A stored spread body (stored offsets: body offset - 4) with its keys.
std::vector<std::uint8_t> spreadBody(std::size_t body_size, std::int16_t count, float start, float end) {
    std::vector<std::uint8_t> body(body_size - 4, 0);
    auto f32 = [&](std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        putU32(body.data() + at, bits);
    };
    putU16(body.data(), 101);
    putU16(body.data() + 2, 1);
    putU16(body.data() + 4, static_cast<std::uint16_t>(count));
    f32(8, start);
    f32(20, end);
    return body;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        fuzz::writeSeed(dir, name, std::string(bytes.begin(), bytes.end()));
    };
    std::vector<std::uint8_t> point = spreadBody(108, 3, 1.0f, 0.2f);
    for (int k = 0; k < 4; ++k) {
        const float xy[2] = {5.0f + 10.0f * k, 3.0f + 7.0f * k};
        std::memcpy(point.data() + 60 + 12 * k, xy, 8);
    }
    write("point", seedOf(0, 0, point));
    std::vector<std::uint8_t> many = point;
    putU16(many.data() + 4, 65535);
    write("point_count_65535", seedOf(0, 1, many));
    std::vector<std::uint8_t> line = spreadBody(68, 2, 0.9f, 0.1f);
    line[56] = 1;
    const float length = 30.0f;
    std::memcpy(line.data() + 60, &length, 4);
    write("line", seedOf(1, 0, line));
    std::vector<std::uint8_t> shape = spreadBody(84, 2, 1.0f, 0.0f);
    shape[57] = 1;
    putU32(shape.data() + 72, 12);
    putU32(shape.data() + 76, 2);
    write("shape_border", seedOf(2, 1, shape));
    write("uniform", seedOf(3, 2, spreadBody(60, 2, 0.5f, 1.0f)));
    // Keys and key points that are not numbers.
    std::vector<std::uint8_t> nan_point = point;
    const float nan = std::nanf("");
    for (std::size_t at : {8u, 20u, 60u, 64u, 84u}) std::memcpy(nan_point.data() + at, &nan, 4);
    write("point_nan", seedOf(0, 1, nan_point));
    std::vector<std::uint8_t> nan_line = spreadBody(68, 2, nan, 0.1f);
    nan_line[56] = 1;
    std::memcpy(nan_line.data() + 60, &nan, 4);
    write("line_nan", seedOf(1, 2, nan_line));
    // Radial over the stored rectangles, the inner one too.
    std::vector<std::uint8_t> radial = spreadBody(84, 2, 1.0f, 0.0f);
    std::vector<std::uint8_t> radial_seed = seedOf(2, 0, radial);
    radial_seed[3] = 2;
    write("shape_radial_inner", radial_seed);
    std::vector<std::uint8_t> opacity(4, 0);
    putU16(opacity.data() + 2, 170);
    write("opacity_line", seedOf(5, 0, opacity));
    std::vector<std::uint8_t> border_seed = seedOf(6, 1, opacity);
    border_seed[3] = 4;
    write("opacity_shape_border", border_seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadSpreadBody(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
