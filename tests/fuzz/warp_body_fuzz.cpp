// Mutated bodies of the warp effects and operations loaded through the
// class factory and replayed on a small picture: the sphere, cylinder,
// magnify and reduce effects (factors of 0, huge or negative; any second
// value) are applied through a rectangle inside a 40 x 24 picture, which
// leaves a code or the picture changed inside the rectangle's box only; the
// magnify and reduce operations (any opacity: NaN and infinity among the
// seeds) are copied, compared with a new one, asked for their margin and
// performed on the picture (their effect link empty). The transform effects
// (flip, rotate, scale, shear, shift, perspective: angles, factors,
// anchors, shifts and reference boxes of any value; the twirl) are applied
// over the whole picture, and their operations replayed as the others. The
// ripple, wave and curved wave effects (spacings below 0.5, non-finite
// amplitudes, point counts past 16, shapes through the centre) take the
// same road, or the whole-area road over the whole picture when the place
// byte is 160 or more; the cylinder, sphere, ripple, wave and curved wave
// operations are replayed as the magnify operation is.
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/cylinder_op.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/effects/warp/sphere_op.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/effects/warp/wave_op.h"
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
constexpr Otype WARP_CLASSES[] = {
    SPHERE_EFFECT::CLASS_ID,  CYLINDER_EFFECT::CLASS_ID, MAGNIFY_EFFECT::CLASS_ID, REDUCE_EFFECT::CLASS_ID,
    MAGNIFY_OP::CLASS_ID,     REDUCE_OP::CLASS_ID,       FLIP_EFFECT::CLASS_ID,    ROTATE_EFFECT::CLASS_ID,
    SCALE_EFFECT::CLASS_ID,   SHEAR_EFFECT::CLASS_ID,    SHIFT_EFFECT::CLASS_ID,   PERSPECTIVE_EFFECT::CLASS_ID,
    TWIRL_EFFECT::CLASS_ID,   FLIP_EFFECT_OP::CLASS_ID,  ROTATE_EFFECT_OP::CLASS_ID, SCALE_EFFECT_OP::CLASS_ID,
    SHEAR_EFFECT_OP::CLASS_ID, SHIFT_EFFECT_OP::CLASS_ID, PERSPECTIVE_EFFECT_OP::CLASS_ID, TWIRL_OP::CLASS_ID,
    RIPPLE_EFFECT::CLASS_ID,  WAVE_EFFECT::CLASS_ID,     WAVE_C_EFFECT::CLASS_ID,  CYLINDER_OP::CLASS_ID,
    SPHERE_OP::CLASS_ID,      RIPPLE_OP::CLASS_ID,       WAVE_OP::CLASS_ID,        WAVE_C_OP::CLASS_ID};
constexpr std::size_t WARP_CLASS_COUNT = sizeof(WARP_CLASSES) / sizeof(WARP_CLASSES[0]);

// The choice byte of a class of the list.
constexpr std::uint8_t choiceOf(Otype class_id) {
    for (std::size_t i = 0; i < WARP_CLASS_COUNT; ++i)
        if (WARP_CLASSES[i] == class_id) return static_cast<std::uint8_t>(i);
    return 0;
}

// The input: 1 byte class choice, 2 bytes the schema's body size of the
// class (0: the current layout), 1 byte its link count, 1 byte the
// rectangle's place, then the stored body.
constexpr std::size_t HEADER = 5;
constexpr std::int32_t PW = 40, PH = 24;

// A small picture of known pixels (its store kept with it).
struct SMALL_PICTURE {
    std::unique_ptr<PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::vector<std::uint8_t> before;

    bool make() {
        ENGINE_ROUTINE;
        before.resize(static_cast<std::size_t>(PW) * PH * 4);
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 37);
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

void replayEffect(EFFECT* effect, std::uint8_t place) {
    ENGINE_ROUTINE;
    SMALL_PICTURE small;
    if (!small.make()) return;
    if (place >= 160 && effect->performsWholeArea(RGBA8)) {
        FILL_INTERP fill;
        small.picture->softCommitActiveStore();
        if (!statusFailed()) small.picture->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr);
        return;
    }
    const std::int32_t left = place % 16, top = (place / 16) % 10;
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 22, top + 12)));
    if (!shape || statusFailed()) return;
    BBOX box;
    shape->viewBBox(box);
    FILL_INTERP fill;
    small.picture->softCommitActiveStore();
    if (!statusFailed()) small.picture->applyEffect(&fill, shape.get(), FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    if (statusFailed()) return;
    const std::vector<std::uint8_t> after = small.pixels();
    if (statusFailed()) return;
    for (std::int32_t y = 0; y < PH; ++y)
        for (std::int32_t x = 0; x < PW; ++x) {
            if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * PW + x) * 4;
            fuzz::require(std::memcmp(&after[at], &small.before[at], 4) == 0, "warp body",
                          "a pixel outside the area changed");
        }
}

// A transform or the twirl over the whole picture: whatever its values, a
// code or pixels, never a fault.
void replayWhole(EFFECT* effect) {
    ENGINE_ROUTINE;
    SMALL_PICTURE small;
    if (!small.make()) return;
    FILL_INTERP fill;
    small.picture->softCommitActiveStore();
    if (!statusFailed()) small.picture->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    if (statusFailed()) return;
    EFFECT* copy = nullptr;
    effect->duplicate(&copy);
    if (statusFailed()) return;
    std::unique_ptr<EFFECT> own(copy);
    if (copy) effect->isEquivalent(copy);
}

void replayOp(EFFECT_OP* op) {
    ENGINE_ROUTINE;
    std::int16_t margin = 0;
    if (auto* m = dynamic_cast<MAGNIFY_OP*>(op)) m->viewMargin(&margin);
    op->viewRenderBorder(&margin);
    if (auto* r = dynamic_cast<REDUCE_OP*>(op)) {
        r->viewMargin(&margin);
        fuzz::require(margin == 64, "warp body", "the reduce margin is not 64");
    }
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
    SMALL_PICTURE small;
    if (!small.make()) return;
    op->setPicture(small.picture.get());
    op->_perform();
    if (statusFailed()) openLevel();
    op->setPicture(nullptr);
}

void loadWarpBody(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const Otype class_id = WARP_CLASSES[data[0] % WARP_CLASS_COUNT];
    const std::uint16_t stored_size = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::uint8_t links = data[3];
    MEMORY_OBJECT_FILE file;
    if (stored_size != 0) file.setStoredLayout(class_id, stored_size, links);
    auto& entity = file.entities[1];
    entity.record_id = class_id;
    entity.body.assign(data + HEADER, data + size);
    entity.links.assign(links % 7, 0);
    file.next_id = 2;
    PERS_OBJECT* object = nullptr;
    file.viewObject(1, &object);
    if (statusFailed()) return;
    if (auto* op = dynamic_cast<EFFECT_OP*>(object)) {
        fuzz::require(op->viewClassId() == class_id, "warp body", "an operation loaded as another class");
        replayOp(op);
        return;
    }
    auto* any = dynamic_cast<EFFECT*>(object);
    fuzz::require(any != nullptr && any->viewClassId() == class_id, "warp body",
                  "a warp entity loaded as another class");
    if (auto* effect = dynamic_cast<FACTOR_EFFECT*>(any)) {
        replayEffect(effect, data[4]);
    } else {
        replayWhole(any);
    }
}

std::vector<std::uint8_t> seedOf(std::uint8_t choice, std::uint8_t place, std::int32_t factor, std::int32_t second,
                                 std::size_t body_bytes = 8) {
    std::vector<std::uint8_t> out = {choice, 0, 0, 0, place};
    std::vector<std::uint8_t> body(body_bytes, 0);
    if (body_bytes >= 8) {
        putU32(body.data(), static_cast<std::uint32_t>(factor));
        putU32(body.data() + 4, static_cast<std::uint32_t>(second));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An operation's seed whose opacity (the only float of these bodies, at
// body offset 196) holds the bits given.
std::vector<std::uint8_t> opSeedWithOpacity(std::uint8_t choice, std::uint32_t opacity_bits) {
    std::vector<std::uint8_t> out = seedOf(choice, 0, 2, 7, 200);
    putU32(out.data() + HEADER + GRAPHIST_GI_OP::OPACITY_OFFSET, opacity_bits);
    return out;
}

void putFloat(std::vector<std::uint8_t>& out, std::size_t at, float v) {
    putU32(out.data() + at, std::bit_cast<std::uint32_t>(v));
}

// A ripple body (24 stored bytes after the header).
std::vector<std::uint8_t> rippleSeed(std::uint8_t choice, std::uint8_t place, float amplitude, float angle,
                                     float spacing) {
    std::vector<std::uint8_t> out = seedOf(choice, place, 2, 0, 24);
    putFloat(out, HEADER + 8, amplitude);
    putFloat(out, HEADER + 12, angle);
    putFloat(out, HEADER + 16, spacing);
    out[HEADER + 20] = 1;
    return out;
}

// A profile record at `at`: kind, count points at x = i / 6, y = value.
void putProfile(std::vector<std::uint8_t>& out, std::size_t at, std::uint8_t kind, std::uint32_t count, float value) {
    out[at] = kind;
    putU32(out.data() + at + 4, count);
    for (std::uint32_t i = 0; i < 16; ++i) {
        putFloat(out, at + 8 + 4 * i, static_cast<float>(i) / 6.0f);
        putFloat(out, at + 72 + 4 * i, value);
    }
}

// A wave body (300 stored bytes): both profiles at value, the mode.
std::vector<std::uint8_t> waveSeed(std::uint8_t choice, std::uint8_t place, std::int32_t mode, float value,
                                   std::uint32_t count, std::int32_t symmetric = 0) {
    std::vector<std::uint8_t> out = seedOf(choice, place, 2, 0, 300);
    putProfile(out, HEADER + 8, 1, count, value);
    putProfile(out, HEADER + 144, 0, count, 1.0f - value);
    putU32(out.data() + HEADER + 280, static_cast<std::uint32_t>(symmetric));
    putU32(out.data() + HEADER + 288, static_cast<std::uint32_t>(mode));
    return out;
}

// A curved-wave body (148 stored bytes): the reference circle with point 0
// pulled out by pull, the mode.
std::vector<std::uint8_t> waveCSeed(std::uint8_t choice, std::uint8_t place, std::int32_t mode, float pull) {
    std::vector<std::uint8_t> out = seedOf(choice, place, 2, 0, 148);
    const ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
    out[HEADER + 8] = 1;
    putU32(out.data() + HEADER + 12, 8);
    for (std::uint32_t i = 0; i < 16; ++i) {
        putFloat(out, HEADER + 16 + 4 * i, shape.x[i] + (i == 0 ? pull : 0.0f));
        putFloat(out, HEADER + 80 + 4 * i, shape.y[i]);
    }
    putU32(out.data() + HEADER + 144, static_cast<std::uint32_t>(mode));
    return out;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        fuzz::writeSeed(dir, name, std::string(bytes.begin(), bytes.end()));
    };
    write("sphere", seedOf(0, 3, 2, 0));
    write("cylinder", seedOf(1, 20, 2, 0));
    write("magnify_2", seedOf(2, 5, 2, 0));
    write("magnify_0", seedOf(2, 5, 0, 0));
    write("reduce_3", seedOf(3, 17, 3, 0));
    write("reduce_huge", seedOf(3, 17, 0x7fffffff, 0));
    write("magnify_op", seedOf(4, 0, 2, 7, 200));
    write("reduce_op", seedOf(5, 0, 2, 0, 200));
    write("magnify_op_nan", opSeedWithOpacity(4, 0x7fc00000u));
    write("reduce_op_inf", opSeedWithOpacity(5, 0x7f800000u));
    // The transforms: a body of floats from offset 4 (margin and anchor,
    // then the class's own values).
    const auto floats = [](std::uint8_t choice, std::size_t body_bytes, std::vector<std::pair<std::size_t, float>> at) {
        std::vector<std::uint8_t> out = {choice, 0, 0, 1, 0};
        std::vector<std::uint8_t> body(body_bytes, 0);
        for (const auto& [offset, value] : at) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            putU32(body.data() + offset - 4, bits);
        }
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    write("flip_half_turn", floats(6, 20, {{20, 1.5707964f}}));
    write("flip_nan", floats(6, 20, {{20, NAN}, {12, 0.25f}}));
    write("rotate_30", floats(7, 20, {{20, 0.5235988f}, {12, 0.1f}}));
    write("rotate_wild_anchor", floats(7, 20, {{20, 1.0f}, {12, 1e30f}, {16, -INFINITY}}));
    write("scale_half", floats(8, 32, {{20, 0.5f}, {24, 0.5f}}));
    write("scale_zero", floats(8, 32, {{20, 0.0f}, {24, 3.0f}}));
    write("shear_both", floats(9, 28, {{20, 0.3f}, {24, -0.4f}}));
    write("shear_huge", floats(9, 28, {{20, 1e20f}}));
    std::vector<std::uint8_t> shift = floats(10, 12, {});
    putU32(shift.data() + HEADER + 4, 7u);
    putU32(shift.data() + HEADER + 8, static_cast<std::uint32_t>(-5));
    write("shift_7_-5", shift);
    putU32(shift.data() + HEADER + 4, 0x7fffffffu);
    write("shift_huge", shift);
    write("perspective_h20", floats(11, 72, {{12, 0.0f}, {16, 1.0f}, {20, 1.0f}, {28, 0.2f}, {40, 0.8f}, {52, 1.0f},
                                            {56, 1.0f}, {68, 1.0f}}));
    write("perspective_zero_box", floats(11, 72, {{28, 0.2f}, {40, 0.8f}, {52, 1.0f}, {56, 1.0f}, {68, 1.0f}}));
    write("twirl_360", floats(12, 16, {{4, 0.5f}, {8, 0.5f}, {16, 6.2831855f}}));
    write("twirl_nan", floats(12, 16, {{4, NAN}, {8, 2.0f}, {16, NAN}}));
    write("rotate_op", seedOf(14, 0, 0, 0, 200));
    write("twirl_op", seedOf(19, 0, 0, 0, 200));
    write("ripple", rippleSeed(choiceOf(RIPPLE_EFFECT::CLASS_ID), 3, 10.0f, 30.0f, 40.5f));
    write("ripple_whole", rippleSeed(choiceOf(RIPPLE_EFFECT::CLASS_ID), 200, 10.0f, 30.0f, 40.5f));
    write("ripple_spacing_0", rippleSeed(choiceOf(RIPPLE_EFFECT::CLASS_ID), 200, 5.0f, 0.0f, 0.0f));
    write("ripple_amplitude_inf", rippleSeed(choiceOf(RIPPLE_EFFECT::CLASS_ID), 170, std::bit_cast<float>(0x7f800000u), 45.0f, 10.5f));
    write("wave", waveSeed(choiceOf(WAVE_EFFECT::CLASS_ID), 200, 0, 0.3f, 7));
    write("wave_symmetric_compress", waveSeed(choiceOf(WAVE_EFFECT::CLASS_ID), 200, 1, 0.1f, 7, 1));
    write("wave_many_points", waveSeed(choiceOf(WAVE_EFFECT::CLASS_ID), 200, 2, 0.7f, 99));
    write("wave_c", waveCSeed(choiceOf(WAVE_C_EFFECT::CLASS_ID), 200, 2, 0.05f));
    write("wave_c_centre", waveCSeed(choiceOf(WAVE_C_EFFECT::CLASS_ID), 200, 1, -0.25f));
    write("wave_c_offset", waveCSeed(choiceOf(WAVE_C_EFFECT::CLASS_ID), 180, 0, 0.1f));
    write("cylinder_op", seedOf(choiceOf(CYLINDER_OP::CLASS_ID), 0, 2, 0, 200));
    write("sphere_op", seedOf(choiceOf(SPHERE_OP::CLASS_ID), 0, 2, 0, 200));
    write("ripple_op", seedOf(choiceOf(RIPPLE_OP::CLASS_ID), 0, 2, 0, 200));
    write("wave_op", seedOf(choiceOf(WAVE_OP::CLASS_ID), 0, 2, 0, 200));
    write("wave_c_op", opSeedWithOpacity(choiceOf(WAVE_C_OP::CLASS_ID), 0x7fc00000u));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadWarpBody(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
