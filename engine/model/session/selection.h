// What the shapes and their tools use of the selection and the tool manager.
//
// This is a minimal interface until the session's selection and tools land.
// SELECTION: its mode (0 none, 1 region, 2 one lens, 3 one group, 4 several
// lenses and groups, 5 RTOPs), its region (mode 1) and its lens, group and
// RTOP lists (in memory, borrowed members) with cursors that can be pushed
// and popped. TOOL_MANAGER: the current tool code and operation, the
// knot-editing operation, the selection tool (codes 171 and 1171), and the
// tool change that first completes a lens the Bezier tool is designing.
//
// Selection rules:
//  A. Adding a lens or a group: from mode 0 or 1 the region goes and the
//     mode becomes 2 (lens) or 3 (group); from any other mode it becomes 4.
//  B. Adding an RTOP: mode 5 whatever it was.
//  C. Removing a lens (modes 2 and 4 only) or a group (modes 3 and 4 only):
//     no lens and no group left gives 0, one group alone 3, one lens alone
//     2; any other count keeps the mode. Removing an RTOP (mode 5 only)
//     gives 0 when none is left.
// Adding sets the selected word of the lens or RTOP (of every member of a
// group) to 1, removing and clearing set it to 0. Adding does not test for
// membership: callers ask first.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"

class BRED_OP;
class GRAPHIC;
class GROUP;
class LENS;
class REGION;
class RTOP;

inline constexpr std::int16_t SELECTION_NONE = 0;
inline constexpr std::int16_t SELECTION_REGION = 1;
inline constexpr std::int16_t SELECTION_LENSES = 2;
inline constexpr std::int16_t SELECTION_GROUPS = 3;
inline constexpr std::int16_t SELECTION_MIXED = 4;
inline constexpr std::int16_t SELECTION_RTOPS = 5;

// Adding an empty group is refused silently.
inline constexpr const char* LOC_SELECTION_ADD_GROUP = "SELECTION::add( GROUP *, Boolean )";

// Tool codes.
inline constexpr std::int32_t TOOL_LASSO = 153;
inline constexpr std::int32_t TOOL_BEZIER = 181;
inline constexpr std::int32_t TOOL_BEZIER_EDIT = 1181;
inline constexpr std::int32_t TOOL_SELECT = 171;
inline constexpr std::int32_t TOOL_SELECT_WITH_PANE = 1171;
inline constexpr const char* SELECT_OPTION_PANE = "OptionPane_Select";

class SELECTION {
public:
    std::int16_t viewMode() const noexcept { return mode_; }
    REGION* viewRegion() const noexcept { return region_; }
    void setRegion(REGION* region) noexcept {
        region_ = region;
        mode_ = region ? SELECTION_REGION : SELECTION_NONE;
    }
    LINKED_LIST* viewLensList() noexcept { return &lenses_; }
    LINKED_LIST* viewGroupList() noexcept { return &groups_; }
    LINKED_LIST* viewRtopList() noexcept { return &rtops_; }
    // Adds a lens (rule A). notify is counted.
    void addLens(LENS* lens, Boolean notify);
    // Adds a group (rule A); a group without members is refused with 10000
    // (silent) and nothing changes.
    void add(GROUP* group, Boolean notify);
    // Adds an RTOP (rule B).
    void addRtop(RTOP* rtop, Boolean notify);
    // Take a member out (rule C); outside their modes nothing changes.
    void removeLens(LENS* lens, Boolean notify);
    void removeGroup(GROUP* group, Boolean notify);
    void removeRtop(RTOP* rtop, Boolean notify);
    // Membership of the lens, group and RTOP lists.
    Boolean isLensSelected(LENS* lens);
    Boolean isGroupSelected(GROUP* group);
    Boolean isRtopSelected(RTOP* rtop);
    // Whether a graphic is selected: as a lens, as an RTOP, or as a member
    // of a selected group (FALSE for null).
    Boolean isSelected(GRAPHIC* graphic);
    // Nothing selected (every selected word 0). notify is counted.
    void clear(Boolean notify);
    // The first lens of the lens list (null: none), the list's cursor saved
    // and restored around the look-up.
    LENS* viewFirstLens();
    // Only the mode (groups and RTOPs until they are held).
    void setMode(std::int16_t mode) noexcept { mode_ = mode; }

    // ----- What the recording of an op asks the selection. The float box:
    // the region's box in mode 1, else the union of the float boxes of the
    // selected lenses and groups (empty with nothing selected).
    // itemsOverlap: in modes 3 and 4, TRUE when the union of the region
    // boxes of the selected lenses and of the selected groups' members is
    // narrower than the sum of their widths and lower than the sum of their
    // heights; FALSE otherwise. The selected lenses and groups in list
    // order. The lists' cursors are kept.
    void viewFloatBBox(struct FLOAT_BBOX* out);
    Boolean itemsOverlap();
    std::vector<LENS*> viewLenses();
    std::vector<GROUP*> viewGroups();
    // ----- end of the recording's queries

    // ----- The graphic list of a selection that holds copies (the
    // session's object clipboard): every copied graphic, lenses and group
    // members alike, in the stacking order of the graphics they were copied
    // from. addGraphic appends without changing the mode; clear empties it
    // with the other lists. The cursors of all four lists can be saved and
    // restored together. viewBBox: the float box truncated toward zero.
    void addGraphic(GRAPHIC* graphic, Boolean notify);
    LINKED_LIST* viewGraphicList() noexcept { return &graphics_; }
    std::vector<GRAPHIC*> viewGraphics();
    std::vector<RTOP*> viewRtops();
    void pushCursors();
    void popCursors();
    void viewBBox(struct BBOX* out);
    // A region with notification (the mode follows as setRegion above).
    void setRegion(REGION* region, Boolean notify) noexcept {
        setRegion(region);
        noteChange(notify);
    }
    // ----- end of the graphic list

    std::int32_t notifications = 0;

private:
    // Appends to a list and to the members (1 when memory runs out).
    bool enter(LINKED_LIST& list, const void* member);
    // Takes out of a list and the members (FALSE: it was not there).
    bool leave(LINKED_LIST& list, const void* member);
    // Rule C's mode after a lens or a group went.
    void recomputeMode() noexcept;
    void noteChange(Boolean notify) noexcept {
        if (notify) ++notifications;
    }

    std::int16_t mode_ = SELECTION_NONE;
    REGION* region_ = nullptr;
    LINKED_LIST lenses_;
    LINKED_LIST groups_;
    LINKED_LIST rtops_;
    LINKED_LIST graphics_;  // the copies' graphic list (see above)
    // Every lens, group and RTOP of the lists, for constant-time membership.
    std::unordered_set<const void*> members_;
};

class TOOL_MANAGER {
public:
    std::int32_t viewCurrentTool() const noexcept { return tool_; }
    BRED_OP* viewCurrentOp() const noexcept { return op_; }
    BRED_OP* viewKnotOp() const noexcept { return knot_op_; }
    void setKnotOp(BRED_OP* op) noexcept { knot_op_ = op; }
    // Makes the tool current with its operation. When the current operation
    // is the Bezier tool designing a lens (hasPendingConstruction 1 or 2) and the
    // new one is not the pan or a zoom tool, the design is completed first.
    void selectTool(std::int32_t tool_code, BRED_OP* op);
    // The tools the manager makes itself: 171 and 1171 the selection tool
    // (its process-wide SELECT_OP), 141 and 1141 the curve tool, 162 and
    // 1162 the polygon tool (their process-wide POLYCUR_OP and POLYSTR_OP),
    // 143 and 1143 the edit-knot tool (the knot op set here, else the
    // process-wide KNOT_OP, which is then kept as the knot op; the current
    // picture then shows its selected shapes); 1000 added also opens the
    // tool's option pane. Other codes: -3.
    void selectTool(std::int32_t tool_code);
    // The option pane the last tool change opened (null: none).
    const char* viewOpenedPane() const noexcept { return opened_pane_; }

private:
    const char* opened_pane_ = nullptr;
    std::int32_t tool_ = 0;
    BRED_OP* op_ = nullptr;
    BRED_OP* knot_op_ = nullptr;
};
