// SHADOW_OP (class id 145, body 240, links 28, kind 41): the drop or inner
// shadow of a lens or object. A copy of the object's outline filled with a
// colour at an opacity, either moved by the shadow vector behind the object
// (a drop shadow) or kept inside the object where the moved outline does not
// cover it (an inner shadow), with optionally softened edges. It is no
// effect operation: it is a paint operation (engine/paint/paint_ops.h) and
// reuses the paint operation's colour, opacity and painting road. A region
// carries at most one in its shadow link and reaches it through REGION_SHADOW
// (engine/geometry/shapes/region_shadow.h), which gives the stored layout.
//
// Parameters: distance and angle (the shadow vector dx = cos(angle + pi) x
// distance, dy = sin(angle) x distance, in extended precision; angle 0 puts
// the shadow to the left, pi/2 below), the softness (the soft edge's width),
// the colour (the paint operation's fill source) and its user flag, the
// opacity and the inner flag. The shadow box keeps the area the shadow
// covers, so that callers redraw exactly that.
//
// A new operation: distance 0, angle 0, softness 0, colour flag 0, a drop
// shadow, opacity 1.0. A body widened from an older layout whose integer
// softness (body 212) is above 0 takes it as its softness.
//
// Drawing (_perform, on the picture the operation performs or replays on):
// nothing when the opacity is 1e-8 or less. The region is the first the
// picture's region layer shows, its shape S; the region's lens mask is let
// go for the drawing.
//  - Drop: the region takes a copy of S moved by the shadow vector (showing
//    all its elements; S itself is never moved, so no rounding creeps into
//    the object's outline); with a softness the copy is drawn without
//    anti-aliasing and the region's soft edge is trunc(softness); the colour
//    is painted at the opacity through the picture's paint road, clipped by
//    the moved region.
//  - Inner: a copy C of S (curves and text outlines as polylines at zoom
//    0.35) moved by the vector; I = the part of a box around S and C (grown
//    by 2; the picture's box for mask shapes) outside C; the region's shape
//    becomes I (with the soft edge) and C, moved back, is painted clipped by
//    I: a band inside the object along the edges facing away from the
//    vector. C and I go after.
// Everything the drawing changed (S's position, element range and
// anti-aliasing, the region's shape, position and soft edge, the lens mask)
// is put back as it was, whether the drawing worked or failed.
//
// Failures: 1 "The process has run out of virtual memory" at
// "SHADOW_OP::_perform(  )" (the inner shadow's temporary shapes) and at
// "SHADOW_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the called
// operations' own.
#pragma once

#include <cstdint>

#include "engine/geometry/shapes/region_shadow.h"
#include "engine/paint/paint_ops.h"

class COLOR;
class GEOM_COMP;
class REGION;

class SHADOW_OP : public PAINT_OP, public REGION_SHADOW {
public:
    static constexpr Otype CLASS_ID = 145;
    static constexpr std::uint32_t BODY_SIZE = 240;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::int16_t KIND = 41;
    // Opacities up to this draw nothing.
    static constexpr float LEAST_OPACITY = 1e-8f;
    static constexpr float MOST_DISTANCE = 250.0f;
    static constexpr const char* LOC_PERFORM = "SHADOW_OP::_perform(  )";
    static constexpr const char* LOC_DUPLICATE = "SHADOW_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit SHADOW_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~SHADOW_OP() override;

    std::int16_t viewKind() const override { return KIND; }

    // Stores the parameters as given (no range test); the angle brought into
    // (-pi, pi] (reducedAngle); the shadow box := the shape's integer box,
    // for a drop shadow moved by (trunc dy, trunc dx); the paint mode bytes
    // := 1, 0, 0, 0.
    void setParams(float opacity, float angle, float distance, float softness, COLOR* colour, Boolean colour_set,
                   GEOM_COMP* shape, Boolean inner);
    void viewParams(float* opacity, float* angle, float* distance, float* softness, COLOR** colour,
                    Boolean* colour_set, Boolean* inner) const;
    // An angle reduced as setParams reduces it: by the floating remainder of
    // 2 pi (the double) when its size is above 2 pi, stored as a float, then
    // 2 pi (the float) taken off above pi and added at -pi or below.
    static float reducedAngle(double angle) noexcept;

    // ----- The paint operation's slots
    // The fill interpreter, the region-layer flag (body 48) and the tool's
    // pixel type (body 192), then the drawing on the controller's picture.
    void performOn(BRED* bred) override;
    // Border and extra 0, the margin (REGION_SHADOW::viewMargin); the shadow
    // box brought up to date from the region and answered.
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // Another shadow only: the paint operation's copy, then angle, distance,
    // colour flag, shadow box, inner flag and softness.
    void copyTo(BRED_OP* other) override;
    // Angle, distance and softness equal as floats, the flags equal, and the
    // paint operation's comparison.
    Boolean isEquivalent(const BRED_OP* other) override;
    // Softness, angle (the short way round, the sum not reduced again) and
    // distance interpolated when the operation is newer in the later file;
    // then the colour's and the paint operation's interpolations.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void _perform() override;
    // The shadow paints on its own: no tool-paint record.
    void _acqData() override {}
    void _releaseData() override {}
    void replayOn(PICTURE* picture) override { GRAPHIST_GI_OP::replayOn(picture); }
    Boolean isUnbounded() override { return FALSE; }
    Boolean dependsOnWholeRegion() override { return FALSE; }
    Boolean rendersWholeArea() override { return FALSE; }

    // ----- REGION_SHADOW
    PERS_OBJECT* viewShadowObject() noexcept override { return this; }
    void duplicateShadow(OP_RASTER_MGR* mgr, REGION_SHADOW** out, Boolean* created) override;
    // Only while the session's current picture imports an animation file:
    // with r the mean of the width and height ratios of the shape's box to
    // the shadow box, distance x ((r - 1) / 2 + 1) and softness x r, each cut
    // to 250 and raised to 1 strictly between 0 and 1 (a distance not at
    // least 0 becomes 0). An empty shadow box leaves them.
    void noteShapeScale(GEOM_COMP* shape) override;

private:
    void initNew();
    void drawDrop(PICTURE* picture, REGION* region, GEOM_COMP* shape, GEOM_INTERP* interp, long double dx,
                  long double dy);
    void drawInner(PICTURE* picture, REGION* region, GEOM_COMP* shape, GEOM_INTERP* interp, long double dx,
                   long double dy);
    void paint(PICTURE* picture, GEOM_INTERP* interp, GEOM_COMP* shape);
    GEOM_COMP* copyOfShape(GEOM_COMP* shape, bool as_polyline);
};

// Registers the load constructor of class id 145.
void registerShadowOpClass();
