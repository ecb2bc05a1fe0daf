// What the engine asks of the application's brush palette and of the
// Texture page of its library dialogs, as interfaces the application
// implements. Each is optional: where the session has none, the session
// answers a plain default (no brush, opacity 1.0, spacing 25, the texture
// switched off) and nothing is called through a null pointer.
//  - BrushPaletteService: the brush palette's table of brushes and its
//    current choice (stroke-shape index, shape row, size row), its opacity
//    and spacing.
//  - TexturePickService: the Texture page's texture switch.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class BRUSH;

class BrushPaletteService {
public:
    virtual ~BrushPaletteService() = default;
    // The brush of the palette's table at those indices, or null.
    virtual BRUSH* viewBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row) = 0;
    // The current stroke-shape index, shape row and size row.
    virtual void viewCurrentBrush(std::uint8_t* index, std::uint8_t* shape_row, std::uint8_t* size_row) = 0;
    // The current opacity percent x 0.01.
    virtual float viewCurrentOpacity() = 0;
    // The current spacing percent.
    virtual std::int32_t viewCurrentSpacing() = 0;
    // The brush at the current indices, or null.
    virtual BRUSH* viewCurrentBrushPtr() = 0;
};

class TexturePickService {
public:
    virtual ~TexturePickService() = default;
    // The Texture page's texture switch.
    virtual Boolean isTextureOn() = 0;
};
