// The picture view's command-state rules (see view_command_states.h): the
// decision on a gathered state, what is gathered for each command, and the
// update handlers registered on the view's place in the command route.
#include "app/view/view_command_states.h"

#include "app/lenses/pattern_lib_browser.h"
#include "platform/ui/message_map.h"

#include <QWidget>

#include <algorithm>

#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/pattern_lib_browser.h"
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"

namespace app::view {

namespace {

// A command with a rule of its own must stay outside the ids that isEffectOrFillCommand accepts.
// That test runs before the switches in needsOf and evaluateViewCommandState, so an id it accepts
// never reaches its own case.
constexpr int CMD_FETCH_IMAGE = 32996;
constexpr int CMD_BORDER_FILL = 32946;
constexpr int CMD_BEVEL = 33848;
constexpr int CMD_COLUMN = 33857;
constexpr int CMD_PATTERN_FILL = 32947;
constexpr int CMD_REVEAL = 32951;
constexpr int CMD_RASTERIZE = 33001;
constexpr int CMD_DUPLICATE_SHAPE = 33004;
constexpr int CMD_REMEMBER_POSITION = 33771;
constexpr int CMD_UPDATE_ONLY = 32928;
constexpr int CMD_REGISTER_STENCIL = 33018;
constexpr int CMD_INVERSE = 33011;
constexpr int CMD_WEB_SAVER = 33816;
constexpr int CMD_MOVE = 33005;
constexpr int CMD_SCALE = 33007;
constexpr int CMD_ROTATE = 33009;
constexpr int CMD_FLIP = 33008;
constexpr int CMD_SKEW = 33010;
constexpr int CMD_EXPAND = 33006;
constexpr int CMD_BRING_TO_TOP = 33012;
constexpr int CMD_SEND_TO_BOTTOM = 33015;
constexpr int CMD_SEND_BACKWARD = 33014;
constexpr int CMD_JUMP_FORWARD = 33013;
constexpr int CMD_GROUP = 32890;
constexpr int CMD_UNGROUP = 32891;
constexpr int CMD_RETURN_TO_POSITION = 33016;
constexpr int CMD_SHOW_LENS_SELECTION = 33017;
constexpr int CMD_FULL_SCREEN = 32906;
constexpr int CMD_CLOSE = 57602;

// Fill ids listed one by one because they are not contiguous: 32946 and 32947 lie between them but
// are CMD_BORDER_FILL and CMD_PATTERN_FILL, which have separate rules.
constexpr int FILLS[] = {32945, 32948, 32949, 32950, 33845};

// Bit masks for content_flags, not values to compare with: a selection holding both kinds of
// content reads 8 + 16 = 24.
constexpr std::int32_t CONTENT_VERTEX = 8;
constexpr std::int32_t CONTENT_PIXEL = 16;

// has_selection is tested first because gathering also stores mode 0 when there is no selection,
// so the mode alone cannot tell the two cases apart.
bool selectionIn(const ViewStateInputs& in, std::initializer_list<int> modes) {
    if (!in.has_selection) return false;
    return std::find(modes.begin(), modes.end(), in.mode) != modes.end();
}

// A selection that is neither empty nor RTOPs.
bool enableForSelection(const ViewStateInputs& in) { return in.has_selection && in.mode != 0 && in.mode != 5; }

// Rests on mode 2 alone; the lens list is not counted here. with_effects adds the condition that
// the mask toggle is off, so callers passing false stay enabled while it is on.
bool enableForSingleLens(const ViewStateInputs& in, bool with_effects) {
    if (!in.has_selection || in.mode != 2) return false;
    return with_effects ? !in.mask_toggle : true;
}

// What a command's rule reads beyond the flags.
enum class Needs { Nothing, Selection, Arrange, Vertex, Region, LensSelection, Bred, Reveal, Document };

// Picks which block of GatherStateInputsFor runs for a command. Keep it in step with
// evaluateViewCommandState: if a rule starts reading a field whose block is not chosen here, it
// sees only the value the caller's ViewStateInputs started with. A few inputs are gathered by
// command id instead, such as the patterns, the ruler, the stencil and the content flags.
Needs needsOf(int id) {
    if (isEffectOrFillCommand(id)) return Needs::Nothing;
    switch (id) {
    case CMD_BORDER_FILL:
    case CMD_FETCH_IMAGE:
    case CMD_RASTERIZE:
    case CMD_DUPLICATE_SHAPE:
    case CMD_REMEMBER_POSITION:
    case CMD_UPDATE_ONLY:
    case CMD_INVERSE:
    case CMD_WEB_SAVER:
    case CMD_MOVE:
    case CMD_SCALE:
    case CMD_ROTATE:
    case CMD_FLIP:
    case CMD_SKEW:
    case CMD_EXPAND:
    case CMD_GROUP:
    case CMD_UNGROUP:
        return Needs::Selection;
    case CMD_REGISTER_STENCIL:
        return Needs::Selection;
    case CMD_REVEAL:
        return Needs::Reveal;
    case CMD_BEVEL:
    case CMD_COLUMN:
        return Needs::Vertex;
    case CMD_BRING_TO_TOP:
    case CMD_SEND_TO_BOTTOM:
    case CMD_SEND_BACKWARD:
    case CMD_JUMP_FORWARD:
        return Needs::Arrange;
    case CMD_RETURN_TO_POSITION:
        return Needs::Region;
    case CMD_SHOW_LENS_SELECTION:
        return Needs::LensSelection;
    case CMD_SHOW_REVEAL_LAYER:
        return Needs::Reveal;
    case CMD_SHOW_GRID:
    case CMD_SHOW_MASKING:
        return Needs::Bred;
    case CMD_REVERT:
    case CMD_CLOSE:
        return Needs::Document;
    default:
        // Display mode commands have no case labels of their own. They need the current BRED
        // because the active mode is read from its canvas.
        return displayModeOfCommand(id) != 0 ? Needs::Bred : Needs::Nothing;
    }
}

// The lenses among a group's members, in order.
std::vector<LENS*> lensesOf(GROUP* group) {
    std::vector<LENS*> lenses;
    if (!group) return lenses;
    // Members that are not lenses are skipped, and the isLens test is what makes the downcast
    // valid. The order matters to callers, which take the front and back of the result.
    for (GRAPHIC* member : group->viewMembers())
        if (member && member->isLens()) lenses.push_back(static_cast<LENS*>(member));
    return lenses;
}

// The members of a selection list, the list's cursor kept.
template <typename T>
std::vector<T*> membersOf(LINKED_LIST* list) {
    // The cast to T is unchecked, so the caller must name the type the list really holds. A null
    // list gives an empty result.
    std::vector<T*> members;
    if (!list) return members;
    // The walk below moves the list's own cursor, which other code may be relying on. Keep this
    // paired with popCursor: a return added between the two would leave the cursor pushed.
    list->pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Also stops when the error status is set, so the result can be a partial list. Callers check
    // the status after the call before they rely on the members.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        members.push_back(static_cast<T*>(member));
    list->popCursor();
    return members;
}

// A null lens or a lens without a shape counts as not vertex based, which makes the commands that
// need vertex shapes unavailable.
bool isVertexLens(LENS* lens) {
    GEOM_COMP* shape = lens ? lens->viewShape() : nullptr;
    return shape && shape->isVertexBased();
}

}  // namespace

// Returns string literals, so the pointer stays valid for the whole run. An unknown id gives an
// empty string, not null. The ampersand marks the menu mnemonic.
const char* viewStateString(int id) noexcept {
    switch (id) {
    case STR_IMPORT_STENCIL: return "Import stencil";
    case STR_REGISTER_STENCIL: return "Register Stencil";
    case STR_SHOW_LENS_SELECTION: return "Show Lens &Selection";
    case STR_HIDE_LENS_SELECTION: return "Hide Lens &Selection";
    case STR_HIDE_GRID: return "Hide &Grid";
    case STR_SHOW_GRID: return "Show &Grid";
    case STR_HIDE_MASKING: return "Hide &Masking";
    case STR_SHOW_MASKING: return "Show &Masking";
    case STR_HIDE_REVEAL: return "Hide Reveal &Layer";
    case STR_SHOW_REVEAL: return "Show Reveal &Layer";
    default: return "";
    }
}

// All bounds are inclusive. The gap at 32996 is CMD_FETCH_IMAGE, which has its own rule, and 32965
// belongs to no range either. The accepted commands depend only on the mask toggle, so nothing
// about the selection is gathered for them.
bool isEffectOrFillCommand(int id) noexcept {
    if ((id >= 32952 && id <= 32964) || (id >= 32966 && id <= 32995) || (id >= 32997 && id <= 33000)) return true;
    if (id == 33846 || id == 33847) return true;
    return std::find(std::begin(FILLS), std::end(FILLS), id) != std::end(FILLS);
}

// Built on the first call and shared afterwards. AddCommandStates registers handlers from this
// list only, so a new case in evaluateViewCommandState has no effect through that route until its
// id is added here too.
const std::vector<int>& viewStateCommandIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        // The scan bounds only have to enclose what isEffectOrFillCommand accepts, now 32945 to
        // 33847. An id accepted outside 32940 to 33900 would not be picked up.
        for (int id = 32940; id <= 33900; ++id)
            if (isEffectOrFillCommand(id)) v.push_back(id);
        for (int id : {CMD_FETCH_IMAGE, CMD_BORDER_FILL, CMD_BEVEL, CMD_COLUMN, CMD_PATTERN_FILL, CMD_REVEAL,
                       CMD_RASTERIZE, CMD_DUPLICATE_SHAPE, CMD_REMEMBER_POSITION, CMD_UPDATE_ONLY,
                       CMD_REGISTER_STENCIL, CMD_INVERSE, CMD_WEB_SAVER, CMD_MOVE, CMD_SCALE, CMD_ROTATE, CMD_FLIP,
                       CMD_SKEW, CMD_EXPAND, CMD_BRING_TO_TOP, CMD_SEND_TO_BOTTOM, CMD_SEND_BACKWARD,
                       CMD_JUMP_FORWARD, CMD_GROUP, CMD_UNGROUP, CMD_RETURN_TO_POSITION, CMD_SHOW_LENS_SELECTION,
                       CMD_SHOW_GRID, CMD_SHOW_MASKING, CMD_SHOW_REVEAL_LAYER, CMD_SHOW_RULER_VIEW, CMD_REVERT,
                       CMD_FULL_SCREEN, CMD_CLOSE})
            v.push_back(id);
        // Display modes count from 1, so entry 0 of the table is skipped and the last index read
        // is 12.
        for (int mode = 1; mode <= 12; ++mode) v.push_back(DISPLAY_MODE_COMMANDS[mode]);
        return v;
    }();
    return ids;
}

// Decides from the gathered inputs alone and writes the result into state. True means the id has a
// rule here, even if that rule only changes the text; false means state was left untouched.
bool evaluateViewCommandState(const ViewStateInputs& in, platform::ui::CommandState& state) {
    const int id = state.id;
    if (isEffectOrFillCommand(id)) {
        state.enable(!in.mask_toggle);
        return true;
    }
    // Only whether the result is nonzero matters here. The cast to void keeps the otherwise unused
    // variable from raising a warning.
    if (const int mode = displayModeOfCommand(id)) {
        (void)mode;
        // The range check protects the table index. With display_mode 3 the command at index 3 is
        // disabled, since choosing it would change nothing; with 0, when no canvas was found, no
        // command counts as current and each one is enabled.
        const bool current = in.display_mode >= 1 && in.display_mode <= 12 && DISPLAY_MODE_COMMANDS[in.display_mode] == id;
        state.enable(!current);
        return true;
    }
    switch (id) {
    case CMD_FETCH_IMAGE:
        state.enable(!in.source_edit_context && enableForSelection(in));
        return true;
    case CMD_BORDER_FILL:
        state.enable(selectionIn(in, {2, 3, 4}) && !in.mask_toggle);
        return true;
    case CMD_BEVEL:
    case CMD_COLUMN:
        // all_lenses_vertex is also true for a selection whose lens and group lists are both
        // empty, so the mode test has to stay alongside it.
        state.enable(selectionIn(in, {2, 3, 4}) && in.all_lenses_vertex && !in.mask_toggle);
        return true;
    case CMD_PATTERN_FILL:
        state.enable(in.has_patterns && !in.mask_toggle);
        return true;
    case CMD_REVEAL:
        state.enable(in.reveal_ready && enableForSingleLens(in, true));
        return true;
    case CMD_RASTERIZE:
    case CMD_DUPLICATE_SHAPE:
    case CMD_REMEMBER_POSITION:
    case CMD_UPDATE_ONLY:
        // Passing false leaves the mask toggle out of the decision; only source editing and the
        // selection mode count for these four commands.
        state.enable(!in.editing && enableForSingleLens(in, false));
        return true;
    case CMD_REGISTER_STENCIL:
        // One command with two meanings. With the mask bar it imports and depends on a stencil
        // being present; otherwise it registers and depends on the selected lens. While editing it
        // is disabled and its text is left as it was.
        if (in.editing) {
            state.enable(false);
        } else if (in.mask_bar) {
            state.setText(viewStateString(STR_IMPORT_STENCIL));
            state.enable(in.scene_has_stencil);
        } else {
            state.setText(viewStateString(STR_REGISTER_STENCIL));
            state.enable(enableForSingleLens(in, false));
        }
        return true;
    case CMD_INVERSE:
        state.enable(!in.editing && selectionIn(in, {2}));
        return true;
    case CMD_WEB_SAVER:
        state.enable(!in.editing && enableForSelection(in));
        return true;
    case CMD_MOVE:
    case CMD_SCALE:
    case CMD_ROTATE:
        state.enable(enableForSelection(in));
        return true;
    case CMD_FLIP:
    case CMD_SKEW:
        state.enable(!in.editing && enableForSelection(in));
        return true;
    case CMD_EXPAND:
        // Needs pixel content and no vertex content: flags of 16 enable it, while 24 (both bits)
        // and 0 disable it.
        state.enable(!in.editing && enableForSelection(in) && (in.content_flags & CONTENT_PIXEL) != 0 &&
                     (in.content_flags & CONTENT_VERTEX) == 0);
        return true;
    case CMD_BRING_TO_TOP:
    case CMD_SEND_TO_BOTTOM:
        // With fewer than two graphics there is nothing to reorder. The test also covers an empty
        // list, for which gathering does not fill the order flags read below.
        if (!in.has_selection || in.graphic_count < 2 || in.mode == 0 || in.mode == 5)
            state.enable(false);
        else
            state.enable(id == CMD_BRING_TO_TOP ? !in.top_is_last : !in.bottom_is_first);
        return true;
    case CMD_SEND_BACKWARD:
    case CMD_JUMP_FORWARD:
        // Moving by one step is limited to mode 2, unlike the two commands above, because
        // first_lens_is_first and last_lens_is_last are worked out from the lens list alone and
        // ignore groups.
        if (!in.has_selection || in.graphic_count < 2 || in.mode != 2)
            state.enable(false);
        else
            state.enable(id == CMD_SEND_BACKWARD ? !in.first_lens_is_first : !in.last_lens_is_last);
        return true;
    case CMD_GROUP:
        // graphic_count is the number of graphics in the op layer's list, not the number selected.
        // It is the mode that separates the two commands: 4 for grouping, 3 for ungrouping.
        state.enable(in.has_selection && in.graphic_count > 1 && in.mode == 4);
        return true;
    case CMD_UNGROUP:
        state.enable(in.has_selection && in.graphic_count > 1 && in.mode == 3);
        return true;
    case CMD_RETURN_TO_POSITION:
        state.enable(!in.editing && in.has_region && in.position_moved);
        return true;
    // Judged by the session's current picture, through the current_ fields, and not by the
    // selection of this view's document as the other selection commands are.
    case CMD_SHOW_LENS_SELECTION:
        if (in.editing) {
            state.enable(false);
        } else if (!in.current_has_selection || in.current_mode != 0) {
            state.enable(true);
            state.setText(viewStateString(in.rband_hidden ? STR_SHOW_LENS_SELECTION : STR_HIDE_LENS_SELECTION));
        } else {
            state.enable(false);
        }
        return true;
    case CMD_SHOW_GRID:
        // Without a BRED the text stays as it was. The enabled state is not touched in either
        // case, and the masking command below works the same way.
        if (in.has_bred) state.setText(viewStateString(in.grid_shown ? STR_HIDE_GRID : STR_SHOW_GRID));
        return true;
    case CMD_SHOW_MASKING:
        if (in.has_bred) state.setText(viewStateString(in.mask_layer_active ? STR_HIDE_MASKING : STR_SHOW_MASKING));
        return true;
    case CMD_SHOW_REVEAL_LAYER:
        if (in.has_bred) state.setText(viewStateString(in.reveal_layer_active ? STR_HIDE_REVEAL : STR_SHOW_REVEAL));
        // Enabling follows the reveal source and target, independently of the BRED, which only
        // decides the label.
        state.enable(in.reveal_ready);
        return true;
    case CMD_SHOW_RULER_VIEW:
        state.enable(true);
        state.setCheck(in.ruler_visible);
        return true;
    case CMD_REVERT:
        state.enable(in.has_picture && in.can_revert);
        return true;
    case CMD_FULL_SCREEN:
        state.enable(true);
        return true;
    case CMD_CLOSE:
        state.enable(in.has_picture && in.at_latest && !in.mask_bar);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Gathering

void CVitrelView::GatherStateInputs(ViewStateInputs* in) { GatherStateInputsFor(0, in); }

// An id of 0 gathers everything; any other id gathers just what its rule reads, which spares the
// list walks and session queries for the rest. Fields that are not gathered keep the value they
// came in with, so pass a fresh ViewStateInputs for each command.
void CVitrelView::GatherStateInputsFor(int id, ViewStateInputs* in) {
    ViewSurroundings& around = Surroundings();
    in->editing = app::frame::sourceEditState().editing;
    in->source_edit_context = around.SourceEditOp() != nullptr;
    in->mask_toggle = around.MaskToggleOn();
    in->mask_bar = m_bMaskBar == 1;
    const Needs needs = id == 0 ? Needs::Nothing : needsOf(id);
    const bool all = id == 0;
    if (all || id == CMD_PATTERN_FILL) {
        // A browser of the pattern folder of its own, as the command's
        // state asks it.
        app::lenses::CPatternLibBrowser browser;
        // Cleared first so that an exception thrown inside HasPatterns, which skips the
        // assignment, leaves the command disabled.
        in->has_patterns = false;
        platform::ui::runAbsorbingUserException([&] { in->has_patterns = browser.HasPatterns(); });
    }
    // The ruler command is let through because needsOf reports Nothing for it, yet its state is
    // read in a block further down.
    if (needs == Needs::Nothing && !all && id != CMD_SHOW_RULER_VIEW) return;

    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    // LensSelection is not in this list because it looks at the session's current picture instead
    // of the one of this document.
    const bool wants_selection = all || needs == Needs::Selection || needs == Needs::Arrange ||
                                 needs == Needs::Vertex || needs == Needs::Region || needs == Needs::Reveal;
    SELECTION* selection = nullptr;
    if (wants_selection && picture) {
        selection = picture->viewSelection();
        endViewCommandIfFailed();
        in->has_selection = selection != nullptr;
        in->mode = selection ? selection->viewMode() : 0;
    }
    // Asked for CMD_EXPAND only, as no other command in the Selection group reads the flags.
    if (selection && (all || id == CMD_EXPAND)) {
        in->content_flags = selection->viewContentFlags();
        endViewCommandIfFailed();
    }
    if (picture && (all || needs == Needs::Selection || needs == Needs::Arrange)) {
        // The current op layer's graphic list.
        if (GRAPHIC_LIST* list = picture->_viewGraphicList()) {
            std::vector<GRAPHIC*> graphics;
            GRAPHIC* g = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&g, &found); found && !statusFailed(); list->viewNext(&g, &found))
                graphics.push_back(g);
            endViewCommandIfFailed();
            in->graphic_count = static_cast<int>(graphics.size());
            // The order flags need walks over the selection's lens and group lists, so commands
            // that only want the graphic count skip them.
            if (selection && !graphics.empty() && (all || needs == Needs::Arrange)) {
                const std::vector<LENS*> lenses = membersOf<LENS>(selection->viewLensList());
                const std::vector<GROUP*> groups = membersOf<GROUP>(selection->viewGroupList());
                endViewCommandIfFailed();
                LENS* last = !lenses.empty() ? lenses.back() : nullptr;
                LENS* first = !lenses.empty() ? lenses.front() : nullptr;
                // Groups stand in only when no lens is selected directly: the last lens of the
                // last group and the first lens of the first group are then compared. A group
                // without lenses gives null.
                if (lenses.empty() && !groups.empty()) {
                    const std::vector<LENS*> last_group = lensesOf(groups.back());
                    const std::vector<LENS*> first_group = lensesOf(groups.front());
                    last = last_group.empty() ? nullptr : last_group.back();
                    first = first_group.empty() ? nullptr : first_group.front();
                }
                // The list runs from bottom to top. With graphics A, B, C and lens C selected,
                // top_is_last becomes true and CMD_BRING_TO_TOP is disabled, while
                // CMD_SEND_TO_BOTTOM stays enabled because C is not A.
                GRAPHIC* top = graphics.back();
                GRAPHIC* bottom = graphics.front();
                in->top_is_last = static_cast<GRAPHIC*>(last) == top;
                in->bottom_is_first = static_cast<GRAPHIC*>(first) == bottom;
                in->first_lens_is_first = !lenses.empty() && static_cast<GRAPHIC*>(lenses.front()) == bottom;
                in->last_lens_is_last = !lenses.empty() && static_cast<GRAPHIC*>(lenses.back()) == top;
            }
        }
    }
    if (selection && (all || needs == Needs::Vertex)) {
        // Starts true and is cleared by the first lens that is not vertex based, looking at
        // directly selected lenses and then at those inside groups.
        bool ok = true;
        for (LENS* lens : membersOf<LENS>(selection->viewLensList()))
            if (!isVertexLens(lens)) {
                ok = false;
                break;
            }
        if (ok)
            for (GROUP* group : membersOf<GROUP>(selection->viewGroupList())) {
                for (LENS* lens : lensesOf(group))
                    if (!isVertexLens(lens)) {
                        ok = false;
                        break;
                    }
                // The break above leaves only the loop over one group's lenses; this one ends the
                // walk over the groups.
                if (!ok) break;
            }
        endViewCommandIfFailed();
        in->all_lenses_vertex = ok;
    }
    if (selection && (all || needs == Needs::Region)) {
        REGION* region = nullptr;
        // Mode 1 has a region of its own, while mode 2 uses the region of the first selected lens.
        // In other modes region stays null, has_region becomes false and CMD_RETURN_TO_POSITION is
        // disabled.
        if (in->mode == 1) {
            region = selection->viewRegion();
        } else if (in->mode == 2) {
            const std::vector<LENS*> lenses = membersOf<LENS>(selection->viewLensList());
            if (!lenses.empty() && lenses.front()) region = lenses.front()->viewRegion();
        }
        endViewCommandIfFailed();
        in->has_region = region != nullptr;
        if (region) {
            FLOAT_POINT remembered;
            region->viewRememberedPosition(remembered);
            const FLOAT_BBOX& box = region->viewBBox();
            // The remembered position is compared with the centre of the bounding box. A box from
            // 10 to 30 across and 0 to 20 down has its centre at (20, 10). The comparison is
            // exact, so even a tiny float difference counts as moved.
            const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
            in->position_moved = remembered.x != cx || remembered.y != cy;
        }
    }
    if (theSession && (all || needs == Needs::Reveal)) {
        LONG_POINT source{}, target{};
        PICTURE* source_picture = nullptr;
        PICTURE* target_picture = nullptr;
        PICTURE* current = nullptr;
        std::int16_t mode = 0;
        theSession->viewRevealSrcTgt(&source, &target, &source_picture, &mode, &target_picture);
        theSession->viewCurrentPicture(&current);
        endViewCommandIfFailed();
        // The reveal must have a mode and a source picture, and its target must be the picture
        // that is current now; a target set in another picture does not count.
        in->reveal_ready = mode != 0 && source_picture != nullptr && target_picture == current;
    }
    if (id == CMD_REGISTER_STENCIL || all) {
        // The mask scene's source picture is this view's picture.
        REGION* stencil = nullptr;
        if (in->mask_bar && picture) picture->viewStencil(&stencil);
        // A failed lookup is dropped here so that the error does not linger: a status left set
        // would cut short later list walks, which stop on statusFailed.
        if (statusFailed()) clearError();
        in->scene_has_stencil = stencil != nullptr;
    }
    if (theSession && (all || needs == Needs::LensSelection)) {
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        SELECTION* current_selection = current ? current->viewSelection() : nullptr;
        endViewCommandIfFailed();
        in->current_has_selection = current_selection != nullptr;
        in->current_mode = current_selection ? current_selection->viewMode() : 0;
        in->rband_hidden = current && current->viewRbandRendLayer()->isHidden();
    }
    // Reveal is included because the label of CMD_SHOW_REVEAL_LAYER depends on has_bred and
    // reveal_layer_active.
    if (theSession && (all || needs == Needs::Bred || needs == Needs::Reveal)) {
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        endViewCommandIfFailed();
        in->has_bred = bred != nullptr;
        // Stays 0 when there is no BRED or no canvas, which evaluateViewCommandState reads as no
        // current mode.
        in->display_mode = 0;
        if (bred) {
            Boolean shown = FALSE;
            bred->viewGridState(&shown);
            in->grid_shown = shown != FALSE;
            in->mask_layer_active = bred->isRegionLayerActive() != FALSE;
            in->reveal_layer_active = bred->isRevealLayerActive() != FALSE;
            if (Q418_CANVAS* canvas = bred->viewCanvas()) in->display_mode = canvas->viewDisplayMode();
        }
    }
    if (all || id == CMD_SHOW_RULER_VIEW) {
        app::frame::CChildFrame* child = childFrame();
        // The horizontal ruler's bar (350), as Show Ruler toggles it.
        QWidget* bar = child ? platform::ui::findControl(child->barHost(), 350) : nullptr;
        // isVisibleTo asks whether the bar would show if its host were shown, so the check mark
        // stays right while the window itself is hidden. Without a child frame or a bar the result
        // is false.
        in->ruler_visible = bar && bar->isVisibleTo(child->barHost());
    }
    if (all || needs == Needs::Document) {
        in->has_picture = picture != nullptr;
        // The picture is its own object file.
        SM_FILE* store = picture ? picture->viewStore() : nullptr;
        in->can_revert = store && store->canUndo();
        in->at_latest = picture && picture->isAtLatestCkpt();
        // An error raised by the undo or checkpoint queries is cleared, so merely updating a menu
        // item does not leave a failure behind.
        if (statusFailed()) clearError();
    }
}

// Each handler gathers afresh into its own inputs on every update, so no state is cached between
// calls. The handlers capture this view by pointer, so the target must not run them after the view
// is destroyed.
void CVitrelView::AddCommandStates(platform::ui::CommandTarget& target) {
    for (const int id : viewStateCommandIds()) {
        target.addUpdate(id, [this](platform::ui::CommandState& state) {
            ViewStateInputs in;
            GatherStateInputsFor(state.id, &in);
            evaluateViewCommandState(in, state);
        });
    }
}

}  // namespace app::view
