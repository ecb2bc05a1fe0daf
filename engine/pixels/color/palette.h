// The indexed-colour palette: up to 256 colours chosen for an 8-bit picture,
// and a fast lookup of the entry near any colour.
//
// Colours are counted on a grid of 32 x 32 x 32 cells (the top five bits of
// red, green and blue; cell index (R >> 3) * 1024 + (G >> 3) * 32 + (B >> 3)).
// The occupied part of the grid is cut into boxes, the box with the most
// pixels halved at the middle of its longest side until there are as many
// boxes as colours; each box gives one entry (its centre, or the mean colour
// of its pixels), and a compact search tree over the boxes with a 32,768-byte
// inverse map (the answer per cell, filled on first use) finds the entry near
// a colour.
//
// Use: reset, addBufferPixels (once or more), build with mode 3, then
// nearestIndex as often as needed. setColorCube seeds the fixed 6 x 6 x 6
// cube instead. Callers read entries, colorCount and reservedIndex directly,
// and may preset colorCount between reset and the counting.
//
// A table built with reservesIndex keeps one entry for a reserved colour (the
// transparent colour of an indexed file): black pixels are not counted and the
// reserved entry is an entry of its own after the boxes' entries, unless the
// reserved colour is already one of them; nearestIndex with its test flag
// returns it for exactly that colour. Without reservesIndex black is forced
// into the palette.
//
// Allocation failures report 1 "The process has run out of virtual memory" and
// leave a table that answers every later call safely (nearestIndex gives the
// reserved index or 0 until a build succeeds).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

// An in-memory pixel buffer: rows top-down at increasing addresses, each pixel
// bitsPerPixel / 8 bytes (at least four) in A, R, G, B order.
struct PIXEL_BUFFER_INFO {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    std::int32_t bytesPerRow;
    const std::uint8_t* pixels;
};

// A rectangle of a pixel buffer in pixels; right and bottom exclusive. The
// pixels visited are rows top .. top + |bottom - top| - 1 and columns
// left .. right - 1, clipped to the buffer.
struct PIXEL_RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// One box of the grid; bounds inclusive, in cells. A split box records its
// axis (1 red, 2 green, 3 blue; 0 for a leaf) and the value v at which it was
// cut: the lower child holds the cells up to v, the upper child those above.
struct COLOR_BOX {
    COLOR_BOX* lower;
    COLOR_BOX* upper;
    COLOR_BOX* parent;
    std::uint8_t minRed, minGreen, minBlue;
    std::uint8_t maxRed, maxGreen, maxBlue;
    std::uint8_t splitAxis;
    std::uint8_t splitValue;
    std::uint64_t count;
};

class INDEX_COLOR_TABLE {
public:
    static constexpr int GRID_CELLS = 32 * 32 * 32;
    static constexpr int MAX_COLORS = 256;
    static constexpr int BOX_POOL_SIZE = 512;
    static constexpr int SEARCH_RECORDS = 512;
    static constexpr std::uint8_t NOT_MAPPED = 255;

    explicit INDEX_COLOR_TABLE(Boolean reserves_index);
    ~INDEX_COLOR_TABLE();
    INDEX_COLOR_TABLE(const INDEX_COLOR_TABLE&) = delete;
    INDEX_COLOR_TABLE& operator=(const INDEX_COLOR_TABLE&) = delete;

    // The fixed cube: entries (0, 51 i, 51 j, 51 k), red major, then rebuilt
    // from themselves, which moves them to the centres of their cells (levels
    // 0, 48, 96, 152, 200, 248) in the walk's order.
    void setColorCube();
    // The 216 web colours as they are: entries (0, 51 r, 51 g, 51 b) at
    // index 36 r + 6 g + b (red slowest), colorCount 216. The search data
    // is released; nearestWebIndex answers for this table.
    void makeWebPalette();
    // The index of the web colour nearest the colour (each channel to its
    // nearest level; the distance is a sum over channels, so this is exact).
    static std::uint8_t nearestWebIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const auto level = [](int byte) { return (byte + 25) / 51; };
        return static_cast<std::uint8_t>(level(red) * 36 + level(green) * 6 + level(blue));
    }
    // Drops the search data, sets colorCount to 0 and starts new, cleared
    // counters and a new box pool; the entries stay.
    void reset();
    // Counts every pixel of the rectangle (needs the counters of reset).
    void addBufferPixels(const PIXEL_BUFFER_INFO& info, const PIXEL_RECT& rect);
    // Counts `count` pixels of four bytes (A, R, G, B) each.
    void addPixels(const std::uint8_t* pixels, std::int64_t count);
    // Builds the palette for at most max_colors colours (1..256). Modes: 0 the
    // boxes and the recolouring; 1 the recolouring only; 2 the recolouring,
    // freeing the counters and the reservation; 3 all of it (what callers
    // pass). With a buffer, entries take the mean colour of their pixels (of
    // the rectangle, or of the whole buffer without one). reserved_color is a
    // four-byte entry value or null.
    void build(const PIXEL_BUFFER_INFO* info, const PIXEL_RECT* rect, int max_colors, int mode,
               const std::uint8_t* reserved_color);
    // Frees the inverse map, the search tree and the box pool; the entries,
    // colorCount and the counters stay.
    void releaseSearch();

    // The index of an entry near the colour: the reserved index for exactly
    // the reserved colour when test_reserved is set, else the cell's
    // remembered answer, else a search whose answer the cell remembers.
    std::uint8_t nearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, Boolean test_reserved) {
        if (test_reserved && reservesIndex && red == entries[reservedIndex][1] && green == entries[reservedIndex][2] &&
            blue == entries[reservedIndex][3])
            return static_cast<std::uint8_t>(reservedIndex);
        if (inverseMap != nullptr) {
            const std::uint8_t known = inverseMap[cellOf(red, green, blue)];
            if (known != NOT_MAPPED) return known;
        }
        return searchAndRemember(red, green, blue);
    }

    static constexpr int cellOf(int red, int green, int blue) { return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3; }

    std::int32_t reservedIndex = 0;
    std::uint8_t entries[MAX_COLORS][4] = {};
    std::int32_t reservesIndex;
    std::int32_t colorCount = 0;

    // Read-only views for tests and tools.
    const std::uint8_t* viewSearchTree() const { return searchTree; }
    const std::uint8_t* viewInverseMap() const { return inverseMap; }
    const std::uint32_t* viewHistogram() const { return histogram; }

protected:
    bool makeCounters(const char* location);
    bool makeSearch(const char* location);
    void freeCounters();
    COLOR_BOX* takeBox();
    void shrink(COLOR_BOX* box);
    void split(COLOR_BOX* box);
    void makeBoxes(int leaves);
    void flatten(const COLOR_BOX* box, int record);
    void recolour(const PIXEL_BUFFER_INFO* info, const PIXEL_RECT* rect);
    void reconcile();
    void reserve(const std::uint8_t* reserved_color);
    std::uint8_t searchAndRemember(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    int searchNearest(int red, int green, int blue) const;

    std::int32_t nextRecord = 0;  // next split box's record pair while flattening
    std::int32_t nextLeaf = 0;    // next palette index while flattening
    std::uint8_t* searchTree = nullptr;  // SEARCH_RECORDS records of two bytes
    COLOR_BOX* boxPool = nullptr;
    COLOR_BOX* nextFreeBox = nullptr;
    std::uint32_t* histogram = nullptr;  // pixel count per cell
    std::uint32_t* occupancy = nullptr;  // bit B >> 3 of word (R >> 3) * 32 + (G >> 3): the cell has a count
    std::uint8_t* inverseMap = nullptr;  // palette index per cell; NOT_MAPPED until searched
};
