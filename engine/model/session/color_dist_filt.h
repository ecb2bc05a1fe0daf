// COLOR_DIST_FILT: the colour-distance filter of the selection tools (the
// magic wand, the brush-trace selection, the bucket fill). A FILTER that
// accepts a pixel whose colour lies within a tolerance of one of its seed
// colours, per channel, in one of three colour models: 901 RGB (red, green,
// blue), 902 CMY (255 minus each) and 903 HSV (hue 0-359, saturation and
// value 0-100, integer conversion). A tolerance is a fraction of a channel's
// full scale (255 for RGB and CMY, 180 either side for the hue, 100 for
// saturation and value): 0.09 in RGB lets a seed red of 100 accept 77 to 122.
//
// Seeds: addSeeds replaces them by the distinct colours of the store's
// pixels that an interpreter covers when it renders a shape (in the model of
// the moment), addSeed by the colour of one pixel; clearSeeds drops them.
// Each colour becomes a seed record in a SEED_LIST (sorted, one record per
// key), an HSV hue range crossing 0 or 360 as two records; each record
// becomes a seed range (lo, hi) per channel, the ranges ascending in the
// first channel's low end.
//
// passes answers TRUE exactly when some seed range holds all three of the
// pixel's channels. Binary searches on the first channel find the window of
// ranges that can hold it: those that start at or below the pixel's first
// channel and after the last one that no range up to it can reach (a prefix
// maximum of the first channel's high ends); the window of every value the
// first channel can take is found when the ranges are built. Within the window, per-channel
// bit sets (for each channel value, the ranges holding it) are ANDed a word
// of 64 ranges at a time; above MAX_INDEXED_RANGES ranges the bit sets are
// not built and the window is walked range by range. Either way a range
// whose second or third channel misses the pixel never hides another that
// holds it. A filter without seeds passes nothing.
//
// Failures (location of the routine as named below): -23200 "Unknown color
// model"; -23202 "No implementation for pixel columns"; -23203 "Unknown
// Pix_Vec type"; -23204 "No seed were selected"; 1 out of memory. A failed
// seed collection leaves the filter without seeds.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/foundation/core/points.h"
#include "engine/pixels/kernels/filter.h"

class GEOM_COMP;
class GEOM_INTERP;
class PIX_STORE;

inline constexpr Status_Code COLOR_DIST_FILT_UNKNOWN_MODEL = -23200;
inline constexpr const char* MSG_COLOR_DIST_FILT_UNKNOWN_MODEL = "Unknown color model";
inline constexpr Status_Code COLOR_DIST_FILT_COLUMNS = -23202;
inline constexpr const char* MSG_COLOR_DIST_FILT_COLUMNS = "No implementation for pixel columns";
inline constexpr Status_Code COLOR_DIST_FILT_BAD_PIX_VEC = -23203;
inline constexpr const char* MSG_COLOR_DIST_FILT_BAD_PIX_VEC = "Unknown Pix_Vec type";
inline constexpr Status_Code COLOR_DIST_FILT_NO_SEEDS = -23204;
inline constexpr const char* MSG_COLOR_DIST_FILT_NO_SEEDS = "No seed were selected";

inline constexpr std::int32_t COLOR_MODEL_RGB = 901;
inline constexpr std::int32_t COLOR_MODEL_CMY = 902;
inline constexpr std::int32_t COLOR_MODEL_HSV = 903;

// A seed record: six words. RGB: red, 0, green, 0, blue, 0; CMY: 255 minus
// each in the same words; HSV: hue range low, hue range high, saturation,
// 0, value, 0. Its key is (word 0, word 2, word 4), compared as signed
// 16-bit values, first word first.
struct SEED_RECORD {
    std::int16_t w[6] = {0, 0, 0, 0, 0, 0};
    bool keyBefore(const SEED_RECORD& o) const noexcept {
        if (w[0] != o.w[0]) return w[0] < o.w[0];
        if (w[2] != o.w[2]) return w[2] < o.w[2];
        return w[4] < o.w[4];
    }
    bool sameKey(const SEED_RECORD& o) const noexcept { return w[0] == o.w[0] && w[2] == o.w[2] && w[4] == o.w[4]; }
};

// The seed colours collected before the ranges are built: ascending by key,
// one record per key.
class SEED_LIST {
public:
    SEED_LIST() = default;
    // Puts a copy of the record at its sorted place; *inserted := FALSE and
    // the list unchanged when a record with the same key is present. An
    // HSV record (hue_ranges) whose key is present widens that record's hue
    // high end to the larger of the two: both hue ranges start at the same
    // low end, so the one record then holds both. Out of memory: 1 at the
    // location given, nothing inserted.
    void insertSorted(const SEED_RECORD& record, Boolean* inserted, bool hue_ranges = false,
                      const char* location = "SEED_LIST::insertSorted");
    std::size_t viewLength() const noexcept { return records_.size(); }
    const std::vector<SEED_RECORD>& viewRecords() const noexcept { return records_; }
    void clear() noexcept { records_.clear(); }

private:
    std::vector<SEED_RECORD> records_;
};

class COLOR_DIST_FILT : public FILTER {
public:
    // No seeds, model 901, every tolerance 0.25.
    explicit COLOR_DIST_FILT(Otype pixel_type);
    ~COLOR_DIST_FILT() override = default;

    // 901 to 903 are kept; another value: -23200 and the model stays.
    void _setColorModel(std::int32_t model);
    // The model, then (when it was accepted) the three tolerances.
    void setColorModelAndDistances(std::int32_t model, float d1, float d2, float d3);
    void viewColorModelAndDistances(std::int32_t* model, float* d1, float* d2, float* d3) const noexcept;

    // The seeds := the distinct colours of the store under the shape as the
    // interpreter renders it (cut to the store).
    void addSeeds(PIX_STORE* pix_store_ptr, GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr);
    // The seeds := the colour of the store's one pixel at the point (a point
    // off the store: -23204).
    void addSeed(PIX_STORE* pix_store_ptr, const LONG_POINT& point);
    void clearSeeds() noexcept {
        ranges_.clear();
        reach_.clear();
        for (auto& b : bits_) b.clear();
        words_ = 0;
        window_.clear();
    }
    std::int32_t viewSeedCount() const noexcept { return static_cast<std::int32_t>(ranges_.size()); }

    // TRUE when the pixel's colour (red, green, blue) lies in a seed range.
    Boolean passes(const std::int32_t* rgb) override;
    void _initForFiltering() override {}
    // RGB and CMY test words of 32 pixels at once, with the answers of passes.
    void filterRGBA8(std::uint32_t* words, const std::uint8_t* px, std::ptrdiff_t stride, std::int32_t start,
                     std::int32_t end) override;

    // Above this many ranges the window is walked without bit sets (which
    // take channel values x ranges / 8 bytes per channel).
    static constexpr std::size_t MAX_INDEXED_RANGES = 65536;

    // One seed range: lo and hi of each channel, inclusive.
    struct RANGE {
        std::int16_t lo1, hi1, lo2, hi2, lo3, hi3;
    };
    const std::vector<RANGE>& viewRanges() const noexcept { return ranges_; }

private:
    // A colour offered to the seed list as its record or records.
    void offerColour(SEED_LIST& list, std::int32_t r, std::int32_t g, std::int32_t b, const char* location);
    // The ranges from the list (in its order); an empty list: -23204.
    void buildRanges(const SEED_LIST& list, const char* location);
    // The pixel's three channels in the model.
    void channelsOf(const std::int32_t* rgb, std::int32_t c[3]) const noexcept;
    // The window of ranges that can hold first-channel value c1 (empty when
    // none can): binary searches on the starts and the prefix reach.
    void windowOf(std::int32_t c1, std::size_t* begin, std::size_t* end) const noexcept;
    // TRUE when a seed range holds the channels.
    bool holds(const std::int32_t c[3]) const noexcept;

    std::int32_t color_model_ = COLOR_MODEL_RGB;
    float dist_below_[3] = {0.25f, 0.25f, 0.25f};
    float dist_above_[3] = {0.25f, 0.25f, 0.25f};
    std::vector<RANGE> ranges_;
    // reach_[i]: the highest first-channel high end of ranges 0 to i.
    std::vector<std::int16_t> reach_;
    // bits_[k][v * words_ + w]: bit j of word w set when range 64 w + j
    // holds value v in channel k (empty when not built).
    std::vector<std::uint64_t> bits_[3];
    std::size_t words_ = 0;
    // window_[v]: the ranges [first, second) that can hold first-channel
    // value v (the binary searches of windowOf, made when the ranges are).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> window_;
};

// A filter made for another pixel type is replaced by one for `type` with
// the same model and distances (a grow over a store of a new type). Out of
// memory: 1 at `location`, the old filter kept.
void matchPixelType(COLOR_DIST_FILT** filter, Otype type, const char* location);
