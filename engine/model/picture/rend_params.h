// Rend_Params: the record through which a painting tool's raster op drives
// the picture dab by dab (PICTURE::beginToolPaint, paintPrepared once per dab
// or input event, endToolPaint). The op fills the first members; the picture
// sets the prepared ones. An in-memory record: words are pointer-sized.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"

class ATTENUATOR;
class EFFECT;
class GEOM_COMP;
class GEOM_INTERP;
class PIX_VEC_LIST;
class SOURCE;

struct Rend_Params {
    // ----- Filled by the raster op
    GEOM_INTERP* interp = nullptr;   // turns the stroke or shape into vectors
    GEOM_COMP* shape = nullptr;      // the stroke or fill shape (may be null)
    std::uint8_t whole = 0;          // paint the whole picture, not the regions
    SOURCE* source = nullptr;        // a colour, or pixels
    float opacity = 1.0f;            // 0..1
    std::uint8_t type = 1;           // 1 composite, 4 replace
    std::uint8_t value1 = 0, value2 = 0, value3 = 0;  // handed to the kernels
    std::uint32_t value4 = 0;
    SOURCE* second = nullptr;        // optional second source
    ATTENUATOR* attenuator = nullptr;
    EFFECT* effect = nullptr;
    // ----- Set by the preparation
    PIX_VEC_LIST* vectors = nullptr;  // the picture's shared list
    std::int32_t opacity_code = 0;    // rewritten per batch by type-1 painting
    BBOX box;                         // the box of a plain colour fill
    Otype pix_type = 0;               // in: requested render type; out: the vectors'
    std::uintptr_t colour = 0;        // the source's prepared colour (its bytes)
    std::uintptr_t second_data = 0;   // the second source's prepared colour
    std::uint8_t begun = 0;
    std::uint8_t use_mask = 0;        // the region layer shows regions
    std::uint8_t mask_flag = 0;       // copy of whole
    std::uint8_t no_leading = 0;      // value1 and value2 both 0
    // 0 not prepared, 1 plain painting, 2 fast colour fill, 3 plain painting
    // with the interpreter's vector flag forced.
    std::uint8_t prepared = 0;
    std::uint8_t const_opacity = 0;   // composite against the tile's previous version
    // Consistent opacity against the tile as it is instead: a later pass of
    // one op over an earlier pass's pixels, where the store cannot take a
    // version between them (a picture on its own file keeps its versions as
    // undo levels). A fill covers each pixel once, so the tile as it is
    // holds what a version taken after the earlier pass would.
    std::uint8_t previous_is_tile = 0;
    std::uint8_t kernel_flag = 0;     // handed to the kernels
    // ----- Filled by the raster op
    std::uint8_t preserve_alpha = 0;  // keep the target's transparency (keep-alpha kernels)
};
