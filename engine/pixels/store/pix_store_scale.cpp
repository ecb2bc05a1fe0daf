// PIX_STORE: scaling by two factors (linear interpolation up, area averages
// down, columns then rows), point resampling into another store, and
// thumbnails. Scaling works a band of result tile rows at a time; each pass
// computes its table of source columns (rows) and weights once and runs it
// over every line. The lines of a band are shared out among the engine's
// threads (each line is worked alone, so the bytes are the same at every
// thread count); the workers touch only the band's images and sums.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_SCALE_IN_COL = "PIX_STORE::____scaleInCol( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_IN_ROW = "PIX_STORE::____scaleInRow( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_OUT_COL = "PIX_STORE::____scaleOutCol( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_OUT_ROW = "PIX_STORE::____scaleOutRow( float, long, PIX_STORE *, PIX_STORE *  )";
constexpr const char* LOC_SCALE_IN_X = "PIX_STORE::____scaleInX( int, int, PIX_STORE *, PIX_STORE *, long  )";
constexpr const char* LOC_SCALE_IN_Y = "PIX_STORE::____scaleInY( int, int, PIX_STORE *, PIX_STORE *, long )";
constexpr const char* LOC_RESAMPLE = "PIX_STORE::resampleFrom( PIX_STORE * )";
constexpr const char* LOC_THUMBNAIL = "PIX_STORE::createThumbnailFrom( PIX_STORE *, BBOX, long, long, Boolean )";


// One output pixel of a pass: its taps into the source line.
struct OUTPUT_PIXEL {
    std::int32_t first = 0;  // first source pixel
    std::int32_t count = 0;  // taps
    std::int32_t weights = 0;  // index of the first weight in the weight table
    float norm = 1.0f;         // the factor the sum is multiplied by (reduction)
};

struct PASS_TABLE {
    std::vector<OUTPUT_PIXEL> outputs;
    std::vector<float> weights;
    bool enlarge = false;
};

// Enlargement: source position d / f + (1/f - 1) / 2, clamped, linear
// between the two pixels around it.
void enlargeTable(std::int64_t n_src, std::int64_t n, float f, PASS_TABLE& table) {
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
    const double span = 1.0 / static_cast<double>(f);
    const auto snapped = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-4 ? r : v;
    };
    for (std::int64_t d = 0; d < n; ++d) {
        const double start = std::min(snapped(static_cast<double>(d) * span), static_cast<double>(n_src));
        const double end = d == n - 1 ? static_cast<double>(n_src)
                                      : std::min(snapped(static_cast<double>(d + 1) * span), static_cast<double>(n_src));
        OUTPUT_PIXEL o;
        o.first = static_cast<std::int32_t>(std::min<double>(std::floor(start), static_cast<double>(n_src - 1)));
        o.weights = static_cast<std::int32_t>(table.weights.size());
        for (std::int64_t j = o.first; j < n_src && static_cast<double>(j) < end; ++j) {
            const double covered = std::min(end, static_cast<double>(j + 1)) - std::max(start, static_cast<double>(j));
            table.weights.push_back(static_cast<float>(std::max(covered, 0.0)));
            ++o.count;
        }
        if (o.count == 0) {
            o.count = 1;
            table.weights.push_back(1.0f);
        }
        const double coverage = end - start;
        // Whole coverage keeps the factor; a shorter last pixel its own.
        o.norm = std::fabs(coverage - span) < 1e-4 || coverage <= 0.0 ? f : static_cast<float>(1.0 / coverage);
        table.outputs.push_back(o);
    }
}

// The byte of a weighted sum: rounded, held within 0..255.
inline u8 byteOf(std::int64_t value) { return static_cast<u8>(std::clamp<std::int64_t>(value, 0, 255)); }

// One line of B-byte pixels through the table along x. The sums go tap by
// tap, in the same order as the rows of the pass along y.
template <std::int32_t B>
void passLine(const u8* src, const PASS_TABLE& table, u8* to) {
    const std::size_t n = table.outputs.size();
    const OUTPUT_PIXEL* o = table.outputs.data();
    const float* weights = table.weights.data();
    for (std::size_t d = 0; d < n; ++d, ++o, to += B) {
        const float* w = weights + o->weights;
        const u8* first = src + static_cast<std::ptrdiff_t>(o->first) * B;
        if (table.enlarge) {
            double sum[B] = {};
            for (std::int32_t t = 0; t < o->count; ++t) {
                for (std::int32_t k = 0; k < B; ++k) sum[k] += static_cast<double>(first[t * B + k]) * w[t];
            }
            for (std::int32_t k = 0; k < B; ++k) to[k] = byteOf(static_cast<std::int64_t>(sum[k] + 0.5));
        } else {
            float sum[B] = {};
            for (std::int32_t t = 0; t < o->count; ++t) {
                for (std::int32_t k = 0; k < B; ++k) sum[k] += static_cast<float>(first[t * B + k]) * w[t];
            }
            for (std::int32_t k = 0; k < B; ++k) {
                to[k] = byteOf(static_cast<std::int64_t>(static_cast<double>(sum[k]) * o->norm + 0.5));
            }
        }
    }
}

#if defined(__SSE2__)
// The reduction of passLine<4> with the four channels of a pixel in the
// lanes of one register: each lane makes the same single-precision products
// and sums in the same order, then the same double-precision scaling,
// truncation and clamp, so the bytes are those of passLine<4>.
void reduceLine4(const u8* src, const PASS_TABLE& table, u8* to) {
    const std::size_t n = table.outputs.size();
    const OUTPUT_PIXEL* o = table.outputs.data();
    const float* weights = table.weights.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128d half = _mm_set1_pd(0.5);
    for (std::size_t d = 0; d < n; ++d, ++o, to += 4) {
        const float* w = weights + o->weights;
        const u8* first = src + static_cast<std::ptrdiff_t>(o->first) * 4;
        __m128 sum = _mm_setzero_ps();
        for (std::int32_t t = 0; t < o->count; ++t) {
            std::int32_t bytes;
            std::memcpy(&bytes, first + t * 4, 4);
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(w[t])));
        }
        const __m128d norm = _mm_set1_pd(static_cast<double>(o->norm));
        const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(sum), norm), half);
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), norm), half);
        // The sums are never negative and far below 2^31: truncation to 32
        // bits and saturating packs give the clamped bytes.
        const __m128i words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), zero);
        const std::int32_t out = _mm_cvtsi128_si32(packed);
        std::memcpy(to, &out, 4);
    }
}
#endif

// Lines fewer than this many bytes a task are not shared out.
constexpr std::int64_t LINES_TASK_BYTES = std::int64_t{1} << 16;

// How many tasks share `count` lines of `line_bytes` bytes: the engine's
// threads, fewer for few lines, at least 1.
std::int32_t lineTasks(std::int64_t count, std::int64_t line_bytes) {
    const std::int64_t by_size = std::max<std::int64_t>(count * line_bytes / LINES_TASK_BYTES, 1);
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(by_size, count), 1, ENGINE_THREADS::viewThreadCount()));
}

// lines(task, first, end) over `tasks` consecutive shares of the lines 0 to
// count - 1, in parallel; the lines never fail.
template <class LINES>
void shareLines(std::int64_t count, std::int32_t tasks, LINES&& lines) {
    if (tasks <= 1) {
        lines(0, std::int64_t{0}, count);
        return;
    }
    ENGINE_THREADS::runTasks(
        tasks,
        [&](std::int32_t task) {
            lines(task, count * task / tasks, count * (task + 1) / tasks);
        },
        nullptr);
}

// Every line of the image along x into out (the table's width, the same
// height).
bool passAlongX(const PIX_IMAGE& in, const PASS_TABLE& table, PIX_IMAGE& out, const char* location) {
    if (!out.reuse(static_cast<std::int64_t>(table.outputs.size()), in.h, in.b, location)) return false;
    void (*line)(const u8*, const PASS_TABLE&, u8*) = nullptr;
    switch (in.b) {
        case 1: line = passLine<1>; break;
        case 2: line = passLine<2>; break;
        case 3: line = passLine<3>; break;
        case 4: line = passLine<4>; break;
        default: line = passLine<5>; break;
    }
#if defined(__SSE2__)
    if (in.b == 4 && !table.enlarge) line = reduceLine4;
#endif
    shareLines(in.h, lineTasks(in.h, out.bytes() / std::max<std::int64_t>(in.h, 1)),
               [&](std::int32_t, std::int64_t first, std::int64_t end) {
                   for (std::int64_t y = first; y < end; ++y) line(in.at(0, y), table, out.at(0, y));
               });
    return true;
}

// The sums of a row of the pass along y.
struct ROW_SUMS {
    std::vector<double> wide;
    std::vector<float> narrow;
};

// The rows d0 .. d1 - 1 of passAlongY into out, whose first row is row
// out_first.
void rowsAlongY(const PIX_IMAGE& in, std::int64_t first_row, const PASS_TABLE& table, std::int64_t d0,
                std::int64_t d1, ROW_SUMS& sums, PIX_IMAGE& out, std::int64_t out_first) {
    const std::size_t row_bytes = static_cast<std::size_t>(in.w) * static_cast<std::size_t>(in.b);
    std::vector<double>& wide = sums.wide;
    std::vector<float>& narrow = sums.narrow;
    for (std::int64_t d = d0; d < d1; ++d) {
        const OUTPUT_PIXEL& o = table.outputs[static_cast<std::size_t>(d)];
        const float* w = &table.weights[static_cast<std::size_t>(o.weights)];
        u8* to = out.at(0, d - out_first);
        if (table.enlarge) {
            std::fill(wide.begin(), wide.end(), 0.0);
            for (std::int32_t t = 0; t < o.count; ++t) {
                const u8* row = in.at(0, o.first + t - first_row);
                for (std::size_t i = 0; i < row_bytes; ++i) wide[i] += static_cast<double>(row[i]) * w[t];
            }
            for (std::size_t i = 0; i < row_bytes; ++i) to[i] = byteOf(static_cast<std::int64_t>(wide[i] + 0.5));
        } else {
            std::fill(narrow.begin(), narrow.end(), 0.0f);
            for (std::int32_t t = 0; t < o.count; ++t) {
                const u8* row = in.at(0, o.first + t - first_row);
                for (std::size_t i = 0; i < row_bytes; ++i) narrow[i] += static_cast<float>(row[i]) * w[t];
            }
            for (std::size_t i = 0; i < row_bytes; ++i) {
                to[i] = byteOf(static_cast<std::int64_t>(static_cast<double>(narrow[i]) * o.norm + 0.5));
            }
        }
    }
}

// Output rows d0 .. d1 - 1 of the pass along y into out, from the image
// holding source rows from `first_row` on. Whole rows are summed tap by tap,
// each task in sums of its own.
bool passAlongY(const PIX_IMAGE& in, std::int64_t first_row, const PASS_TABLE& table, std::int64_t d0,
                std::int64_t d1, std::vector<ROW_SUMS>& task_sums, PIX_IMAGE& out, const char* location) {
    if (!out.reuse(in.w, d1 - d0, in.b, location)) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(in.w) * static_cast<std::size_t>(in.b);
    const std::int32_t tasks = lineTasks(d1 - d0, static_cast<std::int64_t>(row_bytes));
    if (task_sums.size() < static_cast<std::size_t>(tasks)) task_sums.resize(static_cast<std::size_t>(tasks));
    for (std::int32_t task = 0; task < tasks; ++task) {
        if (table.enlarge) {
            task_sums[static_cast<std::size_t>(task)].wide.resize(row_bytes);
        } else {
            task_sums[static_cast<std::size_t>(task)].narrow.resize(row_bytes);
        }
    }
    shareLines(d1 - d0, tasks, [&](std::int32_t task, std::int64_t first, std::int64_t end) {
        rowsAlongY(in, first_row, table, d0 + first, d0 + end, task_sums[static_cast<std::size_t>(task)], out, d0);
    });
    return true;
}


// The new size of a side: rounded for an enlargement, cut for a reduction
// (0.0001 short of whole counts as whole), at least 1. A factor is a 32-bit
// float: the ratio of a side asked for to the side (0.9 for 4320 / 4800) is
// off by up to half a float step, which puts size x factor short of that
// side by up to size x 2^-24. A product short of a whole number by no more
// than 0.0001 plus size x 2^-23 therefore counts as whole too; cutting it
// would make the side one pixel short of what the caller computed the
// factor for.
std::int64_t newSide(std::int64_t size, float f) {
    const double exact = static_cast<double>(size) * f;
    std::int64_t side = 0;
    if (f > 1.0f) {
        side = static_cast<std::int64_t>(exact + 0.5);
    } else {
        const double whole = std::ceil(exact);
        const double slack = static_cast<double>(0.0001f) + exact * 0x1p-23;
        side = static_cast<std::int64_t>(whole - exact <= slack ? whole : exact);
    }
    return std::max<std::int64_t>(side, 1);
}

// The table of one side: n_src store pixels to the store pixels of the new
// side (every pixel the result store holds, the last one partly covered at
// a scale above 1).
void sideTable(std::int64_t n_src, std::int64_t side, std::int64_t s, float f, PASS_TABLE& table) {
    const std::int64_t n = std::max<std::int64_t>((side + s - 1) / s, 1);
    if (f > 1.0f) {
        enlargeTable(n_src, n, f, table);
    } else {
        reduceTable(n_src, n, f, table);
    }
}

}  // namespace

// Scales the processed box of the source a band of result tile rows at a
// time: each band reads only the source rows its outputs reach, runs them
// through the pass along x and the band through the pass along y, and writes
// it into the result. The bands give the same bytes as the whole box at once
// (every line is worked alone). False on a failure, reported.
// new_side(side, factor) gives the new side along a pass whose factor is
// not 1.
template <class SIDE_RULE>
static bool scaleInBands(PIX_STORE* source, float x_factor, float y_factor, SIDE_RULE new_side, PIX_STORE* result,
                         std::int32_t resolution, const char* location) {
    ENGINE_ROUTINE;
    const BBOX box = source->viewProcessedBBox();
    const std::int64_t s = source->scaleFactor();
    const std::int64_t width = std::int64_t{box.right} - box.left + 1, height = std::int64_t{box.bottom} - box.top + 1;
    const std::int64_t src_w = (width + s - 1) / s, src_h = (height + s - 1) / s;
    const bool along_x = x_factor != 1.0f, along_y = y_factor != 1.0f;
    const std::int64_t new_w = along_x ? new_side(width, x_factor) : width;
    const std::int64_t new_h = along_y ? new_side(height, y_factor) : height;
    if (new_w >= (std::int64_t{1} << 31) || new_h >= (std::int64_t{1} << 31)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    PASS_TABLE columns, rows;
    if (along_x) sideTable(src_w, new_w, s, x_factor, columns);
    if (along_y) sideTable(src_h, new_h, s, y_factor, rows);
    const std::int64_t n_y = along_y ? static_cast<std::int64_t>(rows.outputs.size()) : src_h;
    std::uint32_t tw = 0, th = 0;
    source->viewTileSize(&tw, &th);
    source->open(TRUE);
    if (statusFailed()) return false;
    RESULT_BANDS out;
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        out.abandon();
        source->close(TRUE);
        return false;
    };
    if (!out.begin(source, source, result, static_cast<std::uint32_t>(new_w), static_cast<std::uint32_t>(new_h), tw,
                   th)) {
        return fail();
    }
    const std::int64_t band = out.bandRows();
    PIX_IMAGE read, wide, made;
    std::vector<ROW_SUMS> sums;
    for (std::int64_t d0 = 0; d0 < n_y; d0 += band) {
        transformProgressCount(static_cast<std::int32_t>(d0 / band + 1), static_cast<std::int32_t>((n_y + band - 1) / band));
        if (statusFailed()) return fail();
        const std::int64_t d1 = std::min(n_y, d0 + band);
        // The source rows the band's outputs reach.
        std::int64_t r0 = d0, r1 = d1 - 1;
        if (along_y) {
            r0 = rows.outputs[static_cast<std::size_t>(d0)].first, r1 = r0;
            for (std::int64_t d = d0; d < d1; ++d) {
                const OUTPUT_PIXEL& o = rows.outputs[static_cast<std::size_t>(d)];
                r1 = std::max<std::int64_t>(r1, o.first + o.count - 1);
            }
        }
        const BBOX reach(static_cast<std::int32_t>(box.top + r0 * s), box.left, box.right,
                         static_cast<std::int32_t>(box.top + r1 * s));
        if (!readStoreBox(source, reach, read, location)) return fail();
        const PIX_IMAGE* band_in = &read;
        if (along_x) {
            if (!passAlongX(read, columns, wide, location)) return fail();
            band_in = &wide;
        }
        if (along_y) {
            if (!passAlongY(*band_in, r0, rows, d0, d1, sums, made, location)) return fail();
            band_in = &made;
        }
        const BBOX place(static_cast<std::int32_t>(d0 * s), 0, static_cast<std::int32_t>(new_w - 1),
                         static_cast<std::int32_t>(std::min(new_h, d1 * s) - 1));
        if (!out.put(place, *band_in)) return fail();
    }
    if (!out.finish()) return fail();
    source->close(TRUE);
    if (statusFailed()) return false;
    float new_resolution = 0.0f;
    std::memcpy(&new_resolution, &resolution, sizeof new_resolution);
    // A resolution given: the result takes it instead of the source's.
    if (new_resolution != 0.0f) result->setResolution(new_resolution);
    return !statusFailed();
}

void PIX_STORE::scale(float x_factor, float y_factor, PIX_STORE* result, std::int32_t resolution,
                      LONG_POINT* point) {
    ENGINE_ROUTINE;
    if (!isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_SCALE_IN_COL);
        return;
    }
    if (std::fabs(x_factor - 1.0f) < 0.01f) x_factor = 1.0f;
    if (std::fabs(y_factor - 1.0f) < 0.01f) y_factor = 1.0f;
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
            openLevel();
            close(TRUE);
            return;
        }
        close(TRUE);
    } else {
        const char* location = x_factor != 1.0f ? (x_factor > 1.0f ? LOC_SCALE_IN_COL : LOC_SCALE_OUT_COL)
                                                 : (y_factor > 1.0f ? LOC_SCALE_IN_ROW : LOC_SCALE_OUT_ROW);
        if (!scaleInBands(this, x_factor, y_factor, newSide, result, resolution, location)) return;
    }
    if (point) {
        point->x = static_cast<std::int32_t>(static_cast<float>(point->x) * x_factor);
        point->y = static_cast<std::int32_t>(static_cast<float>(point->y) * y_factor);
    }
    transformProgressEnd();
}

void reduceFraction(std::int32_t* numerator, std::int32_t* denominator) noexcept {
    std::int64_t a = std::llabs(*numerator), b = std::llabs(*denominator);
    if (a < b) std::swap(a, b);
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    if (a == 0) return;  // both 0: no fraction
    *numerator = static_cast<std::int32_t>(*numerator / a);
    *denominator = static_cast<std::int32_t>(*denominator / a);
}

// The whole-number ratio to / from along one side: the new side is
// ceil(side x to / from).
static void scaleByRatio(PIX_STORE* source, std::int32_t from, std::int32_t to, bool along_x, PIX_STORE* result,
                         std::int32_t resolution, const char* location) {
    ENGINE_ROUTINE;
    if (from <= 0 || to <= 0) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, location);
        return;
    }
    if (!source->isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, location);
        return;
    }
    reduceFraction(&from, &to);
    transformProgressBegin();
    if (statusFailed()) return;
    const float f = static_cast<float>(to) / static_cast<float>(from);
    if (from == to) {
        source->open(TRUE);
        if (statusFailed()) return;
        result->copyWholeFrom(source, 0);
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        source->close(TRUE);
        if (statusFailed()) return;
    } else {
        const auto ceiling = [from, to](std::int64_t side, float) {
            return std::max<std::int64_t>((side * to + from - 1) / from, 1);
        };
        if (!scaleInBands(source, along_x ? f : 1.0f, along_x ? 1.0f : f, ceiling, result, resolution, location)) {
            return;
        }
    }
    transformProgressEnd();
}

void PIX_STORE::____scaleInX(std::int32_t from, std::int32_t to, PIX_STORE* source, PIX_STORE* result,
                             std::int32_t resolution) {
    scaleByRatio(source, from, to, true, result, resolution, LOC_SCALE_IN_X);
}

void PIX_STORE::____scaleInY(std::int32_t from, std::int32_t to, PIX_STORE* source, PIX_STORE* result,
                             std::int32_t resolution) {
    scaleByRatio(source, from, to, false, result, resolution, LOC_SCALE_IN_Y);
}

void PIX_STORE::resampleFrom(PIX_STORE* source) {
    ENGINE_ROUTINE;
    if (!isSet() || !source->isSet() || bytesPerPixel() != source->bytesPerPixel()) {
        reportError(PIX_STORE_NOT_SET, isSet() && source->isSet() ? MSG_PIX_STORE_TYPE_NOT_CORRECT : MSG_PIX_STORE_NOT_SET,
                    LOC_RESAMPLE);
        return;
    }
    const std::int64_t ss = source->scale_, rs = scale_;
    const std::int64_t W = source->bbox_.viewWidth(), H = source->bbox_.viewHeight();
    const std::int64_t RW = bbox_.viewWidth(), RH = bbox_.viewHeight();
    const std::int64_t fx = std::max<std::int64_t>((W / ss) / std::max<std::int64_t>(RW / rs, 1), 1);
    const std::int64_t fy = std::max<std::int64_t>((H / ss) / std::max<std::int64_t>(RH / rs, 1), 1);
    // The ratio along the longer side, unless the two sides' ratios differ.
    const std::int64_t longer = H < W ? fx : fy;
    const float Fx = static_cast<float>(fx == fy ? longer : fx);
    const float Fy = static_cast<float>(fx == fy ? longer : fy);
    // Stored sizes of both stores.
    const std::int64_t from_w = (W - 1 + ss) / ss, from_h = (H - 1 + ss) / ss;
    const std::int64_t to_w = (RW - 1 + rs) / rs, to_h = (RH - 1 + rs) / rs;
    // Receiver line -> sampled source line along one side, -1 for none:
    // within each source tile, the receiver lines from trunc(a x t / F) take
    // the tile's lines 0, F, 2F, ...
    const auto lineMap = [](std::int64_t n_to, std::int64_t n_from, std::int64_t tile, float F) {
        std::vector<std::int64_t> map(static_cast<std::size_t>(n_to), -1);
        const std::int64_t tiles = (n_from + tile - 1) / tile;
        for (std::int64_t a = 0; a < tiles; ++a) {
            const std::int64_t first = static_cast<std::int64_t>(static_cast<double>(a * tile) / F);
            const std::int64_t last = std::min(static_cast<std::int64_t>(static_cast<double>((a + 1) * tile) / F), n_to);
            float at = 0.0f;
            for (std::int64_t y = first; y < last; ++y, at += F) {
                map[static_cast<std::size_t>(y)] =
                    std::min({a * tile + static_cast<std::int64_t>(at), a * tile + tile - 1, n_from - 1});
            }
        }
        return map;
    };
    const std::int64_t sth = source->tile_height_, stw = source->tile_width_;
    const std::int64_t rth = tile_height_, rtw = tile_width_;
    const std::vector<std::int64_t> rows = lineMap(to_h, from_h, sth, Fy);
    const std::vector<std::int64_t> columns = lineMap(to_w, from_w, stw, Fx);
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel());
    transformProgressBegin();
    if (statusFailed()) return;
    // One receiver tile and one source tile at a time: the receiver tile's
    // lines fall into runs that sample one source tile line each, the maps
    // being monotone.
    TILE* to = nullptr;
    TILE* from = nullptr;
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        source->releaseTileAfterFailure(from);
        releaseTileAfterFailure(to);
    };
    // The next run of lines [at, end) within [at, stop) sampling one source
    // tile line; their source tile index into tile (-1: lines without a
    // sample).
    const auto run = [](const std::vector<std::int64_t>& map, std::int64_t at, std::int64_t stop, std::int64_t side,
                        std::int64_t* tile) {
        const auto tileOf = [&](std::int64_t i) {
            const std::int64_t v = map[static_cast<std::size_t>(i)];
            return v < 0 ? std::int64_t{-1} : v / side;
        };
        *tile = tileOf(at);
        std::int64_t end = at + 1;
        while (end < stop && tileOf(end) == *tile) ++end;
        return end;
    };
    const std::int64_t tile_rows = tile_rows_, tile_columns = tile_columns_;
    for (std::int64_t L = 0; L < tile_rows; ++L) {
        transformProgressCount(static_cast<std::int32_t>(L + 1), static_cast<std::int32_t>(tile_rows));
        if (statusFailed()) return fail();
        const std::int64_t y0 = L * rth, y1 = std::min(to_h, y0 + rth);
        for (std::int64_t C = 0; C < tile_columns; ++C) {
            const std::int64_t x0 = C * rtw, x1 = std::min(to_w, x0 + rtw);
            if (y0 >= y1 || x0 >= x1) continue;
            _editTile(static_cast<std::int32_t>(L), static_cast<std::int32_t>(C), &to);
            if (statusFailed()) return fail();
            for (std::int64_t ya = y0; ya < y1;) {
                std::int64_t a = -1;
                const std::int64_t ye = run(rows, ya, y1, sth, &a);
                for (std::int64_t xa = x0; a >= 0 && xa < x1;) {
                    std::int64_t c = -1;
                    const std::int64_t xe = run(columns, xa, x1, stw, &c);
                    if (c >= 0) {
                        source->viewTile(static_cast<std::int32_t>(a), static_cast<std::int32_t>(c), &from);
                        if (statusFailed()) return fail();
                        for (std::int64_t y = ya; y < ye; ++y) {
                            const std::uint8_t* line =
                                from->viewPixels() + (rows[static_cast<std::size_t>(y)] - a * sth) * from->viewRowBytes();
                            std::uint8_t* out = to->viewPixels() + (y - y0) * to->viewRowBytes();
                            for (std::int64_t x = xa; x < xe; ++x) {
                                std::memcpy(out + (x - x0) * static_cast<std::int64_t>(b),
                                            line + (columns[static_cast<std::size_t>(x)] - c * stw) *
                                                       static_cast<std::int64_t>(b),
                                            b);
                            }
                        }
                        source->releaseTile(from);
                        from = nullptr;
                        if (statusFailed()) return fail();
                    }
                    xa = xe;
                }
                ya = ye;
            }
            releaseTile(to);
            to = nullptr;
            if (statusFailed()) return fail();
        }
    }
    transformProgressEnd();
    if (statusFailed()) return;
    commit();
}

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
    const std::int64_t mw = max_width > 0 ? max_width : 128, mh = max_height > 0 ? max_height : 128;
    const std::int64_t k = std::max<std::int64_t>({(w + mw - 1) / mw, (h + mh - 1) / mh, 1});
    const std::int64_t tw = std::max<std::int64_t>(w / k, 1), th = std::max<std::int64_t>(h / k, 1);
    const std::int32_t own_scale = keep_scale ? static_cast<std::int32_t>(scale_) : 1;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) clearError();
    const std::int64_t ts = own_scale;
    _create(static_cast<std::uint32_t>(tw * ts), static_cast<std::uint32_t>(th * ts), source->pixel_type_,
            static_cast<std::uint32_t>(tw), static_cast<std::uint32_t>(th), resolution, nullptr, own_scale, FALSE, 0);
    if (statusFailed()) return;
    const std::int64_t v = source->scale_;
    const std::int32_t b = bytesPerPixel();
    PIX_IMAGE image, row;
    if (!image.allocate(tw, th, b, LOC_THUMBNAIL)) return;
    const std::int64_t left = box.left / v * v;
    for (std::int64_t y = 0; y < th; ++y) {
        const std::int64_t sy = (y * k) / v + box.top / v;
        const BBOX line(static_cast<std::int32_t>(sy * v), static_cast<std::int32_t>(left), box.right,
                        static_cast<std::int32_t>(sy * v));
        if (!readStoreBox(source, line, row, LOC_THUMBNAIL)) return;
        for (std::int64_t x = 0; x < tw; ++x) {
            const std::int64_t sx = std::min<std::int64_t>((x * k) / v, row.w - 1);
            std::memcpy(image.at(x, y), row.at(sx, 0), static_cast<std::size_t>(b));
        }
    }
    putPixelBuffer(pixel_type_, bbox_, reinterpret_cast<char*>(image.px.get()), FALSE);
    if (statusFailed()) return;
    commit();
}
