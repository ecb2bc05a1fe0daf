// MASK_SCENE: the picture the lens editor makes to edit a lens's mask; it
// knows the picture it was made from (the lens's own picture). The editing
// side (the mask written back, the source repainted, the stencil imported)
// is not here yet: a scene is a plain picture that names its source.
//
// Ownership. The scene does not own its source picture; whoever made the
// two pictures owns both (the session, when it adopted them).
#pragma once

#include <cstdint>

#include "engine/model/picture/picture.h"

class MASK_SCENE : public PICTURE {
public:
    MASK_SCENE(std::int32_t width, std::int32_t height, PICTURE* source) : PICTURE(width, height), source_(source) {}
    ~MASK_SCENE() override = default;
    MASK_SCENE(const MASK_SCENE&) = delete;
    MASK_SCENE& operator=(const MASK_SCENE&) = delete;

    // The picture the scene was made from (null: none).
    PICTURE* viewSourcePicture() const noexcept { return source_; }

private:
    PICTURE* source_ = nullptr;  // not owned
};
