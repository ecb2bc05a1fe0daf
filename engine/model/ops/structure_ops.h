// The operations that change the structure of a picture's tree (its lenses,
// groups and RTOPs and their stacking order) rather than its pixels. Each is
// transient (class id 0, the base layout, kind 0, not recordable), built on
// the stack by a command and performed through a controller
// (BRED::perform), whose checkpoint makes it undoable: every one answers
// modifiesPicture TRUE. Each performOn takes the controller; each stops at
// the first failure a call leaves on the status stack, and what it had
// changed stays changed (the controller's rebuild or an undo takes it back).
//
// In the descriptions P is the controller's picture, S its selection and R
// its region layer. The stacking order is the current layer's graphic list:
// the front is drawn first, the end last.
//
// The ops that change the order or the tree as the application shows it
// (duplicate, pop, push) notify the application with 'NOTc'
// (SESSION::notifyApplication) when they did not fail.
#pragma once

#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"

inline constexpr Status_Code DUPLICATE_UNEXPECTED_MODE = -31100;
inline constexpr const char* MSG_DUPLICATE_UNEXPECTED_MODE = "Unexpected selected mode";
inline constexpr const char* LOC_DUPLICATE_PERFORM = "DUPLICATE_OP::performOn( BRED * )";
inline constexpr Status_Code EXTRACT_INVALID_MODE = -42300;
inline constexpr const char* MSG_EXTRACT_INVALID_MODE = "Invalid selection mode... Cannot extract region";
inline constexpr const char* LOC_EXTRACT_PERFORM = "EXTRACT_REGION_OP::performOn( BRED * )";
inline constexpr Status_Code GROUP_SINGLE_CHANNEL = -44800;
inline constexpr const char* MSG_GROUP_SINGLE_CHANNEL = "A single channel lens cannot be grouped ...";
inline constexpr const char* LOC_GROUP_PERFORM = "GROUP_OP::performOn( BRED * )";
inline constexpr Status_Code POP_NO_LENS = -31801;
inline constexpr Status_Code PUSH_NO_LENS = -31901;
inline constexpr const char* MSG_SELECT_LENS_FIRST = "Please select a lens first";
inline constexpr const char* LOC_POP_PERFORM = "POP_OP::performOn( BRED * )";
inline constexpr const char* LOC_PUSH_PERFORM = "PUSH_OP::performOn( BRED * )";

// Duplicates what S holds in place, on top of the stacking order, and
// selects the copies (made with P's raster manager):
//  - one lens, one group, several (modes 2 to 4): S's outline and R's
//    regions go and S is cleared; every selected lens and group member is
//    copied in the order S's graphic list holds them, each copy appended to
//    the layer, selected (a group member's copy through its new group),
//    outlined on the rubber-band layer, its region shown on R and
//    replayed. Each selected group gives a new group of its members'
//    copies, added to P's groups and selected. A single lens's knots are
//    hidden first;
//  - RTOPs (mode 5): the copies are appended and selected, and the area
//    the originals render is noted on the last copy and updated once;
//  - a region (mode 1): -31100 "Unexpected selected mode";
//  - nothing selected: nothing is copied.
class DUPLICATE_OP : public BRED_OP {
public:
    DUPLICATE_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Makes a new lens without ops over a copy of the one selected lens's region
// (every attachment but the drop shadow), shows it on R and selects it in
// place of the old. Any mode but one lens: -42300 "Invalid selection
// mode... Cannot extract region".
class EXTRACT_REGION_OP : public BRED_OP {
public:
    EXTRACT_REGION_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Gathers the selected lenses and the members of the selected groups
// (several lenses or groups, mode 4) into one new group, which is added to
// P's groups and selected; the old groups are deleted. The members keep
// their places in the stacking order. Only full-colour lenses can be
// grouped: every lens is checked before anything moves, and a
// single-channel one (its region's pixel type not 1) gives -44800 "A single
// channel lens cannot be grouped ..." with the picture and the selection as
// they were. Any other mode: nothing, and no message.
class GROUP_OP : public BRED_OP {
public:
    GROUP_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Dissolves the selected groups (modes 3 and 4): their members become
// selected lenses; selected lenses outside groups stay selected. The
// selections are stored in every mode.
class UNGROUP_OP : public BRED_OP {
public:
    UNGROUP_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
};

// Moves the one selected lens toward the end: the area where the graphics it
// passed covered it is noted on the graphic that followed it and updated.
// Several lenses or groups move together (PICTURE::moveSelectionUpward).
// RTOPs: nothing. Nothing or a region selected: -31801 "Please select a
// lens first".
class POP_OP : public BRED_OP {
public:
    POP_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
    // How many places to move (0 after construction; 0 or less: as far as
    // possible).
    std::int32_t viewStepCount() const noexcept { return steps_; }
    void setStepCount(std::int32_t steps) noexcept { steps_ = steps; }

private:
    std::int32_t steps_ = 0;
};

// Moves the one selected lens toward the front: the area where the graphics
// it went under now cover it is noted on it and updated (nothing for a lens
// already first). Several lenses or groups move together
// (PICTURE::moveSelectionDownward). RTOPs: nothing. Nothing or a region
// selected: -31901 "Please select a lens first". The root mark is reset.
class PUSH_OP : public BRED_OP {
public:
    PUSH_OP();
    Boolean modifiesPicture() override { return TRUE; }
    void performOn(BRED* bred) override;
    // How many places to move (0 after construction; 0 or less: as far as
    // possible).
    std::int32_t viewStepCount() const noexcept { return steps_; }
    void setStepCount(std::int32_t steps) noexcept { steps_ = steps; }

private:
    std::int32_t steps_ = 0;
};
