// What PIX_STORE::effect asks of an effect and of the interpreter that hands
// it the pixels of a region.
//
// The effects and the painting interpreters live in higher layers; they
// implement these interfaces (the effects' EFFECT derives from
// PIX_STORE_EFFECT, the geometry interpreters from PIX_VEC_SOURCE).
#pragma once

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"

class PIX_STORE;
class PIX_VEC_LIST;
class TILE;

// Hands out the pixel vectors of a shape, region by region.
class PIX_VEC_SOURCE {
public:
    virtual ~PIX_VEC_SOURCE() = default;
    // The shape to cover: the effect's box. Regions and the vectors handed
    // out are in image units (a vector at (x, y) covers store pixels from
    // (x, y) on).
    virtual void setShapeBox(const BBOX& rectangle) = 0;
    virtual void begin(Boolean flag) = 0;
    // Limits the next vectors to a region (image units).
    virtual void setRegion(const BBOX& region) = 0;
    // Appends the next vectors to the list; *done TRUE once the region is
    // covered.
    virtual void nextVectors(PIX_VEC_LIST* list, Boolean* done) = 0;
    virtual void end() = 0;
};

class PIX_STORE_EFFECT {
public:
    virtual ~PIX_STORE_EFFECT() = default;
    // TRUE when the effect processes a whole store by itself.
    virtual Boolean isStoreEffect() = 0;
    virtual void initEffect(PIX_STORE* store, Otype type) = 0;
    virtual void setAttributes(const BBOX& box, const BBOX& second, Boolean a, Boolean b) = 0;
    // Runs the effect with the store as its target.
    virtual void performOn(PIX_STORE* store) = 0;
    virtual void releaseBuffers() = 0;
    // The vector path: the vector source, the previous version of the tile
    // being written, and the pixels of the vectors to compute.
    virtual void setVecSource(PIX_VEC_SOURCE* source) = 0;
    virtual void setTile(TILE* tile) = 0;
    virtual void loadPixelData(PIX_VEC_LIST* list) = 0;
    // The interpreter of the vector path (the fill interpreter of the box,
    // made by the effect's layer); null: the effect cannot run that way.
    virtual PIX_VEC_SOURCE* newBoxInterpreter() = 0;
};
