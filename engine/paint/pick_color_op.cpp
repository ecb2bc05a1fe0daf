// The colour pick (the protocol is in the header).
#include "engine/paint/pick_color_op.h"

#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/palette_colors.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"

namespace {

// red | green << 8 | blue << 16 of the components x 255, truncated.
std::uint32_t packedOf(COLOR* colour) {
    // A null colour packs as 0, the same as black; the background swatch gets this when the
    // session gives no colour.
    if (!colour) return 0;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    colour->getRGB(&r, &g, &b);
    const auto byte = [](float v) {
        const float scaled = v * 255.0f;
        // Components are held to 0 and 255 before the cast, so none can spill into its neighbour's
        // byte. Colour (1, 0.5, 0) gives 255, 127 and 0, packed as 255 + 127 x 256 = 32767.
        return static_cast<std::uint32_t>(scaled <= 0.0f ? 0.0f : scaled >= 255.0f ? 255.0f : scaled);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

}  // namespace

PICK_COLOR_OP::PICK_COLOR_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void PICK_COLOR_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) {
    ENGINE_ROUTINE;
    held_ = bred;
    // Set before pickAt, which samples nothing while canvas_ is null.
    canvas_ = bred ? bred->viewCanvas() : nullptr;
    stopped_ = FALSE;
    pickAt(event);
    *done = FALSE;
}

void PICK_COLOR_OP::handleEvent(DRAG_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    if (!stopped_) pickAt(event);
    *done = FALSE;
}

void PICK_COLOR_OP::handleEvent(ENTER_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    stopped_ = FALSE;
    // Outside a press canvas_ is null, so entering then only records the sample point and changes
    // no colour.
    pickAt(event);
    *done = FALSE;
}

void PICK_COLOR_OP::handleEvent(EXIT_EVENT&, Boolean* done) {
    // The canvas stays held, so an enter event can resume picking within the same press.
    stopped_ = TRUE;
    *done = FALSE;
}

// The release takes no sample of its own: the colour of the last pick stands.
void PICK_COLOR_OP::handleEvent(UP_EVENT&, Boolean* done) {
    held_ = nullptr;
    canvas_ = nullptr;
    *done = TRUE;
}

void PICK_COLOR_OP::pickAt(const Q418_EVENT& event) {
    ENGINE_ROUTINE;
    sample_ = toLongPoint(event.position);
    sample_.flag = event.position.flag;
    if (!canvas_) return;
    // The components are read once, before sampling, so each out-of-view point of a square adds
    // the same earlier colour to the mean.
    float r = 0.0f, g = 0.0f, b = 0.0f;
    picked_.getRGB(&r, &g, &b);
    const auto read = [&](std::int32_t x, std::int32_t y, float* out) {
        // A point outside the view keeps the picked colour's components.
        std::uint8_t rgb[3] = {static_cast<std::uint8_t>(r * 255.0f), static_cast<std::uint8_t>(g * 255.0f),
                               static_cast<std::uint8_t>(b * 255.0f)};
        LONG_POINT at(x, y);
        at.flag = sample_.flag;
        canvas_->viewDisplayedColor(at, rgb);
        for (int i = 0; i < 3; ++i) out[i] += rgb[i] / 255.0f;
    };
    const std::int32_t n = sample_size_;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    if (n == 1) {
        read(sample_.x, sample_.y, sum);
    } else {
        for (std::int32_t j = 0; j < n; ++j) {
            // n / 2 is whole-number division: at x = 10, n = 3 reads columns 9 to 11 and n = 4
            // reads 8 to 11, one more before the point than after it.
            for (std::int32_t i = 0; i < n; ++i) read(sample_.x - n / 2 + i, sample_.y - n / 2 + j, sum);
        }
        const float count = static_cast<float>(n) * static_cast<float>(n);
        for (float& v : sum) v /= count;
    }
    picked_.setRGB(sum[0], sum[1], sum[2]);
    // picked_ holds the new colour even if a later step fails; the palettes are told only after
    // the session has taken the foreground colour.
    if (statusFailed() || !theSession) return;
    theSession->setForegroundColor(&picked_);
    if (statusFailed()) return;
    PaletteColorService* palettes = theSession->viewPaletteColorService();
    if (!palettes) return;
    COLOR* background = nullptr;
    theSession->viewBackgroundColor(&background);
    if (statusFailed()) return;
    palettes->setSwatchColors(packedOf(&picked_), packedOf(background));
    palettes->setCurrentColor(&picked_);
}

void registerPickColorOp() { registerCachedObject("ColorPickOp", makeCachedObject<PICK_COLOR_OP>); }
