// NEIGHBOR_EFFECT (class id 102, body 8, links 4): the base of the
// neighbourhood filters, whose output pixel comes from a square
// neighbourhood of source pixels centred on it, with one size parameter.
// The arithmetic is the subclasses' (five hooks); the base does the tiling,
// the reading, the edge replication and the alpha handling.
//
// Body: 0 the effect word; 4 int32 the size (the side of the square, in
// picture pixels). A new effect's size is 0: its operation sets it.
//
// Flags fixed by the constructors: premultiplied input set (the window is
// un-premultiplied before the arithmetic), size-follows-scale set (side :=
// trunc(size / scale factor in single precision + 0.5), at least 2), whole-
// tile mode clear (the median sets it).
//
// The neighbourhood (initEffect): side x side with hotspot (side / 2, side /
// 2): an even side reaches one pixel further up and left. A side read from
// a file is held to 0..MAX_SIDE (the pass's window and vector buffers grow
// with its square).
//
// The whole-area pass (_perform), tile by tile over the region's grid (a
// worker of a tile-parallel pass runs it over its tile's part of the box and
// reads the pinned view of the previous pages, neighbours included):
//  1. the window (the output box grown by the neighbourhood) is read from
//     the previous version of the source store; where it passes the store's
//     edges rows above and below repeat the store's first and last rows,
//     then on every row columns left and right repeat its first and last
//     columns (the corners take the corner pixel);
//  2. premultiplied input: each pixel of alpha a other than 0 and 255 has
//     each colour c := trunc(c x (255 / a) + 0.5) (single precision);
//  3. a filter's own whole-tile walk when it has one (_filterTile, the same
//     bytes as the hooks below), else column mode: for each column of the output box the output pixel of
//     each row starts as the source pixel under the hotspot; _startColumn
//     for the first row (the neighbourhood's top-left), _addRow for each
//     further row (the row entering at the bottom); whole-tile mode:
//     _processTile with the window and the output (packed rows);
//  4. every output pixel of alpha a other than 255 has each colour c :=
//     min(a, trunc(c x (a x 1/255) + 0.5)) (single precision): a clear
//     pixel comes out all zero (a filter that takes its window raw,
//     setRawWindow, skips steps 2 and 4 and the vector road's un-
//     premultiplication: it weighs the alpha itself);
//  5. writeResult in copy mode over the output box.
// Progress: one report a tile (also for tiles skipped), opened and closed
// even for an empty region; none in a worker's run.
//
// The pixel-vector pass (loadPixelData): the super tile hands the
// neighbourhood of each vector's first pixel (un-premultiplied with the
// flag), then one entering line a pixel; _windowResult computes the
// accumulator from the vector window (viewVectorWindow: matrix count pixels
// of channel values, in no particular order; viewVectorHotspot: the pixel
// under the hotspot; viewVectorPixel: the pixel at a place of the
// neighbourhood), held to 0 .. maximum value; with the border filter
// clear a pixel within the hotspot's reach of the store's edges keeps its
// source. A subclass without vector arithmetic (the median) leaves its
// pixels as they were.
//
// Failures: 1 "The process has run out of virtual memory" at
// "NEIGHBOR_EFFECT::__initNeighborEffectSetup( )" and
// "NEIGHBOR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )"; a failing
// read, hook or write ends the pass (the tiles written stay written).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/effects/area/area_effect.h"

class NEIGHBOR_EFFECT : public AREA_EFFECT {
public:
    static constexpr Otype CLASS_ID = 102;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t SIZE_OFFSET = 4;
    static constexpr std::int32_t MAX_SIDE = 1024;

    explicit NEIGHBOR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~NEIGHBOR_EFFECT() override;

    virtual void viewSize(long* out) const;
    std::int32_t viewSize() const noexcept { return viewBody() ? viewBodyInt32(SIZE_OFFSET) : 0; }
    void setSize(long size) noexcept {
        if (viewBody()) setBodyInt32(SIZE_OFFSET, static_cast<std::int32_t>(size));
    }
    Boolean viewSizeFollowsScale() const noexcept { return size_follows_scale_; }
    Boolean viewWholeTileMode() const noexcept { return whole_tile_; }

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return FALSE; }
    // The reach of the neighbourhood of the size (also before initEffect,
    // when the passes pin the neighbours' pages), or of the last
    // initEffect's when that is larger.
    void viewMargin(std::int16_t* margin) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // ----- The subclasses' hooks (nothing in the base)
    virtual void _windowResult() {}
    virtual void _addRow(const std::uint8_t* row, std::uint8_t* out);
    virtual void _startColumn(const std::uint8_t* window, std::uint8_t* out);
    virtual void _processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box);
    // A filter that can compute a whole tile at once, byte for byte as its
    // column walk (or its _processTile) would, does it here and answers
    // true: window as the walk sees it (un-premultiplied, edges repeated),
    // out the rows x columns output pixels, packed; the output pixels need
    // not be preset. The base answers false (the walk runs).
    virtual bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns);

    // The two ready-made _startColumn variants.
    void _startColumnByRows(const std::uint8_t* window, std::uint8_t* out);
    void _startColumnAtLastRow(const std::uint8_t* window, std::uint8_t* out);

    void __initNeighborEffectSetup();

    std::int32_t viewCentreOffset() const noexcept { return centre_offset_; }
    std::int32_t viewWindowRowsSize() const noexcept { return window_rows_size_; }

protected:
    // The hook's view of the pixel-vector pass.
    long* viewAccumulator() const noexcept { return accumulator_.get(); }
    const std::int32_t* viewVectorWindow() const noexcept { return vector_window_.get(); }
    const std::int32_t* viewVectorHotspot() const noexcept { return vector_hotspot_; }
    // The values of the neighbourhood's pixel in column x, row y (counted
    // from its top-left) of the current vector window.
    const std::int32_t* viewVectorPixel(std::int32_t x, std::int32_t y) const noexcept {
        const std::int32_t channels = viewVectorChannels();
        return vector_by_columns_
                   ? vector_window_.get() + static_cast<std::ptrdiff_t>((vector_first_ + x) % vector_lines_) *
                                                vector_line_ints_ + static_cast<std::ptrdiff_t>(y) * channels
                   : vector_window_.get() + static_cast<std::ptrdiff_t>((vector_first_ + y) % vector_lines_) *
                                                vector_line_ints_ + static_cast<std::ptrdiff_t>(x) * channels;
    }
    // The values of a pixel of the vector window (alpha first, then every
    // channel of the work type): the window's pixel stride.
    std::int32_t viewVectorChannels() const noexcept;
    // The views a window result works with.
    struct VECTOR_VIEW {
        std::int32_t channels = 0;
        long* acc = nullptr;
        const std::int32_t* hot = nullptr;
        const std::int32_t* window = nullptr;
    };
    // The start of a window result that keeps the hotspot's alpha: the
    // views, and true when the hook goes on, with acc[0] := the hotspot's
    // alpha; false when a view is missing, or when the hotspot is clear
    // (the accumulator then all zeros).
    bool startAlphaKeptResult(VECTOR_VIEW* view) const noexcept {
        view->channels = viewVectorChannels();
        view->acc = viewAccumulator();
        view->hot = viewVectorHotspot();
        view->window = viewVectorWindow();
        if (!view->acc || !view->hot || !view->window) return false;
        if (view->hot[0] == 0) {
            for (std::int32_t c = 0; c < view->channels; ++c) view->acc[c] = 0;
            return false;
        }
        view->acc[0] = view->hot[0];
        return true;
    }
    // Set by the hook: the accumulator holds a result (the median leaves it
    // clear: its pixels keep their source).
    void setWindowResultMade(bool made) noexcept { window_result_made_ = made; }
    void setWholeTileMode(Boolean on) noexcept { whole_tile_ = on; }
    void setSizeFollowsScale(Boolean on) noexcept { size_follows_scale_ = on; }
    // Set: both passes take the window's bytes as they are, whatever the
    // premultiplied-input flag, and the whole-area pass writes its output
    // without premultiplying it (a filter that weighs the alpha itself).
    void setRawWindow(bool on) noexcept { raw_window_ = on; }
    bool isRawWindow() const noexcept { return raw_window_; }

private:
    void replicateEdges(std::uint8_t* window, const BBOX& store_box, const BBOX& needed) const;
    void filterVector(PIX_VEC* vector, const BBOX& store_box);

    Boolean size_follows_scale_ = TRUE;
    Boolean whole_tile_ = FALSE;
    std::int32_t centre_offset_ = 0;
    std::int32_t window_rows_size_ = 0;
    std::unique_ptr<long[]> accumulator_;
    std::unique_ptr<std::int32_t[]> vector_window_;
    std::unique_ptr<std::int32_t[]> vector_column_;
    const std::int32_t* vector_hotspot_ = nullptr;
    bool window_result_made_ = true;
    bool raw_window_ = false;
    // The vector window's ring of lines (columns on a row walk, rows
    // otherwise): the line at the neighbourhood's first place, the lines
    // and the values of a line.
    bool vector_by_columns_ = false;
    std::int32_t vector_first_ = 0;
    std::int32_t vector_lines_ = 1;
    std::int32_t vector_line_ints_ = 0;
};

void registerNeighborEffectClass();
