// The neighbourhood filters of the "Average", "Maximum", "Minimum" and
// "Median" commands and their operations. Each filter is a NEIGHBOR_EFFECT
// (body 8: the size at 4) that supplies the per-neighbourhood arithmetic;
// n is the bytes of a pixel (byte 0 the alpha), w x h the neighbourhood,
// "clear" a pixel of alpha 0.
//
// AVERAGE_EFFECT (93), column mode: rings of the last h rows' per-byte sums
// of their non-clear pixels and their clear counts. Each output byte is the
// sum of the ring's sums over the count of non-clear pixels (truncated),
// the alpha included; with no non-clear pixel the output keeps the hotspot
// pixel. Vector road: the hotspot's alpha a, each colour the mean over the
// non-clear window pixels times a / 255 (0 for a clear hotspot).
//
// MAXIMUM_EFFECT (91) and MINIMUM_EFFECT (92), column mode: each output
// byte is the extreme of that byte over the whole neighbourhood, clear
// pixels and the alpha included (rings of the h rows' extremes); on a
// source store of alpha + CMYK each takes the other extreme (the inks).
// Vector road: the hotspot's alpha a, each colour the extreme over the
// non-clear window pixels times a / 255 (maximum: integer division;
// minimum: times the double 1/255, truncated); a clear hotspot gives 0.
//
// MEDIAN_EFFECT (106), whole-tile mode: per-byte histograms of each output
// row's first neighbourhood, slid one column at a time (the column entering
// at the right added, the one leaving at the left taken off). The alpha is
// the ((w x h) / 2)-th smallest alpha, clear pixels counted as 0; each
// colour byte the (count / 2)-th smallest of the count non-clear pixels'
// values (the one value for a count of 1, 0 for none). No vector
// arithmetic: the vector road leaves its pixels as they were.
//
// Speed: the whole-area pass hands the average, the maximum and the minimum
// each tile at once (_filterTile), computed byte for byte as the rings
// would: the average from sums of each window column over the h rows
// (the entering row added, the leaving one taken off) added along the row,
// the quotient in single precision where that truncates alike (counts below
// 2^14); the extremes from the extremes of each window column, then along
// the row. The median's histograms keep each byte's last answer and the
// count below it, and walk from there. The hooks stay for other callers.
//
// The operations (body 204, links 24, both constructor flags, no shape; a
// new one makes its effect with size 3): AVERAGE_OP 107 kind 21, MAXIMUM_OP
// 103 kind 18, MINIMUM_OP 104 kind 19, MEDIAN_OP 108 kind 20. viewParameters
// answers the interpreter link and the size; setSize sets it. scale with a
// factor off 1 by more than 0.001: size := trunc((x + y) x size x 0.5) held
// to 2..31. AVERAGE_OP::scaleBy doubles the size (no clamp) while the
// session scales effects.
//
// Failures: 1 "The process has run out of virtual memory" at
// "<EFFECT>::initEffect( PIX_STORE *, Otype )" (the buffers freed).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/effects/area/neighbor_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// Working storage of a filter's whole-tile walk, kept from tile to tile and
// grown when a tile needs more; null when it cannot be had (the walk then
// falls back to the hooks).
template <class T>
class NEIGHBOR_SCRATCH {
public:
    T* atLeast(std::size_t n) noexcept {
        if (n > size_ || !data_) {
            data_.reset(new (std::nothrow) T[std::max<std::size_t>(n, 1)]);
            size_ = data_ ? n : 0;
        }
        return data_.get();
    }
    T* get() const noexcept { return data_.get(); }
    void reset() noexcept {
        data_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

class AVERAGE_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 93;
    explicit AVERAGE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void _windowResult() override;
    void _addRow(const std::uint8_t* row, std::uint8_t* out) override;
    void _startColumn(const std::uint8_t* window, std::uint8_t* out) override;
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;

private:
    std::unique_ptr<long[]> sums_;             // n rings of h
    std::unique_ptr<std::int16_t[]> clear_;    // h
    std::int16_t position_ = 0;
    std::int32_t count_ = 0;
    // The whole-tile walk: per window column the sums of its h rows' bytes
    // over non-clear pixels and its count of clear pixels, the sums and
    // counts of the output row's neighbourhoods (one block), 1 / count per
    // output byte, and 1 / count for every count of non-clear pixels.
    NEIGHBOR_SCRATCH<std::int32_t> column_sums_;
    NEIGHBOR_SCRATCH<float> row_factors_;
    NEIGHBOR_SCRATCH<float> reciprocals_;
};

// The maximum and minimum share everything but the extreme.
class EXTREME_EFFECT : public NEIGHBOR_EFFECT {
public:
    EXTREME_EFFECT(const ImplConstr& ic, bool maximum, const char* init_location);
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _windowResult() override;
    void _addRow(const std::uint8_t* row, std::uint8_t* out) override;
    void _startColumn(const std::uint8_t* window, std::uint8_t* out) override { _startColumnByRows(window, out); }
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;

private:
    bool maximum_;
    bool larger_ = true;  // the extreme taken in this pass
    const char* init_location_;
    std::unique_ptr<std::uint8_t[]> rings_;  // n rings of h
    std::int16_t position_ = 0;
    // The whole-tile walk: the extremes of the window's columns over the h
    // rows of an output row's neighbourhoods (one byte per window byte).
    NEIGHBOR_SCRATCH<std::uint8_t> column_extremes_;
};

class MAXIMUM_EFFECT : public EXTREME_EFFECT {
public:
    static constexpr Otype CLASS_ID = 91;
    explicit MAXIMUM_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    Boolean isEquivalent(const EFFECT* other) override;
};

class MINIMUM_EFFECT : public EXTREME_EFFECT {
public:
    static constexpr Otype CLASS_ID = 92;
    explicit MINIMUM_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    Boolean isEquivalent(const EFFECT* other) override;
};

class MEDIAN_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 106;
    explicit MEDIAN_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void _windowResult() override { setWindowResultMade(false); }
    void _processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box) override;

private:
    std::unique_ptr<std::int32_t[]> histograms_;  // n x 256
};

// What the four operations share (the size, the scale rule).
template <class OP, class E>
class NEIGHBOR_OP : public EFFECT_OP_OF<OP, E, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    using BASE = EFFECT_OP_OF<OP, E, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE>;
    static constexpr std::int32_t NEW_SIZE = 3;
    explicit NEIGHBOR_OP(const ImplConstr& ic) : BASE(ic) {
        if (statusFailed() || this->isAttached()) return;
        if (E* effect = viewNeighborEffect()) effect->setSize(NEW_SIZE);
    }
    E* viewNeighborEffect() const noexcept { return dynamic_cast<E*>(this->viewEffect()); }
    void viewParameters(GEOM_INTERP** brush, long* size) const {
        if (brush) *brush = this->viewBrush();
        if (!size) return;
        *size = 0;
        if (const E* effect = viewNeighborEffect()) effect->viewSize(size);
    }
    void setSize(long size) {
        if (E* effect = viewNeighborEffect()) effect->setSize(size);
    }

protected:
    void scaleEffectBy(float x_factor, float y_factor) override {
        E* effect = viewNeighborEffect();
        if (!effect) return;
        const float dx = x_factor - 1.0f, dy = y_factor - 1.0f;
        if (!(dx > 0.001f || dx < -0.001f || dy > 0.001f || dy < -0.001f)) return;
        const auto size = static_cast<long>((x_factor + y_factor) * static_cast<float>(effect->viewSize()) * 0.5f);
        effect->setSize(size < 2 ? 2 : size > 31 ? 31 : size);
    }
};

class AVERAGE_OP : public NEIGHBOR_OP<AVERAGE_OP, AVERAGE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 107;
    static constexpr std::int16_t KIND = 21;
    static constexpr const char* NEW_LOCATION = "AVERAGE_OP::AVERAGE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "AVERAGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit AVERAGE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : NEIGHBOR_OP(ic) {}

protected:
    // Twice the size, whatever the factors (no clamp).
    void scaleEffectForScaleBy() override {
        if (AVERAGE_EFFECT* effect = viewNeighborEffect()) effect->setSize(2L * effect->viewSize());
    }
};

class MAXIMUM_OP : public NEIGHBOR_OP<MAXIMUM_OP, MAXIMUM_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 103;
    static constexpr std::int16_t KIND = 18;
    static constexpr const char* NEW_LOCATION = "MAXIMUM_OP::MAXIMUM_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "MAXIMUM_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit MAXIMUM_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : NEIGHBOR_OP(ic) {}
};

class MINIMUM_OP : public NEIGHBOR_OP<MINIMUM_OP, MINIMUM_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 104;
    static constexpr std::int16_t KIND = 19;
    static constexpr const char* NEW_LOCATION = "MINIMUM_OP::MINIMUM_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "MINIMUM_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit MINIMUM_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : NEIGHBOR_OP(ic) {}
};

class MEDIAN_OP : public NEIGHBOR_OP<MEDIAN_OP, MEDIAN_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 108;
    static constexpr std::int16_t KIND = 20;
    static constexpr const char* NEW_LOCATION = "MEDIAN_OP::MEDIAN_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "MEDIAN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit MEDIAN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : NEIGHBOR_OP(ic) {}
};

// Registers the effects, the operations, their catalogue pairs and the
// session's "AverageOp", "MaximumOp", "MinimumOp" and "MedianOp".
void registerNeighborFilterClasses();
