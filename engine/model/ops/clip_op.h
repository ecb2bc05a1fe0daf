// CLIP_OP (class id 5, body 260, links 36: exactly RASTER_OP's layout): the
// raster op that holds an image clip, a block of pixels cut out of a picture
// and replayed in place. It adds no stored field; the pixel work (capture
// under the op's shape, storage, painting back) is RASTER_OP's.
//
// Its main use converts the single selected lens into an image clip: a live
// op (the session's instance) captures what the lens shows from the
// picture's display store, then removes every op of the lens through the
// lens editor (engine/model/session/lens_editor_services.h), so that the
// recorded copy the edit controller stores on the lens keeps its look. A
// recorded copy (links-owned flag set) only replays its pixels, whatever
// the selection; the paste builds such a copy around the clipboard bitmap.
//
// _perform of a live op:
//  1. Selection mode 1 (a region): RASTER_OP's capture. Any mode but 1 and
//     2: message 4039, then the silent 10000.
//  2. Mode 2 (lenses): refused with 4039 for a border brush (kind 802) and
//     with 4041 when the op itself has the Mask Out option (body 48); the
//     first selected lens's ops are walked and the first one with Mask Out
//     refuses the conversion with 4040. A refusal changes nothing.
//  3. The capture, then the lens's ops go one at a time (always the first
//     of the list again) until the list is empty; the ops-removed flag is
//     set after each. When a removal fails, the ops already removed stay
//     removed (the controller's undo checkpoint taken before the perform
//     brings them back), the captured clip shape is deleted and the failure
//     stays on the status stack.
// Messages go through the user prompt (engine/foundation/core/user_prompt.h)
// with the button Ok; the silent code is reported at
// "CLIP_OP::_perform(  )".
//
// The ops-removed flag (in memory, FALSE when made) tells the lens that
// records the copy that what its removed ops drew must be redrawn;
// duplicate moves it to the copy.
#pragma once

#include <cstdint>

#include "engine/model/ops/raster_op.h"

class LENS;

// The messages of the conversion (string id and text, as the string table
// holds them).
inline constexpr std::int32_t STR_CLIP_SELECTION_NOT_SUPPORTED = 4039;
inline constexpr const char* MSG_CLIP_SELECTION_NOT_SUPPORTED =
    "Image Clip\nThe operation doesn't support the current selection.\nSelect a single lens at a time.\nOK\t";
inline constexpr std::int32_t STR_CLIP_MASK_OUT_OPS = 4040;
inline constexpr const char* MSG_CLIP_MASK_OUT_OPS =
    "Image Clip\nConversion error.\nCannot convert operations performed using \"Mask Out\" option to Convert to "
    "Image Clip.\nOK\t";
inline constexpr std::int32_t STR_CLIP_MASK_OUT_REFUSED = 4041;
inline constexpr const char* MSG_CLIP_MASK_OUT_REFUSED =
    "Mask Out\nThis operation cannot use \"Mask Out\" option.\nUse the leftmost button on top of the Operation List "
    "to toggle the \"Mask Out\" option.\nOK\t";

class CLIP_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = CLIP_OP_CLASS_ID;
    static constexpr std::uint32_t BODY_SIZE = RASTER_OP::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = RASTER_OP::LINK_SIZE;

    // A new op in no file.
    CLIP_OP();
    // The load (and new-object) constructor.
    explicit CLIP_OP(const ImplConstr& ic);
    ~CLIP_OP() override = default;

    Boolean viewOpsRemoved() const noexcept { return ops_removed_; }
    // Set while a live op converts a lens (mode 2), from the refusals on.
    Boolean isConverting() const noexcept { return converting_; }

    std::int16_t viewKind() const override { return OP_KIND_CLIP; }
    // Scales through the op's float-anchor scale; *replacement is left as
    // the caller set it.
    void scaleAbout(PICTURE* picture, OP_RASTER_MGR* mgr, float x_factor, float y_factor, const LONG_POINT& anchor,
                    BRED_OP** replacement) override;
    // A copy of the same class on mgr: a new copy is recorded (links-owned)
    // and owns its copy of the raster; a copy already made in the running
    // duplication pass is handed back as it is (*is_new FALSE). The
    // ops-removed flag moves to the copy. Out of memory: 1 at
    // "CLIP_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )", *out untouched.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // A clip op is never drawn: -3.
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape) override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override {}
    // The op's colour: the session's foreground colour (the op keeps a copy
    // of its own).
    void _acqData() override;
    void _perform() override;
    Boolean hasRemovedOps() override { return ops_removed_; }
    void clearRemovedOps() override { ops_removed_ = FALSE; }
    // The clip is taken from under itself: (0, 0).
    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    // -3.
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    // The display store of the op's picture; -3 without a picture.
    void getSrcPixStore(PIX_STORE** store) override;

private:
    // Shows the message through the user prompt and reports the silent
    // code.
    void refuse(std::int32_t message_id, const char* text);
    // Mode 2: the refusals, the capture and the removal of the lens's ops.
    void convertLens();
    // Removes the lens's ops, the first each time, through the lens editor.
    void removeOpsOf(LENS* lens);

    Boolean ops_removed_ = FALSE;
    Boolean converting_ = FALSE;
};

void registerClipOpClass();
