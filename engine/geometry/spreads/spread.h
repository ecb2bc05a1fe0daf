// SPREAD: a colour or an opacity that varies over the plane between key
// values. The abstract persistent base of the geometric kinds (point, line,
// shape, uniform); a colour spread source or an opacity spread owns one
// through a link and forwards to it.
//
// Body (60 bytes, little-endian): 4 type of source (int16: 100 colour, 101
// opacity), 6 components per key (3 colour, 1 opacity), 8 key count (int16,
// at most 4; a larger stored count is read as 4), 12 four key slots of three
// float32 each (key k at 12 + 12k). Key 0 is the start value, key 1 the end.
//
// Protocol
//  1. Constructed (keys zero, not prepared); keys set (setColor, setOpacity)
//     or loaded; the kind's geometry set.
//  2. initForSpread prepares: the kind's own preparation, then (all kinds
//     but the point kind) the 256-entry ramp table, index 0 the end value
//     and index 255 the start value. Keys changed later reach the table at
//     the next initForSpread.
//  3. Any number of applySpreadOn (pixel vectors) and applySpreadOnMask
//     (8-bit masks) calls; then releaseSpread. The owner releases a prepared
//     spread before deleting it (the kinds' releases no longer run in the
//     base destructor).
//  4. Every kind computes its value for a pixel from the pixel's position
//     alone (_computeCoeffsFor), so results do not depend on where rows or
//     tiles are cut. The point transforms' matrices are locals.
//
// Codes: -14800 unknown type of source, -14801 unknown vector kind, -14802
// not prepared, -14803 not a colour spread, -14804 not an opacity spread, -3
// an abstract slot reached, 1 out of memory.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/objects/pers_object.h"

class COLOR;
class GEOM_COMP;
class PIX_VEC_LIST;

inline constexpr Status_Code SPREAD_UNKNOWN_SOURCE = -14800;
inline constexpr Status_Code SPREAD_UNKNOWN_VECTOR = -14801;
inline constexpr Status_Code SPREAD_NOT_INITIALIZED = -14802;
inline constexpr Status_Code SPREAD_NOT_COLOR = -14803;
inline constexpr Status_Code SPREAD_NOT_OPACITY = -14804;

class SPREAD : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 311;
    static constexpr std::uint32_t BODY_SIZE = 60;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::int16_t COLOR_SOURCE = 100;
    static constexpr std::int16_t OPACITY_SOURCE = 101;
    static constexpr std::size_t TYPE_OFFSET = 4;
    static constexpr std::size_t COMPONENTS_OFFSET = 6;
    static constexpr std::size_t COUNT_OFFSET = 8;
    static constexpr std::size_t KEYS_OFFSET = 12;
    static constexpr int MAX_KEYS = 4;
    // The ramp's step between entries (a float constant, not 1 / 255).
    static constexpr float RAMP_STEP = 0.003922f;

    // A new spread: -14800 for a type neither 100 nor 101 (the class is then
    // not registered). ic carries the kind's class id and sizes.
    SPREAD(std::int16_t type_of_source, const ImplConstr& ic);
    // The loading constructor: the body comes from the file.
    explicit SPREAD(const ImplConstr& ic);
    ~SPREAD() override;

    std::int16_t viewTypeOfSource() const noexcept { return viewBodyInt16(TYPE_OFFSET); }
    std::int16_t viewComponents() const noexcept { return viewBodyInt16(COMPONENTS_OFFSET); }
    // The key count in use: the stored count limited to 0..4.
    int viewKeyCount() const noexcept;
    float viewKey(int key, int component) const noexcept {
        return viewBodyFloat(KEYS_OFFSET + 12 * static_cast<std::size_t>(key) + 4 * static_cast<std::size_t>(component));
    }
    void setKey(int key, int component, float value) noexcept {
        setBodyFloat(KEYS_OFFSET + 12 * static_cast<std::size_t>(key) + 4 * static_cast<std::size_t>(component), value);
    }
    void setKeyCount(std::int16_t count) noexcept { setBodyInt16(COUNT_OFFSET, count); }

    // Colour spreads: keys 0 and 1 := the colours' red, green, blue; -14803
    // on an opacity spread.
    void setColor(COLOR* start, COLOR* end);
    // Opacity spreads: the first floats of keys 0 and 1; -14804 otherwise.
    void setOpacity(float start, float end);
    void viewOpacities(float* start_ptr, float* end_ptr);

    void initForSpread(int sc_fact);
    void releaseSpread();
    Boolean isInitialized() const noexcept { return initialized_ ? TRUE : FALSE; }
    // Writes the spread into every vector of the list: colours stored, or
    // opacities multiplied into the alphas. The list's first vector decides
    // the walk (a pixel or a row; else -14801). Vectors of pixel type 0, 2 or
    // 14 and up are refused (-14801) before anything is written. The keys are
    // blended in RGB; a vector of another type takes the blended colour
    // through its type's own load conversion (every channel written).
    void applySpreadOn(PIX_VEC_LIST* pix_vec_list_ptr);
    // Scales a mask of ((bottom - top + s) / s) rows of ((right - left + s) /
    // s) bytes: a byte m > 0 becomes table[index][0] x m / 255.
    virtual void applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step);

    virtual void duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new);
    void copyTo(SPREAD* other) { _copyTo(other); }
    virtual void _copyTo(SPREAD* other);
    virtual void moveBy(const FLOAT_POINT& offset);
    virtual void rotate(float angle, const FLOAT_POINT& centre);
    virtual void flip(float angle, const FLOAT_POINT& centre);
    virtual void shear(float shx, float shy, const FLOAT_POINT& centre, float* angle_out);
    virtual void scale(float sx, float sy, const FLOAT_POINT& centre);
    virtual void bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d);
    virtual void perspective(const float matrix[9], float* angle_out);
    virtual void viewSpreadBBox(const BBOX& in, BBOX* out);
    virtual void updateShape(GEOM_COMP* shape);
    virtual void setBorderWidth(int width);
    // Keys of the version in from and the newer one in to, mixed at t; FALSE
    // (nothing changed) when to's version is not newer.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    virtual Boolean isBorderSpread();
    virtual void viewGCIdx(std::int16_t* a, std::int16_t* b);
    virtual void setGCIdx(std::int16_t a, std::int16_t b);

    // ----- For the kinds and the tests

    // The ramp index (0..255) or the coefficients of the pixel (x, y).
    virtual void _computeCoeffsFor(long x, long y);
    // The ramp indices of n pixels of a row from (x, y), step apart: the
    // index _computeCoeffsFor gives each (here pixel by pixel; the line
    // kind and the circle walk a row at a time).
    virtual void indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out);
    // TRUE when the spread colours from its table (prepared, a colour
    // source, no blend of keys); then its colours are taken for colorRow
    // (again after any change of colours). Engine thread.
    Boolean prepareColorRows();
    // After prepareColorRows answered TRUE: the n ARGB pixels (alpha 255)
    // of the row from (x, y) at step 1 into argb, as applySpreadOn makes
    // them. Engine thread (the last row is kept for the next when the
    // kind's rows are alike).
    void colorRow(long x, long y, std::int32_t n, std::uint8_t* argb);
    // TRUE when colorRow gives rows.
    Boolean colorsRows() const noexcept;
    // TRUE when every row's indices are those of any other row (they do
    // not depend on y); FALSE here.
    virtual Boolean rowsAlike() const noexcept { return FALSE; }
    virtual void _initForSpread(int sc_fact);
    virtual void _releaseSpread();
    int viewRampIndex() const noexcept { return ramp_index_; }
    int viewSecondIndex() const noexcept { return second_index_; }
    float viewCoefficient(int k) const noexcept { return coefficients_[k]; }
    const std::uint8_t* viewRampEntry(int index) const noexcept { return table_[index]; }

    // Point helpers over count points (leading words kept).
    static void _scale(FLOAT_POINT* points, long count, float sx, float sy, const FLOAT_POINT& centre);
    static void _shear(FLOAT_POINT* points, long count, float shx, float shy, const FLOAT_POINT& centre);
    static void _rotate(FLOAT_POINT* points, long count, float angle, const FLOAT_POINT& centre);
    static void _flip(FLOAT_POINT* points, long count, float angle, const FLOAT_POINT& centre);
    static void _bilinear(FLOAT_POINT* points, long count, const LONG_POINT& a, const LONG_POINT& b,
                          const LONG_POINT& c, const LONG_POINT& d);
    static void _perspective(FLOAT_POINT* points, long count, const float matrix[9]);
    // Maps each point through the row-major matrix (projective mapping).
    static void _transformPoints(FLOAT_POINT* points, long count, const float matrix[9]);

protected:
    // The base part of a kind's duplicate: the copy (found in the entity
    // table or made), its manager, then _copyTo; null with the failure
    // reported (1 at location when memory runs out).
    template <class KIND>
    void duplicateAs(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new, const char* location) {
        ENGINE_ROUTINE;
        Boolean made = FALSE;
        const std::int16_t type = viewTypeOfSource();
        KIND* copy = _duplicateWith<KIND>(mgr, &made, location, [type] { return new (std::nothrow) KIND(type); });
        if (!copy) return;
        copy->setOpRasterMgr(mgr);
        _copyTo(copy);
        if (statusFailed()) {
            if (made) delete copy;
            return;
        }
        if (is_new) *is_new = made;
        *out = copy;
    }

    float coefficients_[MAX_KEYS] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::uint8_t table_[256][3] = {};
    int ramp_index_ = 0;
    int second_index_ = 0;
    unsigned step_ = 1;
    bool initialized_ = false;
    // colorRow's colours, each pixel's four bytes, and its last row.
    std::uint32_t row_colors_[256] = {};
    std::vector<std::uint32_t> last_row_;
    long last_x_ = 0;
    bool has_last_row_ = false;

private:
    void fillRamp() noexcept;
};

// Registers the load constructors of the spread kinds (32, 33, 34, 277) and
// the opacity spreads (38, 39, 40, 276).
void registerSpreadClasses();
