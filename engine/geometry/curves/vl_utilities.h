// VL_UTILITIES: a class without data whose operations serve the user
// interface and several engine classes. Here so far: the tone curves and the
// closed shape (vl_utilities.cpp), kept with the curves whose pieces and
// loops they are built from.
#pragma once

#include "engine/geometry/curves/tone_curve.h"

class VL_UTILITIES {
public:
    // The 256-step curve: the points scaled by 255 and truncated, (0, first y)
    // in front when the first x is above 0, then the points themselves (mode
    // 0, or two points) or the smooth curve through them sampled at every
    // whole x, then (255, last y) when the last x is below 255; everything
    // divided by 255. A point count outside 2..16 reports -38002, x not
    // rising strictly -38003; nothing is written then.
    static void handleToneCurve(ToneCastChannelSpec& src_chan, ToneCastCurve& curve);

    // The curve of up to 1024 steps: units 0..R with R 255, 500, 750 or 1023
    // as the wanted count (array.count on entry) is at most 256, 500, 750 or
    // more; the points scaled by R (not truncated), (0, first y) in front when
    // the first x is above 0, then the points or the smooth curve; nothing is
    // appended at the end; everything divided by R. At most 1024 points. The
    // same failures as handleToneCurve.
    static void handleAllCurve(ToneCastChannelSpec& src_chan, RenderedCurveArr& array);

    // Appends the smooth curve through the points (curve units) to the output
    // from its count on: the first point, then for each segment the points at
    // the whole x strictly between its ends where the segment has a single y,
    // then the segment's end point. The segment from P(i) to P(i+1) is the
    // cubic Bezier curve with handles P(i) + (P(i+1) - P(i-1)) / 6 and
    // P(i+1) - (P(i+2) - P(i)) / 6 (the end points doubled at the ends).
    // 256-step form: y of the samples truncated; at most 256 points, and 255
    // while the last x is below 255, leaving room for the final point.
    // 1024-step form: at most 1024 points, the last control point always
    // among them. A point count outside 2..16 reports -38002.
    static void createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurve& curve);
    static void createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurveArr& curve);

    // Eight points around the centre (0.5, 0.5) (the first eight of the
    // record, whatever its count) become a smooth closed curve, sampled on the
    // ray of every whole degree d from the centre into entry 359 - d: on the
    // rays of the points (point 0 at 0 degrees, then points 7, 6, ..., 1 every
    // 45 degrees) the point itself, otherwise the crossing of the ray with the
    // curve farthest from the centre (the previous degree's point when there
    // is none). The last entry is then made equal to the first. Memory
    // exhaustion reports 1.
    static void createACloseShape(const ToneCastChannelSpec& shape, CloseShapeOutline& outline);
};
