// CONVOLUTION (the rules are in the header).
#include "engine/effects/area/convolution.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/super_tile.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Convolves pixels with a weight matrix along two roads. Pixel vectors use integer weights scaled
// by 65536, a table of ready products and a ring of source lines; whole areas are read tile by
// tile into a window, handed to convolveTile and written back. The own-tile-buffer flag picks
// which kind of kernel setKernel stores, so it has to be right before that call. The vector road
// needs kernel, super tile and tables in that order, and vector_ready_ records that they are in
// place until releaseBuffers drops them. Failures travel through the status stack, which is why
// calls that can fail are followed by statusFailed().
constexpr const char* LOC_SET_KERNEL = "CONVOLUTION::setKernel( )";
constexpr const char* LOC_SETUP = "CONVOLUTION::__initConvolutionSetup( )";
constexpr const char* LOC_LUT = "CONVOLUTION::___computeLUT( )";
constexpr const char* LOC_DUPLICATE = "CONVOLUTION::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_COPY = "CONVOLUTION::_copyTo( CONVOLUTION *convolution_ptr )";

}  // namespace

CONVOLUTION::CONVOLUTION(const ImplConstr& ic) : AREA_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONVOLUTION::~CONVOLUTION() = default;

// ---------------------------------------------------------------------------
// Kernels

void CONVOLUTION::setKernel(std::int32_t width, std::int32_t height, const LONG_POINT& hotspot, float* weights) {
    ENGINE_ROUTINE;
    // The hotspot is an index into the matrix, so a width of 3 accepts 0 to 2 and a width of 0
    // accepts nothing. A refused hotspot leaves the stored kernel as it was.
    if (hotspot.x < 0 || hotspot.x > width - 1) {
        reportError(CONVOLUTION_BAD_HOTSPOT, "hotspot_x is out of range.", LOC_SET_KERNEL);
        return;
    }
    if (hotspot.y < 0 || hotspot.y > height - 1) {
        reportError(CONVOLUTION_BAD_HOTSPOT, "hotspot_y is out of range.", LOC_SET_KERNEL);
        return;
    }
    if (viewOwnTileBuffer()) {
        setFloatKernel(weights, width * height);
    } else {
        // This branch may rescale the caller's weights in place; the float branch only reads them.
        setIntegerKernel(width, height, weights);
    }
}

// Drops the old weights first, so an empty, null or failed call leaves no float kernel and a count
// of 0, which convolvePixel answers by writing nothing.
void CONVOLUTION::setFloatKernel(const float* weights, std::int32_t count) {
    ENGINE_ROUTINE;
    float_kernel_.reset();
    float_count_ = 0;
    if (count <= 0 || !weights) return;
    float_kernel_.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]);
    if (!float_kernel_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_KERNEL);
        return;
    }
    std::memcpy(float_kernel_.get(), weights, sizeof(float) * static_cast<std::size_t>(count));
    // Set only after the copy, so a count above 0 implies a filled array.
    float_count_ = count;
}

// Turns the weights into integers scaled by 65536, after bringing a sum above 1 down to 1. Nine
// weights of 1 sum to 9, become 1/9 each and are stored as 7282.
void CONVOLUTION::setIntegerKernel(std::int32_t width, std::int32_t height, float* weights) {
    ENGINE_ROUTINE;
    integer_kernel_.reset();
    const std::int32_t count = width * height;
    std::unique_ptr<LONG_ARRAY> kernel(new (std::nothrow) LONG_ARRAY(count));
    if (!kernel || kernel->viewCount() != count || (count > 0 && !kernel->viewData())) {
        // A failure already on the status stack is kept as the cause instead of being covered by a
        // second report.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_KERNEL);
        return;
    }
    float sum = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) sum += weights[i];
    // The margin leaves kernels alone whose sum passes 1 only by float rounding. Sums of zero or
    // below are not divided either, so there is no division by zero.
    if (sum > 1.001f && count > 0) {
        for (std::int32_t i = 0; i < count; ++i) weights[i] /= sum;
    }
    std::int32_t* out = kernel->viewData();
    for (std::int32_t i = 0; i < count; ++i) out[i] = static_cast<std::int32_t>(weights[i] * 65536.0f + 0.5f);
    // The member was cleared at the start and is filled only here, so an allocation failure leaves
    // no half-built kernel.
    integer_kernel_ = std::move(kernel);
}

void CONVOLUTION::viewKernelValues(std::int32_t** values) {
    *values = integer_kernel_ ? integer_kernel_->viewData() : nullptr;
}

// Copies the inherited parameters first, then the integer weights into an array of their own. When
// this effect has no integer weights, this step leaves the other's as they are.
void CONVOLUTION::_copyTo(CONVOLUTION* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    AREA_EFFECT::copyParametersTo(other);
    if (statusFailed() || !integer_kernel_) return;
    std::unique_ptr<LONG_ARRAY> copy(new (std::nothrow) LONG_ARRAY(integer_kernel_.get()));
    if (!copy || copy->viewCount() != integer_kernel_->viewCount()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY);
        return;
    }
    // Handed over only once complete; a failed copy leaves the other effect with its earlier
    // weights.
    other->integer_kernel_ = std::move(copy);
}

void CONVOLUTION::copyParametersTo(EFFECT* other) {
    if (auto* o = dynamic_cast<CONVOLUTION*>(other)) _copyTo(o);
}

void CONVOLUTION::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) CONVOLUTION;
    if (!made || statusFailed()) {
        if (made) {
            openLevel();
            delete made;
        }
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    _copyTo(made);
    // The caller's pointer is written only after this test, so on failure it keeps its old value
    // and the new effect is deleted here.
    if (statusFailed()) {
        delete made;
        return;
    }
    *copy = made;
}

Boolean CONVOLUTION::isEquivalent(const EFFECT* other) {
    if (!integer_kernel_) return TRUE;
    const auto* o = dynamic_cast<const CONVOLUTION*>(other);
    if (!o || !o->integer_kernel_) return FALSE;
    const std::int32_t n = viewMatrixCount();
    // Both arrays must hold at least the matrix count, otherwise the comparison below would read
    // past the shorter one. Weights beyond the matrix count play no part.
    if (n > integer_kernel_->viewCount() || n > o->integer_kernel_->viewCount()) return FALSE;
    const std::int32_t* a = integer_kernel_->viewData();
    const std::int32_t* b = o->integer_kernel_->viewData();
    return n <= 0 || std::equal(a, a + n, b) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// A pass

void CONVOLUTION::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // Cleared before anything can fail, so a broken start leaves the flag down and
    // ensureVectorState builds the state again.
    vector_ready_ = false;
    AREA_EFFECT::initEffect(store, type);
    // With an own tile buffer the weights are float and the product table has no use, so the
    // vector setup is left out.
    if (statusFailed() || viewOwnTileBuffer()) return;
    initConvolutionSetup();
    if (statusFailed()) return;
    vector_ready_ = true;
}

void CONVOLUTION::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    BBOX store_box;
    if (PIX_STORE* store = viewSourceStore()) store->viewBBox(&store_box);
    BBOX clipped;
    box.intersect(store_box, clipped);
    // The base class gets the box as given; only convolution_box_ is cut to the source store and
    // converted to store pixels.
    AREA_EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    convolution_box_ = toStorePixels(clipped);
}

void CONVOLUTION::releaseBuffers() {
    freeVectorTables();
    vector_ready_ = false;
    // Without the keep flag the next vector pass starts with no integer weights; ensureVectorState
    // calls prepareIntegerKernel before it builds the tables.
    if (!keep_integer_kernel_) integer_kernel_.reset();
    AREA_EFFECT::releaseBuffers();
}

void CONVOLUTION::freeVectorTables() noexcept {
    values_.reset();
    sums_.reset();
    line_.reset();
    products_.reset();
    // Goes back to 0 together with the table, since it is both the row length and the upper limit
    // for indexing products_.
    product_rows_ = 0;
}

// Allocates the ring of source values, the sums and one incoming line, then builds the product
// table. A matrix 3 wide and 5 high with 4 channels takes 60, 4 and 20 integers.
void CONVOLUTION::initConvolutionSetup() {
    ENGINE_ROUTINE;
    freeVectorTables();
    const Otype type = viewPixelType();
    // The range test keeps a type without an entry from indexing the channel table; it counts as 0
    // channels and ends the setup.
    const std::int32_t channels = type > 0 && type < PIX_CONVERTER_TYPES ? pixChannelCount[type] : 0;
    const std::int32_t count = viewMatrixCount();
    // An incoming line is a matrix column when walking along a row and a matrix row otherwise, so
    // the buffer has room for the longer side.
    const std::int32_t line = std::max(viewMatrixWidth(), viewMatrixHeight());
    if (channels <= 0 || count <= 0) return;
    values_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(count) * channels]);
    sums_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(channels)]);
    line_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(line) * channels]);
    if (!values_ || !sums_ || !line_) {
        // All three or none: a partial set is freed before the report.
        freeVectorTables();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SETUP);
        return;
    }
    computeLookUpTable();
}

// Multiplies every possible channel value by each weight in advance, so the inner loop of
// convolveVector only looks up and adds. With a greatest value of 255 and a 3 x 3 matrix the table
// has 9 rows of 256; weight 7282 at value 200 holds 1456400.
void CONVOLUTION::computeLookUpTable() {
    ENGINE_ROUTINE;
    products_.reset();
    product_rows_ = 0;
    // No table is a valid outcome: convolveVector then passes the source pixel through unchanged.
    if (!integer_kernel_) return;
    const std::int32_t count = std::min(viewMatrixCount(), integer_kernel_->viewCount());
    const std::int32_t rows = std::max(viewMaxValue(), 0) + 1;
    products_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(rows) * std::max(count, 1)]);
    if (!products_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LUT);
        return;
    }
    // Element k's products of every value: v x weight k.
    const std::int32_t* weights = integer_kernel_->viewData();
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t* row = products_.get() + static_cast<std::ptrdiff_t>(k) * rows;
        for (std::int32_t v = 0; v < rows; ++v) row[v] = v * weights[k];
    }
    product_rows_ = rows;
}

// Builds the vector state on demand. The integer kernel comes first because the product table is
// computed from it, and the flag rises only after the last step, so a failure anywhere is tried
// again on the next call.
void CONVOLUTION::ensureVectorState() {
    ENGINE_ROUTINE;
    if (vector_ready_) return;
    prepareIntegerKernel();
    if (statusFailed()) return;
    if (!isSuperTileReady()) prepareSuperTile();
    if (statusFailed()) return;
    initConvolutionSetup();
    if (statusFailed()) return;
    vector_ready_ = true;
}

void CONVOLUTION::setTile(TILE* tile) {
    ENGINE_ROUTINE;
    ensureVectorState();
    if (statusFailed()) return;
    AREA_EFFECT::setTile(tile);
}

// ---------------------------------------------------------------------------
// The pixel-vector road

void CONVOLUTION::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    if (!vector_ready_) {
        ensureVectorState();
        if (statusFailed()) return;
        // The state was just built after the tile had been chosen, so the current tile is given to
        // the base class once more. Calling the base directly avoids another pass through
        // ensureVectorState.
        if (TILE* tile = viewTile()) AREA_EFFECT::setTile(tile);
        if (statusFailed()) return;
    }
    const BBOX store_box = viewStoreBox();
    // The loop moves the list's cursor; push and pop give the caller its position back, also when
    // a vector fails, as nothing returns in between.
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        convolveVector(v, store_box);
    }
    list->popCursor();
}

// Filters one vector while holding the matrix's neighbourhood in values_ as a ring of lines.
// Moving on by one pixel loads one new line in place of the oldest, so a 5 x 5 matrix reads 5
// source pixels per step instead of 25.
void CONVOLUTION::convolveVector(PIX_VEC* vector, const BBOX& store_box) {
    ENGINE_ROUTINE;
    const Otype kind = vector->viewKind();
    const std::int32_t n = vector->viewCount();
    // The count is tested only for the kinds in this range; another kind goes on and is handled as
    // a single pixel.
    if (n <= 0 && kind >= PIX_VEC_PIXEL && kind <= PIX_VEC_COLUMN_COPY) return;
    SUPER_TILE* super = viewSuperTile();
    if (!super) return;
    std::int32_t further = 0;
    // Must come before the loop: it receives the ring's storage, and the first pixel is computed
    // from it before loadNextLine is ever called.
    super->initForPixVec(vector, &further, values_.get(), FALSE);
    if (statusFailed()) return;
    const Otype type = viewPixelType();
    const std::int32_t channels = pixChannelCount[type];
    const std::int32_t mw = viewMatrixWidth(), mh = viewMatrixHeight();
    const std::int32_t hx = viewHotspot().x, hy = viewHotspot().y;
    const std::int32_t max_value = viewMaxValue();
    // Rows walk columns of the matrix in, columns and single pixels rows.
    const bool row_walk = (kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY) && n >= 2;
    const bool column_walk = (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) && n >= 2;
    const std::int32_t lines = row_walk ? mw : mh;         // lines held
    const std::int32_t line_length = row_walk ? mh : mw;  // values a line
    const std::int32_t line_ints = line_length * channels;
    // Vector positions are divided down by the scale factor so they can be compared with the store
    // box: at scale 2, x = 11 becomes 5. The lower limit of 1 rules out dividing by zero.
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const std::int32_t x0 = vector->viewX() / s, y0 = vector->viewY() / s;
    const bool filter_border = viewBorderFilter() != FALSE;
    const bool filter_alpha = viewAlphaFilter() != FALSE;
    const std::int32_t* products = products_.get();
    const std::int32_t rows = product_rows_;
    const IntToPixFn pack = alphaIntToPixCell(type, type);
    // The effect's black pixel serves as the packing buffer here, so its contents are overwritten.
    std::uint8_t* scratch = viewBlackPixel();
    std::int32_t* sums = sums_.get();
    std::int32_t* values = values_.get();
    // Room for 8 channels; a pixel type with more would write past it.
    std::int32_t out[8] = {};
    const bool same_type = vector->viewPixelType() == type;
    const std::int32_t bpp = pixBytesPerPixel[type];
    std::int32_t first = 0;  // the ring's oldest line
    const std::int32_t pixels = row_walk || column_walk ? n : 1;
    for (std::int32_t i = 0; i < pixels && !statusFailed(); ++i) {
        const std::int32_t x = x0 + (row_walk ? i : 0), y = y0 + (column_walk ? i : 0);
        // The source pixel under the hotspot.
        const std::int32_t* centre = row_walk
                                         ? values + static_cast<std::ptrdiff_t>((first + hx) % lines) * line_ints + hy * channels
                                         : values + static_cast<std::ptrdiff_t>((first + hy) % lines) * line_ints + hx * channels;
        // True where the matrix would reach over the store's edge. With a 3 x 3 matrix, hotspot 1,
        // 1 and store columns 0 to 99, columns 0 and 99 are border and 1 to 98 are not.
        const bool at_border = x < store_box.left + hx || x > store_box.right - hx || y < store_box.top + hy ||
                               y > store_box.bottom - hy;
        // Border pixels keep their source value unless border filtering is on.
        if (!products || (!filter_border && at_border)) {
            for (std::int32_t c = 0; c < channels; ++c) out[c] = centre[c];
        } else {
            for (std::int32_t c = 0; c < channels; ++c) sums[c] = 0;
            for (std::int32_t l = 0; l < lines; ++l) {
                // Counts from the oldest line: with 3 lines and first = 2, the slots are visited
                // as 2, 0, 1, so line l always meets the matrix column or row it belongs to.
                const std::int32_t* line = values + static_cast<std::ptrdiff_t>((first + l) % lines) * line_ints;
                for (std::int32_t e = 0; e < line_length; ++e) {
                    // Element (row, column) of the kernel.
                    const std::int32_t k = row_walk ? e * mw + l : l * mw + e;
                    // One table row per weight. The value is clamped before the look-up because
                    // one outside 0 to rows - 1 would land in another weight's row.
                    const std::int32_t* table = products + static_cast<std::ptrdiff_t>(k) * rows;
                    const std::int32_t* value = line + e * channels;
                    for (std::int32_t c = 0; c < channels; ++c)
                        sums[c] += table[std::clamp(value[c], 0, rows - 1)];
                }
            }
            if (filter_alpha) {
                // The shift takes the factor 65536 of the weights out again; negative sums become
                // 0 beforehand.
                out[0] = sums[0] < 0 ? 0 : std::min(sums[0] >> 16, max_value);
            } else {
                // With alpha filtering off the source alpha is kept, and it also becomes the limit
                // for the colours below.
                out[0] = centre[0];
            }
            // Colours are held to the resulting alpha, the rule for premultiplied pixels: a colour
            // of 120 under alpha 100 is stored as 100.
            for (std::int32_t c = 1; c < channels; ++c) out[c] = sums[c] < 0 ? 0 : std::min(sums[c] >> 16, out[0]);
        }
        if (!pack || !scratch) return;
        pack(scratch, out);
        // A vector of the work type takes the pixel as it is (the picture
        // composites it through its own mask afterwards); another type
        // through the kernels' load.
        if (same_type) {
            std::memcpy(vector->pixelAt(i), scratch, static_cast<std::size_t>(bpp));
        } else {
            vector->storePixelFrom(i, type, scratch);
            if (statusFailed()) return;
        }
        // Nothing is loaded after the last pixel, as no further pixel would use that line.
        if (i + 1 < pixels) {
            // The incoming line takes the oldest line's place.
            super->loadNextLine(line_.get());
            if (statusFailed()) return;
            std::memcpy(values + static_cast<std::ptrdiff_t>(first) * line_ints, line_.get(),
                        sizeof(std::int32_t) * static_cast<std::size_t>(line_ints));
            // The slot just filled is now the newest and its neighbour the oldest: with 3 lines,
            // first runs 0, 1, 2, 0.
            first = (first + 1) % lines;
        }
    }
}

// ---------------------------------------------------------------------------
// The whole-area road

void CONVOLUTION::convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) {
    const std::int32_t bpp = viewBytesPerPixel();
    const std::int32_t mw = viewMatrixWidth(), mh = viewMatrixHeight();
    const float* kernel = float_kernel_.get();
    // A missing or too short kernel leaves the output pixel untouched, instead of reading weights
    // past the end.
    if (!kernel || float_count_ < mw * mh) return;
    const std::ptrdiff_t stride = viewWindowStride();
    // Starts at byte 1, so byte 0, the alpha, is neither filtered nor written here.
    for (std::int32_t c = 1; c < bpp; ++c) {
        long double sum = 0.0L;
        for (std::int32_t r = 0; r < mh; ++r) {
            const std::uint8_t* row = window + r * stride + c;
            const float* weights = kernel + static_cast<std::ptrdiff_t>(r) * mw;
            for (std::int32_t k = 0; k < mw; ++k) sum += static_cast<long double>(row[k * bpp]) * weights[k];
        }
        // Held to 0 to 255 and then cut, not rounded: 99.9 gives 99.
        pixel[c] = sum < 0.0L ? 0 : sum > 255.0L ? 255 : static_cast<std::uint8_t>(sum);
    }
}

// Computes nothing. FALSE makes _perform go on to the next tile without writing this one.
Boolean CONVOLUTION::convolveTile(std::uint8_t*, std::uint8_t*, const BBOX&) { return FALSE; }

// Fills the window's parts outside the store with the nearest edge pixels, so that filtering near
// an edge reads repeated pixels instead of zeros. Rows are filled before columns; the column step
// then also runs over the new rows, and the corners get the store's corner pixel.
void CONVOLUTION::replicateBorders(std::uint8_t* window, const BBOX& store_box, const BBOX& output_box) const {
    const BBOX& wb = viewWindowBox();
    const std::int32_t bpp = viewBytesPerPixel();
    const std::ptrdiff_t stride = viewWindowStride();
    const std::int32_t rows = wb.viewHeight(), columns = wb.viewWidth();
    // Window rows and columns inside the store.
    const std::int32_t r0 = std::max(store_box.top - wb.top, 0);
    // The boxes include their last row and column, hence rows - 1. With a window top of -1 and a
    // store top of 0, r0 is 1 and window row 0 becomes a copy of row 1.
    const std::int32_t r1 = std::min(store_box.bottom - wb.top, rows - 1);
    const std::int32_t c0 = std::max(store_box.left - wb.left, 0);
    const std::int32_t c1 = std::min(store_box.right - wb.left, columns - 1);
    // Without overlap there is no edge pixel to repeat.
    if (r1 < r0 || c1 < c0) return;
    for (std::int32_t r = 0; r < r0; ++r) std::memcpy(window + r * stride, window + r0 * stride, static_cast<std::size_t>(stride));
    // Below: as far as the last output row's neighbourhood reaches.
    const std::int32_t below = std::min(rows - 1, output_box.bottom - wb.top + viewMatrixHeight() - 1 - viewHotspot().y);
    for (std::int32_t r = r1 + 1; r <= below; ++r)
        std::memcpy(window + r * stride, window + r1 * stride, static_cast<std::size_t>(stride));
    if (c0 == 0 && c1 == columns - 1) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = window + r * stride;
        for (std::int32_t c = 0; c < c0; ++c) std::memcpy(row + c * bpp, row + c0 * bpp, static_cast<std::size_t>(bpp));
        for (std::int32_t c = c1 + 1; c < columns; ++c)
            std::memcpy(row + c * bpp, row + c1 * bpp, static_cast<std::size_t>(bpp));
    }
}

namespace {

// Colours divided by their alpha: c := trunc(c x (255 / a) + 0.5) where a
// is neither 0 nor 255 (held to 255).
void unpremultiply(std::uint8_t* pixels, std::size_t count, std::int32_t bpp) {
    for (std::size_t i = 0; i < count; ++i, pixels += bpp) {
        const std::int32_t a = pixels[0];
        // Alpha 0 would divide by zero, and at 255 the factor is 1 and changes nothing.
        if (a == 0 || a == 255) continue;
        const float f = 255.0f / static_cast<float>(a);
        for (std::int32_t c = 1; c < bpp; ++c) {
            // With alpha 128, a colour of 64 becomes 64 x 1.992 + 0.5 = 128; premultiply brings
            // 128 back to 64.
            const auto v = static_cast<std::int32_t>(static_cast<float>(pixels[c]) * f + 0.5f);
            // A colour above its alpha would pass 255 and wrap in the byte: 120 under alpha 100
            // gives 306 and is held to 255.
            pixels[c] = static_cast<std::uint8_t>(std::min(v, 255));
        }
    }
}

// Colours multiplied by their alpha: c := min(a, trunc(c x (a x (1/255)) +
// 0.5)) where a is not 255.
void premultiply(std::uint8_t* pixels, std::int32_t rows, std::int32_t columns, std::ptrdiff_t stride,
                 std::int32_t bpp) {
    const float inverse = 1.0f / 255.0f;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* p = pixels + r * stride;
        for (std::int32_t x = 0; x < columns; ++x, p += bpp) {
            const std::int32_t a = p[0];
            // Alpha 0 is not skipped here: its factor of 0 clears whatever colour the filter left
            // in a fully transparent pixel.
            if (a == 255) continue;
            const float g = static_cast<float>(a) * inverse;
            for (std::int32_t c = 1; c < bpp; ++c) {
                const auto v = static_cast<std::int32_t>(static_cast<float>(p[c]) * g + 0.5f);
                p[c] = static_cast<std::uint8_t>(std::min(a, v));
            }
        }
    }
}

}  // namespace

// Runs the whole-area road: for each tile it reads the source window, fills the edges, lets
// convolveTile compute the result and writes it. A separable effect goes to performSeparable
// instead, or does nothing when its matrix is one column wide.
void CONVOLUTION::_perform() {
    ENGINE_ROUTINE;
    if (separable_) {
        if (viewMatrixWidth() == 1) return;
        performSeparable();
        return;
    }
    PIX_STORE* store = viewSourceStore();
    const Otype type = viewPixelType();
    const std::int32_t bpp = viewBytesPerPixel();
    std::uint8_t* output = viewOutputBuffer();
    if (!store || bpp <= 0 || !output || viewRegion().isEmpty()) return;
    const BBOX store_box = viewStoreBox();
    const BBOX& region = viewRegion();
    // A copy, not a reference: moveToTile changes the current window box, while the buffer keeps
    // the size taken from this one and serves every tile.
    const BBOX first_window = viewWindowBox();
    char* buffer = nullptr;
    store->createPixelBuffer(type, toPicturePixels(first_window), &buffer);
    if (statusFailed() || !buffer) return;
    auto* window = reinterpret_cast<std::uint8_t*>(buffer);
    const std::size_t window_bytes = static_cast<std::size_t>(viewWindowStride()) * first_window.viewHeight();
    const std::int32_t tile_rows = viewTileRows(), tile_columns = viewTileColumns();
    const std::int32_t total = tile_rows * tile_columns;
    const std::int32_t hx = viewHotspot().x, hy = viewHotspot().y;
    // The matrix's reach right of and below the hotspot: a width of 4 with the hotspot at 1 gives
    // 2.
    const std::int32_t ex = viewMatrixWidth() - hx - 1, ey = viewMatrixHeight() - hy - 1;
    const std::ptrdiff_t tile_stride = viewTileStride();
    // A worker's run (into a sink) reports no progress: the pass does.
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    if (session) session->progressBegin();
    std::int32_t done = 0;
    for (std::int32_t row = 0; row < tile_rows && !statusFailed(); ++row) {
        for (std::int32_t column = 0; column < tile_columns && !statusFailed(); ++column) {
            // Has to come before the window and tile boxes are read, as both follow the current
            // tile.
            moveToTile(row, column);
            // Counted before the tests that skip a tile, so skipped tiles advance the progress
            // too. The call may leave a failed status, which is checked before any work on the
            // tile.
            if (session) session->progressReportCount(++done, total);
            if (statusFailed()) break;
            const BBOX& wb = viewWindowBox();
            if (!wb.meets(store_box)) continue;
            // The pixels computed: the tile's part of the region (its
            // top-left is the tile's); the source read: theirs grown by the
            // matrix, inside the store.
            BBOX output_box;
            viewTileBox().intersect(region, output_box);
            if (output_box.isEmpty()) continue;
            // Output columns 10 to 19 with a matrix 5 wide and the hotspot at 2 need source
            // columns 8 to 21.
            const BBOX needed(output_box.top - hy, output_box.left - hx, output_box.right + ex, output_box.bottom + ey);
            BBOX inside;
            needed.intersect(store_box, inside);
            // A window not read whole starts as zeros (its parts that no
            // replication reaches are never read).
            if (!(inside == wb)) std::memset(window, 0, window_bytes);
            readWindow(store, inside, window);
            if (statusFailed()) break;
            // Edges are filled only when the needed source reaches outside the store.
            if (!(inside == needed)) replicateBorders(window, store_box, output_box);
            // Done after the edge fill, so repeated pixels are divided as well, and before
            // filtering, so that colours are weighted without their alpha.
            if (isPremultiplied() && bpp > 1) unpremultiply(window, window_bytes / static_cast<std::size_t>(bpp), bpp);
            if (!convolveTile(window, output, output_box)) continue;
            const std::int32_t rows = output_box.viewHeight(), columns = output_box.viewWidth();
            // Still uses the tile's stride, because the rows are closed up only afterwards.
            if (isPremultiplied() && bpp > 1) premultiply(output, rows, columns, tile_stride, bpp);
            // The rows of a part narrower than the tile closed up.
            const std::size_t row_bytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bpp);
            // Working downwards moves each row before a later one can overwrite it, and memmove
            // allows the overlap. With 10 columns of 4 bytes and a stride of 256, row 1 moves from
            // byte 256 to byte 40.
            if (static_cast<std::ptrdiff_t>(row_bytes) < tile_stride)
                for (std::int32_t r = 1; r < rows; ++r)
                    std::memmove(output + r * row_bytes, output + r * tile_stride, row_bytes);
            writeResult(reinterpret_cast<char*>(output), toPicturePixels(output_box), EFFECT_WRITE_COPY);
        }
    }
    {
        // Reached after failures too, since the loops break instead of returning; that is what
        // gets the pixel buffer freed on every path that created it.
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        // A failed pass opens a further status level before the buffer is released, and it does
        // not call progressEnd.
        if (failed) openLevel();
        if (session && !failed) session->progressEnd();
        store->freeBuffer(buffer);
    }
}

void registerConvolutionClass() { PERS_CLASS_FACTORY::registerLoadOf<CONVOLUTION>(); }
