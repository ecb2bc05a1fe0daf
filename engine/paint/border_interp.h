// BORDER_INTERP (class id 62, body 12, no link, kind 802): a band along the
// outline of every region that a region layer shows, in the layer's list
// order; each region builds its band itself (REGION::initForLoadBorder,
// setBorderROI, loadBorder, endLoadBorder).
//
// Body: 4 inside_border (int32, the band's width inside each outline), 8
// outside_border (int32, outside); 2 and 2 for a new object, the stored
// widths for one read from a file.
//
// A pass: setRegionLayer (setShape and viewShape are abstract here, -3 at
// "BORDER_INTERP::setShape( GEOM_COMP *shape_ptr )" and
// "BORDER_INTERP::viewShape( GEOM_COMP **shape_ptr_ptr )"); initForInterpreting
// readies every region's band and puts the cursor on the first region;
// setROI gives every region the box; interpretGeom fills the list from the
// current region, staying in it while it reports incomplete (a full list)
// and moving on when it completes; endInterpreting ends every band. The
// cursor (current region, a pass in progress) is this object's own and is
// reset by every initForInterpreting, so a pass abandoned half way never
// makes the next one skip the regions before it.
//
// Without a region layer, initForInterpreting, setROI, viewOpBBox and
// interpretGeom report -23800 "Region Layer not set" at their locations.
// After any failing interpretGeom the list is empty and *is_complete TRUE.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_interp.h"

inline constexpr Status_Code BORDER_INTERP_NO_LAYER = -23800;
inline constexpr const char* MSG_BORDER_INTERP_NO_LAYER = "Region Layer not set";

class BORDER_INTERP : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 62;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t INSIDE_OFFSET = 4;
    static constexpr std::size_t OUTSIDE_OFFSET = 8;

    // A new border interpreter in no file: widths 2 and 2.
    BORDER_INTERP();
    explicit BORDER_INTERP(const ImplConstr& ic);

    void resizeBy(const float, const float) override {}
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr) override;
    // The layer's box grown by outside_border on every side.
    void viewOpBBox(BBOX& op_bbox) override;
    // The point's pixel grown by outside_border on every side.
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override;
    void initForInterpreting(long reduce_fact) override;
    void setROI(const BBOX& roi_bbox) override;
    void endInterpreting() override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE) override;
    void setRegionLayer(REGION_LAYER* layer) override { regionLayer_ = layer; }
    void viewRegionLayer(REGION_LAYER** layer) override { *layer = regionLayer_; }
    void setShape(GEOM_COMP* shape_ptr) override;
    void viewShape(GEOM_COMP** shape_ptr_ptr) override;
    // fadeFlag and both widths, only into another BORDER_INTERP.
    void copyParamsTo(GEOM_INTERP* target) override;
    // TRUE for a BORDER_INTERP of equal widths.
    Boolean isEquivalent(const GEOM_INTERP* other) const override;

    std::int32_t viewInsideBorder() const { return viewBodyInt32(INSIDE_OFFSET); }
    std::int32_t viewOutsideBorder() const { return viewBodyInt32(OUTSIDE_OFFSET); }
    void setBorders(std::int32_t inside, std::int32_t outside);

private:
    REGION_LAYER* regionLayer_ = nullptr;  // borrowed
    // The cursor: the current region's position in the layer's list, and
    // whether a pass is under way.
    std::int32_t current_ = 0;
    bool inPass_ = false;
};

// Registers the load constructor.
void registerBorderInterpClass();
// Registers the maker of the session's border interpreter
// (SessionPart::BORDER_INTERP), as the program does at start-up.
void registerBorderInterpPart();
