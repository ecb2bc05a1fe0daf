// INVERT_LENS_OP: turns the region of the selected lens inside out within
// the picture. What was inside the lens becomes outside and the rest of the
// picture becomes the lens. The image view's invert command builds one on
// the stack and, when the selection holds lenses, has the session perform it
// on the current edit controller; it is transient and never recorded.
//
// performOn (BRED*):
//  1. The picture's selection must be in mode 2 (selected lenses); otherwise
//     -49800 "Invalid selection mode... Cannot invert lens" and nothing
//     changes. Only the first selected lens is inverted.
//  2. B := the display store's box; the op's rectangle is reshaped to B's
//     corners (B.left, B.top) and (B.right + 1, B.bottom + 1).
//  3. A vertex-based region shape S:
//     - a text composite asks message 3001 through the user prompt
//       (Proceed/Cancel); Cancel ends the op without change and without
//       error, Proceed turns the text into plain outlines;
//     - any other shape of 2 vertices or fewer is left as it is;
//     - otherwise S's inversion within the picture's box replaces S (the
//       outline flags carried over).
//     A pixel-mask region: the picture rectangle made into a mask replaces
//     S, S is subtracted from it with the op's fill interpreter, and the
//     mask is condensed.
//  4. The changed box C (the subtraction's, or B when empty; united with B)
//     is widened by the region into the affected box A. The rubber-band
//     layer shows the new shape N instead of S, the picture is told of the
//     shape change, S is deleted; the region recomputes its box, the lens
//     drops its boxes and widens A by what its ops render; the region layer
//     updates the region and the picture notes the lens. When the lens holds
//     ops the picture updates the area A gives; the region layer is flushed.
//
// Failures go on the status stack and stop the sequence where they happen;
// the region keeps S until its replacement is complete (a failed mask
// conversion or subtraction leaves S in place), and S is deleted only after
// the picture has been told of the change.
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class FILL_INTERP;
class RECTANGLE;

inline constexpr Status_Code INVERT_LENS_BAD_SELECTION_MODE = -49800;
inline constexpr const char* MSG_INVERT_LENS_BAD_SELECTION_MODE = "Invalid selection mode... Cannot invert lens";
// The question asked before a text lens is inverted.
inline constexpr std::int32_t STR_TEXT_LENS_INVERSION = 3001;
inline constexpr const char* MSG_TEXT_LENS_INVERSION =
    "Text\nDo you want to proceed?\nIf so, the lens will be converted and its text will become uneditable after "
    "this operation.\nProceed\tCancel\t";

class INVERT_LENS_OP : public BRED_OP {
public:
    // The op's fill interpreter and rectangle; when either cannot be made, 1
    // at "INVERT_LENS_OP::INVERT_LENS_OP( )" and both are null.
    INVERT_LENS_OP();
    // Deletes the rectangle, then the fill interpreter.
    ~INVERT_LENS_OP() override;
    INVERT_LENS_OP(const INVERT_LENS_OP&) = delete;
    INVERT_LENS_OP& operator=(const INVERT_LENS_OP&) = delete;

    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* curr_bred_ptr) override;

    // The image view's invert command: when the current picture's selection
    // holds lenses (mode 2), an op made on the stack is performed on the
    // session's current edit controller. Nothing without a session or a
    // current picture; other modes are left to the op's own refusal.
    static void invertSelectedLens();

    BRED* viewBred() const noexcept { return controller_; }
    FILL_INTERP* viewFillInterp() const noexcept { return fill_; }
    RECTANGLE* viewRectangle() const noexcept { return rectangle_; }

private:
    FILL_INTERP* fill_ = nullptr;      // owned
    RECTANGLE* rectangle_ = nullptr;   // owned
};
