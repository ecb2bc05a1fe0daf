// Mosaic: the effect and its operation (the rules are in the header).
#include "engine/effects/area/mosaic.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Pixelates a picture by replacing each square cell with the mean of its pixels, by one of two
// roads. In the whole-area road, setAttributes fixes the box and cell size, then _perform reads
// the source one cell row at a time and hands finished rows to writeResult. In the pixel-vector
// road, setTile computes the means of the cells a tile touches and loadPixelData copies them into
// the vectors; initEffect zeroes the vector cell size so that the means are made afresh. The
// operation at the end holds no size of its own and passes calls on to its effect.
constexpr const char* LOC_INIT = "MOSAIC_EFFECT::initEffect( )";
constexpr const char* LOC_PERFORM = "MOSAIC_EFFECT::_perform( )";
constexpr const char* LOC_DUPLICATE = "MOSAIC_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_LOAD = "MOSAIC_EFFECT::loadPixelData( )";

// The float nearest 1/255.
constexpr float ONE_255 = 1.0f / 255.0f;
// The output rows a whole-area run gathers before it writes them (pixels).
constexpr std::size_t OUTPUT_PIXELS = std::size_t{1} << 20;


// Each pixel whose alpha is neither 0 nor 255 gets each colour c :=
// trunc(c x (255 / alpha) + 0.5) (held to 255 where a colour passed its
// alpha).
void unpremultiply(std::uint8_t* pixels, std::size_t count, std::int32_t bpp) {
    for (std::size_t i = 0; i < count; ++i, pixels += bpp) {
        const std::uint32_t a = pixels[0];
        // Alpha 0 would divide by zero, and alpha 255 would leave the colours as they are.
        if (a == 0 || a == 255) continue;
        const float k = 255.0f / static_cast<float>(a);
        for (std::int32_t c = 1; c < bpp; ++c) {
            // With alpha 128 and colour 64, k is 1.9921875 and 127.5 + 0.5 gives 128. With alpha
            // 100 and colour 200 the result is 510, which must be cut to 255 before it goes into a
            // byte.
            const auto v = static_cast<std::int32_t>(static_cast<float>(pixels[c]) * k + 0.5f);
            pixels[c] = static_cast<std::uint8_t>(std::min(v, 255));
        }
    }
}

// The sums of every byte of the cells of one band: row by row, each cell
// column's pixels from first (band column) for widths[j] pixels.
template <int BPP>
void sumBand(const std::uint8_t* band, std::size_t band_pixels_wide, std::int32_t rows, const std::int32_t* starts,
             const std::int32_t* widths, std::int32_t cells, std::uint64_t* sums) {
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* row = band + static_cast<std::size_t>(r) * band_pixels_wide * BPP;
        for (std::int32_t j = 0; j < cells; ++j) {
            const std::uint8_t* p = row + static_cast<std::size_t>(starts[j]) * BPP;
            // One row of a cell is summed in 32 bits and only then added to the 64-bit total. That
            // holds for widths up to 16843009 pixels of value 255, far more than a row of a cell
            // needs.
            std::uint32_t s[BPP] = {};
            for (std::int32_t x = 0; x < widths[j]; ++x, p += BPP)
                for (int k = 0; k < BPP; ++k) s[k] += p[k];
            std::uint64_t* cell = sums + static_cast<std::size_t>(j) * BPP;
            // Adds to what is already there, so the caller must zero the sums before each band.
            for (int k = 0; k < BPP; ++k) cell[k] += s[k];
        }
    }
}

void sumBandOf(std::int32_t bpp, const std::uint8_t* band, std::size_t wide, std::int32_t rows,
               const std::int32_t* starts, const std::int32_t* widths, std::int32_t cells, std::uint64_t* sums) {
    // The pixel size becomes a template argument so that the innermost loops have a fixed length.
    // Sizes other than 1, 2, 4 and 5 leave the sums untouched.
    switch (bpp) {
        case 1:
            sumBand<1>(band, wide, rows, starts, widths, cells, sums);
            break;
        case 2:
            sumBand<2>(band, wide, rows, starts, widths, cells, sums);
            break;
        case 4:
            sumBand<4>(band, wide, rows, starts, widths, cells, sums);
            break;
        case 5:
            sumBand<5>(band, wide, rows, starts, widths, cells, sums);
            break;
        default:
            break;
    }
}

// Fills count pixels from out with the pixel.
void fillPixels(std::uint8_t* out, std::int32_t count, const std::uint8_t* pixel, std::int32_t bpp) {
    if (count <= 0) return;
    if (bpp == 4) {
        std::uint32_t word = 0;
        // Going through memcpy keeps the byte order of the pixel and lets out start at an address
        // that is not a multiple of 4.
        std::memcpy(&word, pixel, 4);
        for (std::int32_t i = 0; i < count; ++i, out += 4) std::memcpy(out, &word, 4);
        return;
    }
    if (bpp == 1) {
        std::memset(out, pixel[0], static_cast<std::size_t>(count));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i, out += bpp) std::memcpy(out, pixel, static_cast<std::size_t>(bpp));
}

}  // namespace

// ---------------------------------------------------------------------------
// MOSAIC_EFFECT

MOSAIC_EFFECT::MOSAIC_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Only an effect without a file gets the default size; otherwise the size in the body stands.
    if (!viewFile()) setTileSize(NEW_TILE_SIZE);
}

MOSAIC_EFFECT::~MOSAIC_EFFECT() = default;

std::int32_t MOSAIC_EFFECT::cellForScale() const noexcept {
    // The size is in picture pixels and the cell in store pixels, cut to a whole number: size 20
    // at scale 8 gives 2. Size 5 at scale 8 gives 0, which the clamp lifts to 1, so the cell can
    // be used as a divisor.
    const std::int32_t cell = viewTileSize() / std::max(viewScaleFactor(), 1);
    return std::clamp(cell, 1, CELL_HIGHEST);
}

BBOX MOSAIC_EFFECT::storeBoxInStorePixels() const {
    PIX_STORE* store = viewSourceStore();
    if (!store) return BBOX();
    BBOX box;
    store->viewBBox(&box);
    return storeBoxOf(box, viewScaleFactor());
}

void MOSAIC_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    // A new pass prepares its pixel-vector state at its first setTile.
    vector_cell_ = 0;
}

void MOSAIC_EFFECT::releaseBuffers() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // It also leaves means_ empty, which loadPixelData takes as having nothing to write.
    std::vector<std::uint8_t>().swap(means_);
    std::vector<std::uint64_t>().swap(sums_);
    std::vector<std::uint32_t>().swap(counts_);
    std::vector<std::uint8_t>().swap(cells_buffer_);
}

void MOSAIC_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<MOSAIC_EFFECT>(this, copy, LOC_DUPLICATE); }

void MOSAIC_EFFECT::viewMargin(std::int16_t* margin) {
    // A pixel's mean can depend on pixels up to one tile size less one away, so the full size
    // covers it. The value stays in picture pixels, not divided by the scale, and is held to what
    // an int16 can carry.
    if (margin) *margin = static_cast<std::int16_t>(std::clamp(viewTileSize(), 0, 32767));
}

// Must run before _perform, which works from the box_ and cell_ stored here. A tile size set later
// reaches _perform only through another call; the vector road works out its own cell in setTile.
void MOSAIC_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    box_ = storeBoxOf(box, viewScaleFactor());
    cell_ = cellForScale();
}

void MOSAIC_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    const Otype type = viewPixelType();
    // Output to a sink runs without a session, so none of the progress calls below are made.
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    if (!store || bpp <= 0) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    // Cells are counted from the top left corner of the pass box, not of box_, so runs over
    // different boxes of one pass cut the picture into the same cells.
    const BBOX grid = storeBoxOf(viewPassBox(), s);
    BBOX region, run;
    grid.intersect(storeBoxInStorePixels(), region);
    // region is the part of the grid with source pixels and decides what is averaged; run is the
    // part of it asked for and decides what is written.
    box_.intersect(region, run);
    if (session) session->progressBegin();
    if (statusFailed()) return;
    if (!run.isEmpty()) {
        const std::int32_t c = cell_;
        // First and last cell row and column the run touches. With the grid at 0 and cells of 10,
        // a run from 25 to 47 touches cells 2 to 4. The run lies inside the grid, so no difference
        // is negative.
        const std::int32_t i0 = (run.top - grid.top) / c, i1 = (run.bottom - grid.top) / c;
        const std::int32_t j0 = (run.left - grid.left) / c, j1 = (run.right - grid.left) / c;
        const std::int32_t cells = j1 - j0 + 1;
        // The columns read cover whole cells, cut only by the region. In the same example 20 to 49
        // is read for a run of 25 to 47, so a cell cut by the run still gets its full mean.
        const std::int32_t xa = std::max(grid.left + j0 * c, region.left);
        const std::int32_t xb = std::min(grid.left + (j1 + 1) * c - 1, region.right);
        const std::size_t wide = static_cast<std::size_t>(xb - xa + 1);
        const std::int32_t out_wide = run.viewWidth();
        const std::int32_t out_rows =
            static_cast<std::int32_t>(std::clamp<std::size_t>(OUTPUT_PIXELS / static_cast<std::size_t>(out_wide),
                                                              static_cast<std::size_t>(c),
                                                              static_cast<std::size_t>(run.viewHeight())));
        std::vector<std::uint8_t> band, out;
        std::vector<std::int32_t> starts, widths;
        std::vector<std::uint64_t> sums;
        // The buffers are sized once and reused for every cell row. As this comes before the first
        // write, running out of memory leaves the output untouched.
        try {
            band.resize(wide * static_cast<std::size_t>(c) * static_cast<std::size_t>(bpp));
            out.resize(static_cast<std::size_t>(out_wide) * static_cast<std::size_t>(out_rows) *
                       static_cast<std::size_t>(bpp));
            starts.resize(static_cast<std::size_t>(cells));
            widths.resize(static_cast<std::size_t>(cells));
            sums.resize(static_cast<std::size_t>(cells) * static_cast<std::size_t>(bpp));
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return;
        }
        for (std::int32_t j = 0; j < cells; ++j) {
            // Cells at the edge of the region can be narrower: with cells of 10 and a region
            // ending at 47, the last runs from 40 to 47 and has width 8. starts counts from xa,
            // the first column in the band.
            const std::int32_t from = std::max(grid.left + (j0 + j) * c, region.left);
            const std::int32_t to = std::min(grid.left + (j0 + j + 1) * c - 1, region.right);
            starts[static_cast<std::size_t>(j)] = from - xa;
            widths[static_cast<std::size_t>(j)] = to - from + 1;
        }
        const bool alpha = bpp > 1 && type != GRAY8;
        const std::int32_t total = (i1 - i0 + 1) * cells;
        std::int32_t done = 0;
        // The output rows gathered: from out_top, out_count of them.
        std::int32_t out_top = run.top, out_count = 0;
        const auto flush = [&]() {
            if (out_count == 0) return;
            // BBOX takes its sides in the order top, left, right, bottom, with the last row and
            // column included, hence the - 1.
            const BBOX written(out_top, run.left, run.right, out_top + out_count - 1);
            writeResult(reinterpret_cast<char*>(out.data()), pictureBoxOf(written, s), EFFECT_WRITE_COPY);
            out_top += out_count;
            out_count = 0;
        };
        for (std::int32_t i = i0; i <= i1 && !statusFailed(); ++i) {
            const std::int32_t ya = std::max(grid.top + i * c, region.top);
            const std::int32_t yb = std::min(grid.top + (i + 1) * c - 1, region.bottom);
            const std::int32_t rows = yb - ya + 1;
            const std::size_t band_bytes = wide * static_cast<std::size_t>(rows) * static_cast<std::size_t>(bpp);
            // Any byte the copy does not fill then counts as 0 rather than as a leftover of the
            // previous cell row.
            std::memset(band.data(), 0, band_bytes);
            store->copyToPixelBuffer(type, pictureBoxOf(BBOX(ya, xa, xb, yb), s), reinterpret_cast<char*>(band.data()),
                                     FALSE);
            if (statusFailed()) return;
            // Colours are averaged without their alpha factor; the mean is multiplied by the mean
            // alpha further down.
            if (isPremultiplied() && alpha) unpremultiply(band.data(), wide * static_cast<std::size_t>(rows), bpp);
            std::fill(sums.begin(), sums.end(), 0);
            sumBandOf(bpp, band.data(), wide, rows, starts.data(), widths.data(), cells, sums.data());
            // The rows of this cell row inside the run.
            const std::int32_t oa = std::max(ya, run.top), ob = std::min(yb, run.bottom);
            // out takes only complete cell rows, so what is gathered goes out first when the next
            // would not fit. With room for 100 rows and cells of 30, the flush comes at 90.
            if (out_count + (ob - oa + 1) > out_rows) flush();
            if (statusFailed()) return;
            for (std::int32_t j = 0; j < cells; ++j) {
                // Every pixel of the cell inside the region counts, transparent ones too. Each
                // cell here touches the region, so the count is at least 1.
                const std::uint64_t count =
                    static_cast<std::uint64_t>(widths[static_cast<std::size_t>(j)]) * static_cast<std::uint64_t>(rows);
                // Room for pixels of up to 8 bytes; the sizes sumBandOf handles end at 5.
                std::uint8_t mean[8] = {};
                const std::uint64_t* cell_sums = sums.data() + static_cast<std::size_t>(j) * bpp;
                // The division drops the remainder: a sum of 1019 over 4 pixels gives 254.
                for (std::int32_t k = 0; k < bpp; ++k) mean[k] = static_cast<std::uint8_t>(cell_sums[k] / count);
                // The colours are multiplied by the mean alpha whether or not the source was
                // premultiplied. Alpha 128 and colour 200 give 100.39 + 0.5, cut to 100. At alpha
                // 255 the step would change nothing.
                if (alpha && mean[0] != 255) {
                    const auto a = static_cast<float>(mean[0]);
                    for (std::int32_t k = 1; k < bpp; ++k)
                        mean[k] = static_cast<std::uint8_t>(
                            static_cast<std::int32_t>(a * static_cast<float>(mean[k]) * ONE_255 + 0.5f));
                }
                // Only the part of the cell inside the run is written, though its mean was taken
                // over the whole cell.
                const std::int32_t from = std::max(xa + starts[static_cast<std::size_t>(j)], run.left);
                const std::int32_t to =
                    std::min(xa + starts[static_cast<std::size_t>(j)] + widths[static_cast<std::size_t>(j)] - 1,
                             run.right);
                for (std::int32_t y = oa; y <= ob; ++y) {
                    std::uint8_t* row = out.data() + (static_cast<std::size_t>(out_count + y - oa) * out_wide +
                                                      static_cast<std::size_t>(from - run.left)) *
                                                         static_cast<std::size_t>(bpp);
                    fillPixels(row, to - from + 1, mean, bpp);
                }
            }
            out_count += ob - oa + 1;
            done += cells;
            if (session) session->progressReportCount(done, total);
        }
        if (statusFailed()) return;
        // Writes the rows still gathered after the last cell row, which no later cell row would
        // push out.
        flush();
        if (statusFailed()) return;
    }
    if (session) session->progressEnd();
}

// ---------------------------------------------------------------------------
// The pixel-vector pass

void MOSAIC_EFFECT::setTile(TILE* tile) {
    ENGINE_ROUTINE;
    EFFECT::setTile(tile);
    if (!tile) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    vector_cell_ = std::clamp(viewTileSize() / s, 1, CELL_HIGHEST);
    const std::int32_t c = vector_cell_;
    // Cells of one pixel need no means; loadPixelData then passes the source pixels through.
    if (c == 1) return;
    PIX_STORE* source = pinned_ ? pinned_ : viewSourceStore();
    const std::int32_t bpp = viewBytesPerPixel();
    const Otype type = viewPixelType();
    if (!source || bpp <= 0) return;
    BBOX picture_box;
    tile->viewBBox(picture_box);
    const BBOX tb = storeBoxOf(picture_box, s);
    if (tb.isEmpty()) return;
    // Rounds down to a multiple of the cell, below zero as well: with cells of 10, 23 goes to 20
    // and -3 to -10, where a plain remainder would give 0. Neighbouring tiles thus share one grid,
    // counted from store coordinate 0 and not from the pass box as in _perform.
    grid_left_ = tb.left - ((tb.left % c) + c) % c;
    grid_top_ = tb.top - ((tb.top % c) + c) % c;
    // With a tile from 23 to 47 and cells of 10, the grid starts at 20 and (47 - 20) / 10 + 1
    // makes 3 columns.
    grid_columns_ = (tb.right - grid_left_) / c + 1;
    grid_rows_ = (tb.bottom - grid_top_) / c + 1;
    BBOX cells_box(grid_top_, grid_left_, grid_left_ + grid_columns_ * c - 1, grid_top_ + grid_rows_ * c - 1), read;
    // Whole cells are read, beyond the tile where needed, so two tiles that share a cell find the
    // same mean for it.
    cells_box.intersect(storeBoxInStorePixels(), read);
    const std::size_t cells = static_cast<std::size_t>(grid_columns_) * static_cast<std::size_t>(grid_rows_);
    try {
        sums_.assign(cells * static_cast<std::size_t>(bpp), 0);
        counts_.assign(cells, 0);
        means_.assign(cells * static_cast<std::size_t>(bpp), 0);
        if (!read.isEmpty())
            cells_buffer_.assign(static_cast<std::size_t>(read.viewWidth()) * static_cast<std::size_t>(read.viewHeight()) *
                                     static_cast<std::size_t>(bpp),
                                 0);
    } catch (const std::bad_alloc&) {
        // Empty means_ keep loadPixelData from reading cells that were only partly set up.
        releaseBuffers();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    if (read.isEmpty()) return;
    source->copyToPixelBuffer(type, pictureBoxOf(read, s), reinterpret_cast<char*>(cells_buffer_.data()), FALSE);
    if (statusFailed()) return;
    const bool alpha = bpp > 1 && type != GRAY8;
    const std::uint8_t* p = cells_buffer_.data();
    for (std::int32_t y = read.top; y <= read.bottom; ++y) {
        const std::size_t row_cell = static_cast<std::size_t>((y - grid_top_) / c) * grid_columns_;
        for (std::int32_t x = read.left; x <= read.right; ++x, p += bpp) {
            // Fully transparent pixels enter neither the sum nor the count, unlike in _perform.
            // Alphas 0, 0, 200 and 100 give a mean alpha of 150 here and 75 there.
            if (alpha && p[0] == 0) continue;
            const std::size_t at = row_cell + static_cast<std::size_t>((x - grid_left_) / c);
            std::uint64_t* sum = sums_.data() + at * bpp;
            for (std::int32_t k = 0; k < bpp; ++k) sum[k] += p[k];
            ++counts_[at];
        }
    }
    // A negative maximum is lifted to 0 first, as it would turn into a huge unsigned limit.
    const std::uint64_t highest = static_cast<std::uint64_t>(std::max(viewMaxValue(), 0));
    for (std::size_t at = 0; at < cells; ++at) {
        // A cell with no counted pixel keeps the zeros assigned above, and the division by zero is
        // avoided.
        if (counts_[at] == 0) continue;
        for (std::int32_t k = 0; k < bpp; ++k)
            means_[at * bpp + k] = static_cast<std::uint8_t>(std::min(sums_[at * bpp + k] / counts_[at], highest));
    }
}

void MOSAIC_EFFECT::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    // A pass that never prepared its cells does it now, from its tile.
    if (vector_cell_ == 0 && viewTile()) {
        setTile(viewTile());
        if (statusFailed()) return;
    }
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    // The first walk only checks the kinds, so a list with a column or an unknown vector is
    // refused before a single pixel is changed. The cursor is pushed and popped around each walk
    // to give the caller its place back.
    for (list->viewFirst(&v, &found); found && v; list->viewNext(&v, &found)) {
        const Otype kind = v->viewKind();
        if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
            reportError(MOSAIC_NO_COLUMNS, MSG_MOSAIC_NO_COLUMNS, LOC_LOAD);
            break;
        }
        if (kind != PIX_VEC_PIXEL && kind != PIX_VEC_PIXEL_COPY && kind != PIX_VEC_ROW && kind != PIX_VEC_ROW_COPY) {
            reportError(MOSAIC_UNKNOWN_VECTOR, MSG_MOSAIC_UNKNOWN_VECTOR, LOC_LOAD);
            break;
        }
    }
    list->popCursor();
    if (statusFailed()) return;
    // Also taken when the cell is still 0 because there was no tile to prepare from.
    if (vector_cell_ <= 1) {
        loadSourcePixels(list);
        return;
    }
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const std::int32_t c = vector_cell_;
    const Otype type = viewPixelType();
    const std::int32_t bpp = viewBytesPerPixel();
    if (bpp <= 0 || means_.empty()) return;
    list->pushCursor();
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        const Otype kind = v->viewKind();
        const std::int32_t n = kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY ? v->viewCount() : 1;
        const std::int32_t x0 = v->viewX() / s, y = v->viewY() / s;
        // Division cuts towards zero, so a row 3 above the grid would land in cell row 0 with
        // cells of 10; the sign test makes it -1 and the vector is skipped.
        const std::int32_t row = (y - grid_top_) >= 0 ? (y - grid_top_) / c : -1;
        if (row < 0 || row >= grid_rows_) continue;
        const bool same = v->viewPixelType() == type;
        for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
            const std::int32_t dx = x0 + i - grid_left_;
            // Pixels left of the grid are passed over one by one, since later ones may lie inside
            // it. Past the right edge the loop can stop, because the column only grows.
            if (dx < 0) continue;
            const std::int32_t column = dx / c;
            if (column >= grid_columns_) break;
            const std::uint8_t* mean =
                means_.data() + (static_cast<std::size_t>(row) * grid_columns_ + static_cast<std::size_t>(column)) * bpp;
            // Equal pixel types allow a plain byte copy; otherwise the vector is told the type of
            // the mean it has to store.
            if (same) {
                std::memcpy(v->pixelAt(i), mean, static_cast<std::size_t>(bpp));
            } else {
                v->storePixelFrom(i, type, mean);
            }
        }
    }
    list->popCursor();
}

Boolean MOSAIC_EFFECT::isEquivalent(const EFFECT* other) {
    // The class id is tested as well as the cast, so an effect with another id is never
    // equivalent, even if it derives from this class.
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const MOSAIC_EFFECT*>(other) : nullptr;
    return o && o->viewTileSize() == viewTileSize() ? TRUE : FALSE;
}

void MOSAIC_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<MOSAIC_EFFECT*>(other) : nullptr;
    // A null target, one of another class, the effect itself or a missing body on either side
    // makes the call do nothing.
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setTileSize(viewTileSize());
    EFFECT::copyParametersTo(o);
}

Boolean MOSAIC_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const MOSAIC_EFFECT* a = nullptr;
    const MOSAIC_EFFECT* b = nullptr;
    // Without a usable pair of key frames the tile size stays as it is and the answer is FALSE.
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const std::int32_t from = a->viewTileSize(), to = b->viewTileSize();
    // The result is cut to a whole number: from 10 to 21 at t = 0.5 gives 15.5, stored as 15.
    setTileSize(static_cast<std::int32_t>(static_cast<float>(to - from) * t + static_cast<float>(from)));
    return TRUE;
}

// ---------------------------------------------------------------------------
// MOSAIC_OP

MOSAIC_EFFECT* MOSAIC_OP::viewMosaicEffect() const noexcept { return dynamic_cast<MOSAIC_EFFECT*>(viewEffect()); }

void MOSAIC_OP::setTileSize(std::int32_t size) noexcept {
    // Without an effect the size is dropped. It is passed on as given; only scaleEffectBy limits
    // it.
    if (MOSAIC_EFFECT* effect = viewMosaicEffect()) effect->setTileSize(size);
}

std::int32_t MOSAIC_OP::viewTileSize() const noexcept {
    const MOSAIC_EFFECT* effect = viewMosaicEffect();
    return effect ? effect->viewTileSize() : 0;
}

void MOSAIC_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    *margin = 0;
    // The margin was set to 0 first, so an operation without an effect still gives a defined
    // answer.
    if (MOSAIC_EFFECT* effect = viewMosaicEffect()) effect->viewMargin(margin);
}

void MOSAIC_OP::scaleEffectBy(float x_factor, float y_factor) {
    MOSAIC_EFFECT* effect = viewMosaicEffect();
    if (!effect) return;
    // Cells stay square, so the size grows by the mean of the two factors: 15 scaled by 2 and 1
    // gives 22.5, cut to 22. The clamp below then holds it between SCALE_LOW and SCALE_HIGH.
    const auto size = static_cast<std::int32_t>((x_factor + y_factor) * static_cast<float>(effect->viewTileSize()) * 0.5f);
    effect->setTileSize(std::clamp(size, SCALE_LOW, SCALE_HIGH));
}

// ---------------------------------------------------------------------------

void registerMosaicClasses() {
    // Effect and operation are separate persistent classes, so each needs its own load entry.
    PERS_CLASS_FACTORY::registerLoadOf<MOSAIC_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MOSAIC_OP>();
    registerEffectPairOf<MOSAIC_OP, MOSAIC_EFFECT>();
    registerCachedObject("MosaicOp", makeCachedObject<MOSAIC_OP>);
}
