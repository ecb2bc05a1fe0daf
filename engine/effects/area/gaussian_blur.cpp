// GAUSSIAN_BLUR_EFFECT and GAUSSIAN_BLUR_OP (the rules are in the header).
#include "engine/effects/area/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_UPDATE = "GAUSSIAN_BLUR_EFFECT::_updateArray1( )";
constexpr const char* LOC_LUTS = "CONVOLUTION::_setupSpeedLuts(float*, long )";
constexpr const char* LOC_PASS = "CONVOLUTION::_speedConvolution( )";
constexpr const char* GETTER = "GaussianBlurOp";

// The largest sigma the weights are made for (see the header).
constexpr float SIGMA_HIGH = 1000.0f;
// The blocks of the pass: at most this many columns, and rows enough that
// the rows read around a block stay within three times its own.
constexpr std::int32_t BLOCK_COLUMNS = 2048;
constexpr std::int32_t BLOCK_ROWS = 64;

// round4(v, w): the product in quarter units.
std::int32_t round4(std::int32_t v, float w) noexcept {
    // Adding a half before the cast rounds to the nearest integer, which holds for products that
    // are not negative. A value of 100 with weight 0.25 gives 100 quarters, that is 25. Two extra
    // bits per product keep the rounding errors of many taps small.
    return static_cast<std::int32_t>(4.0f * static_cast<float>(v) * w + 0.5f);
}

}  // namespace

// ---------------------------------------------------------------------------
// GAUSSIAN_BLUR_EFFECT

GAUSSIAN_BLUR_EFFECT::GAUSSIAN_BLUR_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setSeparable(true);
    // One pixel is a placeholder; updateWeights sets the real neighbourhood once the radius and
    // the scale are known.
    setNeighborhood(LONG_POINT(0, 0), 1, 1);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the radius it has instead of the default.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setRadius(1.0f);
}

GAUSSIAN_BLUR_EFFECT::~GAUSSIAN_BLUR_EFFECT() = default;

// Argument k is the distance from the centre and v the byte value. It answers 0 outside the tables
// and also before they are made or after releaseBuffers.
std::int32_t GAUSSIAN_BLUR_EFFECT::viewProduct(std::int32_t k, std::int32_t v) const noexcept {
    if (!products_ || k < 0 || k >= weight_count_ || v < 0 || v > 255) return 0;
    return products_[static_cast<std::size_t>(k) * 256 + static_cast<std::size_t>(v)];
}

// Makes one half of the symmetric kernel: w[0] is the centre and w[i] serves the pixels at
// distance i on both sides. The new weights are built in a local array, so running out of memory
// leaves the old ones in place.
void GAUSSIAN_BLUR_EFFECT::updateWeights(float radius) {
    ENGINE_ROUTINE;
    const auto scale = static_cast<float>(std::max(viewScaleFactor(), 1));
    // A scaled-down view gets a smaller blur, though not in full proportion: radius 5 at scale
    // factor 2 gives a sigma of about 2.87, not 2.5.
    float sigma = radius / std::pow(scale, 0.8f);
    std::int32_t n = 1;
    std::int32_t m = 1;
    std::unique_ptr<float[]> w;
    // Written as a negation so that a NaN lands here too. The single weight of 1 leaves the pixels
    // unchanged.
    if (!(sigma > 0.0f) || !std::isfinite(sigma)) {
        w.reset(new (std::nothrow) float[1]);
        if (w) w[0] = 1.0f;
    } else {
        sigma = std::min(sigma, SIGMA_HIGH);
        // The centre plus three sigmas of side weights, rounded up: sigma 1 gives 4.9999, cut to
        // 4, the centre and three on each side. The cap above keeps this count bounded.
        n = static_cast<std::int32_t>(3.0f * sigma + 1.0f + 0.9999f);
        w.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        if (w) {
            const float f = 1.0f / (std::sqrt(6.2831852f) * sigma);
            w[0] = f;
            for (std::int32_t i = 1; i < n; ++i) {
                const float x = static_cast<float>(i) / sigma;
                w[i] = f * std::exp(-(x * x) / 2.0f);
            }
            // The side weights count twice because each stands for two pixels.
            float side = 0.0f;
            for (std::int32_t i = 1; i < n; ++i) side += w[i];
            const float total = w[0] + 2.0f * side;
            m = n;
            for (std::int32_t j = 1; j < n; ++j) {
                w[j] = w[j] / total;
                // The weights fall with distance, so once one is below the cut the rest are too
                // and the kernel ends there. The entries from j on are never read again, so it
                // does not matter that they stay undivided.
                if (w[j] < WEIGHT_CUT) {
                    m = j;
                    break;
                }
            }
            w[0] = w[0] / total;
            // The cut took some weight away; without this second division the kept weights would
            // sum to less than 1 and darken the picture.
            if (m < n) {
                float kept = 0.0f;
                for (std::int32_t j = 1; j < m; ++j) kept += w[j];
                const float again = w[0] + 2.0f * kept;
                for (std::int32_t j = 0; j < m; ++j) w[j] = w[j] / again;
            }
            // The centre alone (every side weight cut): the kernel is one
            // pixel whatever the centre weight came to.
            if (m == 1) w[0] = 1.0f;
        }
    }
    if (!w) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
        return;
    }
    // The weights, their count and the size must be in place before setupProducts, which sizes and
    // fills its tables from them. The neighbourhood follows only when the tables were made. A
    // count of 16 gives a size of 31 with its hotspot at 15.
    weights_ = std::move(w);
    weight_count_ = m;
    setBodyInt32(SIZE_OFFSET, 2 * m - 1);
    setupProducts();
    if (statusFailed()) return;
    setNeighborhood(LONG_POINT(m - 1, m - 1), 2 * m - 1, 2 * m - 1);
}

// Builds a table of 256 products per distinct weight, so that a pass adds looked-up values instead
// of multiplying. With three side weights there are 4 tables and 7 taps, the two taps at the same
// distance sharing a table.
void GAUSSIAN_BLUR_EFFECT::setupProducts() {
    ENGINE_ROUTINE;
    // The old tables go first, so a failure cannot leave products of an earlier radius behind.
    products_.reset();
    tap_q_.reset();
    tap_b_.reset();
    tap_tables_.reset();
    linear_ = false;
    const std::int32_t n = viewSideCount();
    const std::int32_t taps = 2 * n + 1;
    products_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(n + 1) * 256]);
    tap_q_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(taps)]);
    tap_b_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(taps)]);
    tap_tables_.reset(new (std::nothrow) const std::int32_t*[static_cast<std::size_t>(taps)]);
    if (!products_ || !tap_q_ || !tap_b_ || !tap_tables_) {
        // A null products_ is the sign that there are no tables: performSeparable and viewProduct
        // both test it.
        products_.reset();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LUTS);
        return;
    }
    const auto at = [this](std::int32_t k) { return products_.get() + static_cast<std::ptrdiff_t>(k) * 256; };
    for (std::int32_t k = 0; k <= n; ++k)
        for (std::int32_t v = 0; v < 256; ++v) at(k)[v] = round4(v, weights_[k]);
    // The overflow guard of the 10-bit sums.
    std::int32_t u = at(0)[255];
    for (std::int32_t k = 1; k <= n; ++k) u += 2 * at(k)[255];
    if (u >= 1024) {
        // Half the excess, rounded up, since lowering a side table lowers the sum twice. A sum of
        // 1026 gives 2, which brings it down to 1022.
        auto remaining = static_cast<std::int32_t>(static_cast<float>((u - 1023) + 1) * 0.5f);
        // Taken from the outermost weights inward, where a change shows least; the centre is never
        // touched. A table too small to absorb the rest becomes 0 and hands the remainder on.
        for (std::int32_t k = n; k >= 1 && remaining > 0; --k) {
            std::int32_t* field = at(k);
            if (field[255] > remaining) {
                field[255] -= remaining;
                remaining = 0;
            } else {
                remaining -= field[255];
                field[255] = 0;
            }
            // The other entries are drawn again as a straight line to the lowered top, so the
            // table still rises with v. Entry 0 is 0 already.
            const float top = static_cast<float>(field[255]);
            for (std::int32_t v = 254; v >= 1; --v)
                field[v] = static_cast<std::int32_t>(static_cast<float>(v) * top * (1.0f / 255.0f));
        }
    }
    // What an opaque neighbourhood gives (the largest value of a phase).
    std::int32_t sum = at(0)[255];
    for (std::int32_t k = 1; k <= n; ++k) sum += 2 * at(k)[255];
    // Dropping the two fraction bits can leave an opaque neighbourhood below 255: a sum of 1018
    // gives 254. The method raiseOpaqueAlphas relies on this value.
    top_ = sum >> 2;
    // Per tap: weight |k|'s table, and its line when every weight has one.
    linear_ = true;
    // Turns the tap's place into its distance from the centre: with n = 2 the taps 0 to 4 use
    // tables 2, 1, 0, 1, 2. One table without a line sends the whole pass to the table rows, and
    // then tap_q_ and tap_b_ are not read.
    for (std::int32_t t = 0; t < taps; ++t) {
        const std::int32_t k = t < n ? n - t : t - n;
        tap_tables_[t] = at(k);
        if (linear_ && !gaussianLineOf(at(k), &tap_q_[t], &tap_b_[t])) linear_ = false;
    }
}

void GAUSSIAN_BLUR_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // The vector road prepares its super tile for the matrix of this pass
    // later (prepareIntegerKernel); until then it holds one pixel.
    if (!viewOwnTileBuffer()) setNeighborhood(LONG_POINT(0, 0), 1, 1);
    CONVOLUTION::initEffect(store, type);
    if (statusFailed()) return;
    // Made anew for each pass, from the radius and the scale factor then in force.
    updateWeights(viewRadius());
    if (statusFailed()) return;
    // The base has just prepared for one pixel, while updateWeights has set the full matrix; that
    // state no longer fits and is dropped.
    if (!viewOwnTileBuffer()) dropVectorState();
}

// The weights themselves stay. Until updateWeights runs again performSeparable does nothing,
// because it finds no products.
void GAUSSIAN_BLUR_EFFECT::releaseBuffers() {
    products_.reset();
    tap_q_.reset();
    tap_b_.reset();
    tap_tables_.reset();
    linear_ = false;
    CONVOLUTION::releaseBuffers();
}

// The vector road needs the whole square matrix. Each entry is the product of the weights for its
// row and column distance, so 16 weights become 31 x 31 entries, and their sum stays that of the
// one-dimensional kernel squared, about 1. Without weights there is nothing to prepare.
void GAUSSIAN_BLUR_EFFECT::prepareIntegerKernel() {
    ENGINE_ROUTINE;
    const std::int32_t m = weight_count_;
    if (m < 1 || !weights_) return;
    const std::int32_t size = 2 * m - 1;
    std::unique_ptr<float[]> kernel(new (std::nothrow) float[static_cast<std::size_t>(size) * size]);
    if (!kernel) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
        return;
    }
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c)
            kernel[static_cast<std::size_t>(r) * size + c] = weights_[std::abs(r - (m - 1))] * weights_[std::abs(c - (m - 1))];
    // The super tile for this matrix first: a matrix the tiles cannot hold
    // is refused there.
    prepareSuperTile();
    if (statusFailed()) return;
    setIntegerKernel(size, size, kernel.get());
}

void GAUSSIAN_BLUR_EFFECT::viewMargin(std::int16_t* margin) {
    *margin = static_cast<std::int16_t>((viewKernelSize() + 1) / 2);
}

// The radius is compared exactly, without a tolerance.
Boolean GAUSSIAN_BLUR_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const GAUSSIAN_BLUR_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID || o->viewRadius() != viewRadius()) return FALSE;
    return CONVOLUTION::isEquivalent(other);
}

// The weights and tables are not handed over here: the other effect makes its own from the radius
// in its initEffect. Copying to itself or to null does nothing.
void GAUSSIAN_BLUR_EFFECT::copyGaussianTo(GAUSSIAN_BLUR_EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    other->setRadius(viewRadius());
    other->setBodyInt32(SIZE_OFFSET, viewKernelSize());
    _copyTo(other);
}

// An effect of another class is left alone without a report.
void GAUSSIAN_BLUR_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<GAUSSIAN_BLUR_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID) return;
    copyGaussianTo(o);
}

// Radii of 2 and 6 at t = 0.25 give 3. Without a pair of key frames the radius stays as it was and
// the answer is FALSE. The weights follow at the next initEffect.
Boolean GAUSSIAN_BLUR_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const GAUSSIAN_BLUR_EFFECT* a = nullptr;
    const GAUSSIAN_BLUR_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const float r1 = a->viewRadius(), r2 = b->viewRadius();
    setRadius(r1 + (r2 - r1) * t);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The separable pass

void GAUSSIAN_BLUR_EFFECT::readPreviousPixels(const BBOX& box, std::uint8_t* buffer) {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    if (!store || box.isEmpty()) return;
    const Otype type = viewPixelType();
    const BBOX picture_box = toPicturePixels(box);
    // Starts as an empty range, so the loops do not run if no tiles are found.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(picture_box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            store->viewPreviousTile(r, c, &tile);
            if (statusFailed()) return;
            tile->copyToBuffer(type, picture_box, buffer, FALSE);
            // The tile must be given back on this way out too; the separate call is for release
            // while a failure is pending.
            if (statusFailed()) return store->releaseTileAfterFailure(tile);
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

// Rounding alone would make an opaque picture slightly transparent: with top_ at 254, an alpha of
// 254 becomes 255 again. It runs after each phase, so the second one starts from full alphas.
// Pixels of one byte have no alpha and are skipped.
void GAUSSIAN_BLUR_EFFECT::raiseOpaqueAlphas(std::uint8_t* pixels, std::int32_t count) const noexcept {
    const std::int32_t bpp = viewBytesPerPixel();
    if (bpp < 2 || top_ >= 255) return;
    const auto top = static_cast<std::uint8_t>(top_);
    for (std::int32_t i = 0; i < count; ++i, pixels += bpp)
        if (pixels[0] == top) pixels[0] = 255;
}

// For each output row the source is first filtered down its columns into line, and line is then
// filtered along itself into output. Two runs of 2n + 1 taps replace a square of (2n + 1) * (2n +
// 1). The three buffers belong to performSeparable and must hold its largest block.
void GAUSSIAN_BLUR_EFFECT::blurBlock(const BBOX& block, const BBOX& store_box, std::uint8_t* source,
                                     std::uint8_t* line, std::uint8_t* output) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewSideCount();
    const std::int32_t taps = 2 * n + 1;
    const std::int32_t bpp = viewBytesPerPixel();
    // The source the block's neighbourhoods reach, inside the store.
    const BBOX read(std::max(block.top - n, store_box.top), std::max(block.left - n, store_box.left),
                    std::min(block.right + n, store_box.right), std::min(block.bottom + n, store_box.bottom));
    readPreviousPixels(read, source);
    if (statusFailed()) return;
    const std::ptrdiff_t source_stride = static_cast<std::ptrdiff_t>(read.viewWidth()) * bpp;
    // The line holds the columns block.left - n .. block.right + n: those
    // inside the store filtered down their columns, the others repeating
    // the store's first or last column.
    const std::int32_t line_pixels = block.viewWidth() + 2 * n;
    // The number of line columns that lie left of the store. For a block at the store's left edge
    // with n = 3 it is 3; for a block at least n columns inside it is 0.
    const std::int32_t inner = read.left - (block.left - n);
    const std::int32_t inner_end = inner + read.viewWidth();  // one past
    const std::ptrdiff_t output_stride = static_cast<std::ptrdiff_t>(block.viewWidth()) * bpp;
    std::unique_ptr<const std::uint8_t*[]> taps_at(new (std::nothrow) const std::uint8_t*[static_cast<std::size_t>(taps)]);
    if (!taps_at) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PASS);
        return;
    }
    const std::int32_t* const* tables = tap_tables_.get();
    for (std::int32_t y = block.top; y <= block.bottom; ++y) {
        for (std::int32_t t = 0; t < taps; ++t) {
            // Rows beyond the store repeat its edge row. In the top row with n = 3 the seven taps
            // read rows 0, 0, 0, 0, 1, 2 and 3. Subtracting read.top turns the store row into a
            // row of the buffer.
            const std::int32_t row = std::clamp(y + t - n, store_box.top, store_box.bottom) - read.top;
            taps_at[t] = source + row * source_stride;
        }
        std::uint8_t* middle = line + static_cast<std::ptrdiff_t>(inner) * bpp;
        if (linear_) {
            gaussianLinearRow(taps_at.get(), tap_q_.get(), tap_b_.get(), taps, middle, static_cast<std::size_t>(source_stride));
        } else {
            gaussianTableRow(taps_at.get(), tables, taps, middle, static_cast<std::size_t>(source_stride));
        }
        // Must come before the edge pixels are repeated, so that the copies carry the raised
        // alphas as well.
        raiseOpaqueAlphas(middle, read.viewWidth());
        for (std::int32_t p = 0; p < inner; ++p)
            std::memcpy(line + static_cast<std::ptrdiff_t>(p) * bpp, middle, static_cast<std::size_t>(bpp));
        const std::uint8_t* last = line + static_cast<std::ptrdiff_t>(inner_end - 1) * bpp;
        for (std::int32_t p = inner_end; p < line_pixels; ++p)
            std::memcpy(line + static_cast<std::ptrdiff_t>(p) * bpp, last, static_cast<std::size_t>(bpp));
        // The same row routines serve the second direction: each tap now points into the one line,
        // a pixel further on than the tap before. The middle tap n starts at line pixel n, which
        // is column block.left.
        for (std::int32_t t = 0; t < taps; ++t) taps_at[t] = line + static_cast<std::ptrdiff_t>(t) * bpp;
        std::uint8_t* out = output + (y - block.top) * output_stride;
        if (linear_) {
            gaussianLinearRow(taps_at.get(), tap_q_.get(), tap_b_.get(), taps, out, static_cast<std::size_t>(output_stride));
        } else {
            gaussianTableRow(taps_at.get(), tables, taps, out, static_cast<std::size_t>(output_stride));
        }
        raiseOpaqueAlphas(out, block.viewWidth());
    }
    writeResult(reinterpret_cast<char*>(output), toPicturePixels(block), EFFECT_WRITE_COPY);
}

// Runs the blur block by block over the part of the region inside the store. A kernel without side
// weights would change nothing, so n below 1 returns at once.
void GAUSSIAN_BLUR_EFFECT::performSeparable() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    const std::int32_t n = viewSideCount();
    if (!store || bpp <= 0 || n < 1 || !products_) return;
    const BBOX store_box = viewStoreBox();
    BBOX area;
    viewRegion().intersect(store_box, area);
    if (area.isEmpty()) return;
    const std::int32_t block_columns = std::min(area.viewWidth(), BLOCK_COLUMNS);
    // With n = 10 a block has up to 64 rows; with n = 100 it has up to 200, for which at most 400
    // are read. A fixed 64 rows would read 264 to make 64.
    const std::int32_t block_rows = std::min(area.viewHeight(), std::max(BLOCK_ROWS, 2 * n));
    // Sized once for the largest block with its full border; blocks at the edges of the area use
    // less.
    const auto source_bytes =
        static_cast<std::size_t>(block_columns + 2 * n) * static_cast<std::size_t>(block_rows + 2 * n) * bpp;
    const auto line_bytes = static_cast<std::size_t>(block_columns + 2 * n) * bpp;
    const auto output_bytes = static_cast<std::size_t>(block_columns) * static_cast<std::size_t>(block_rows) * bpp;
    std::unique_ptr<std::uint8_t[]> source(new (std::nothrow) std::uint8_t[source_bytes]);
    std::unique_ptr<std::uint8_t[]> line(new (std::nothrow) std::uint8_t[line_bytes]);
    std::unique_ptr<std::uint8_t[]> output(new (std::nothrow) std::uint8_t[output_bytes]);
    if (!source || !line || !output) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PASS);
        return;
    }
    // Division rounded up: a width of 5000 makes 3 blocks of at most 2048 columns.
    const std::int32_t across = (area.viewWidth() - 1) / block_columns + 1;
    const std::int32_t down = (area.viewHeight() - 1) / block_rows + 1;
    const std::int32_t total = across * down;
    // A worker's run (into a sink) reports no progress: the pass does.
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    if (session) session->progressBegin();
    std::int32_t done = 0;
    for (std::int32_t top = area.top; top <= area.bottom && !statusFailed(); top += block_rows) {
        for (std::int32_t left = area.left; left <= area.right && !statusFailed(); left += block_columns) {
            if (session) session->progressReportCount(++done, total);
            // The progress report can itself set a failure, so the status is tested again before
            // the block is done.
            if (statusFailed()) break;
            const BBOX block(top, left, std::min(left + block_columns - 1, area.right),
                             std::min(top + block_rows - 1, area.bottom));
            blurBlock(block, store_box, source.get(), line.get(), output.get());
        }
    }
    if (session && !statusFailed()) session->progressEnd();
}

// ---------------------------------------------------------------------------
// GAUSSIAN_BLUR_OP

GAUSSIAN_BLUR_OP::GAUSSIAN_BLUR_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {}

// Null without an effect or with one of another class; the methods below test for it.
GAUSSIAN_BLUR_EFFECT* GAUSSIAN_BLUR_OP::viewGaussianEffect() const noexcept {
    return dynamic_cast<GAUSSIAN_BLUR_EFFECT*>(viewEffect());
}

// Either pointer may be null when the caller does not want that value. Without an effect the
// radius is given as 0.
void GAUSSIAN_BLUR_OP::viewParameters(GEOM_INTERP** interp, float* radius) const {
    if (interp) *interp = viewBrush();
    const GAUSSIAN_BLUR_EFFECT* effect = viewGaussianEffect();
    if (radius) *radius = effect ? effect->viewRadius() : 0.0f;
}

void GAUSSIAN_BLUR_OP::setRadius(float radius) {
    if (GAUSSIAN_BLUR_EFFECT* effect = viewGaussianEffect()) effect->setRadius(radius);
}

// Doubles the radius, so 3 becomes 6; without an effect nothing happens.
void GAUSSIAN_BLUR_OP::scaleEffectForScaleBy() {
    if (GAUSSIAN_BLUR_EFFECT* effect = viewGaussianEffect()) setRadius(effect->viewRadius() * 2.0f);
}

// A blur has one radius for both directions, so it is scaled by the mean of the two factors: 2 and
// 1 turn a radius of 4 into 6.
void GAUSSIAN_BLUR_OP::scaleEffectBy(float x_factor, float y_factor) {
    GAUSSIAN_BLUR_EFFECT* effect = viewGaussianEffect();
    if (!effect) return;
    const float dx = x_factor - 1.0f, dy = y_factor - 1.0f;
    // Factors within about a thousandth of 1 leave the radius exactly as it was, without the
    // limits below being applied.
    if (!(dx > 0.001f || dx < -0.001f || dy > 0.001f || dy < -0.001f)) return;
    float radius = (x_factor + y_factor) * effect->viewRadius() * 0.5f;
    if (radius < RADIUS_LOW) radius = RADIUS_LOW;
    if (radius > RADIUS_HIGH) radius = RADIUS_HIGH;
    effect->setRadius(radius);
}

// The effect and the operation are both registered for loading, then paired in the catalogue; the
// cached object is the operation.
void registerGaussianBlurClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<GAUSSIAN_BLUR_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<GAUSSIAN_BLUR_OP>();
    registerEffectPairOf<GAUSSIAN_BLUR_OP, GAUSSIAN_BLUR_EFFECT>();
    registerCachedObject(GETTER, makeCachedObject<GAUSSIAN_BLUR_OP>);
}
