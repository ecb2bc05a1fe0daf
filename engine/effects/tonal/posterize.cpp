// Posterize: the effect, its levels and its operation (the rules are in the
// header).
#include "engine/effects/tonal/posterize.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/run_store.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_INIT = "POSTERIZE_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_VIEW_LEVELS =
    "POSTERIZE_EFFECT::viewColorLevels( int *mdl_type_ptr, \t\t\t\t\t\tlong *, long *, long *)";
constexpr const char* LOC_DUPLICATE = "POSTERIZE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
// The float nearest 1/255.
constexpr float ONE_255TH = 0.003921569f;
// Cells of one channel's table: 256 alphas by 256 byte values.
constexpr std::int32_t TABLE_CELLS = 256 * 256;

// setColorLevels stores any model unchecked; viewColorLevels and initEffect are where a wrong one
// is refused.
bool validModel(std::int32_t model) noexcept {
    return model == POSTERIZE_EFFECT::MODEL_RGB || model == POSTERIZE_EFFECT::MODEL_CMYK ||
           model == POSTERIZE_EFFECT::MODEL_HSV;
}

// The pixel type of a model's pixels, and of the pixels a processed run
// holds (HSV pixels come out as ARGB).
Otype modelType(std::int32_t model) noexcept { return model == POSTERIZE_EFFECT::MODEL_HSV ? HSVA8 : model; }
Otype outType(std::int32_t model) noexcept { return model == POSTERIZE_EFFECT::MODEL_HSV ? RGBA8 : model; }

// trunc(c x a x 0.003921569) in single precision.
inline u8 premultiplied(std::int32_t c, std::int32_t a) noexcept {
    // For c 200 and a 128 the product is 25600 and the result trunc(100.39) = 100. The largest
    // product, 255 x 255, gives 255 and still fits the byte.
    return static_cast<u8>(static_cast<std::int32_t>(static_cast<float>(c * a) * ONE_255TH));
}

// The level table of n entries over the range r.
void fillLevelTable(std::int32_t* table, std::int32_t n, std::int32_t range) {
    table[0] = 0;
    // One level is the single entry 0, and returning here avoids dividing by n - 1 = 0.
    if (n <= 1) return;
    // The step is a float; the running sum is kept in double, so that the
    // float step 33.333332 of four value levels sums to just under 100.
    const auto step = static_cast<float>(static_cast<double>(range - 1) / static_cast<double>(n - 1));
    double sum = 0.0;
    for (std::int32_t k = 1; k < n; ++k) {
        sum += step;
        table[k] = static_cast<std::int32_t>(sum);
    }
}

}  // namespace

// The levels of one set of parameters.
struct POSTERIZE_EFFECT::LEVELS {
    // The model and counts as they were given, before clamping; builtFor compares these to decide
    // whether the tables still fit.
    std::int32_t model = 0;
    std::int32_t stored[3] = {};
    // Output levels, in the model's own units: bytes for RGB and CMYK, 0..360 for hue, 0..100 for
    // saturation and value.
    std::unique_ptr<std::int32_t[]> table[3];
    std::int32_t size[3] = {};
    // Width of the input band that shares one level, in the same units as the table.
    float step[3] = {};
    // Component k's byte posterized (the HSV scalings included).
    u8 map[3][256] = {};
    // RGB and CMYK: the whole-area road's result of channel k (1..3, then K)
    // over (alpha, byte): index (k - 1) x 65536 + a x 256 + c.
    std::unique_ptr<u8[]> area;

    // Compares the unclamped counts, so a change made through setColorLevels shows up here at the
    // next initEffect.
    bool builtFor(std::int32_t m, const std::int32_t* counts) const noexcept {
        return model == m && stored[0] == counts[0] && stored[1] == counts[1] && stored[2] == counts[2];
    }
};

// Builds all tables for one set of parameters and passes ownership to the caller. Null means an
// allocation failed; what was built up to then is freed by the unique_ptr.
POSTERIZE_EFFECT::LEVELS* POSTERIZE_EFFECT::buildLevels(std::int32_t model, const std::int32_t* counts) {
    std::unique_ptr<LEVELS> made(new (std::nothrow) LEVELS);
    if (!made) return nullptr;
    const bool hsv = model == POSTERIZE_EFFECT::MODEL_HSV;
    made->model = model;
    for (int k = 0; k < 3; ++k) {
        made->stored[k] = counts[k];
        // Zero or negative counts act as one level, which also keeps the divisions by n below
        // valid.
        const std::int32_t n = std::clamp(counts[k], 1, POSTERIZE_EFFECT::MAX_LEVELS);
        // HSV gets one entry more for the very top of its range, filled in below with 360 or 100.
        const std::int32_t size = hsv ? n + 1 : n;
        made->table[k].reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(size)]);
        if (!made->table[k]) return nullptr;
        made->size[k] = size;
        std::int32_t* table = made->table[k].get();
        const std::int32_t range = !hsv ? 256 : k == 0 ? 360 : 101;
        fillLevelTable(table, n, range);
        // With 4 value levels the table is 0, 33, 66, 99, 100. Byte 255 scales to 100, and 100 /
        // 25 = 4 picks the extra entry, so full value stays full. Byte 200 scales to 78, takes
        // entry 3 and comes out as 99 x 255 / 100 = 252.
        if (hsv) table[n] = k == 0 ? 360 : 100;
        // The input is cut into n equal bands, while the outputs step by 255 / (n - 1). For 4 RGB
        // levels each band is 64 wide: 0..63 gives 0, 64..127 gives 85, 128..191 gives 170 and
        // 192..255 gives 255.
        const float step = !hsv ? 256.0f / static_cast<float>(n)
                                : (k == 0 ? 360.0f : 100.0f) / static_cast<float>(n);
        made->step[k] = step;
        for (std::int32_t v = 0; v < 256; ++v) {
            const std::int32_t x = !hsv ? v : k == 0 ? v * 360 / 255 : v * 100 / 255;
            // The clamp keeps the index in the table whatever the float division yields at the
            // upper end.
            const auto index = std::clamp(static_cast<std::int32_t>(static_cast<float>(x) / step), 0, size - 1);
            const std::int32_t level = table[index];
            made->map[k][v] = static_cast<u8>(!hsv ? level : k == 0 ? level * 255 / 360 : level * 255 / 100);
        }
    }
    // An HSV result mixes all three components when it becomes ARGB, so it can't be tabled channel
    // by channel; area then stays null, which _updatePixels tests.
    if (!hsv) {
        made->area.reset(new (std::nothrow) u8[4 * static_cast<std::size_t>(TABLE_CELLS)]);
        if (!made->area) return nullptr;
        // The fourth table serves the black channel. It goes through the same alpha steps but is
        // not posterized.
        for (int k = 0; k < 4; ++k) {
            u8* cells = made->area.get() + static_cast<std::size_t>(k) * TABLE_CELLS;
            for (std::int32_t a = 0; a < 256; ++a) {
                const double quotient = a == 0 ? 0.0 : 255.0 / a;
                for (std::int32_t c = 0; c < 256; ++c) {
                    // Takes the alpha out before the level lookup; alpha 0 has nothing to divide
                    // by and alpha 255 changes nothing. For a 128, c 64 and 4 levels: u = 127, the
                    // map gives 85, and putting the alpha back gives trunc(42.67) = 42.
                    const std::int32_t u =
                        a == 0 || a == 255 ? c : std::min(static_cast<std::int32_t>(c * quotient), 255);
                    std::int32_t v = k < 3 ? made->map[k][u] : u;
                    if (a != 255) v = premultiplied(v, a);
                    // A premultiplied colour may not exceed its alpha. Black is left out of this
                    // limit here, and likewise in processPixels; keep the two in step.
                    if (k < 3) v = std::min(v, a);
                    cells[a * 256 + c] = static_cast<u8>(v);
                }
            }
        }
    }
    return made.release();
}

// ---------------------------------------------------------------------------
// POSTERIZE_EFFECT

POSTERIZE_EFFECT::POSTERIZE_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the parameters already in its body; the defaults go into a new one.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setColorLevels(MODEL_RGB, DEFAULT_LEVELS, DEFAULT_LEVELS, DEFAULT_LEVELS);
}

POSTERIZE_EFFECT::~POSTERIZE_EFFECT() = default;

// Changes the body alone. Tables already built stay in use until initEffect finds that they no
// longer match, so it has to run before the next pass.
void POSTERIZE_EFFECT::setColorLevels(std::int32_t model, std::int32_t levels_1, std::int32_t levels_2,
                                      std::int32_t levels_3) noexcept {
    if (!viewBody()) return;
    setBodyInt32(MODEL_OFFSET, model);
    setBodyInt32(LEVELS_OFFSET, levels_1);
    setBodyInt32(LEVELS_OFFSET + 4, levels_2);
    setBodyInt32(LEVELS_OFFSET + 8, levels_3);
}

void POSTERIZE_EFFECT::viewColorLevels(std::int32_t* model, std::int32_t* levels_1, std::int32_t* levels_2,
                                       std::int32_t* levels_3) {
    ENGINE_ROUTINE;
    const std::int32_t m = viewModel();
    // On an unknown model the outputs are left untouched and the failure is reported, so callers
    // must check the status before using them.
    if (!validModel(m)) {
        reportError(POSTERIZE_NO_MODEL, MSG_POSTERIZE_NO_MODEL, LOC_VIEW_LEVELS);
        return;
    }
    if (model) *model = m;
    if (levels_1) *levels_1 = viewLevelCount(1);
    if (levels_2) *levels_2 = viewLevelCount(2);
    if (levels_3) *levels_3 = viewLevelCount(3);
}

// Must run before either pixel road, as both return without work when levels_ is null. The model
// is checked before the base class is initialized.
void POSTERIZE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    const std::int32_t model = viewModel();
    if (!validModel(model)) {
        reportError(POSTERIZE_NO_MODEL, MSG_POSTERIZE_NO_MODEL, LOC_INIT);
        return;
    }
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const std::int32_t counts[3] = {viewLevelCount(1), viewLevelCount(2), viewLevelCount(3)};
    // Unchanged parameters keep their tables, which saves refilling 4 x 65536 cells for RGB and
    // CMYK.
    if (levels_ && levels_->builtFor(model, counts)) return;
    // The old tables go before the new are built, so a failed build leaves none rather than tables
    // for other parameters.
    levels_.reset();
    LEVELS* made = buildLevels(model, counts);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    levels_.reset(made);
}

// The worker's copy shares the tables instead of building its own. That requires them to stay
// unmodified once built; initEffect replaces the whole set and doesn't edit it.
EFFECT* POSTERIZE_EFFECT::newWorkerCopy() {
    EFFECT* copy = POINT_EFFECT::newWorkerCopy();
    if (auto* posterize = dynamic_cast<POSTERIZE_EFFECT*>(copy)) posterize->levels_ = levels_;
    return copy;
}

Boolean POSTERIZE_EFFECT::performsWholeArea(Otype type) {
    return type == 0 || isColourRunType(type) ? TRUE : FALSE;
}

void POSTERIZE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<POSTERIZE_EFFECT>(this, copy, LOC_DUPLICATE); }

// Stored counts are compared, not clamped ones: 0 and 1 build the same tables but are not
// equivalent. The comparison shared by point effects has the last word.
Boolean POSTERIZE_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID) return FALSE;
    const auto* o = dynamic_cast<const POSTERIZE_EFFECT*>(other);
    if (!o || !o->viewBody() || !viewBody()) return FALSE;
    for (int k = 1; k <= 3; ++k)
        if (o->viewLevelCount(k) != viewLevelCount(k)) return FALSE;
    return o->viewModel() == viewModel() ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void POSTERIZE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<POSTERIZE_EFFECT*>(other) : nullptr;
    // Both effects need a body. The target's own tables are refreshed at its next initEffect.
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setColorLevels(viewModel(), viewLevelCount(1), viewLevelCount(2), viewLevelCount(3));
    copyPointParametersTo(o);
}

// Fetches this effect's object from both files and sets this one to levels between them. It
// declines with FALSE unless the second file holds a later version. The model comes from the
// first; the second's is fetched but not compared.
Boolean POSTERIZE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_to <= v_from) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    auto* a = dynamic_cast<POSTERIZE_EFFECT*>(first);
    auto* b = dynamic_cast<POSTERIZE_EFFECT*>(second);
    if (!a || !b) return FALSE;
    std::int32_t m1 = 0, m2 = 0, l1[3] = {}, l2[3] = {};
    a->viewColorLevels(&m1, &l1[0], &l1[1], &l1[2]);
    if (statusFailed()) return FALSE;
    b->viewColorLevels(&m2, &l2[0], &l2[1], &l2[2]);
    if (statusFailed()) return FALSE;
    std::int32_t levels[3];
    for (int k = 0; k < 3; ++k) {
        // Adding 0.5 before truncation rounds to the nearest count: from 4 to 9 at t = 0.5 it is
        // 2.5 + 4 + 0.5 = 7.
        levels[k] = static_cast<std::int32_t>(static_cast<float>(l2[k] - l1[k]) * t + static_cast<float>(l1[k]) +
                                              0.5f);
    }
    setColorLevels(m1, levels[0], levels[1], levels[2]);
    return TRUE;
}

// A copy of the output levels of component k (1 to 3), or an empty vector before initEffect. For
// HSV it includes the extra top entry.
std::vector<std::int32_t> POSTERIZE_EFFECT::viewLevelTable(int k) const {
    if (!levels_ || k < 1 || k > 3) return {};
    const std::int32_t* table = levels_->table[k - 1].get();
    return std::vector<std::int32_t>(table, table + levels_->size[k - 1]);
}

float POSTERIZE_EFFECT::viewInputStep(int k) const noexcept {
    return levels_ && k >= 1 && k <= 3 ? levels_->step[k - 1] : 0.0f;
}

// Without tables, or for a component other than 1 to 3, the byte is returned unchanged.
std::uint8_t POSTERIZE_EFFECT::posterizeByte(int k, std::uint8_t v) const noexcept {
    return levels_ && k >= 1 && k <= 3 ? levels_->map[k - 1][v] : v;
}

// ----- One run of pixels

void POSTERIZE_EFFECT::toModel(Otype from, std::uint8_t* plain, std::uint8_t* model, std::int32_t count) const {
    const Otype type = modelType(levels_->model);
    const std::int32_t b = pixBytesPerPixel[from];
    const std::int32_t mb = pixBytesPerPixel[type];
    // Converted as plain colours (the converters take their input as
    // premultiplied by its alpha): each alpha 255 for the conversion, then
    // put back.
    u8 alphas[WORK_BUFFER_BYTES / 2];
    // This overwrites the alphas in the caller's plain buffer and doesn't restore them there; they
    // return in the model pixels alone. The count may be at most half of WORK_BUFFER_BYTES, which
    // both callers satisfy by allowing at least 4 bytes a pixel.
    for (std::int32_t i = 0; i < count; ++i) {
        alphas[i] = plain[i * b];
        plain[i * b] = 255;
    }
    if (from == type) {
        std::memcpy(model, plain, static_cast<std::size_t>(count) * static_cast<std::size_t>(b));
    } else {
        // The converter table has 15 target entries for each source type, hence from x 15 + type.
        runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + static_cast<std::size_t>(type)](plain, model, count);
    }
    for (std::int32_t i = 0; i < count; ++i) model[i * mb] = alphas[i];
}

// Works in place on pixels whose colours are not multiplied by alpha, as toModel delivers them,
// and leaves them premultiplied.
void POSTERIZE_EFFECT::processPixels(std::uint8_t* pixels, std::int32_t count) const {
    const LEVELS& levels = *levels_;
    const bool hsv = levels.model == MODEL_HSV;
    const std::int32_t mb = pixBytesPerPixel[modelType(levels.model)];
    // For CMYK this covers four colours, so black is multiplied by the alpha though the three maps
    // skip it. For HSV the count is that of ARGB, which the pixels hold by then.
    const std::int32_t colours = (hsv ? pixBytesPerPixel[RGBA8] : mb) - 1;
    for (std::int32_t i = 0; i < count; ++i) {
        u8* p = pixels + static_cast<std::ptrdiff_t>(i) * mb;
        const std::int32_t a = p[0];
        p[1] = levels.map[0][p[1]];
        p[2] = levels.map[1][p[2]];
        p[3] = levels.map[2][p[3]];
        // The levels apply to hue, saturation and value, so the conversion must follow the maps
        // and precede the alpha. The ARGB pixel takes the HSV pixel's place, which needs both
        // types to be the same size.
        if (hsv) hsva8ToRgba8(p, p);
        if (a != 255)
            for (std::int32_t k = 1; k <= colours; ++k) p[k] = premultiplied(p[k], a);
        // Keeps the first three colours within the premultiplied range; with alpha 0 they end up
        // 0.
        for (std::int32_t k = 1; k <= 3; ++k) p[k] = static_cast<u8>(std::min<std::int32_t>(p[k], a));
    }
}

// ----- The pixel-vector road

void POSTERIZE_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    if (!levels_ || !scan || !edit || count <= 0) return;
    const Otype work = viewPixelType();
    const Otype from = scan->viewPixelType();
    const Otype model = modelType(levels_->model);
    // Types with a run converter are handled in blocks; a grey without alpha joins them by being
    // widened to grey with alpha. Other types take the slower loop further down.
    if (isColourRunType(from) || from == GRAY8) {
        const Otype type = from == GRAY8 ? GRAYA8 : from;
        const std::int32_t b = pixBytesPerPixel[type];
        // Sized by the larger of the input and model pixels so that one part fits both buffers.
        const std::int32_t part = WORK_BUFFER_BYTES / std::max({b, pixBytesPerPixel[model], 4});
        u8 plain[WORK_BUFFER_BYTES];
        u8 pixels[WORK_BUFFER_BYTES];
        for (std::int32_t first = 0; first < count && !statusFailed(); first += part) {
            const std::int32_t n = std::min(part, count - first);
            if (from == GRAY8) {
                widenGrey(scan->pixelAt(first), plain, n);
            } else {
                std::memcpy(plain, scan->pixelAt(first), static_cast<std::size_t>(n) * static_cast<std::size_t>(b));
            }
            for (std::int32_t i = 0; i < n; ++i) {
                u8* p = plain + static_cast<std::ptrdiff_t>(i) * b;
                const std::int32_t a = p[0];
                // Alpha 0 would divide by zero, and alpha 255 leaves the bytes as they are.
                if (a == 0 || a == 255) continue;
                // Divides in integers: 64 under alpha 128 gives 127. The whole-area road
                // multiplies by a double quotient instead, so merging the two could move a value
                // across a band edge.
                for (std::int32_t k = 1; k < b; ++k) p[k] = static_cast<u8>(std::min(p[k] * 255 / a, 255));
            }
            // Clears what the previous part left in the buffer.
            std::memset(pixels, 0, sizeof pixels);
            toModel(type, plain, pixels, n);
            processPixels(pixels, n);
            storeRunInto(edit, first, outType(levels_->model), pixels, n);
        }
        return;
    }
    // Pixel by pixel: the components as stored, posterized, packed into the
    // work type; a type the engine reads nothing of passes as it is.
    const PixToIntFn read = pixToAlphaIntTable[static_cast<std::size_t>(from) * 15 + static_cast<std::size_t>(model)];
    // The work type is range-checked before it indexes the table; a null pack sends the pixels
    // through unchanged.
    const IntToPixFn pack = work > 0 && work < PIX_CONVERTER_TYPES
                                ? alphaIntToPixTable[static_cast<std::size_t>(work) * 15 + static_cast<std::size_t>(model)]
                                : nullptr;
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        if (!read || !pack) {
            storeRunInto(edit, i, from, scan->pixelAt(i), 1);
            continue;
        }
        std::int32_t values[8] = {};
        read(scan->pixelAt(i), values);
        // Components 1 to 3 are replaced; the alpha and a fourth colour stay as read. No alpha is
        // divided out on this path.
        for (int k = 1; k <= 3; ++k) values[k] = posterizeByte(k, static_cast<u8>(values[k]));
        u8 pixel[BLACK_PIXEL_BYTES] = {};
        pack(pixel, values);
        storeRunInto(edit, i, work, pixel, 1);
    }
}

// ----- The whole-area road

void POSTERIZE_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    // Source rows are row_bytes apart, while destination rows are packed at width x pixel size:
    // 100 ARGB pixels take 400 bytes. The box's bottom row is included.
    const Otype store = viewSourceType();
    if (!levels_ || box.isEmpty() || store <= 0 || store >= PIX_CONVERTER_TYPES) return;
    const std::int32_t width = box.viewWidth();
    const std::int32_t sb = pixBytesPerPixel[store];
    const std::size_t out_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(sb);
    const Otype model = modelType(levels_->model);
    // When the store already holds the model's type, one lookup a channel does the whole job. HSV
    // has no area table and takes the general path.
    if (levels_->area && store == model) {
        // Tables over (alpha, byte), channel by channel.
        const u8* t1 = levels_->area.get();
        const u8* t2 = t1 + TABLE_CELLS;
        const u8* t3 = t2 + TABLE_CELLS;
        const u8* tk = t3 + TABLE_CELLS;
        for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row) {
            const u8* s = src;
            u8* d = dst;
            if (store == RGBA8) {
                for (std::int32_t x = 0; x < width; ++x, s += 4, d += 4) {
                    // The alpha selects the row of 256 cells, so the cell already contains
                    // removing the alpha, posterizing and multiplying it back in.
                    const std::int32_t row = s[0] * 256;
                    d[0] = s[0];
                    d[1] = t1[row + s[1]];
                    d[2] = t2[row + s[2]];
                    d[3] = t3[row + s[3]];
                }
            } else {
                // The remaining model with area tables is CMYK: alpha plus four colours, five
                // bytes a pixel.
                for (std::int32_t x = 0; x < width; ++x, s += 5, d += 5) {
                    const std::int32_t row = s[0] * 256;
                    d[0] = s[0];
                    d[1] = t1[row + s[1]];
                    d[2] = t2[row + s[2]];
                    d[3] = t3[row + s[3]];
                    d[4] = tk[row + s[4]];
                }
            }
        }
        return;
    }
    if (!isColourRunType(store) && store != GRAY8) {
        // Nothing to convert from: the pixels as they are.
        for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row)
            std::memcpy(dst, src, out_row);
        return;
    }
    const Otype type = store == GRAY8 ? GRAYA8 : store;
    const std::int32_t b = pixBytesPerPixel[type];
    const Otype out = outType(levels_->model);
    const std::int32_t ob = pixBytesPerPixel[out];
    // Rows wider than the work buffers are processed in parts, as on the pixel-vector road.
    const std::int32_t part = WORK_BUFFER_BYTES / std::max({b, pixBytesPerPixel[model], 4});
    u8 plain[WORK_BUFFER_BYTES];
    u8 pixels[WORK_BUFFER_BYTES];
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row) {
        for (std::int32_t first = 0; first < width; first += part) {
            const std::int32_t n = std::min(part, width - first);
            const u8* s = src + static_cast<std::ptrdiff_t>(first) * sb;
            u8* d = dst + static_cast<std::ptrdiff_t>(first) * sb;
            if (store == GRAY8) {
                widenGrey(s, plain, n);
            } else {
                std::memcpy(plain, s, static_cast<std::size_t>(n) * static_cast<std::size_t>(b));
            }
            for (std::int32_t i = 0; i < n; ++i) {
                u8* p = plain + static_cast<std::ptrdiff_t>(i) * b;
                const std::int32_t a = p[0];
                if (a == 0 || a == 255) continue;
                // The same double quotient as in buildLevels, so a colour gets the same
                // unpremultiplied value with or without the tables. Change both together.
                const double quotient = 255.0 / a;
                for (std::int32_t k = 1; k < b; ++k)
                    p[k] = static_cast<u8>(std::min(static_cast<std::int32_t>(p[k] * quotient), 255));
            }
            std::memset(pixels, 0, sizeof pixels);
            toModel(type, plain, pixels, n);
            processPixels(pixels, n);
            // Results are in the output type, so they are brought back to the store's type:
            // reduced to one byte for grey, copied if the types agree (an HSV model on an ARGB
            // store), otherwise converted.
            if (store == GRAY8) {
                for (std::int32_t i = 0; i < n; ++i) d[i] = greyByteOf(out, pixels + static_cast<std::ptrdiff_t>(i) * ob);
            } else if (out == store) {
                std::memcpy(d, pixels, static_cast<std::size_t>(n) * static_cast<std::size_t>(ob));
            } else {
                runConvertAlphaTable[static_cast<std::size_t>(out) * 15 + static_cast<std::size_t>(store)](pixels, d, n);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// POSTERIZE_OP

POSTERIZE_EFFECT* POSTERIZE_OP::viewPosterizeEffect() const noexcept {
    // Null when the op's effect is absent or of another class; the two methods below then leave
    // the levels alone.
    return dynamic_cast<POSTERIZE_EFFECT*>(viewEffect());
}

void POSTERIZE_OP::setColorLevels(std::int32_t model, std::int32_t levels_1, std::int32_t levels_2,
                                  std::int32_t levels_3) noexcept {
    if (POSTERIZE_EFFECT* effect = viewPosterizeEffect()) effect->setColorLevels(model, levels_1, levels_2, levels_3);
}

void POSTERIZE_OP::viewColorLevels(GEOM_INTERP** interp, std::int32_t* model, std::int32_t* levels_1,
                                   std::int32_t* levels_2, std::int32_t* levels_3) {
    // The brush is handed out even if there is no effect, in which case the model and levels keep
    // the caller's values.
    if (interp) *interp = viewBrush();
    if (POSTERIZE_EFFECT* effect = viewPosterizeEffect()) effect->viewColorLevels(model, levels_1, levels_2, levels_3);
}

// Makes both classes loadable by id and pairs them in the effect catalogue. Failed allocations
// come back as null because of std::nothrow.
void registerPosterizeClasses() {
    PERS_CLASS_FACTORY::registerClass(POSTERIZE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) POSTERIZE_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(POSTERIZE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) POSTERIZE_OP(ic);
                                      });
    registerEffectPairOf<POSTERIZE_OP, POSTERIZE_EFFECT>();
    // The session's op of the Posterize command and the posterize brush.
    registerCachedObject("PosterizeOp", makeCachedObject<POSTERIZE_OP>);
}
