// SPOT_COLOR (class id 253) and SPOT_COLOR_LAYER (class id 235): an
// operation layer that stands for one spot colour, an ink named by a
// SPOT_COLOR, instead of a process colour.
//
// SPOT_COLOR: a COLOR that carries a name. Stored body (68 bytes, header
// included): 4  64 bytes, the name NUL-terminated, at most 63 characters (a
// longer name is cut to 63); bytes after the NUL zero. No links.
//
// SPOT_COLOR_LAYER: the OP_LAYER body (148 bytes) and links, then link 10 the
// SPOT_COLOR (owned). In memory it keeps a display colour (owned, not stored):
// pure red in the layer's pixel type (RGB for 1, CMYK for 12, grey for 13);
// any other type reports -51400 "color is not supported" at
// "SPOT_COLOR_LAYER::_init( Otype pix_type )" and leaves the layer without a
// display colour (the layer itself stays).
#pragma once

#include <cstdint>

#include "engine/model/layers/op_layer.h"
#include "engine/pixels/color/color.h"

inline constexpr Status_Code SPOT_COLOR_NOT_SUPPORTED = -51400;
inline constexpr const char* MSG_SPOT_COLOR_NOT_SUPPORTED = "color is not supported";

class SPOT_COLOR : public COLOR {
public:
    static constexpr Otype CLASS_ID = 253;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_SIZE = 64;

    explicit SPOT_COLOR(const ImplConstr& ic);
    // A new record with the other's name (only the name).
    SPOT_COLOR(const SPOT_COLOR* other, const ImplConstr& ic);
    ~SPOT_COLOR() override;

    const char* viewName() const noexcept;
    // Keeps at most 63 characters; the rest of the field is zeroed.
    void setName(const char* name) noexcept;
};

class SPOT_COLOR_LAYER : public OP_LAYER {
public:
    static constexpr Otype CLASS_ID = 235;
    static constexpr std::uint32_t BODY_SIZE = 148;
    static constexpr std::uint32_t LINK_SIZE = 44;
    static constexpr int SPOT_COLOR_LINK = 10;

    explicit SPOT_COLOR_LAYER(const ImplConstr& ic);
    // A new layer of the pixel type with a copy of the spot colour.
    SPOT_COLOR_LAYER(Otype pix_type, const BBOX& bounder_bbox, const SPOT_COLOR* spot_color, const ImplConstr& ic);
    // Deletes the spot colour and the display colour.
    ~SPOT_COLOR_LAYER() override;

    Boolean isSpotColorLayer() override { return TRUE; }
    void duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) override;

    void viewDisplayColor(COLOR** out) const noexcept { *out = display_colour_; }
    SPOT_COLOR* viewSpotColor() const noexcept;

private:
    void _init(Otype pix_type);
    void registerLayout();

    COLOR* display_colour_ = nullptr;  // owned
};

void registerSpotColorClasses();
