// PIX_ARRAY_GC: a shape whose interior is an array of mask bytes, laid by a
// geometry interpreter dab by dab ("plops"), through which a stroke effect
// is applied. Each byte is an opacity; overlapping dabs add up, capped at 255.
//
// Persistent class 224, body 96, two links: GEOM_COMP's body and link, then
// the array box (body offset 64) and the painted box (offset 80), each top,
// left, right, bottom; link 2 the array, a PERSD_ARRAY of one byte per
// pixel of the array box, or none.
//
// The array's origin is set once per plop, at the top-left of the first
// vectors of that plop (a whole stroke laid as one plop: at the top-left of
// the interpreter's box, which the array spans), and every write is clipped
// to the array. The resume
// position of loadInterior belongs to the shape, so several shapes may load
// at once.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/plop_shape.h"

class GEOM_INTERP;
class PERSD_ARRAY;
class PIX_VEC_LIST;

inline constexpr Status_Code PIX_ARRAY_NOT_INITIALIZED = -50301;
inline constexpr Status_Code PIX_ARRAY_BAD_PIX_VEC = -50302;

class PIX_ARRAY_GC : public GEOM_COMP, public PLOP_SHAPE {
public:
    static constexpr Otype CLASS_ID = PLOP_SHAPE::CLASS_ID;
    static constexpr std::uint32_t BODY_SIZE = PLOP_SHAPE::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = PLOP_SHAPE::LINK_SIZE;
    static constexpr std::size_t ARRAY_BOX_OFFSET = 64;
    static constexpr std::size_t PAINTED_BOX_OFFSET = 80;

    explicit PIX_ARRAY_GC(const ImplConstr& ic);
    ~PIX_ARRAY_GC() override;

    // The vector list the dabs are laid into: this one when given (not
    // owned), else the session's shared list, taken at initForPlops.
    void setPixVecList(PIX_VEC_LIST* list) noexcept override { given_list_ = list; }

    void initForPlops(GEOM_INTERP* interpreter, GEOM_COMP* shape, std::int32_t factor) override;
    void addForOnePlop(Boolean* is_complete_ptr) override;
    void endPlops() override;
    void _releaseArray();
    void _fillArray(int value);
    void _expandToInclude(const BBOX& exp_bbox);

    BBOX viewArrayBox() const noexcept { return viewBodyBBox(ARRAY_BOX_OFFSET); }
    BBOX viewPaintedBox() const noexcept { return viewBodyBBox(PAINTED_BOX_OFFSET); }
    PERSD_ARRAY* viewArray() const noexcept;
    Boolean isPlotting() const noexcept { return plotting_; }

    // Box width x height bytes: zeros, then the array bytes inside both the
    // painted box and box.
    virtual void viewMaskBytes(void* unused, std::uint8_t* buffer, const BBOX& box);
    virtual void writeZero(std::int32_t* out, void*, void*) { *out = 0; }

    // ----- GEOM_COMP
    void viewCentroid(LONG_POINT& centroid) override;
    using GEOM_COMP::viewCentroid;
    void viewBBox(BBOX& box) override { box = viewPaintedBox(); }
    using GEOM_COMP::viewBBox;
    void _updateBBox() override {}
    Boolean isClosed() override { return TRUE; }
    void initForLoadInterior(int reduce_fact) override;
    void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) override;
    using GEOM_COMP::loadInterior;
    void duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    Boolean isVertexBased() override { return FALSE; }
    void copyTo(GEOM_COMP* target) override;

private:
    // Adds the list's vectors into the array; -50302 for another kind.
    void addVectors(PIX_VEC_LIST* list);

    Boolean plotting_ = FALSE;
    GEOM_INTERP* interpreter_ = nullptr;
    GEOM_COMP* shape_ = nullptr;
    PIX_VEC_LIST* given_list_ = nullptr;
    PIX_VEC_LIST* pix_vec_list_ = nullptr;  // the list of the plops in progress
    std::int32_t factor_ = 1;
    // The stroke's box when the whole stroke is one plop (empty: one dab a
    // plop, the origin at the plop's first vectors).
    BBOX stroke_origin_;
    // The load in progress.
    Boolean load_started_ = FALSE;
    Boolean load_finished_ = TRUE;  // until initForLoadInterior
    std::int32_t next_row_ = 0, last_row_ = 0, row_y_ = 0, row_x_ = 0, row_width_ = 0, column_offset_ = 0;
    std::int32_t done_in_row_ = 0;
};

// Registers the load constructor of class 224.
void registerPixArrayClass();
