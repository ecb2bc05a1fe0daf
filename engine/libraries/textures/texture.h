// TEXTURE (class id 186, body 136, links 12): the texture attenuator (kind 1)
// that brush and effect operations carry when the user paints with a texture
// from the texture library.
//
// A minimal form until the texture libraries land: the body is kept and
// copied as it is (136 bytes, zero for a new texture), the two links stay
// empty, and the texture has no pixels of its own yet, so it lets everything
// through: every value it loads is 255. A texture does not follow the
// geometry of the operation it belongs to: moveBy and resizeBy are accepted
// and change nothing; the other geometric entries are the attenuator base's
// (-3).
#pragma once

#include <cstdint>

#include "engine/geometry/masks/attenuator.h"

class TEXTURE : public ATTENUATOR {
public:
    static constexpr Otype CLASS_ID = 186;
    static constexpr std::uint32_t BODY_SIZE = 136;
    static constexpr std::uint32_t LINK_SIZE = 12;

    // New (in no file): the body zeroed. Loaded: the stored body.
    explicit TEXTURE(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void moveBy(float, float) override {}
    void resizeBy(float, float, OP_RASTER_MGR*) override {}
    // 255 into every sample of the vectors (the tile form stays the
    // base's).
    void loadPixelData(PIX_VEC_LIST* list) override;
    // A copy with this texture's body (in a duplication pass, the pass's
    // copy); 1 "The process has run out of virtual memory" at
    // "TEXTURE::duplicate( OP_RASTER_MGR *, ATTENUATOR **, Boolean * )".
    void duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** copy, Boolean* created) override;
};

// Registers TEXTURE's load constructor.
void registerTextureClasses();
