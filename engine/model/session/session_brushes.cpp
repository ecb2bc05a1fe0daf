// SESSION: the tool settings, the brush palette and the Texture page as the
// brush-driven operations read them.
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/session.h"

void SESSION::viewCurrentBrush(GEOM_INTERP** out) { *out = brush_palette_ ? brush_palette_->viewCurrentBrushPtr() : nullptr; }

void SESSION::viewFillInterp(GEOM_INTERP** out) {
    ENGINE_ROUTINE;
    if (!fill_interp_) {
        fill_interp_ = new (std::nothrow) FILL_INTERP;
        if (!fill_interp_ || statusFailed()) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewFillInterp( GEOM_INTERP ** )");
            delete fill_interp_;
            fill_interp_ = nullptr;
        }
    }
    *out = fill_interp_;
}

void SESSION::viewRegionLayerFlag(Boolean* out) const noexcept {
    *out = current_picture_ ? region_layer_flag_ : FALSE;
}

void SESSION::viewPaletteBrushIndices(std::uint8_t* index, std::uint8_t* shape_row, std::uint8_t* size_row) {
    if (brush_palette_) {
        brush_palette_->viewCurrentBrush(index, shape_row, size_row);
        return;
    }
    *index = 4;
    *shape_row = 0;
    *size_row = 2;
}

float SESSION::viewPaletteOpacity() { return brush_palette_ ? brush_palette_->viewCurrentOpacity() : 1.0f; }

std::int32_t SESSION::viewPaletteSpacing() { return brush_palette_ ? brush_palette_->viewCurrentSpacing() : 25; }

BRUSH* SESSION::viewPaletteBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row) {
    return brush_palette_ ? brush_palette_->viewBrush(index, shape_row, size_row) : nullptr;
}

Boolean SESSION::isTextureOn() { return texture_pick_ && texture_pick_->isTextureOn() ? TRUE : FALSE; }
