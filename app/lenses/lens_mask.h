// CLensMask: a lens made around an image clip, the clip pasted into it.
//
// _createLens (clip): with the session's current picture P (nothing without
// one) and the clip's store S (opened for the call):
//  1. P is soft-committed (the undo checkpoint before the lens).
//  2. V := the picture box the current canvas shows (P's box without a
//     canvas), C := S's box. The lens's left is V's left, plus (V width - C
//     width) / 2 when C is narrower; its top likewise with the heights. A
//     clip larger than V thus starts at V's top-left corner.
//  3. A RECTANGLE from (left, top) to (left + C.right - 1/16, top + C.bottom
//     - 1/16), antialiased as the session's Antialias preference, its REGION
//     shown in P's region layer and made a lens of P.
//  4. S copied into a scratch store in P's display type; a CLIP_OP set up
//     from it (P's manager, opacity 1, the region's shape, a fill
//     interpreter), the lens-mask tool option stored, its colour (0, 255, 0,
//     255); a copy recorded in the lens (a fast-mode factor above 1 handed
//     to the copy). The scratch store is returned and deleted.
//  5. The lens replayed, the selection dropped and the lens selected, its
//     shape drawn on the rubber-band layer and the region shown again.
// Progress: one sub-range, 50 %, 60 %, 90 %, 100 %.
// Failures: no rectangle or region: 1 "The process has run out of virtual
// memory" at "CLensMask::_createLens( IMAGE_CLIP *clip_ptr )". A later
// failure takes the lens out of P, deletes it with its region and shape,
// returns the scratch store; the failure stays on the status stack.
//
// Engine thread (the GUI thread).
#pragma once

class IMAGE_CLIP;
class LENS;

namespace app::lenses {

class CLensMask {
public:
    // The lens made (null when none was, or on failure; see above).
    static LENS* _createLens(IMAGE_CLIP* clip_ptr);
};

}  // namespace app::lenses
