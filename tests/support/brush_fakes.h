// Fakes of the application's brush palette and Texture page, and a texture
// stand-in (an attenuator of kind 1) that counts its load brackets.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/model/session/brush_services.h"

// One brush at every index; the current choice, opacity and spacing as set.
class FakeBrushPalette : public BrushPaletteService {
public:
    BRUSH* viewBrush(std::int16_t, std::int16_t, std::int16_t) override { return brush; }
    void viewCurrentBrush(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) override {
        *a = index;
        *b = shape_row;
        *c = size_row;
    }
    float viewCurrentOpacity() override { return opacity; }
    std::int32_t viewCurrentSpacing() override { return spacing; }
    BRUSH* viewCurrentBrushPtr() override { return brush; }

    BRUSH* brush = nullptr;  // not owned
    std::uint8_t index = 1, shape_row = 2, size_row = 3;
    float opacity = 0.5f;
    std::int32_t spacing = 40;
};

// A palette tip with a footprint (setSize) that lays the one-pixel seed
// stroke of its shape: the tools' own logic (steps, masks) with pixels a
// test can type in.
class ONE_PIXEL_TIP : public BRUSH {
public:
    void setShape(GEOM_COMP* shape_ptr) override {
        BRUSH::setShape(shape_ptr);
        seed_.setShape(shape_ptr);
    }
    void viewOpBBox(BBOX& box) override { seed_.viewOpBBox(box); }
    void initForInterpreting(long f) override { seed_.initForInterpreting(f); }
    void setROI(const BBOX& roi) override { seed_.setROI(roi); }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* done, Boolean one = FALSE) override {
        seed_.interpretGeom(list, done, one);
    }
    void endInterpreting() override { seed_.endInterpreting(); }

private:
    SEED_BRUSH seed_;
};

class FakeTexturePick : public TexturePickService {
public:
    Boolean isTextureOn() override { return on; }
    Boolean on = FALSE;
};

// A texture: kind 1, counting beginLoad and endLoad.
class TestTexture : public ATTENUATOR {
public:
    TestTexture() : ATTENUATOR(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) { setKind(KIND_TEXTURE); }
    void beginLoad() override { ++begins; }
    void endLoad() override { ++ends; }
    int begins = 0;
    int ends = 0;
};
