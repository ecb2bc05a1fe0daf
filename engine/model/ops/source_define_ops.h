// The operations that define the sources of the clone and reveal brushes.
//
// DEFINE_CLONE_SRC_OP: the operation that receives the clone tools'
// modifier clicks (it is what their viewAlternateOp answers) and keeps the
// clone source's cross-hair on the source picture's rubber-band layer
// (kind 1). Never recorded: class id 0 with BRED_OP's layout; kind 58.
//
// A press (DOWN) in an edit window w sets the clone source:
//  1. the op takes w's picture; the press point is truncated toward zero
//     (its leading word kept);
//  2. a point outside the picture's display store changes nothing (3 to 5
//     are skipped);
//  3. a source already set loses its cross-hair;
//  4. a picture in fast mode is refused: message 4091, a silent 10000 at
//     LOC_CLONE_SOURCE_PRESS, the record as it was, no broadcast, the press
//     not done;
//  5. the cross-hair moves to the point and is shown on w's picture; the
//     record becomes (set, point, picture, w);
//  6. the session is told CHANGE_CODE_SOURCE_DEFINED ('NOTc') and the press
//     is done.
// A press without a window or picture: -3 (invalid invocation).
//
// Each mark operation reads the session's clone source record first:
//  - showSourceCrossHair: with a source set on a picture, the cross-hair is
//    registered on that picture's rubber-band layer (once) and the mark
//    counts as shown;
//  - hideSourceCrossHair: with a source set on a picture, the cross-hair
//    leaves that layer and the mark no longer counts as shown;
//  - forgetSourceIn (w): when the source was set in the window w, the
//    cross-hair leaves the source picture's layer and the source is no
//    longer set (its point, picture and window stay in the record, counting
//    for nothing until the next source is set).
#pragma once

#include "engine/model/session/change_codes.h"
#include "engine/model/ops/bred_op.h"

inline constexpr std::int16_t OP_KIND_DEFINE_CLONE_SOURCE = 58;
// The change the session is told of when a source was defined: 'NOTc'.
inline constexpr std::uint32_t CHANGE_CODE_SOURCE_DEFINED = CHANGE_NOTICE;
// The message of a clone source refused in fast mode.
inline constexpr std::int32_t STR_CLONE_SOURCE_FAST_MODE = 4091;
inline constexpr const char* LOC_CLONE_SOURCE_PRESS =
    "DEFINE_CLONE_SRC_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )";

class DEFINE_CLONE_SRC_OP : public BRED_OP {
public:
    DEFINE_CLONE_SRC_OP();

    std::int16_t viewKind() const override { return OP_KIND_DEFINE_CLONE_SOURCE; }
    // Sets the clone source at the press (steps above).
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using BRED_OP::handleEvent;
    // The cross-hair shown, then BRED_OP's refresh (nothing for an op that
    // is not recorded).
    void refreshRegionLayer() override;
    // Another tool was chosen: the cross-hair hidden.
    void releaseTool() override { hideSourceCrossHair(); }

    void showSourceCrossHair();
    void hideSourceCrossHair();
    void forgetSourceIn(BRED* window);
};

// DEFINE_REVEAL_SRC_TGT_OP: the operation that receives the reveal tools'
// modifier clicks (it is what their viewAlternateOp answers). Never
// recorded: class id 0 with BRED_OP's layout; kind 59. A press in window w
// (the op takes w's picture):
//  - without Shift (16 in neither modifier word) defines the source: a
//    definition already set loses its target's reveal layer source and is
//    unset first (so a refused click has dropped it); an offline picture
//    is refused with 4052, one in fast mode with 4090 (a silent 10000 at
//    LOC_REVEAL_DEFINE); else the record becomes (set, the truncated
//    point, offset zero, w's picture, w, no target), 'NOTc' is told and
//    the press is done;
//  - with Shift defines the target: without a definition 4031; a source
//    picture no longer open (shown by no window of the session and not in
//    its picture cache) unsets the record and gives 4031; else the old
//    target's reveal layer is cleared, the source point is divided by the
//    target's reduction factor f when the target is an offline reduced
//    copy (the source then read reduced by f), offset := click - source,
//    the target's reveal layer shows the source at that offset, the session
//    takes the new definition (moving active reveal layers), the cursors
//    are refreshed, 'NOTc' told and the press done.
// forgetTargetIn (w): when the definition is set and w shows the target,
// the target's reveal layer source is cleared (the record kept).
inline constexpr std::int16_t OP_KIND_DEFINE_REVEAL_SOURCE = 59;
inline constexpr std::int32_t STR_REVEAL_SOURCE_UNSET = 4031;
// The messages of a clone stroke without a source and of a reveal stroke
// outside the target's windows.
inline constexpr std::int32_t STR_CLONE_NO_SOURCE = 4042;
inline constexpr std::int32_t STR_REVEAL_NOT_TARGET = 4032;
inline constexpr std::int32_t STR_REVEAL_SOURCE_OFFLINE = 4052;
inline constexpr std::int32_t STR_REVEAL_SOURCE_FAST_MODE = 4090;
inline constexpr const char* LOC_REVEAL_DEFINE = "DEFINE_REVEAL_SRC_TGT_OP::handleEvent( DOWN_EVENT&,\t\t\tBRED *, Boolean * )";

class DEFINE_REVEAL_SRC_TGT_OP : public BRED_OP {
public:
    DEFINE_REVEAL_SRC_TGT_OP();

    std::int16_t viewKind() const override { return OP_KIND_DEFINE_REVEAL_SOURCE; }
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using BRED_OP::handleEvent;
    void forgetTargetIn(BRED* window);
};

// The store a picture shows, which the brushes read their sources from and
// measure: its display store when one is given, else its current store
// (null for no picture).
PIX_STORE* viewShownStore(PICTURE* picture) noexcept;

// The one define op of its class that the brushes hand their modifier
// clicks to: made on first use, destroyed at exit.
template <class DEFINE_OP>
DEFINE_OP& sharedDefineOp() {
    static DEFINE_OP op;
    return op;
}
