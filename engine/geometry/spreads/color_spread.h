// COLOR_SPREAD: a pixel source whose colour varies over the plane. The
// compositing kernels ask it for the pixels of each run as they ask a
// single colour or a raster source; it answers from the geometric spread it
// owns (link 1, type of source 100, colour). The abstract base (class 290)
// has three kinds, each owning the spread of its own kind: point (35, a
// POINT_SPREAD, only read from files), line (36, LINE_SPREAD) and shape
// (37, SHAPE_SPREAD). Body 4 bytes (the persistent base word), links 8.
//
// Protocol (the colour spread operation's calling order):
//  1. Construct a kind (no file): its spread is made.
//  2. setColor (key 0 the start colour, key 1 the end colour); then the
//     line kind's setBaseline, or the shape kind's setShape or setBorder.
//  3. prepare: the spread's initForSpread with scale factor 1.
//  4. loadPixelData for every run (the spread's applySpreadOn; before
//     prepare it reports -14802 and writes no pixel).
//  5. releaseSpread; the owner releases a prepared spread before deleting
//     the colour spread (the destructor releases one still linked too).
//
// sourceType answers 2 (a spread source); a colour spread is never a
// single colour, and viewValue keeps SOURCE's -3. duplicate (each kind)
// makes a new object of the kind with a duplicate of the spread (the
// base's keeps SOURCE's -3); 1 "The process has run out of virtual memory"
// at the kind's location when memory runs out, *source_ptr_ptr untouched on
// every failure.
#pragma once

#include <cstdint>

#include "engine/foundation/core/points.h"
#include "engine/geometry/spreads/spread.h"
#include "engine/pixels/store/source.h"

class COLOR;
class GEOM_COMP;

class COLOR_SPREAD : public SOURCE {
public:
    static constexpr Otype CLASS_ID = 290;
    static constexpr Otype POINT_CLASS_ID = 35;
    static constexpr Otype LINE_CLASS_ID = 36;
    static constexpr Otype SHAPE_CLASS_ID = 37;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr int SPREAD_LINK = 1;

    explicit COLOR_SPREAD(const ImplConstr& ic);
    ~COLOR_SPREAD() override;

    SPREAD* viewSpread() const noexcept { return dynamic_cast<SPREAD*>(viewLinkSlot(SPREAD_LINK).object); }

    // ----- SOURCE
    int sourceType() override { return SOURCE_TYPE_SPREAD; }
    Boolean isColor() override { return FALSE; }
    void loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) override;
    // RGBA8 rows of a prepared spread that colours from its table
    // (SPREAD::colorRow).
    Boolean preparesOpaqueRows(Otype type) override;
    void loadOpaqueRow(Otype type, std::int32_t x, std::int32_t y, std::int32_t n, std::uint8_t* out) override;

    // The spread's initForSpread with scale factor 1.
    void prepare();
    // The spread's setColor (start = key 0, end = key 1).
    void setColor(COLOR* start, COLOR* end);
    // The spread's releaseSpread when there is a spread.
    void releaseSpread();

protected:
    // The kinds' constructor part: registers the class and, for a new
    // object, makes the spread of class SPREAD_KIND in link 1.
    template <class SPREAD_KIND>
    void makeSpread(const ImplConstr& ic, const char* location);
    // The kinds' duplicate: a KIND made without a spread, given a duplicate
    // of this spread.
    template <class KIND>
    void duplicateAs(SOURCE** source_ptr_ptr, const char* location);

private:
    SPREAD* rows_spread_ = nullptr;  // the spread preparesOpaqueRows took
    void deleteSpread() noexcept;
};

class COLOR_POINT_SPREAD : public COLOR_SPREAD {
public:
    static constexpr Otype CLASS_ID = POINT_CLASS_ID;
    explicit COLOR_POINT_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Registers the class without making a spread (duplicate's form).
    COLOR_POINT_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(SOURCE** source_ptr_ptr) override;
};

class COLOR_LINE_SPREAD : public COLOR_SPREAD {
public:
    static constexpr Otype CLASS_ID = LINE_CLASS_ID;
    explicit COLOR_LINE_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    COLOR_LINE_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(SOURCE** source_ptr_ptr) override;
    // The line spread's baseline.
    void setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt);
};

class COLOR_SHAPE_SPREAD : public COLOR_SPREAD {
public:
    static constexpr Otype CLASS_ID = SHAPE_CLASS_ID;
    explicit COLOR_SHAPE_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    COLOR_SHAPE_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(SOURCE** source_ptr_ptr) override;
    // The shape spread's radial shape and its border mode.
    void setShape(GEOM_COMP* outer, Boolean whole);
    void setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole);
};

// Registers the load constructors of 35, 36 and 37.
void registerColorSpreadClasses();
