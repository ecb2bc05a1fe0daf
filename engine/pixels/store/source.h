// SOURCE: anything that can fill pixel vectors with pixels (a colour, a
// colour spread, a picture used as a raster source).
//
// It is an abstract persistent object (class id 309, body 4, links 4) with
// one operation every painter uses, loadPixelData, which fills each vector of
// a PIX_VEC_LIST with the source's pixels in the list's pixel type. The
// abstract operations report -3 "Invalid invocation of the method".
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"

class PIX_VEC_LIST;

// Codes sourceType answers.
inline constexpr int SOURCE_TYPE_COLOR = 1;
inline constexpr int SOURCE_TYPE_SPREAD = 2;
inline constexpr int SOURCE_TYPE_RASTER = 4;
inline constexpr int SOURCE_TYPE_TILED_RASTER = 6;

class SOURCE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 309;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // useAlpha TRUE, the paint-source flag FALSE.
    explicit SOURCE(const ImplConstr& ic);
    ~SOURCE() override;

    // The source type code; here -3 and 0.
    virtual int sourceType();
    // TRUE for colours.
    virtual Boolean isColor();
    // The source's value as one pixel of type; *value_ptr points into the
    // source. Here -3.
    virtual void viewValue(Otype type, std::uint8_t** value_ptr);
    // A new free-standing copy. Here -3.
    virtual void duplicate(SOURCE** source_ptr_ptr);
    // Fills every vector of the list with the source's pixels. Here -3.
    virtual void loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr);
    // Empty in every source.
    virtual void emptyHook() {}

    // ----- Opaque rows, for a painter that covers whole rows
    // TRUE when, from now until the source changes, loadOpaqueRow can give
    // every row the pixels loadPixelData would store in a row vector of
    // type over it at full coverage (255, scale 1), each of them opaque;
    // FALSE here. May prepare what the rows are read from (engine thread).
    virtual Boolean preparesOpaqueRows(Otype type) {
        (void)type;
        return FALSE;
    }
    // The n pixels of type from (x, y) rightwards into out, after
    // preparesOpaqueRows answered TRUE for type. Here nothing.
    virtual void loadOpaqueRow(Otype type, std::int32_t x, std::int32_t y, std::int32_t n, std::uint8_t* out) {
        (void)type;
        (void)x;
        (void)y;
        (void)n;
        (void)out;
    }

    // How a colour is stored by loadPixelData (TRUE: weighted by each vector
    // pixel's alpha; FALSE: colour channels only). Raster sources test it too.
    Boolean viewUseAlpha() const noexcept { return use_alpha_; }
    void setUseAlpha(Boolean use_alpha) noexcept { use_alpha_ = use_alpha; }
    // Set by the painting operations on their raster sources.
    Boolean isPaintSource() const noexcept { return paint_source_; }
    void setPaintSource(Boolean paint_source) noexcept { paint_source_ = paint_source; }

private:
    Boolean use_alpha_ = TRUE;
    Boolean paint_source_ = FALSE;
};
