// COLOR_DIST_FILT: seeds collected under a shape and the colour test.
#include "engine/model/session/color_dist_filt.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/covered_pixels.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SET_MODEL = "COLOR_DIST_FILT::_setColorModel( int filter_model_type )";
constexpr const char* LOC_ADD_SEEDS =
    "COLOR_DIST_FILT::addSeeds( PIX_STORE *pix_store_ptr, GEOM_INTERP *gi_ptr, GEOM_COMP *gc_ptr )";
constexpr const char* LOC_ADD_SEED = "COLOR_DIST_FILT::addSeed( PIX_STORE *pix_store_ptr, const LONG_POINT& )";
constexpr std::uint32_t SEED_BUCKET_PIXELS = 4096;
constexpr std::int32_t CHANNEL_MAX = 255;

// A range test: the model codes must stay contiguous, with RGB the lowest and HSV the highest.
bool isModel(std::int32_t model) { return model >= COLOR_MODEL_RGB && model <= COLOR_MODEL_HSV; }

// Hue (0-359), saturation and value (0-100) of a colour, in integers.
void hsvOf(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t out[3]) {
    // For (200, 100, 50) the maximum is 200 and the spread 150, so value is 200 * 100 / 255 = 78,
    // saturation 150 * 100 / 200 = 75 and hue (100 - 50) * 60 / 150 = 20.
    const std::int32_t mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const std::int32_t delta = mx - mn;
    out[2] = mx * 100 / 255;
    out[1] = mx == 0 ? 0 : delta * 100 / mx;
    // Greys have a spread of 0, and this test keeps them away from the divisions below. Near-greys
    // whose saturation rounds down to 0, such as (255, 254, 254), also get hue 0.
    if (out[1] == 0) {
        out[0] = 0;
    } else if (mx == r) {
        out[0] = (g - b) * 60 / delta;
        // Reds leaning to blue come out negative and are wrapped: (200, 50, 100) gives -20, stored
        // as 340.
        if (out[0] < 0) out[0] += 360;
    } else if (mx == g) {
        out[0] = (2 * delta + b - r) * 60 / delta;
    } else {
        out[0] = (4 * delta + r - g) * 60 / delta;
    }
}

std::int16_t word(std::int32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

void SEED_LIST::insertSorted(const SEED_RECORD& record, Boolean* inserted, bool hue_ranges, const char* location) {
    *inserted = FALSE;
    // Finds the first record not ordered before the new one, which is both the place of a
    // duplicate and the insertion point that keeps the list sorted. buildRanges turns the list
    // into ranges in this same order, and windowOf's binary search depends on it.
    auto at = std::lower_bound(records_.begin(), records_.end(), record,
                               [](const SEED_RECORD& a, const SEED_RECORD& b) { return a.keyBefore(b); });
    if (at != records_.end() && at->sameKey(record)) {
        // Two hue ranges can share a start yet end differently. With a hue distance of 0.25, that
        // is 45 degrees, hues 10 and 20 of equal saturation and value both give a range starting
        // at 0, ending at 55 and 65; one record reaching 65 covers both.
        if (hue_ranges && record.w[1] > at->w[1]) at->w[1] = record.w[1];
        return;
    }
    try {
        records_.insert(at, record);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    *inserted = TRUE;
}

COLOR_DIST_FILT::COLOR_DIST_FILT(Otype pixel_type) : FILTER(pixel_type) {}

void COLOR_DIST_FILT::_setColorModel(std::int32_t model) {
    if (!isModel(model)) {
        reportError(COLOR_DIST_FILT_UNKNOWN_MODEL, MSG_COLOR_DIST_FILT_UNKNOWN_MODEL, LOC_SET_MODEL);
        return;
    }
    color_model_ = model;
}

void COLOR_DIST_FILT::setColorModelAndDistances(std::int32_t model, float d1, float d2, float d3) {
    ENGINE_ROUTINE;
    _setColorModel(model);
    // An unknown model leaves the old model and distances untouched.
    if (statusFailed()) return;
    // Distances are fractions of a channel's scale, applied equally to both sides of a seed:
    // buildRanges multiplies them by 255 for RGB and CMY and by 100 for saturation and value,
    // while offerColour multiplies the hue distance by 180.
    dist_below_[0] = dist_above_[0] = d1;
    dist_below_[1] = dist_above_[1] = d2;
    dist_below_[2] = dist_above_[2] = d3;
}

void COLOR_DIST_FILT::viewColorModelAndDistances(std::int32_t* model, float* d1, float* d2,
                                                 float* d3) const noexcept {
    *model = color_model_;
    *d1 = dist_below_[0];
    *d2 = dist_below_[1];
    *d3 = dist_below_[2];
}

void COLOR_DIST_FILT::channelsOf(const std::int32_t* rgb, std::int32_t c[3]) const noexcept {
    if (color_model_ == COLOR_MODEL_HSV) {
        hsvOf(rgb[0], rgb[1], rgb[2], c);
        return;
    }
    const bool cmy = color_model_ == COLOR_MODEL_CMY;
    // CMY is the complement of RGB, so a red byte of 200 becomes a cyan of 55. Seeds are
    // complemented the same way in offerColour, which keeps the two comparable.
    for (int k = 0; k < 3; ++k) c[k] = cmy ? CHANNEL_MAX - rgb[k] : rgb[k];
}

void COLOR_DIST_FILT::addSeeds(PIX_STORE* pix_store_ptr, GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr) {
    ENGINE_ROUTINE;
    // The old seeds go before the arguments are checked, so a failed call does not leave the
    // filter working with the previous selection.
    clearSeeds();
    if (!isModel(color_model_)) {
        reportError(COLOR_DIST_FILT_UNKNOWN_MODEL, MSG_COLOR_DIST_FILT_UNKNOWN_MODEL, LOC_ADD_SEEDS);
        return;
    }
    if (!pix_store_ptr || !gi_ptr || !gc_ptr) {
        reportInvalidInvocation(LOC_ADD_SEEDS);
        return;
    }
    gi_ptr->setShape(gc_ptr);
    if (statusFailed()) return;
    SEED_LIST seeds;
    const COVERED_PIXEL_ERRORS errors{COLOR_DIST_FILT_COLUMNS, MSG_COLOR_DIST_FILT_COLUMNS, COLOR_DIST_FILT_BAD_PIX_VEC,
                                      MSG_COLOR_DIST_FILT_BAD_PIX_VEC, LOC_ADD_SEEDS};
    const bool walked = walkCoveredPixels(gi_ptr, pix_store_ptr, RGBA8, 4, SEED_BUCKET_PIXELS, RGBA8, errors,
                      [&](const std::uint8_t* pixels, std::size_t count) {
                          // Each pixel is four bytes with red, green and blue at offsets 1 to 3;
                          // the byte at offset 0 plays no part. The loop stops at the first colour
                          // that cannot be stored.
                          for (std::size_t i = 0; i < count && !statusFailed(); ++i)
                              offerColour(seeds, pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3],
                                          LOC_ADD_SEEDS);
                      });
    if (!walked || statusFailed()) return;
    buildRanges(seeds, LOC_ADD_SEEDS);
}

void COLOR_DIST_FILT::addSeed(PIX_STORE* pix_store_ptr, const LONG_POINT& point) {
    ENGINE_ROUTINE;
    clearSeeds();
    if (!isModel(color_model_)) {
        reportError(COLOR_DIST_FILT_UNKNOWN_MODEL, MSG_COLOR_DIST_FILT_UNKNOWN_MODEL, LOC_ADD_SEED);
        return;
    }
    if (!pix_store_ptr) {
        reportInvalidInvocation(LOC_ADD_SEED);
        return;
    }
    BBOX store_box;
    pix_store_ptr->viewBBox(&store_box);
    SEED_LIST seeds;
    // The box edges are inclusive. A point outside the store adds no seed, and buildRanges then
    // reports that there are none.
    if (!store_box.isEmpty() && point.x >= store_box.left && point.x <= store_box.right && point.y >= store_box.top &&
        point.y <= store_box.bottom) {
        std::uint8_t pixel[4] = {0, 0, 0, 0};
        // The box is given as top, left, right, bottom, so this is the single pixel at the point.
        pix_store_ptr->copyToPixelBuffer(RGBA8, BBOX(point.y, point.x, point.x, point.y),
                                         reinterpret_cast<char*>(pixel), TRUE);
        if (statusFailed()) return;
        offerColour(seeds, pixel[1], pixel[2], pixel[3], LOC_ADD_SEED);
        if (statusFailed()) return;
    }
    buildRanges(seeds, LOC_ADD_SEED);
}

void COLOR_DIST_FILT::offerColour(SEED_LIST& list, std::int32_t r, std::int32_t g, std::int32_t b,
                                  const char* location) {
    Boolean inserted = FALSE;
    SEED_RECORD record;
    if (color_model_ != COLOR_MODEL_HSV) {
        const bool cmy = color_model_ == COLOR_MODEL_CMY;
        // RGB and CMY records hold just the seed's channel values, in the even slots; buildRanges
        // widens them by the distances. In HSV, slots 0 and 1 instead hold a hue range that is
        // already widened.
        record.w[0] = word(cmy ? CHANNEL_MAX - r : r);
        record.w[2] = word(cmy ? CHANNEL_MAX - g : g);
        record.w[4] = word(cmy ? CHANNEL_MAX - b : b);
        list.insertSorted(record, &inserted, false, location);
        return;
    }
    std::int32_t hsv[3];
    hsvOf(r, g, b, hsv);
    // Hue is widened here rather than in buildRanges because it is circular and one seed may need
    // two ranges.
    const auto lo = static_cast<std::int32_t>(static_cast<float>(hsv[0]) - 180.0f * dist_below_[0]);
    const auto hi = static_cast<std::int32_t>(static_cast<float>(hsv[0]) + 180.0f * dist_above_[0]);
    record.w[2] = word(hsv[1]);
    record.w[4] = word(hsv[2]);
    auto put = [&](std::int32_t a, std::int32_t z) {
        // If storing the first half of a split range failed, the second half is not tried.
        if (statusFailed()) return;
        record.w[0] = word(a);
        record.w[1] = word(z);
        list.insertSorted(record, &inserted, true, location);
    };
    // A range crossing 0 is split so that each stored range runs upwards. Hue 10 with a distance
    // of 0.25 spans -35 to 55 and becomes 325 to 359 and 0 to 55.
    if (lo < 0) {
        put(lo + 360, 359);
        put(0, hi);
    } else if (hi > 359) {
        // The same split at the upper end: hue 350 with a distance of 0.25 spans 305 to 395 and
        // becomes 305 to 359 and 0 to 35.
        put(lo, 359);
        put(0, hi - 360);
    } else {
        put(lo, hi);
    }
}

void COLOR_DIST_FILT::buildRanges(const SEED_LIST& list, const char* location) {
    clearSeeds();
    if (list.viewLength() == 0) {
        reportError(COLOR_DIST_FILT_NO_SEEDS, MSG_COLOR_DIST_FILT_NO_SEEDS, location);
        return;
    }
    std::vector<RANGE> ranges;
    std::vector<std::int16_t> reach;
    try {
        // With the space reserved up front, the push_backs in the loop below cannot run out of
        // memory.
        ranges.reserve(list.viewLength());
        reach.reserve(list.viewLength());
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    auto trunc = [](float v) { return static_cast<std::int32_t>(v); };
    for (const SEED_RECORD& rec : list.viewRecords()) {
        RANGE r{};
        if (color_model_ == COLOR_MODEL_HSV) {
            r.lo1 = rec.w[0];
            r.hi1 = rec.w[1];
            // Saturation and value limits may fall outside 0 to 100 here; a seed of 90 with a
            // distance of 0.25 gives 65 to 115. The comparisons don't mind, and the bit sets clamp
            // when they are filled.
            r.lo2 = word(trunc(rec.w[2] - 100.0f * dist_below_[1]));
            r.hi2 = word(trunc(rec.w[2] + 100.0f * dist_above_[1]));
            r.lo3 = word(trunc(rec.w[4] - 100.0f * dist_below_[2]));
            r.hi3 = word(trunc(rec.w[4] + 100.0f * dist_above_[2]));
        } else {
            std::int16_t lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                const std::int16_t x = rec.w[2 * k];
                const std::int32_t l = trunc(x - CHANNEL_MAX * dist_below_[k]);
                const std::int32_t h = trunc(x + CHANNEL_MAX * dist_above_[k]);
                // A seed of 200 with a distance of 0.25 gives 136.25 and 263.75, stored as 136 and
                // 255; a seed of 50 gives a negative lower limit, stored as 0.
                lo[k] = word(l < 1 ? 0 : l);
                hi[k] = word(h > CHANNEL_MAX ? CHANNEL_MAX : h);
            }
            r = RANGE{lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
        }
        // Keeps the highest hi1 met so far. The ends themselves need not rise, since split hue
        // ranges differ in length, but this running maximum never falls: ends of 65, 30 and 80
        // give 65, 65 and 80. That makes it fit for windowOf's binary search.
        reach.push_back(reach.empty() ? r.hi1 : std::max(reach.back(), r.hi1));
        ranges.push_back(r);
    }
    // The per-channel bit sets, channel values clamped to what a pixel can
    // have in the model.
    const std::int32_t values[3] = {color_model_ == COLOR_MODEL_HSV ? 360 : CHANNEL_MAX + 1,
                                    color_model_ == COLOR_MODEL_HSV ? 101 : CHANNEL_MAX + 1,
                                    color_model_ == COLOR_MODEL_HSV ? 101 : CHANNEL_MAX + 1};
    std::vector<std::uint64_t> bits[3];
    // One bit per range, rounded up to whole 64-bit words: 70 ranges need 2.
    const std::size_t words = (ranges.size() + 63) / 64;
    // With more ranges than the limit the bit sets stay empty, words_ becomes 0 and holds compares
    // the ranges one by one instead.
    if (ranges.size() <= MAX_INDEXED_RANGES) {
        try {
            for (int k = 0; k < 3; ++k) bits[k].assign(static_cast<std::size_t>(values[k]) * words, 0);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return;
        }
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const RANGE& r = ranges[i];
            const std::int32_t lo[3] = {r.lo1, r.lo2, r.lo3}, hi[3] = {r.hi1, r.hi2, r.hi3};
            const std::uint64_t bit = std::uint64_t(1) << (i & 63);
            for (int k = 0; k < 3; ++k) {
                const std::int32_t a = std::max(lo[k], 0), z = std::min(hi[k], values[k] - 1);
                // Each channel value has its own row of words, in which bit i is set when range i
                // admits that value. With 2 words per row, range 65 at value 10 is bit 1 of
                // element 10 * 2 + 1 = 21.
                for (std::int32_t v = a; v <= z; ++v) bits[k][static_cast<std::size_t>(v) * words + (i >> 6)] |= bit;
            }
        }
    }
    // Members are replaced only once the ranges and bit sets are complete. They must be in place
    // before the loop below, because windowOf reads ranges_ and reach_.
    ranges_ = std::move(ranges);
    reach_ = std::move(reach);
    for (int k = 0; k < 3; ++k) bits_[k] = std::move(bits[k]);
    words_ = bits_[0].empty() ? 0 : words;
    // The first channel's search, once for each value it can take.
    try {
        window_.assign(static_cast<std::size_t>(values[0]), {0, 0});
    } catch (const std::bad_alloc&) {
        // Without the window table holds cannot work, so the ranges just stored are dropped as
        // well.
        clearSeeds();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    for (std::int32_t v = 0; v < values[0]; ++v) {
        std::size_t b = 0, e = 0;
        // Done once per possible value so that testing a pixel costs a table lookup instead of two
        // binary searches.
        windowOf(v, &b, &e);
        window_[static_cast<std::size_t>(v)] = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e)};
    }
}

Boolean COLOR_DIST_FILT::passes(const std::int32_t* rgb) {
    if (ranges_.empty()) return FALSE;
    std::int32_t c[3];
    channelsOf(rgb, c);
    return holds(c) ? TRUE : FALSE;
}

void COLOR_DIST_FILT::windowOf(std::int32_t c1, std::size_t* begin, std::size_t* end) const noexcept {
    const std::size_t n = ranges_.size();
    *begin = *end = 0;
    // Outside every range's first channel: an empty window.
    if (n == 0 || c1 < ranges_[0].lo1 || c1 > reach_[n - 1]) return;
    // The ranges that start at or below c1 lie before the first that starts
    // above it; the window begins at the first whose prefix reach gets to c1.
    std::size_t lo = 0, hi = n;
    // Take ranges 0 to 5, 10 to 90 and 40 to 50, whose reaches are 5, 90 and 90. For c1 = 60 all
    // three start early enough, so the end is 3, and the first reach of at least 60 is at index 1:
    // the window is 1 up to but not including 3. The last range doesn't contain 60, so a window
    // holds candidates, not matches.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (ranges_[mid].lo1 <= c1) lo = mid + 1;
        else hi = mid;
    }
    *end = lo;
    lo = 0;
    hi = *end;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (reach_[mid] < c1) lo = mid + 1;
        else hi = mid;
    }
    *begin = lo;
}

bool COLOR_DIST_FILT::holds(const std::int32_t c[3]) const noexcept {
    if (c[0] < 0 || static_cast<std::size_t>(c[0]) >= window_.size()) return false;
    const std::size_t begin = window_[static_cast<std::size_t>(c[0])].first;
    const std::size_t end = window_[static_cast<std::size_t>(c[0])].second;
    // A value in a gap between ranges has an empty window. Returning here also keeps end - 1 below
    // from wrapping around when end is 0.
    if (begin >= end) return false;
    if (words_) {
        // The bit sets hold exactly the ranges holding each value: the
        // window only bounds the words looked at.
        if (c[1] < 0 || c[2] < 0) return false;
        const std::size_t v1 = static_cast<std::size_t>(c[0]), v2 = static_cast<std::size_t>(c[1]),
                          v3 = static_cast<std::size_t>(c[2]);
        // Each value's whole row has to lie inside its bit set before it is addressed.
        if ((v2 + 1) * words_ > bits_[1].size() || (v3 + 1) * words_ > bits_[2].size()) return false;
        const std::uint64_t* a = &bits_[0][v1 * words_];
        const std::uint64_t* b = &bits_[1][v2 * words_];
        const std::uint64_t* d = &bits_[2][v3 * words_];
        // A bit that survives all three ANDs is one range admitting every channel. Channels
        // matched by different ranges don't add up to a pass.
        for (std::size_t w = begin >> 6, last = (end - 1) >> 6; w <= last; ++w)
            if (a[w] & b[w] & d[w]) return true;
        return false;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const RANGE& r = ranges_[i];
        // lo1 needs no test, since every range before the window's end starts at or below c[0];
        // hi1 does, because the window may include ranges that end earlier.
        if (c[0] <= r.hi1 && r.lo2 <= c[1] && c[1] <= r.hi2 && r.lo3 <= c[2] && c[2] <= r.hi3) return true;
    }
    return false;
}

// Clears the bits of pixels in start..end whose colour fails and leaves all other bits as they
// were. Pixels whose bit is already clear are not tested and cannot be switched back on. px is the
// pixel for start, and a word's highest bit is its first pixel.
void COLOR_DIST_FILT::filterRGBA8(std::uint32_t* words, const std::uint8_t* px, std::ptrdiff_t stride,
                                  std::int32_t start, std::int32_t end) {
    if (color_model_ == COLOR_MODEL_HSV) {
        FILTER::filterRGBA8(words, px, stride, start, end);
        return;
    }
    if (end < start) return;
    if (ranges_.empty()) {
        // No ranges means nothing passes, so every bit in start..end is cleared. For 5 to 40, the
        // first word keeps the 5 bits before the start and the second keeps its bits after pixel
        // 40.
        for (std::int32_t w = start >> 5; w <= end >> 5; ++w) {
            std::uint32_t keep = 0;
            if (w == start >> 5) keep |= ~PERS_BIT_ARRAY::TAIL_MASK[start & 31];
            if (w == end >> 5) keep |= PERS_BIT_ARRAY::TAIL_MASK[(end & 31) + 1];
            words[w] &= keep;
        }
        return;
    }
    // CMY channels are 255 minus the bytes: flip the bytes and the test is
    // the RGB one.
    const std::int32_t flip = color_model_ == COLOR_MODEL_CMY ? CHANNEL_MAX : 0;
    const bool one = ranges_.size() == 1;
    // The first range is read only after the empty case has returned.
    const RANGE r = ranges_[0];
    auto pass = [&](const std::uint8_t* p) -> std::uint32_t {
        const std::int32_t c[3] = {flip ? flip - p[1] : p[1], flip ? flip - p[2] : p[2], flip ? flip - p[3] : p[3]};
        if (one)
            return static_cast<std::uint32_t>((r.lo1 <= c[0]) & (c[0] <= r.hi1) & (r.lo2 <= c[1]) & (c[1] <= r.hi2) &
                                              (r.lo3 <= c[2]) & (c[2] <= r.hi3));
        return holds(c) ? 1u : 0u;
    };
    for (std::int32_t w = start >> 5; w <= end >> 5; ++w) {
        // The word's bits inside start..end.
        std::uint32_t live = words[w];
        if (w == start >> 5) live &= PERS_BIT_ARRAY::TAIL_MASK[start & 31];
        if (w == end >> 5) live &= ~PERS_BIT_ARRAY::TAIL_MASK[(end & 31) + 1];
        if (!live) continue;
        const std::int32_t first = 32 * w;  // the bit of the word's first pixel
        std::uint32_t fail = 0;
        if (live == 0xFFFFFFFFu) {
            // A full word means no bit was masked off at the start, so first is not before start
            // and the pointer stays at or after px.
            const std::uint8_t* p = px + (first - start) * stride;
            for (int k = 0; k < 32; ++k, p += stride) fail |= (pass(p) ^ 1u) << (31 - k);
        } else {
            // Visits just the set bits, from the highest down. The loop ends at zero, for which
            // __builtin_clz is undefined. With start 5, bit 7 of word 0 is the pixel at px + 2 *
            // stride.
            for (std::uint32_t rest = live; rest;) {
                const int k = __builtin_clz(rest);
                rest &= ~(0x80000000u >> k);
                if (!pass(px + (first + k - start) * stride)) fail |= 0x80000000u >> k;
            }
        }
        words[w] &= ~fail;
    }
}

// A filter's pixel type is given at construction, so another type needs a new filter. Model and
// distances are carried over but seeds are not, so they have to be collected after this call.
void matchPixelType(COLOR_DIST_FILT** filter, Otype type, const char* location) {
    if (statusFailed() || type == (*filter)->viewPixelType()) return;
    std::int32_t model = 0;
    float d1 = 0, d2 = 0, d3 = 0;
    (*filter)->viewColorModelAndDistances(&model, &d1, &d2, &d3);
    auto* rebuilt = new (std::nothrow) COLOR_DIST_FILT(type);
    if (!rebuilt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    } else if (statusFailed()) {
        // The new filter reported an error while being constructed: it is discarded and the caller
        // keeps the old one.
        delete rebuilt;
    } else {
        // The old filter is deleted and the caller's pointer redirected, so any other pointer to
        // the old one becomes invalid.
        delete *filter;
        *filter = rebuilt;
        rebuilt->setColorModelAndDistances(model, d1, d2, d3);
    }
}
