// HISTOGRAM and HISTOGRAM_ARRAY: how many pixels fall on each of the 256
// levels of a colour component.
//
// HISTOGRAM: 256 int32 counts, level 0 first. Construction zeroes them.
//  - makeCumulative(out): T := the sum of the counts; D := T x f in floating
//    point, f the single-precision value nearest 1/255 (bits 0x3B808081);
//    out[i] := trunc(S_i / D), S_i the running sum up to i. The last levels
//    of a non-empty histogram reach 254, not 255. An empty histogram (T = 0)
//    gives all zeros.
//  - viewMaxCount: the largest count (0 for an all-zero histogram).
//
// HISTOGRAM_ARRAY: four histograms; histogram k counts colour component
// k + 1 of a pixel (component 0 is the alpha): ARGB red, green, blue; alpha +
// CMYK cyan to black; alpha + grey, alpha + one value: histogram 0; alpha +
// HSV hue, saturation, value; a grey without alpha counts nothing.
// A pixel of alpha a other than 0 adds 1 at level trunc(v x 255 / a) for
// each colour component v (held to 255: a component above its alpha lies
// outside the premultiplied model). Pixels with alpha 0 add nothing.
//
// The memory image inside a persistent body (IMAGE_BYTES, little-endian):
// at 0 a word of the array, at 4 + 1028 k a word of histogram k (neither
// interpreted; readImage and writeImage leave them alone, a new body holds
// zeros there), at 8 + 1028 k the 256 counts of histogram k.
//
// Counting over an area (updateHistogramArr, _updateHistogramArrForTiles):
// the interpreter's op box clipped to the store; for every tile under it,
// row by row, the tile's part becomes the interpreter's region of interest
// and the coverage vectors are drawn into the session's shared vector list;
// only a tile that receives vectors is opened (current or previous version).
// The tiles are opened in waves on the engine thread; the workers count the
// runs of a wave's tiles into partial arrays (worker w the w-th block of
// tiles), and the partials are added in worker order, so the counts equal
// one thread's at every thread count and tile size. The interpreter's end
// runs after the last tile or a failure, which stays the one reported.
//
// Failures: -22600 "No implementation for pixel columns" for a column vector
// and -22601 "Unknown Pix_Vec type" for an unknown kind, at
// "HISTOGRAM_ARRAY::updateHistogramArrForPixVecList( )": the walk stops, the
// counts added before stay. Failures of the services end the walk at once
// (the counts are then partial).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"

class GEOM_INTERP;
class LINKED_LIST;
class PIX_STORE;
class PIX_VEC;
class TILE;

inline constexpr Status_Code HISTOGRAM_COLUMNS = -22600;
inline constexpr const char* MSG_HISTOGRAM_COLUMNS = "No implementation for pixel columns";
inline constexpr Status_Code HISTOGRAM_BAD_VECTOR = -22601;
inline constexpr const char* MSG_HISTOGRAM_BAD_VECTOR = "Unknown Pix_Vec type";
inline constexpr const char* LOC_HISTOGRAM_LIST = "HISTOGRAM_ARRAY::updateHistogramArrForPixVecList( )";

// The level of every component v (0..255) under alpha a (1..255): min(v x
// 255 / a, 255), the level a pixel is counted at (row 0 is all zero).
const std::uint8_t* histogramLevelRow(int alpha) noexcept;

class HISTOGRAM {
public:
    static constexpr int LEVELS = 256;
    // The single-precision value nearest 1/255.
    static constexpr std::uint32_t CUMULATIVE_FACTOR_BITS = 0x3B808081u;

    HISTOGRAM() noexcept { clear(); }
    virtual ~HISTOGRAM() = default;
    HISTOGRAM(const HISTOGRAM& other) noexcept { *this = other; }
    HISTOGRAM& operator=(const HISTOGRAM& other) noexcept;
    bool operator==(const HISTOGRAM& other) const noexcept;

    void clear() noexcept;
    void makeCumulative(HISTOGRAM& out) const noexcept;
    long viewMaxCount() const noexcept;

    std::int32_t count(int level) const noexcept { return counts_[level]; }
    void setCount(int level, std::int32_t value) noexcept { counts_[level] = value; }
    void add(int level) noexcept { ++counts_[level]; }
    std::int32_t* viewCounts() noexcept { return counts_; }
    const std::int32_t* viewCounts() const noexcept { return counts_; }

private:
    std::int32_t counts_[LEVELS];
};

class HISTOGRAM_ARRAY {
public:
    static constexpr int COUNT = 4;
    static constexpr std::size_t IMAGE_BYTES = 4116;
    static constexpr std::size_t HISTOGRAM_BYTES = 1028;
    // Bytes a vector is counted from at a time (the block buffer).
    static constexpr std::int32_t BLOCK_BYTES = 1500;

    HISTOGRAM_ARRAY() noexcept = default;
    virtual ~HISTOGRAM_ARRAY() = default;
    HISTOGRAM_ARRAY(const HISTOGRAM_ARRAY& other) noexcept { *this = other; }
    HISTOGRAM_ARRAY& operator=(const HISTOGRAM_ARRAY& other) noexcept;
    bool operator==(const HISTOGRAM_ARRAY& other) const noexcept;

    void clear() noexcept;
    // Histograms 1 to 3 added into histogram 0 (which is overwritten), then
    // histogram 0's cumulative into out's histogram 0.
    void makeCombinedCumulative(HISTOGRAM_ARRAY& out) noexcept;
    // The largest sum over the four histograms at one level and its level
    // (ties to the later level: an all-zero array answers 0 at 255).
    long viewMaxCombinedCount(long* level) const noexcept;
    long viewMaxCount() const noexcept;
    void viewCombinedCount(long level, long& count) const noexcept;

    // The pixels of one vector added to the counts.
    void updateHistogramArrForPixVec(PIX_VEC* vec);
    // The tile's pixels under every vector of a pixel-vector list.
    void updateHistogramArrForPixVecList(LINKED_LIST* vectors, TILE* tile);
    // Cleared and counted again over what interp covers (see the top). With
    // from_current_picture the store and its type are set from the
    // session's current picture's display store (its current store when it
    // has none, as a picture shown in a window).
    void updateHistogramArr(GEOM_INTERP* interp, Boolean from_current_picture, Boolean read_current,
                            Otype& pixel_type, PIX_STORE*& store);
    // The walk without the clearing.
    void _updateHistogramArrForTiles(GEOM_INTERP* interp, Otype pixel_type, PIX_STORE* store, Boolean read_current);

    // count packed pixels of the type added to the counts (the rule at the
    // top; the engine's pixel types carry one byte a channel).
    void countPixels(const std::uint8_t* pixels, std::int32_t count, Otype type) noexcept;
    // Every count of the other array added to this one's.
    void add(const HISTOGRAM_ARRAY& other) noexcept;

    // The counts from / into a memory image (the words are left alone).
    void readImage(const std::uint8_t* image) noexcept;
    void writeImage(std::uint8_t* image) const noexcept;

    HISTOGRAM& histogram(int k) noexcept { return histograms_[k]; }
    const HISTOGRAM& histogram(int k) const noexcept { return histograms_[k]; }

private:
    HISTOGRAM histograms_[COUNT];
};
