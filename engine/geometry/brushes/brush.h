// The brush tips: the geometry interpreters of the painting tools. A tip owns
// a small grey image, its alpha store, that gives the coverage of one dab;
// it asks the stroke for points spaced by its size and spacing and lays one
// dab of the store on every point (scattered and faded when asked), clipped
// to the region of interest, as pixel vectors whose values are the dab's
// alphas (the dab walk, brush_walk.cpp).
//
//   class          class id  body  links  role
//   BRUSH_BASE     312       4     none   forwards the source point to the
//                                         shape; copies fadeFlag (abstract,
//                                         never stored; the line brush's base)
//   BRUSH          41        88    2      parameters, alpha store, dab walk;
//                                         its computeAlphas is abstract
//   AIR_BRUSH      27        88    2      a tip whose alpha store is stored
//                                         with it, never computed
//   ELLIPSE_BRUSH  206       96    2      alphas computed from size,
//                                         softness, roundness and angle
// Every tip has interpKind 801.
//
// BRUSH body (offsets from the start of the body, header word included;
// little-endian):
//    4 hotSpot (int16 word, 2 bytes padding, int32 x, int32 y)
//   16 width   20 height (int32)   24 overlap (int32)   28 alphasComputed (byte)
//   32 arr_width  36 arr_height (int32)   40 softness (float)   44 scatter (int32)
//   48 fade (int16)   52 oldSize (int32)   56 nominalWidth  60 nominalHeight
//   64 refRatio  68 refRoundness (floats)   72 is_continuous_spray (byte)
//   73 persistentAlphas (byte)   76 refWidth  80 refHeight  84 size (floats)
// ELLIPSE_BRUSH appends 88 roundness (1.0 when new) and 92 angle (degrees).
// Link 1: the alpha store, a PIX_STORE of pixel type 2 (grey, one byte a
// pixel) in 128 x 128 tiles; link 2: the density grid, a PERSD_ARRAY of
// arr_width x arr_height floats (stored, copied and compared, not painted).
// The tip owns both. A tip rebuilt from a body widened from an older layout
// takes refWidth, refHeight and size from width, height and oldSize.
//
// Alphas: the store follows the parameters. setTipSize, setDensity, resizeBy
// and interpolateObjects clear alphasComputed; setSoftness, setRoundness and
// setAngle do not (a caller that changes those clears it). Making the alphas
// current (viewAlphaStore, viewAlphaSize): when alphasComputed is clear or
// there is no store, alphaUsers := 0 and computeAlphas runs. alphaUsers counts
// the holders of an elliptic tip's computed alphas: each successful
// computeAlphas adds one (only the first builds), each releaseAlphas removes
// one and the store is freed at 0. A pass holds the store from
// initForInterpreting to endInterpreting.
//
// Elliptic alphas (computeAlphas, alphaUsers 0): f = reduceFactor (0 -> 1);
// d = size / f x 0.8 + 1; a g x g work store, g = trunc((softness + 1) d 1.5);
// p = 1 - softness: p < 0.8: e = 10^p, k = 2.5; else k = 5p - 1.5,
// e = (250p - 190)^p; c = roundness (0 -> 0.01; c d < 1 -> 1 / d);
// θ = angle in radians; pixel (x, y): u = (y - g/2) / d, v = (x - g/2) / d,
// X = v cos θ - u sin θ, Y = v sin θ + u cos θ, q = (Y²/c² + X²) k,
// alpha = trunc(255 exp(-q^e) + 0.5). The alpha store is the tight box of the
// non-zero alphas, hotSpot its centre (w / 2, h / 2). A tip with no non-zero
// alpha gets a 1 x 1 store of alpha 0.
//
// The dab walk keeps its state (batch arrays, cursor, flags) in the tip's own
// pass record, so passes of different tips never disturb each other; a walk
// before initForInterpreting, or after the stroke finished, fails with -1006
// "initForInterpreting( ) has not been called". Scatter uses the tip's own
// generator reseeded with each point's ordinal (SCATTER_RANDOM), so a stroke
// interpreted again, or replayed after reopening, lays the same dabs.
//
// Failures: -3 at "BRUSH::computeAlphas( )" for a plain BRUSH; 1 "The
// process has run out of virtual memory" at "BRUSH::genAlphaStore( int, int,
// int, int )", "BRUSH::setDensity( ... )", "BRUSH::_copyTo( BRUSH *brush_ptr
// )", the classes' duplicate locations and "BRUSH::interpretGeom(PIX_VEC_LIST*,
// Boolean*, Boolean)".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/base/geom_interp.h"

class PERSD_ARRAY;
class PERS_SHORT_ARRAY;
class PIX_STORE;
class POINT_ARRAY;
class POINT_PATH_ITERATOR;
class TILE;

inline constexpr Status_Code BRUSH_NOT_INITIALIZED = -1006;
inline constexpr const char* MSG_BRUSH_NOT_INITIALIZED = "initForInterpreting( ) has not been called";

// The seeded generator of the scatter: state := seed; a draw makes
// state := state x 214013 + 2531011 (mod 2^32) and answers
// (state >> 16) & 0x7FFF.
class SCATTER_RANDOM {
public:
    void seed(std::uint32_t s) noexcept { state_ = s; }
    std::int32_t next() noexcept {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<std::int32_t>((state_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state_ = 1;
};

// The unnamed base of the tips and of the line brush (class id 312, body 4,
// no link, kind 801).
class BRUSH_BASE : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 312;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit BRUSH_BASE(const ImplConstr& ic);

    // The shape's viewSrcPoint ((0, 0) without a shape).
    void viewCurrentSrcPoint(LONG_POINT& point) override;
    // fadeFlag into any target (nothing for null).
    void copyParamsTo(GEOM_INTERP* target) override;
    // The width of the line a line brush draws (0 here; the line brush
    // answers its lineWidth), which the graphic scripts record.
    virtual void viewLineWidth(long& width) const { width = 0; }
};

// The dab walk's state of one pass (see brush_walk.cpp).
struct BRUSH_PASS {
    static constexpr std::int32_t BATCH = 4096;
    POINT_ARRAY* points = nullptr;            // the current batch of path points
    PERS_SHORT_ARRAY* opacities = nullptr;    // their opacities
    LONG_POINT current;                       // the current brush point (reduced)
    std::int32_t consumed = 0;                // points of the batch taken
    BBOX roi = BBOX(0, 0, -1, -1);            // reduced coordinates
    BBOX dab = BBOX(0, 0, -1, -1);
    BBOX clip = BBOX(0, 0, -1, -1);
    std::int32_t row = 0;                     // cursor inside the clip box
    std::int32_t column = 0;
    // The current dab's ordinal along the stroke, unwrapped from the points'
    // 16-bit sequence numbers.
    std::int64_t ordinal = 0;
    std::uint16_t sequence = 0;
    bool inStroke = true;
    bool strokeDone = true;
    bool dabActive = false;
    bool morePoints = false;
    bool iteratorDone = false;
};

class BRUSH : public BRUSH_BASE {
public:
    static constexpr Otype CLASS_ID = 41;
    static constexpr std::uint32_t BODY_SIZE = 88;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int ALPHA_LINK = 1;
    static constexpr int DENSITY_LINK = 2;

    static constexpr std::size_t HOT_SPOT_OFFSET = 4;
    static constexpr std::size_t WIDTH_OFFSET = 16;
    static constexpr std::size_t HEIGHT_OFFSET = 20;
    static constexpr std::size_t OVERLAP_OFFSET = 24;
    static constexpr std::size_t ALPHAS_COMPUTED_OFFSET = 28;
    static constexpr std::size_t ARR_WIDTH_OFFSET = 32;
    static constexpr std::size_t ARR_HEIGHT_OFFSET = 36;
    static constexpr std::size_t SOFTNESS_OFFSET = 40;
    static constexpr std::size_t SCATTER_OFFSET = 44;
    static constexpr std::size_t FADE_OFFSET = 48;
    static constexpr std::size_t OLD_SIZE_OFFSET = 52;
    static constexpr std::size_t NOMINAL_WIDTH_OFFSET = 56;
    static constexpr std::size_t NOMINAL_HEIGHT_OFFSET = 60;
    static constexpr std::size_t REF_RATIO_OFFSET = 64;
    static constexpr std::size_t REF_ROUNDNESS_OFFSET = 68;
    static constexpr std::size_t CONTINUOUS_SPRAY_OFFSET = 72;
    static constexpr std::size_t PERSISTENT_ALPHAS_OFFSET = 73;
    static constexpr std::size_t REF_WIDTH_OFFSET = 76;
    static constexpr std::size_t REF_HEIGHT_OFFSET = 80;
    static constexpr std::size_t SIZE_OFFSET = 84;

    // A new tip in no file: every field 0.
    BRUSH();
    explicit BRUSH(const ImplConstr& ic);
    // Deletes the iterator, the alpha store (after its release) and the grid.
    ~BRUSH() override;

    // ----- The interface of the interpreters.
    void setOverlap(std::int32_t overlap) override;
    // overlap := trunc((1 - fraction) x 100).
    void setSpacing(float fraction) override;
    // fade := the value, fadeFlag := its low byte, dabOpacity := 255.
    void setFade(std::int16_t fade) override;
    void resizeBy(const float sx, const float sy) override;
    void viewVertexCount(long& count) override;
    long viewPathPosition() override;
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr) override;
    void viewOpBBox(BBOX& op_bbox) override;
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override;
    void initForInterpreting(long reduce_fact) override;
    void setROI(const BBOX& roi_bbox) override;
    void endInterpreting() override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE) override;
    void setShape(GEOM_COMP* shape_ptr) override;
    void noteShapeChanged() override;
    void viewCurrBrushPoint(LONG_POINT& point) override;
    int viewOpacityCount() override;
    void viewOpacityAt(std::int16_t** val, Ordinal ord) override;
    // _copyTo when the target is of this tip's class.
    void copyParamsTo(GEOM_INTERP* target) override;
    Boolean isEquivalent(const GEOM_INTERP* other) const override;
    // Abstract here: "BRUSH::computeAlphas( )".
    void computeAlphas() override;
    void releaseAlphas() override;
    void setReduceFactor(long factor) override;
    void setFirstDabAfter(std::int64_t ordinal) override { firstDabAfter_ = ordinal < 0 ? 0 : ordinal; }
    std::int64_t viewLastDabOrdinal() const override { return pass_.ordinal; }
    Boolean interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) override;
    // The appended operation: nothing here.
    virtual void updateNominalSize() {}

    // ----- Parameters.
    void setTipSize(float w, float h);
    void setSize(float w, float h);
    void setNominalSize(float w, float h);
    void viewNominalSize(float& w, float& h) const;
    void viewSize(float& w, float& h) const;
    void viewReferenceSize(float& w, float& h) const;
    void setReferenceSize(float w, float h);
    void setSoftness(float softness) { setBodyFloat(SOFTNESS_OFFSET, softness); }
    void viewSoftness(float& softness) const { softness = viewBodyFloat(SOFTNESS_OFFSET); }
    void viewSpacing(float& spacing) const;
    void setScatter(std::int32_t percent);
    void setDensity(std::int32_t arr_width, std::int32_t arr_height, const float* den_arr_ptr);
    void genAlphaStore(float w, float h, std::int32_t store_width, std::int32_t store_height);
    void viewAlphaSize(std::int32_t& w, std::int32_t& h);
    void viewAlphaStore(std::int32_t& w, std::int32_t& h, PIX_STORE*& store);
    // Elliptic tips: the angle turned by the radians, wrapped to
    // [-180, 180]; nothing on a tip without an angle.
    void rotateBy(float radians);
    void _copyTo(BRUSH* target);

    // Fields, read and written through the body.
    LONG_POINT viewHotSpot() const;
    void setHotSpot(std::int32_t x, std::int32_t y);
    std::int32_t viewWidth() const { return viewBodyInt32(WIDTH_OFFSET); }
    std::int32_t viewHeight() const { return viewBodyInt32(HEIGHT_OFFSET); }
    std::int32_t viewOverlap() const { return viewBodyInt32(OVERLAP_OFFSET); }
    Boolean isAlphasComputed() const { return viewBody()[ALPHAS_COMPUTED_OFFSET] ? TRUE : FALSE; }
    void setAlphasComputed(Boolean computed) { viewBody()[ALPHAS_COMPUTED_OFFSET] = computed ? 1 : 0; }
    std::int32_t viewArrWidth() const { return viewBodyInt32(ARR_WIDTH_OFFSET); }
    std::int32_t viewArrHeight() const { return viewBodyInt32(ARR_HEIGHT_OFFSET); }
    std::int32_t viewScatter() const { return viewBodyInt32(SCATTER_OFFSET); }
    std::int16_t viewFade() const { return viewBodyInt16(FADE_OFFSET); }
    std::int32_t viewOldSize() const { return viewBodyInt32(OLD_SIZE_OFFSET); }
    float viewRefRatio() const { return viewBodyFloat(REF_RATIO_OFFSET); }
    float viewRefRoundness() const { return viewBodyFloat(REF_ROUNDNESS_OFFSET); }
    Boolean isContinuousSpray() const { return viewBody()[CONTINUOUS_SPRAY_OFFSET] ? TRUE : FALSE; }
    void setContinuousSpray(Boolean on) { viewBody()[CONTINUOUS_SPRAY_OFFSET] = on ? 1 : 0; }
    Boolean hasPersistentAlphas() const { return viewBody()[PERSISTENT_ALPHAS_OFFSET] ? TRUE : FALSE; }
    void setPersistentAlphas(Boolean on) { viewBody()[PERSISTENT_ALPHAS_OFFSET] = on ? 1 : 0; }
    float viewTipSize() const { return viewBodyFloat(SIZE_OFFSET); }
    // size written alone (the brush box does; alphasComputed is not cleared).
    void setTipSizeField(float size) { setBodyFloat(SIZE_OFFSET, size); }
    // The stored alpha store and density grid (null: none).
    PIX_STORE* viewStoredAlphas();
    PERSD_ARRAY* viewDensityGrid();

    // Run-time fields.
    std::int16_t viewAlphaUsers() const noexcept { return alphaUsers_; }
    void setAlphaUsers(std::int16_t users) noexcept { alphaUsers_ = users; }
    std::int32_t viewScatterPixels() const noexcept { return scatterPixels_; }
    std::int32_t viewDabOpacity() const noexcept { return dabOpacity_; }
    long viewReduceFactor() const noexcept { return reduceFactor_; }

    // The fade getter: the opacity 0..255 of the dab being laid.
    std::int32_t viewFadedOpacity() const noexcept { return dabOpacity_; }

protected:
    // The roundness and angle of an elliptic tip (1 and 0 for the others);
    // FALSE when the tip has none.
    virtual Boolean viewEllipse(float& roundness, float& angle) const;
    virtual void setEllipse(float roundness, float angle) { (void)roundness, (void)angle; }
    // The copy made by duplicate (a tip of the same class, no file).
    virtual BRUSH* makeSameClass(OP_RASTER_MGR* mgr) const;
    virtual const char* duplicateLocation() const { return "BRUSH::duplicate( GEOM_INTERP **geom_interp_ptr_ptr )"; }

    // The alpha store made current (viewAlphaStore's rule).
    void makeAlphasCurrent();
    // A new store for the alphas: a stored raster in the tip's file when it
    // keeps persistent alphas, else a scratch store. Null with 1 reported.
    PIX_STORE* newAlphaStore(const char* location);
    void dropAlphaStore();
    void growBox(BBOX& box) const;
    std::int32_t scatterOf(std::int32_t w, std::int32_t h) const;

    // The walk (brush_walk.cpp).
    void placeDab();
    void scatterDab();
    void fadeStep();
    void fadeTo(std::int16_t ordinal);
    bool nextPoint();
    bool refill();
    void releaseWalkTiles();

    std::int16_t alphaUsers_ = 0;
    mutable std::int32_t scatterPixels_ = 0;  // the box growers keep it too
    std::int32_t dabOpacity_ = 255;
    std::int32_t batchOrdinal_ = 0;
    std::int32_t batchPathPos_ = 0;
    POINT_PATH_ITERATOR* iterator_ = nullptr;  // owned
    TILE* cachedTile_ = nullptr;
    long reduceFactor_ = 1;
    std::int32_t alphaWidth_ = 0;
    std::int32_t alphaHeight_ = 0;
    BRUSH_PASS pass_;
    bool shapeKeepsOpacities_ = false;
    SCATTER_RANDOM random_;
    std::int64_t firstDabAfter_ = 0;  // dabs up to this ordinal are not laid
    // Tiles of the current tile row held for a large tip's dab.
    std::vector<TILE*> rowTiles_;
    std::int32_t rowTilesRow_ = -1;
    bool rowTilesOpen_ = false;
};

// AIR_BRUSH (class id 27, body 88, links 2): its alpha store is the stored
// raster of link 1; computeAlphas only sets alphasComputed.
class AIR_BRUSH : public BRUSH {
public:
    static constexpr Otype CLASS_ID = 27;
    AIR_BRUSH();
    explicit AIR_BRUSH(const ImplConstr& ic);
    void computeAlphas() override;
    // Counts a holder off; the stored alphas stay (they cannot be computed).
    void releaseAlphas() override;

protected:
    BRUSH* makeSameClass(OP_RASTER_MGR* mgr) const override;
    const char* duplicateLocation() const override {
        return "AIR_BRUSH::duplicate( GEOM_INTERP **geom_interp_ptr_ptr )";
    }
};

// ELLIPSE_BRUSH (class id 206, body 96, links 2).
class ELLIPSE_BRUSH : public BRUSH {
public:
    static constexpr Otype CLASS_ID = 206;
    static constexpr std::uint32_t BODY_SIZE = 96;
    static constexpr std::size_t ROUNDNESS_OFFSET = 88;
    static constexpr std::size_t ANGLE_OFFSET = 92;

    // A new tip in no file: roundness 1, angle 0.
    ELLIPSE_BRUSH();
    // A tip of a brush library: added with its linked objects to the file of
    // mgr, keeping persistent alphas.
    explicit ELLIPSE_BRUSH(OP_RASTER_MGR* mgr);
    explicit ELLIPSE_BRUSH(const ImplConstr& ic);

    void computeAlphas() override;
    void updateNominalSize() override;
    Boolean isEquivalent(const GEOM_INTERP* other) const override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) override;
    void copyParamsTo(GEOM_INTERP* target) override;

    void setRoundness(float roundness) { setBodyFloat(ROUNDNESS_OFFSET, roundness); }
    void viewRoundness(float& roundness) const { roundness = viewBodyFloat(ROUNDNESS_OFFSET); }
    void setAngle(float angle) { setBodyFloat(ANGLE_OFFSET, angle); }
    void viewAngle(float& angle) const { angle = viewBodyFloat(ANGLE_OFFSET); }

    // The side of the last work store (0 before the first computation).
    std::int32_t viewWorkSide() const noexcept { return workSide_; }

protected:
    Boolean viewEllipse(float& roundness, float& angle) const override;
    void setEllipse(float roundness, float angle) override;
    BRUSH* makeSameClass(OP_RASTER_MGR* mgr) const override;
    const char* duplicateLocation() const override {
        return "ELLIPSE_BRUSH::duplicate( GEOM_INTERP **geom_interp_ptr_ptr )";
    }

private:
    std::int32_t workSide_ = 0;
};

// Registers the load constructors of BRUSH, AIR_BRUSH and ELLIPSE_BRUSH.
void registerBrushClasses();
