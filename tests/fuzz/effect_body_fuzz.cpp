// Mutated bodies of the random and cell effects loaded through the class
// factory and replayed on a small picture: Mosaic, Despeckle, Photo Grain,
// Diffuse, Pointillize and Color Change, stored in their current or an older
// layout, with sizes, levels, densities and amounts of any value (zero,
// negative, huge, floats that are no number) and no background colour. Each
// is applied through a rectangle inside a 40 x 24 picture twice: a code, or
// the picture changed inside the rectangle's box only; an effect loaded from
// a file replays, so both passes give the same pixels.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "fuzz_support.h"
#include "support/memory_object_file.h"

namespace {

// The classes a body can be read as (byte 0 chooses, modulo the count).
constexpr Otype EFFECT_CLASSES[] = {MOSAIC_EFFECT::CLASS_ID,      DESPECKLE_EFFECT::CLASS_ID,
                                    PHOTOGRAIN_EFFECT::CLASS_ID,  DIFFUSE_EFFECT::CLASS_ID,
                                    POINTILLIZE_EFFECT::CLASS_ID, COLOR_BRUSH_EFFECT::CLASS_ID};
constexpr std::size_t EFFECT_CLASS_COUNT = sizeof(EFFECT_CLASSES) / sizeof(EFFECT_CLASSES[0]);

// The input: 1 byte class choice, 2 bytes the schema's body size of the
// class (0: the current layout), 1 byte its link count, 1 byte the
// rectangle's place, then the stored body.
constexpr std::size_t HEADER = 5;
constexpr std::int32_t PW = 40, PH = 24;

// A small picture of known pixels, a cut-out with clear, partly clear and
// opaque pixels (its store kept with it).
struct SMALL_PICTURE {
    std::unique_ptr<PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::vector<std::uint8_t> before;

    bool make() {
        ENGINE_ROUTINE;
        before.resize(static_cast<std::size_t>(PW) * PH * 4);
        for (std::size_t i = 0; i < before.size(); i += 4) {
            const std::uint8_t a = i % 28 == 0 ? 0 : i % 12 == 0 ? 140 : 255;
            before[i] = a;
            for (std::size_t k = 1; k < 4; ++k)
                before[i + k] = static_cast<std::uint8_t>(((i + k) * 37 % 256) * a / 255);
        }
        store.reset(FAST_RASTER::make("fuzz"));
        if (!store) return false;
        store->createBlank(PW, PH, RGBA8, 16, 16, 0);
        if (!statusFailed())
            store->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(before.data()), FALSE);
        if (!statusFailed()) store->commit();
        if (statusFailed()) return false;
        picture = std::make_unique<PICTURE>(PW, PH);
        picture->setDisplayStore(store.get());
        return !statusFailed();
    }
    std::vector<std::uint8_t> pixels() {
        std::vector<std::uint8_t> out(before.size());
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(out.data()), FALSE);
        return out;
    }
    ~SMALL_PICTURE() {
        if (picture) picture->setDisplayStore(nullptr);
    }
};

// One pass of the effect through the rectangle at the place: the pixels it
// leaves (empty after a code).
std::vector<std::uint8_t> replayEffect(EFFECT* effect, std::uint8_t place) {
    ENGINE_ROUTINE;
    SMALL_PICTURE small;
    if (!small.make()) return {};
    const std::int32_t left = place % 16, top = (place / 16) % 10;
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 22, top + 12)));
    if (!shape || statusFailed()) return {};
    BBOX box;
    shape->viewBBox(box);
    FILL_INTERP fill;
    small.picture->softCommitActiveStore();
    if (!statusFailed()) small.picture->applyEffect(&fill, shape.get(), FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    if (statusFailed()) return {};
    std::vector<std::uint8_t> after = small.pixels();
    if (statusFailed()) return {};
    for (std::int32_t y = 0; y < PH; ++y)
        for (std::int32_t x = 0; x < PW; ++x) {
            if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * PW + x) * 4;
            fuzz::require(std::memcmp(&after[at], &small.before[at], 4) == 0, "effect body",
                          "a pixel outside the area changed");
        }
    return after;
}

void loadEffectBody(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const Otype class_id = EFFECT_CLASSES[data[0] % EFFECT_CLASS_COUNT];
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
    auto* effect = dynamic_cast<EFFECT*>(object);
    fuzz::require(effect != nullptr && effect->viewClassId() == class_id, "effect body",
                  "an effect entity loaded as another class");
    const std::vector<std::uint8_t> first = replayEffect(effect, data[4]);
    if (statusFailed()) return;
    const std::vector<std::uint8_t> second = replayEffect(effect, data[4]);
    if (statusFailed()) return;
    fuzz::require(first == second, "effect body", "a loaded effect gave other pixels on its second pass");
}

// A seed: the class choice, the rectangle's place and the stored body's
// 32-bit words (stored offsets: body offset - 4).
std::vector<std::uint8_t> seedOf(std::uint8_t choice, std::uint8_t place, const std::vector<std::uint32_t>& words,
                                 std::uint16_t stored_size = 0, std::uint8_t links = 0) {
    std::vector<std::uint8_t> out = {choice, static_cast<std::uint8_t>(stored_size & 0xff),
                                     static_cast<std::uint8_t>(stored_size >> 8), links, place};
    std::vector<std::uint8_t> body(words.size() * 4, 0);
    for (std::size_t i = 0; i < words.size(); ++i) putU32(body.data() + 4 * i, words[i]);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::uint32_t floatBits(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        fuzz::writeSeed(dir, name, std::string(bytes.begin(), bytes.end()));
    };
    write("mosaic", seedOf(0, 3, {4}));
    write("mosaic_huge", seedOf(0, 3, {0x7fffffff}));
    write("despeckle", seedOf(1, 20, {3, 30}));
    write("photo_grain", seedOf(2, 5, {3, 8, 7}));
    write("photo_grain_older", seedOf(2, 5, {5, 0}, 12, 0));
    write("diffuse", seedOf(3, 17, {6, 1, 2, 9}));
    write("diffuse_older_block_0", seedOf(3, 17, {5, 0xffffffffu, 0}, 16, 0));
    write("pointillize", seedOf(4, 0, {3, 100, floatBits(10.0f), 0, 5}, 0, 1));
    write("pointillize_wild", seedOf(4, 0, {0x7fffffff, 0x7fffffff, 0x7fc00000u, 1, 5}, 0, 1));
    write("pointillize_older", seedOf(4, 0, {4, 300, floatBits(2.0f), 0}, 20, 1));
    // Model 1, mode 1, amounts 50, 0, 0, 0, channel 1 on (stored offsets 8
    // to 23).
    write("color_change", seedOf(5, 9, {0, 0, 0x00010001u, 50, 0, 1}));
    write("color_change_hsv_wild", seedOf(5, 9, {0, 0, 0x0001000eu, 0x80017fffu, 0x7fff8000u, 0x01010101u}));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadEffectBody(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
