// SELECTION (class id 58): what the user has picked in a picture, either a
// selection region or picture objects (lenses, groups, RTOPs); and
// the tool codes and panes the selection tool names (the tool manager is in
// engine/model/session/tool_manager.h, included at the end).
//
// A picture's root holds two selections (links 6 and 9: the picture's own,
// which tells the session about its changes, and a silent second one); the
// session holds one more, silent, in no file (the object clipboard).
//
// Modes: 0 nothing, 1 a region, 2 one lens, 3 one group, 4 several lenses
// and groups, 5 RTOPs.
//
// Protocol:
//  1. The live members are four in-memory lists of borrowed pointers
//     (lenses, RTOPs, groups, and every selected graphic flattened: the
//     lenses and RTOPs and the direct members of the groups, in the
//     picture's stacking order). storeToLinks copies them into the four
//     persistent lists of links 2 to 5 (and the region into link 1, the
//     mode into the body); the loading constructor copies them back
//     (restoreFromLinks), so a reload of the picture's file (undo, redo,
//     rollback) rebuilds the selection as it was last stored.
//  2. Rule A (adding a lens or a group): from mode 0 or 1 the region goes,
//     the mode becomes 2 (lens) or 3 (group) and the box is the member's;
//     from any other mode it becomes 4 and the box is widened.
//     Rule B (adding an RTOP): mode 5 whatever it was; the box is the RTOP's
//     for the first RTOP, else widened.
//     Rule C (removing a lens, modes 2 and 4 only, or a group, modes 3 and 4
//     only): no lens and no group left gives 0, one group alone 3, one lens
//     alone 2; any other count keeps the mode. Removing an RTOP (mode 5
//     only) gives 0 when none is left. Every removal recomputes the box,
//     also when the graphic was no member.
//  3. Adding sets the selected word of a lens or RTOP (of every member of a
//     group) to 1; removing and clearing set it to 0. Adding does not test
//     for membership: callers ask first.
//  4. Notify: when the selection's notify flag and the caller's Boolean are
//     both TRUE, the session is told (SESSION::noteSelectionChange).
//  5. The region and every member are borrowed: never deleted here.
//
// Stored body (body offsets, header included): 4 int32 mode (as last
// stored), 8 byte notify flag, 9 three zero bytes. Links: 1 the REGION or
// none, 2 LENS_LIST, 3 RTOP_LIST, 4 GROUP_LIST, 5 GRAPHIC_LIST (owned).
// A selection stored with four links (before the graphic list) gets an
// empty GRAPHIC_LIST in link 5 when it is loaded.
//
// Failures: 1 "The process has run out of virtual memory" at the
// constructors' and VERSION_CONTROL's locations (the lists made so far are
// deleted); 10000 (silent) with an empty message when add is given a group
// without members; a failing list or box call leaves the selection as far
// as it got, with the failure on the status stack.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_object.h"

class BRED_OP;
class GEOM_COMP;
class GRAPHIC;
class GROUP;
class LENS;
class PICTURE;
class POINT_ARRAY;
class REGION;
class RTOP;
struct LONG_POINT;

inline constexpr std::int16_t SELECTION_NONE = 0;
inline constexpr std::int16_t SELECTION_REGION = 1;
inline constexpr std::int16_t SELECTION_LENSES = 2;
inline constexpr std::int16_t SELECTION_GROUPS = 3;
inline constexpr std::int16_t SELECTION_MIXED = 4;
inline constexpr std::int16_t SELECTION_RTOPS = 5;

// Content flags (viewContentFlags).
inline constexpr std::int32_t SELECTION_HAS_RTOPS = 0x01;
inline constexpr std::int32_t SELECTION_HAS_LENS = 0x02;
inline constexpr std::int32_t SELECTION_HAS_GROUP = 0x04;
inline constexpr std::int32_t SELECTION_HAS_VECTOR_SHAPE = 0x08;
inline constexpr std::int32_t SELECTION_HAS_PIXEL_SHAPE = 0x10;
inline constexpr std::int32_t SELECTION_HAS_ANTI_ALIASED = 0x20;
inline constexpr std::int32_t SELECTION_HAS_ALIASED = 0x40;
inline constexpr std::int32_t SELECTION_HAS_LAYER_MARK = 0x80;

// Adding an empty group is refused silently.
inline constexpr const char* LOC_SELECTION_ADD_GROUP = "SELECTION::add( GROUP *, Boolean )";
inline constexpr const char* LOC_SELECTION_NEW = "SELECTION::SELECTION( Boolean,  ImplConstr )";
inline constexpr const char* LOC_SELECTION_LOAD = "SELECTION::SELECTION( ImplConstr )";
inline constexpr const char* LOC_SELECTION_VERSION =
    "SELECTION::VERSION_CONTROL( Otype object_type, unsigned long nPdataSize, unsigned long nPptrsSize )";

// Tool codes.
inline constexpr std::int32_t TOOL_LASSO = 153;
inline constexpr std::int32_t TOOL_BEZIER = 181;
inline constexpr std::int32_t TOOL_BEZIER_EDIT = 1181;
inline constexpr std::int32_t TOOL_SELECT = 171;
inline constexpr std::int32_t TOOL_SELECT_WITH_PANE = 1171;
inline constexpr const char* SELECT_OPTION_PANE = "OptionPane_Select";

class SELECTION : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 58;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::size_t MODE_OFFSET = 4;
    static constexpr std::size_t NOTIFY_OFFSET = 8;
    static constexpr int REGION_LINK = 1;
    static constexpr int LENS_LIST_LINK = 2;
    static constexpr int RTOP_LIST_LINK = 3;
    static constexpr int GROUP_LIST_LINK = 4;
    static constexpr int GRAPHIC_LIST_LINK = 5;

    // A new selection: the notify flag, four empty persistent lists in links
    // 2 to 5, stored mode 0; mode 0, empty box, no region.
    SELECTION(Boolean notify, const ImplConstr& ic);
    // The same in no file.
    explicit SELECTION(Boolean notify = FALSE);
    // The loading form: in a file the members are restored from the links
    // and the box recomputed; in no file as a new silent selection.
    explicit SELECTION(const ImplConstr& ic);
    // Empties the in-memory lists and deletes the persistent lists (not
    // when its file unloaded it: the file's objects go with the file).
    ~SELECTION() override;
    // The base widening, then an empty GRAPHIC_LIST for link 5 of a
    // selection stored with four links.
    void VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) override;

    // ----- Persistence (protocol 1)
    void storeToLinks();
    void restoreFromLinks();
    Boolean viewNotify() const noexcept { return viewBody()[NOTIFY_OFFSET] != 0 ? TRUE : FALSE; }
    std::int32_t viewStoredMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }

    // The graphic taken out of the persistent lists (not of the members):
    // the picture calls it for a graphic it lets go of, so that no stored
    // list keeps a graphic the caller may delete.
    void dropStored(GRAPHIC* graphic);

    // ----- Changes (each notifies, protocol 4)
    // Empties the lists, region := region, mode 1 (0 for null), box := the
    // region's box.
    void setRegion(REGION* region, Boolean notify);
    // The region and the mode only (0 for null), no notice.
    void setRegion(REGION* region) noexcept;
    // In mode 1 only: the region goes when it is the one given (mode 0,
    // empty box); notifies in mode 1 whether or not it matched.
    void removeRegion(REGION* region, Boolean notify);
    // Rule A; the lens also goes into the graphic list in stacking order.
    void addLens(LENS* lens, Boolean notify);
    // As addLens, inserted in the order of the current picture's lens list.
    void addLensInOrder(LENS* lens, Boolean notify);
    // A group without members: 10000 (silent), nothing changes. Else rule
    // A; its members go into the graphic list in stacking order.
    void add(GROUP* group, Boolean notify);
    // add without the refusal of an empty group.
    void addGroup(GROUP* group, Boolean notify);
    // Rule B; the graphic list is not touched.
    void addRtop(RTOP* rtop, Boolean notify);
    // Rule B, inserted in the order of the current picture's graphic list,
    // and into the graphic list.
    void addRtopInOrder(RTOP* rtop, Boolean notify);
    // Rule C (protocol 2).
    void removeLens(LENS* lens, Boolean notify);
    void removeGroup(GROUP* group, Boolean notify);
    void removeRtop(RTOP* rtop, Boolean notify);
    // Nothing selected: the current picture's selection outline hidden,
    // every selected word 0, no region, mode 0, empty box.
    void clear(Boolean notify);
    // Drops the selected lenses, groups (with a marked member) and RTOPs
    // that carry the layer mark; the mode follows the counts left.
    void removeMarked(Boolean notify);
    // The graphic list: ordered TRUE places a lens, an RTOP or each member
    // of a group in the current picture's stacking order, skipping those
    // already held; else the graphic is appended. Removing takes a lens or
    // RTOP, or each member of a group, out.
    void addToGraphicList(GRAPHIC* graphic, Boolean ordered);
    void removeFromGraphicList(GRAPHIC* graphic);
    // Appends a graphic to the graphic list without changing the mode (the
    // object clipboard's copies).
    void addGraphic(GRAPHIC* graphic, Boolean notify);
    // The box recomputed from the members (by mode).
    void updateBBox() { recomputeBBox(); }
    void recomputeBBox();
    // Only the mode.
    void setMode(std::int16_t mode) noexcept { mode_ = mode; }

    // ----- Queries
    std::int16_t viewMode() const noexcept { return mode_; }
    REGION* viewRegion() const noexcept { return region_; }
    // The selection box as last computed (empty: nothing selected).
    const FLOAT_BBOX& viewBox() const noexcept { return box_; }
    LINKED_LIST* viewLensList() noexcept { return &lenses_; }
    LINKED_LIST* viewGroupList() noexcept { return &groups_; }
    LINKED_LIST* viewRtopList() noexcept { return &rtops_; }
    LINKED_LIST* viewGraphicList() noexcept { return &graphics_; }
    // Cursor walks of the lists.
    void viewFirstLens(LENS** lens, Boolean* is_found);
    void viewNextLens(LENS** lens, Boolean* is_found);
    void viewFirstGroup(GROUP** group, Boolean* is_found);
    void viewNextGroup(GROUP** group, Boolean* is_found);
    void viewFirstRtop(RTOP** rtop, Boolean* is_found);
    void viewNextRtop(RTOP** rtop, Boolean* is_found);
    void viewFirstGraphic(GRAPHIC** graphic, Boolean* is_found);
    void viewNextGraphic(GRAPHIC** graphic, Boolean* is_found);
    // The first lens (null: none), the list's cursor kept.
    LENS* viewFirstLens();
    // Push or pop the cursors of the four lists (lenses, RTOPs, groups,
    // graphics).
    void pushCursors();
    void popCursors();
    // Membership.
    Boolean isLensSelected(LENS* lens);
    Boolean isGroupSelected(GROUP* group);
    Boolean isRtopSelected(RTOP* rtop);
    // A lens: in the lens list or a direct member of a selected group; an
    // RTOP: in the RTOP list; FALSE for anything else and for null.
    Boolean isSelected(GRAPHIC* graphic);
    // The selection box recomputed and returned.
    void viewFloatBBox(FLOAT_BBOX* out);
    // What the selected objects affect, as an integer box: empty in modes 0
    // and 1; the first lens's or group's extent in modes 2 and 3; the union
    // of the extents in mode 4; of the RTOPs' boxes in mode 5.
    void viewBBox(BBOX* out);
    // The same pattern with the members' rendered boxes.
    void viewRenderedBBox(PICTURE* picture, BBOX* out);
    // The SELECTION_HAS_* bits describing the selection (0: nothing).
    std::int32_t viewContentFlags();
    // Modes 3 and 4: TRUE when the members' region boxes cannot all be laid
    // side by side in either direction (union narrower than the sum of the
    // widths and lower than the sum of the heights); else FALSE.
    Boolean viewMembersOverlap();
    // The members in list order (the cursors kept).
    std::vector<LENS*> viewLenses();
    std::vector<GROUP*> viewGroups();
    std::vector<RTOP*> viewRtops();
    std::vector<GRAPHIC*> viewGraphics();

    // The outlines of the selected shapes as polylines, a chunk per call,
    // until *is_complete (see SELECTION_RBAND_WALK in selection.cpp). The
    // walk resumes over calls and starts again after a failure.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
                        unsigned long& num_loops, unsigned long*& num_pts_in_loop, BBOX* fit_box,
                        LONG_POINT* offset);

private:
    friend class SELECTION_RBAND_WALK;

    void makeLists(const char* location);
    void deleteLists() noexcept;
    void notifySession(Boolean notify);
    // Appends to a list and counts the member (false when memory ran out).
    bool enter(LINKED_LIST& list, const void* member);
    // Takes out of a list (false: it was not there).
    bool leave(LINKED_LIST& list, const void* member);
    // Inserts before the first member whose ordinal is not below the
    // member's, else appends.
    bool enterInOrder(LINKED_LIST& list, const void* member, PERS_OBJECT* order_list);
    void placeInGraphicList(GRAPHIC* graphic);
    void takeFromGraphicList(GRAPHIC* graphic);
    // What adding a lens does once it is in the lens list.
    void takeLens(LENS* lens, Boolean notify);
    // Rule A's mode and box after a lens or group box.
    void applyRuleA(std::int16_t single_mode, const FLOAT_BBOX& member_box);
    void applyRuleB(RTOP* rtop);
    void recomputeMode() noexcept;
    void dropMembers() noexcept;

    FLOAT_BBOX box_;
    FLOAT_BBOX scratch_box_;
    std::int16_t mode_ = SELECTION_NONE;
    REGION* region_ = nullptr;
    LINKED_LIST lenses_;
    LINKED_LIST rtops_;
    LINKED_LIST groups_;
    LINKED_LIST graphics_;
    // How often each lens, group and RTOP is listed, for constant-time
    // membership; the same for the graphic list.
    std::unordered_map<const void*, std::int32_t> members_;
    std::unordered_map<const void*, std::int32_t> graphic_members_;
    // Ordinals of the picture list last used for ordered insertion: the
    // list, its edit count then, member -> ordinal.
    struct ORDINALS {
        const void* list = nullptr;
        std::uint64_t edits = 0;
        std::unordered_map<const void*, std::int32_t> of;
    };
    ORDINALS lens_ordinals_;
    ORDINALS graphic_ordinals_;
    std::int32_t ordinalIn(ORDINALS& cache, PERS_OBJECT* order_list, const void* member);
};

// Registers the load constructor of SELECTION (58).
void registerSelectionClass();

// The tool manager.
#include "engine/model/session/tool_manager.h"
