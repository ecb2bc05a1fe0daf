// Fakes of the application's brush palette and Texture page, and a texture
// stand-in (an attenuator of kind 1) that counts its load brackets.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_interp.h"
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
