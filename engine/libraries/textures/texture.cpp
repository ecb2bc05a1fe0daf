#include "engine/libraries/textures/texture.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {
constexpr const char* LOC_DUPLICATE = "TEXTURE::duplicate( OP_RASTER_MGR *, ATTENUATOR **, Boolean * )";
}

TEXTURE::TEXTURE(const ImplConstr& ic) : ATTENUATOR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setKind(KIND_TEXTURE);
}

void TEXTURE::loadPixelData(PIX_VEC_LIST* list) {
    if (list) list->initAlpha(255);
}

void TEXTURE::duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    TEXTURE* copy = _duplicateWith<TEXTURE>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) TEXTURE(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    const TEXTURE* self = this;
    if (copy != this) std::memcpy(copy->viewBody() + 4, self->viewBody() + 4, viewBodyLength());
    if (created) *created = made;
    *out = copy;
}

void registerTextureClasses() {
    PERS_CLASS_FACTORY::registerClass(TEXTURE::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) TEXTURE(ic);
                                      });
}
