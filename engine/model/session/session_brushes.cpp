// SESSION: the tool settings, the brush palette and the Texture page as the
// brush-driven operations read them.
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"

// Brush queries share one source, picked afresh on each call: the palette if it answers brushes,
// else the BRUSH_SETTINGS part under the same test, else the headless tool UI. Fill interpolation
// is separate: a lent interpolator wins over the one the session builds on first use.
BrushPaletteService* SESSION::viewBrushSettings() noexcept {
    if (brush_palette_ && brush_palette_->answersBrushes()) return brush_palette_;
    auto* box = static_cast<BrushPaletteService*>(parts_ ? parts_->view(SessionPart::BRUSH_SETTINGS) : nullptr);
    if (box && box->answersBrushes()) return box;
    return viewToolUi();
}

void SESSION::viewCurrentBrush(GEOM_INTERP** out) { *out = viewBrushSettings()->viewCurrentBrushPtr(); }

void SESSION::viewLineBrush(GEOM_INTERP** out) {
    PERS_OBJECT* made = nullptr;
    // The cache hands back the general PERS_OBJECT type; made starts null, and a null or an object
    // of an unrelated class leaves null in *out after the cast.
    viewCachedObjectFor("LineBrush", &made, "SESSION::viewLineBrush( GEOM_INTERP ** )");
    *out = dynamic_cast<GEOM_INTERP*>(made);
}

void SESSION::viewFillInterp(GEOM_INTERP** out) {
    ENGINE_ROUTINE;
    if (lent_fill_interp_) {
        *out = lent_fill_interp_;
        return;
    }
    if (!fill_interp_) {
        fill_interp_ = new (std::nothrow) FILL_INTERP;
        // Construction can fail through the status stack even when new returns memory, so both are
        // tested; the object is then dropped and the field reset, which lets a later call try
        // again.
        if (!fill_interp_ || statusFailed()) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewFillInterp( GEOM_INTERP ** )");
            delete fill_interp_;
            fill_interp_ = nullptr;
        }
    }
    *out = fill_interp_;
}

void SESSION::setFillInterp(GEOM_INTERP* interp) noexcept {
    // Passing null or the session's own interpolator ends the loan, so later views fall back to
    // fill_interp_.
    lent_fill_interp_ = interp == fill_interp_ ? nullptr : interp;
}

void SESSION::viewRegionLayerFlag(Boolean* out) const noexcept {
    *out = current_picture_ ? region_layer_flag_ : FALSE;
}

// Without a palette the session's headless tool UI answers (its values are
// those the tool manager handed it, (4, 0, 2), 1.0 and 25 at start).
void SESSION::viewPaletteBrushIndices(std::uint8_t* index, std::uint8_t* shape_row, std::uint8_t* size_row) {
    viewBrushSettings()->viewCurrentBrush(index, shape_row, size_row);
}

float SESSION::viewPaletteOpacity() { return viewBrushSettings()->viewCurrentOpacity(); }

std::int32_t SESSION::viewPaletteSpacing() { return viewBrushSettings()->viewCurrentSpacing(); }

BRUSH* SESSION::viewPaletteBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row) {
    return viewBrushSettings()->viewBrush(index, shape_row, size_row);
}

Boolean SESSION::isTextureOn() { return texture_pick_ && texture_pick_->isTextureOn() ? TRUE : FALSE; }
