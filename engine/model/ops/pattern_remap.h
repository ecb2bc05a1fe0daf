// PATTERN_REMAP: what the low-resolution pattern op asks of the pattern fill
// (made through the class factory by class id; the fill lives in the paint
// layer, above this one) when it becomes a full-resolution op: to take a
// store already filled with the pattern over the box of its shape.
#pragma once

class COLOR;
class GEOM_COMP;
class GEOM_INTERP;
class OP_RASTER_MGR;
class PIX_STORE;

class PATTERN_REMAP {
public:
    // The op becomes a recorded copy on mgr painting `filled` (copied, the
    // caller keeps its store) with its top-left pixel at the box's top-left
    // corner of the shape, at the opacity, with duplicates of the colour,
    // shape and brush (each when given).
    virtual void remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* filled, COLOR* colour, GEOM_COMP* shape,
                       GEOM_INTERP* brush) = 0;

protected:
    ~PATTERN_REMAP() = default;
};
