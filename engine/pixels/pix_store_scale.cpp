// PIX_STORE: scaling by two factors (linear interpolation up, area averages
// down, columns then rows), point resampling into another store, and
// thumbnails. The processed box is read once into memory; each pass computes
// its table of source columns (rows) and weights once and runs it over every
// line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/engine_host.h"
#include "engine/pixels/pix_store.h"
#include "engine/pixels/pix_store_image.h"
#include "engine/pixels/pix_types.h"

namespace {

using u8 = std::uint8_t;

// Location texts for reportError. Besides the enlargement along x, LOC_SCALE_IN_COL also stands
// for the checks at the start of scale and for the reading of the source box.
constexpr const char* LOC_SCALE_IN_COL = "PIX_STORE::____scaleInCol( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_IN_ROW = "PIX_STORE::____scaleInRow( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_OUT_COL = "PIX_STORE::____scaleOutCol( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_OUT_ROW = "PIX_STORE::____scaleOutRow( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_RESAMPLE = "PIX_STORE::resampleFrom( PIX_STORE * )";
constexpr const char* LOC_THUMBNAIL = "PIX_STORE::createThumbnailFrom( PIX_STORE *, BBOX, long, long, Boolean )";


// One output pixel of a pass: its taps into the source line.
struct OUTPUT_PIXEL {
    std::int32_t first = 0;  // first source pixel
    std::int32_t count = 0;  // taps
    // An index and not a pointer, because the weight vector may reallocate while the table is
    // still being filled.
    std::int32_t weights = 0;  // index of the first weight in the weight table
    float norm = 1.0f;         // the factor the sum is multiplied by (reduction)
};

// The recipe of one pass along one side, the same for each line of the image. The weights of all
// outputs lie one after another; enlarge also selects the arithmetic in runPass: double sums
// without a norm, or float sums multiplied by norm.
struct PASS_TABLE {
    std::vector<OUTPUT_PIXEL> outputs;
    std::vector<float> weights;
    bool enlarge = false;
};

// Enlargement: source position d / f + (1/f - 1) / 2, clamped, linear
// between the two pixels around it.
void enlargeTable(std::int64_t n_src, std::int64_t n, float f, PASS_TABLE& table) {
    // The offset c lines up pixel centres instead of left edges. Doubling 2 pixels gives c = -0.25
    // and positions -0.25, 0.25, 0.75 and 1.25, clamped to 0 and 1 at the ends; source bytes 0 and
    // 100 become 0, 25, 75 and 100.
    const float s = 1.0f / f;
    const float c = (s - 1.0f) / 2.0f;
    table.enlarge = true;
    for (std::int64_t d = 0; d < n; ++d) {
        float p = static_cast<float>(static_cast<double>(d) / f + c);
        p = std::clamp(p, 0.0f, static_cast<float>(n_src - 1));
        const std::int32_t i = static_cast<std::int32_t>(p);
        const float w = p - static_cast<float>(i);
        OUTPUT_PIXEL o;
        o.first = i;
        o.weights = static_cast<std::int32_t>(table.weights.size());
        // On the last source pixel there is no right neighbour to blend with, so a single tap
        // keeps runPass from reading past the line.
        if (i >= n_src - 1) {
            o.count = 1;
            table.weights.push_back(1.0f);
        } else {
            o.count = 2;
            table.weights.push_back(1.0f - w);
            table.weights.push_back(w);
        }
        table.outputs.push_back(o);
    }
}

// Reduction: output pixel d covers the source interval d / f to (d + 1) / f,
// partly covered pixels by their covered fraction; the last reaches to the
// end of the source and is divided by what it really covers.
void reduceTable(std::int64_t n_src, std::int64_t n, float f, PASS_TABLE& table) {
    // Source pixels per output pixel. With factor 0.4 the span is 2.5: five bytes 10, 20, 30, 40,
    // 50 give (10 + 20 + 15) x 0.4 = 18 and (15 + 40 + 50) x 0.4 = 42, the middle pixel being
    // shared by halves.
    const double span = 1.0 / static_cast<double>(f);
    // Removes the small error a float factor brings in. For 0.1f the span comes out just below 10,
    // and without the snap the second output would begin at source pixel 9 with a tiny weight.
    const auto snapped = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-4 ? r : v;
    };
    for (std::int64_t d = 0; d < n; ++d) {
        const double start = std::min(snapped(static_cast<double>(d) * span), static_cast<double>(n_src));
        // The last output takes what is left over. Five pixels at factor 0.5 make two outputs, the
        // first over pixels 0 and 1, the second over pixels 2, 3 and 4.
        const double end = d == n - 1 ? static_cast<double>(n_src)
                                      : std::min(snapped(static_cast<double>(d + 1) * span), static_cast<double>(n_src));
        OUTPUT_PIXEL o;
        // Held to the last source pixel, so that a start at the very end of the line still names
        // an existing one.
        o.first = static_cast<std::int32_t>(std::min<double>(std::floor(start), static_cast<double>(n_src - 1)));
        o.weights = static_cast<std::int32_t>(table.weights.size());
        for (std::int64_t j = o.first; j < n_src && static_cast<double>(j) < end; ++j) {
            const double covered = std::min(end, static_cast<double>(j + 1)) - std::max(start, static_cast<double>(j));
            table.weights.push_back(static_cast<float>(std::max(covered, 0.0)));
            ++o.count;
        }
        // runPass takes the address of the first weight, so an output must own at least one.
        if (o.count == 0) {
            o.count = 1;
            table.weights.push_back(1.0f);
        }
        // In the example of five pixels at 0.5 the last output covers 3 instead of 2, so its norm
        // is 1/3; using the factor 0.5 would make it too bright.
        const double coverage = end - start;
        // Whole coverage keeps the factor; a shorter last pixel its own.
        o.norm = std::fabs(coverage - span) < 1e-4 || coverage <= 0.0 ? f : static_cast<float>(1.0 / coverage);
        table.outputs.push_back(o);
    }
}

// The byte of a weighted sum: rounded, held within 0..255.
inline u8 byteOf(std::int64_t value) { return static_cast<u8>(std::clamp<std::int64_t>(value, 0, 255)); }

// Runs the table over every line of the image along x or y. The sums go tap
// by tap, so both directions add in the same order; along y whole rows are
// summed at once.
bool runPass(const PIX_IMAGE& in, const PASS_TABLE& table, bool along_x, PIX_IMAGE& out, const char* location) {
    ENGINE_ROUTINE;
    const std::int64_t n = static_cast<std::int64_t>(table.outputs.size());
    // Only the side being scaled changes its length. When the pass fails later, out is partly
    // filled and the caller drops it.
    if (!out.allocate(along_x ? n : in.w, along_x ? in.h : n, in.b, location)) return false;
    const std::int32_t b = in.b;
    if (along_x) {
        for (std::int64_t line = 0; line < in.h; ++line) {
            // Progress is reported on each 64th line, and the status is looked at right after it,
            // so a failure raised there ends the pass.
            if (line % 64 == 0) {
                transformProgressCount(static_cast<std::int32_t>(line + 1), static_cast<std::int32_t>(in.h));
                if (statusFailed()) return false;
            }
            const u8* src = in.at(0, line);
            u8* to = out.at(0, line);
            for (std::int64_t d = 0; d < n; ++d, to += b) {
                const OUTPUT_PIXEL& o = table.outputs[static_cast<std::size_t>(d)];
                const float* w = &table.weights[static_cast<std::size_t>(o.weights)];
                const u8* first = src + static_cast<std::ptrdiff_t>(o.first) * b;
                if (table.enlarge) {
                    // Room for at most 5 bytes per pixel; a wider pixel type would need larger
                    // sums here and in the reduction below.
                    double sum[5] = {0, 0, 0, 0, 0};
                    for (std::int32_t t = 0; t < o.count; ++t) {
                        for (std::int32_t k = 0; k < b; ++k) sum[k] += static_cast<double>(first[t * b + k]) * w[t];
                    }
                    // The cast cuts off the fraction, so the added 0.5 is what rounds: 62.5
                    // becomes 63.
                    for (std::int32_t k = 0; k < b; ++k) to[k] = byteOf(static_cast<std::int64_t>(sum[k] + 0.5));
                } else {
                    float sum[5] = {0, 0, 0, 0, 0};
                    for (std::int32_t t = 0; t < o.count; ++t) {
                        for (std::int32_t k = 0; k < b; ++k) sum[k] += static_cast<float>(first[t * b + k]) * w[t];
                    }
                    for (std::int32_t k = 0; k < b; ++k) {
                        // The sum is formed in float and widened to double only for the norm. The
                        // pass along y does the same, so that both directions round alike.
                        to[k] = byteOf(static_cast<std::int64_t>(static_cast<double>(sum[k]) * o.norm + 0.5));
                    }
                }
            }
        }
        return true;
    }
    const std::int64_t row_bytes = std::int64_t{in.w} * b;
    // Only the accumulator the table calls for gets a size; the other stays empty.
    std::vector<double> wide(table.enlarge ? static_cast<std::size_t>(row_bytes) : 0);
    std::vector<float> narrow(table.enlarge ? 0 : static_cast<std::size_t>(row_bytes));
    for (std::int64_t d = 0; d < n; ++d) {
        if (d % 64 == 0) {
            transformProgressCount(static_cast<std::int32_t>(d + 1), static_cast<std::int32_t>(n));
            if (statusFailed()) return false;
        }
        const OUTPUT_PIXEL& o = table.outputs[static_cast<std::size_t>(d)];
        const float* w = &table.weights[static_cast<std::size_t>(o.weights)];
        u8* to = out.at(0, d);
        if (table.enlarge) {
            std::fill(wide.begin(), wide.end(), 0.0);
            for (std::int32_t t = 0; t < o.count; ++t) {
                // Summing whole rows walks memory in order, where going down each column would
                // jump a full row for every tap.
                const u8* row = in.at(0, o.first + t);
                for (std::int64_t i = 0; i < row_bytes; ++i) wide[i] += static_cast<double>(row[i]) * w[t];
            }
            for (std::int64_t i = 0; i < row_bytes; ++i) to[i] = byteOf(static_cast<std::int64_t>(wide[i] + 0.5));
        } else {
            std::fill(narrow.begin(), narrow.end(), 0.0f);
            for (std::int32_t t = 0; t < o.count; ++t) {
                const u8* row = in.at(0, o.first + t);
                for (std::int64_t i = 0; i < row_bytes; ++i) narrow[i] += static_cast<float>(row[i]) * w[t];
            }
            for (std::int64_t i = 0; i < row_bytes; ++i) {
                to[i] = byteOf(static_cast<std::int64_t>(static_cast<double>(narrow[i]) * o.norm + 0.5));
            }
        }
    }
    return true;
}

// The new size of a side: rounded for an enlargement, cut for a reduction
// (0.0001 short of whole counts as whole), at least 1.
std::int64_t newSide(std::int64_t size, float f) {
    // An enlargement rounds: 5 x 1.5 = 7.5 gives 8. A reduction cuts, and the small addend makes
    // up for inexact factors: 10 x 0.7f falls just below 7 and would otherwise become 6. A side of
    // 3 at 0.2 would be 0 and is raised to 1.
    const std::int64_t side = f > 1.0f ? static_cast<std::int64_t>(static_cast<double>(size) * f + 0.5)
                                       : static_cast<std::int64_t>(static_cast<double>(size) * f + 0.0001f);
    return std::max<std::int64_t>(side, 1);
}

}  // namespace

// Scales the processed box into result in up to two passes over an image in memory, x before y. A
// non-null point is carried along into the scaled coordinates, but only when everything before it
// succeeded.
void PIX_STORE::scale(float x_factor, float y_factor, PIX_STORE* result, std::int32_t resolution,
                      LONG_POINT* point) {
    ENGINE_ROUTINE;
    if (!isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_SCALE_IN_COL);
        return;
    }
    // Factors less than about one percent away from 1 are treated as 1, so 1.005 leaves its side
    // unchanged and its pass is skipped.
    if (std::fabs(x_factor - 1.0f) < 0.01f) x_factor = 1.0f;
    if (std::fabs(y_factor - 1.0f) < 0.01f) y_factor = 1.0f;
    // Written as a negated comparison so that a NaN factor is refused too.
    if (!(x_factor > 0.0f) || !(y_factor > 0.0f)) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_SCALE_IN_COL);
        return;
    }
    transformProgressBegin();
    if (statusFailed()) return;
    work_bytes_per_pixel_ = bytesPerPixel();
    if (x_factor == 1.0f && y_factor == 1.0f) {
        open(TRUE);
        if (statusFailed()) return;
        result->copyWholeFrom(this, 0);
        if (statusFailed()) {
            ENGINE_ROUTINE;
            // The copy has already failed; the new level lets the close go ahead so that the store
            // does not stay open.
            openLevel();
            close(TRUE);
            return;
        }
        close(TRUE);
    } else {
        const BBOX box = viewProcessedBBox();
        const std::int64_t s = scale_;
        PIX_IMAGE image;
        open(TRUE);
        if (statusFailed()) return;
        const bool read = readStoreBox(this, box, image, LOC_SCALE_IN_COL);
        {
            // The store is closed as soon as its pixels are in memory, since the passes work on
            // the image alone. After a failed read the close needs a level of its own, as above.
            ENGINE_ROUTINE;
            if (!read) openLevel();
            close(TRUE);
            if (!read) return;
        }
        if (statusFailed()) return;
        std::int64_t width = std::int64_t{box.right} - box.left + 1, height = std::int64_t{box.bottom} - box.top + 1;
        // Runs one pass and replaces image, width and height by its outcome. They are captured by
        // reference, so the second pass starts from what the first produced.
        const auto pass = [&](float f, bool along_x) {
            const std::int64_t side = newSide(along_x ? width : height, f);
            // Sides count image units, while the image holds one stored pixel per s units. An
            // enlargement rounds the number of stored pixels up and a reduction down: a side of 10
            // at scale 4 gives 3 or 2, and never less than 1.
            const std::int64_t n = std::max<std::int64_t>(f > 1.0f ? (side + s - 1) / s : side / s, 1);
            const char* location = along_x ? (f > 1.0f ? LOC_SCALE_IN_COL : LOC_SCALE_OUT_COL)
                                           : (f > 1.0f ? LOC_SCALE_IN_ROW : LOC_SCALE_OUT_ROW);
            PASS_TABLE table;
            const std::int64_t n_src = along_x ? image.w : image.h;
            if (f > 1.0f) {
                enlargeTable(n_src, n, f, table);
            } else {
                reduceTable(n_src, n, f, table);
            }
            PIX_IMAGE out;
            // On failure image still holds the input of this pass, because it is replaced only
            // afterwards.
            if (!runPass(image, table, along_x, out, location)) return false;
            image = std::move(out);
            (along_x ? width : height) = side;
            return true;
        };
        if (x_factor != 1.0f && !pass(x_factor, true)) return;
        if (y_factor != 1.0f && !pass(y_factor, false)) return;
        float new_resolution = 0.0f;
        // The integer parameter carries the bit pattern of a float, not a number to convert. All
        // bits zero read as 0.0f, which below means that no resolution was given.
        std::memcpy(&new_resolution, &resolution, sizeof new_resolution);
        PIX_STORE* resolution_source = this;
        // A resolution given: the result takes it instead of this store's.
        writeResultStore(this, resolution_source, result, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height), image, tile_width_, tile_height_);
        if (statusFailed()) return;
        if (new_resolution != 0.0f) result->setResolution(new_resolution);
        if (statusFailed()) return;
    }
    if (point) {
        // Uses the factors after the snap to 1, so the point agrees with the pixels. The cast cuts
        // towards zero: 15 at factor 0.5 becomes 7.
        point->x = static_cast<std::int32_t>(static_cast<float>(point->x) * x_factor);
        point->y = static_cast<std::int32_t>(static_cast<float>(point->y) * y_factor);
    }
    transformProgressEnd();
}

// Fills this store with picked, unblended pixels of source. The receiver keeps its size; the
// sampling step is a whole number derived from the two sizes.
void PIX_STORE::resampleFrom(PIX_STORE* source) {
    ENGINE_ROUTINE;
    // Pixels are copied as raw bytes, so both stores need the same pixel size; the types
    // themselves are not compared.
    if (!isSet() || !source->isSet() || bytesPerPixel() != source->bytesPerPixel()) {
        reportError(PIX_STORE_NOT_SET, isSet() && source->isSet() ? MSG_PIX_STORE_TYPE_NOT_CORRECT : MSG_PIX_STORE_NOT_SET,
                    LOC_RESAMPLE);
        return;
    }
    const std::int64_t ss = source->scale_, rs = scale_;
    const std::int64_t W = source->bbox_.viewWidth(), H = source->bbox_.viewHeight();
    const std::int64_t RW = bbox_.viewWidth(), RH = bbox_.viewHeight();
    // Whole source pixels per receiver pixel, counted in stored pixels of each side. A source 1000
    // wide and a receiver 250 wide, both at scale 1, give 4. The inner maximum avoids a division
    // by zero, the outer one keeps the step at 1 when the receiver is the larger.
    const std::int64_t fx = std::max<std::int64_t>((W / ss) / std::max<std::int64_t>(RW / rs, 1), 1);
    const std::int64_t fy = std::max<std::int64_t>((H / ss) / std::max<std::int64_t>(RH / rs, 1), 1);
    // The ratio along the longer side, unless the two sides' ratios differ.
    const std::int64_t longer = H < W ? fx : fy;
    const float Fx = static_cast<float>(fx == fy ? longer : fx);
    const float Fy = static_cast<float>(fx == fy ? longer : fy);
    transformProgressBegin();
    if (statusFailed()) return;
    PIX_IMAGE from, to;
    // The receiver's own pixels are read as well, because those without a source line keep their
    // value and are written back with the rest.
    if (!readStoreBox(source, source->bbox_, from, LOC_RESAMPLE) || !readStoreBox(this, bbox_, to, LOC_RESAMPLE)) {
        return;
    }
    // Receiver line -> sampled source line along one side, -1 for none:
    // within each source tile, the receiver lines from trunc(a x t / F) take
    // the tile's lines 0, F, 2F, ...
    const auto lineMap = [](std::int64_t n_to, std::int64_t n_from, std::int64_t tile, float F) {
        std::vector<std::int64_t> map(static_cast<std::size_t>(n_to), -1);
        const std::int64_t tiles = (n_from + tile - 1) / tile;
        for (std::int64_t a = 0; a < tiles; ++a) {
            const std::int64_t first = static_cast<std::int64_t>(static_cast<double>(a * tile) / F);
            // Held to the receiver's length, since y indexes the map.
            const std::int64_t last = std::min(static_cast<std::int64_t>(static_cast<double>((a + 1) * tile) / F), n_to);
            float at = 0.0f;
            for (std::int64_t y = first; y < last; ++y, at += F) {
                // The sampled line stays inside its own tile and inside the source, whose last
                // tile may be only partly filled.
                map[static_cast<std::size_t>(y)] =
                    std::min({a * tile + static_cast<std::int64_t>(at), a * tile + tile - 1, n_from - 1});
            }
        }
        return map;
    };
    const std::vector<std::int64_t> rows = lineMap(to.h, from.h, source->tile_height_, Fy);
    const std::vector<std::int64_t> columns = lineMap(to.w, from.w, source->tile_width_, Fx);
    for (std::int64_t y = 0; y < to.h; ++y) {
        if (rows[static_cast<std::size_t>(y)] < 0) continue;
        for (std::int64_t x = 0; x < to.w; ++x) {
            if (columns[static_cast<std::size_t>(x)] < 0) continue;
            std::memcpy(to.at(x, y), from.at(columns[static_cast<std::size_t>(x)], rows[static_cast<std::size_t>(y)]),
                        static_cast<std::size_t>(to.b));
        }
    }
    // Hands back the complete box, changed and unchanged pixels alike; commit follows only when
    // the write and the progress end have succeeded.
    putPixelBuffer(pixel_type_, bbox_, reinterpret_cast<char*>(to.px.get()), FALSE);
    if (statusFailed()) return;
    transformProgressEnd();
    if (statusFailed()) return;
    commit();
}

// Builds this store anew as a reduced copy of the part of box that lies within source. It picks
// single pixels at a whole step and does not average them as scale does.
void PIX_STORE::createThumbnailFrom(PIX_STORE* source, BBOX box, std::int32_t max_width, std::int32_t max_height,
                                    Boolean keep_scale) {
    ENGINE_ROUTINE;
    BBOX source_box;
    source->viewBBox(&source_box);
    box.intersect(source_box, box);
    if (box.isEmpty()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_THUMBNAIL);
        return;
    }
    const std::int64_t w = box.viewWidth(), h = box.viewHeight();
    // A limit of 0 or less stands for 128.
    const std::int64_t mw = max_width > 0 ? max_width : 128, mh = max_height > 0 ? max_height : 128;
    // The smallest whole step at which both sides fit, rounded up per side. A box of 1000 x 600
    // with limits of 128 needs 8 and 5, so k is 8 and the thumbnail 125 x 75. The lower bound of 1
    // means that a small box is never enlarged.
    const std::int64_t k = std::max<std::int64_t>({(w + mw - 1) / mw, (h + mh - 1) / mh, 1});
    const std::int64_t tw = std::max<std::int64_t>(w / k, 1), th = std::max<std::int64_t>(h / k, 1);
    const std::int32_t own_scale = keep_scale ? static_cast<std::int32_t>(scale_) : 1;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    // A thumbnail can do without a resolution, so a failure to obtain it is dropped instead of
    // ending the call.
    if (statusFailed()) clearError();
    const std::int64_t ts = own_scale;
    // The sides are multiplied by the scale because they count image units; tw x th is the number
    // of stored pixels filled below.
    _create(static_cast<std::uint32_t>(tw * ts), static_cast<std::uint32_t>(th * ts), source->pixel_type_,
            static_cast<std::uint32_t>(tw), static_cast<std::uint32_t>(th), resolution, nullptr, own_scale, FALSE, 0);
    if (statusFailed()) return;
    const std::int64_t v = source->scale_;
    const std::int32_t b = bytesPerPixel();
    PIX_IMAGE image, row;
    if (!image.allocate(tw, th, b, LOC_THUMBNAIL)) return;
    // Moves the left edge down to the start of a stored pixel: 13 at a source scale of 4 becomes
    // 12.
    const std::int64_t left = box.left / v * v;
    for (std::int64_t y = 0; y < th; ++y) {
        const std::int64_t sy = (y * k) / v + box.top / v;
        const BBOX line(static_cast<std::int32_t>(sy * v), static_cast<std::int32_t>(left), box.right,
                        static_cast<std::int32_t>(sy * v));
        // One source line is read for each thumbnail line, so a large box is never held in memory
        // as a whole.
        if (!readStoreBox(source, line, row, LOC_THUMBNAIL)) return;
        for (std::int64_t x = 0; x < tw; ++x) {
            // Steps by k image units within the line; the bound keeps the last samples inside the
            // row that was read.
            const std::int64_t sx = std::min<std::int64_t>((x * k) / v, row.w - 1);
            std::memcpy(image.at(x, y), row.at(sx, 0), static_cast<std::size_t>(b));
        }
    }
    putPixelBuffer(pixel_type_, bbox_, reinterpret_cast<char*>(image.px.get()), FALSE);
    if (statusFailed()) return;
    commit();
}
