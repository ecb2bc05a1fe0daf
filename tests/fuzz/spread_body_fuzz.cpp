// Mutated bodies of the spreads loaded through the class factory and applied
// to a mask: the point, line, shape and uniform kinds and the opacity spreads
// that own them. Key counts beyond the four slots, keys and points that are
// not numbers and absurd lengths or depths give a code or a mask, never a
// crash; a mask byte only ever falls (the spread scales it by at most 1).
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/core/byte_order.h"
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
// current layout), 1 byte the link count, 1 byte the mask step (1 to 4),
// then the stored body.
constexpr std::size_t HEADER = 5;

void applyToMask(PERS_OBJECT* object, unsigned step) {
    ENGINE_ROUTINE;
    const BBOX box(-7, -9, 40, 30);
    const unsigned columns = (box.right - box.left + step) / step;
    const unsigned rows = (box.bottom - box.top + step) / step;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 29 + 3);
    const std::vector<std::uint8_t> before = mask;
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

void loadSpreadBody(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const Otype class_id = SPREAD_CLASSES[data[0] % SPREAD_CLASS_COUNT];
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
    std::vector<std::uint8_t> opacity(4, 0);
    putU16(opacity.data() + 2, 170);
    write("opacity_line", seedOf(5, 0, opacity));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadSpreadBody(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
