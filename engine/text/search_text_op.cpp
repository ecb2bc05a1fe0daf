/*
 * Finds text lenses whose string matches a request and changes that text, in one lens, a
 * selection, the current version or a series of versions. Two replacement paths share the same
 * matching: replaceLens works through the session's MODIFY_TEXT_OP and swaps the matched parts,
 * while replaceInVersion edits the composites directly and puts in the replace text whole.
 * Searches resume after last_found, which is shared at file scope. For work across versions the
 * request is parked on the picture as its pending search before a shift, picked up by
 * versionShiftHook, and cleared afterwards. Failures travel on the status stack, so a FALSE or
 * null result means "no match" only when statusFailed() is false.
 */
#include "engine/text/search_text_op.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/text/text_ops.h"
#include "engine/text/text_op_list_services.h"

namespace {

// Location names handed to reportError when a string copy runs out of memory.
constexpr const char* LOC_SEARCH_STRING = "SEARCH_STRING::SEARCH_STRING";
constexpr const char* LOC_SET_FIND = "SEARCH_STRING::setFindStr";
constexpr const char* LOC_SET_REPLACE = "SEARCH_STRING::setReplaceStr";
constexpr const char* LOC_MATCH = "SEARCH_TEXT_OP::string2InString1";
constexpr const char* LOC_REPLACE_ALL_STRING = "SEARCH_TEXT_OP::_replaceAllString(...)";

// Where the next findNext resumes. It is held at file scope, not in the op, so the static
// accessors can reach it without an instance. The lens is not owned, and this code only compares
// the pointer with lenses of the current walk, never dereferencing it.
LENS* last_found = nullptr;

// Null without a session, and callers test for that; textLenses accepts a null picture and gives
// an empty list.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The text of a lens whose region is a text (null otherwise).
const char* textOf(LENS* lens) {
    // Null and "" mean different things to callers: null says the lens is no text lens at all, ""
    // says it is one whose string is missing. The second kind still counts in textLenses and
    // countTexts, though no find text can match it.
    REGION* region = lens ? lens->viewRegion() : nullptr;
    if (!region || !region->isText()) return nullptr;
    char* text = nullptr;
    region->viewText(&text);
    return text ? text : "";
}

// Takes the result of textOf directly, so a lens without text is simply no match. Running out of
// memory also gives false here, with the failure left on the status stack.
bool matches(const SEARCH_STRING* search, const char* text) {
    return text && SEARCH_TEXT_OP::string2InString1(text, search->viewFindStr(), search->case_sensitive,
                                                    search->exact_match) != nullptr;
}

// The layers the walks visit: the current op-layer list's, or its last alone
// when the picture holds an overlay.
std::vector<OP_LAYER*> walkedLayers(PICTURE* picture, bool overlay_rule) {
    // A null picture gives no layers, which also keeps the hasOverlay call below from being
    // reached with a null pointer.
    std::vector<OP_LAYER*> layers = picture ? picture->viewCurrentOpLayers() : std::vector<OP_LAYER*>();
    // Erases everything before the last entry: layers A, B, C become C alone. The empty test has
    // to come first, since end() - 1 is not valid on an empty vector.
    if (overlay_rule && !layers.empty() && picture->hasOverlay()) layers.erase(layers.begin(), layers.end() - 1);
    return layers;
}

// Every text lens of the picture in walk order.
std::vector<LENS*> textLenses(PICTURE* picture) {
    std::vector<LENS*> out;
    // Searching and counting pass false and so cover the layers beneath an overlay too, whereas
    // replaceInVersion passes true and stays on the last layer.
    for (OP_LAYER* layer : walkedLayers(picture, false))
        for (LENS* lens : listEntries<LENS>(layer->viewLensList()))
            if (textOf(lens)) out.push_back(lens);
    return out;
}

// The lenses of a group, in order.
std::vector<LENS*> lensesOfGroup(GROUP* group) {
    // Members that are not lenses are dropped, and groups nested in the group are not descended
    // into. The isLens test is what makes the static_cast valid.
    std::vector<LENS*> out;
    if (!group) return out;
    for (GRAPHIC* member : group->viewMembers())
        if (member && member->isLens()) out.push_back(static_cast<LENS*>(member));
    return out;
}

// An empty box is left out instead of merged, because its coordinates would otherwise stretch the
// result. The constructor takes top, left, right, bottom in that order: (0, 0, 10, 5) with (3, 8,
// 20, 9) gives (0, 0, 20, 9).
BBOX unionOf(const BBOX& a, const BBOX& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

// The casts drop the fraction toward zero, so 12.9 becomes 12 and -3.7 becomes -3. An empty float
// box is turned into a default BBOX first, which unionOf then ignores.
BBOX truncated(const FLOAT_BBOX& box) {
    if (box.isEmpty()) return BBOX();
    return BBOX(static_cast<std::int32_t>(box.top), static_cast<std::int32_t>(box.left),
                static_cast<std::int32_t>(box.right), static_cast<std::int32_t>(box.bottom));
}

void warningBeep() {
    if (theSession) theSession->beep();
}

// The text lenses of the current version replaced in picture (see
// replaceInCurrentVersion).
void replaceInVersion(PICTURE* picture, SEARCH_STRING* search, Boolean direct) {
    ENGINE_ROUTINE;
    if (!picture || !search) return;
    // Remembered before the walk so that the direct path can make the same layer current again at
    // the end.
    OP_LAYER* current = nullptr;
    picture->viewCurrentOpLayer(&current);
    REGION_LAYER* regions = picture->viewRegionLayer();
    const char* replacement = search->viewReplaceStr() ? search->viewReplaceStr() : "";
    for (OP_LAYER* layer : walkedLayers(picture, true)) {
        // Both are per layer: the first lens changed and the growing box stand for all changes of
        // the layer in the single re-render of step 4.
        LENS* first_changed = nullptr;
        BBOX layer_box;
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            // Tested at the top of the loop so that a failure left by the previous lens, including
            // one raised while matching, ends the walk before another lens is touched.
            if (statusFailed()) return;
            const char* text = textOf(lens);
            if (!matches(search, text)) continue;
            REGION* region = lens->viewRegion();
            auto* composite = dynamic_cast<POLY_GC*>(region->viewShape());
            // A text region whose shape is not a composite holding text has no parameters to
            // rebuild from and is passed over.
            if (!composite || !composite->hasText()) continue;
            // 1. The region's parameters; the replace text as a whole.
            VL_FONT* font_ptr = nullptr;
            int angle = 0, alignment = 0, letter = 0, line = 0;
            Boolean vertical = FALSE;
            composite->viewTextParams(nullptr, &font_ptr, &angle, &alignment, &letter, &line, &vertical);
            if (statusFailed()) return;
            // A local copy, so the request's font can replace it without writing into the font the
            // composite handed out. With no font reported, a default one is used.
            VL_FONT font = font_ptr ? *font_ptr : VL_FONT();
            // 2. The attributes of the request.
            if (search->change_attributes) {
                font = search->font;
                alignment = search->alignment;
                // Spacings follow their own flag: a request can change font and alignment and
                // still leave each lens its letter and line spacing. replaceLens does not look at
                // this flag.
                if (search->spacing) {
                    letter = search->letter_spacing;
                    line = search->line_spacing;
                }
            }
            // 3. The composite rebuilt.
            VL_TEXT_PARAMS params;
            params.font = &font;
            params.angle = angle;
            params.alignment = alignment;
            params.letter_spacing = letter;
            params.line_spacing = line;
            params.vertical = vertical;
            params.text = replacement;
            // The anchor is read from the composite and handed back as the origin, so the rebuilt
            // text stays where the old text was anchored.
            composite->viewTextAnchor(params.origin);
            FLOAT_BBOX old_box, new_box;
            // Both boxes are outputs, filled by changeVLTextParams with the extent before and
            // after the change.
            params.old_box = &old_box;
            params.new_box = &new_box;
            params.keep_size = search->fit;
            BBOX rendered;
            // Has to be read before the change, while the lens still describes what is drawn;
            // afterwards the area covered by the old text could no longer be asked for.
            lens->viewRenderedBox(picture, &rendered);
            if (statusFailed()) return;
            // A lens whose composite reports no change adds nothing to the damage or to the
            // layer's box.
            if (!composite->changeVLTextParams(params) || statusFailed()) continue;
            const BBOX changed = unionOf(truncated(old_box), truncated(new_box));
            BBOX affected;
            // The text's own boxes are widened to what the region says they affect, and it is this
            // larger area that is damaged and reported to the lens.
            if (!changed.isEmpty()) region->viewAffectedBBox(changed, affected);
            if (!statusFailed() && regions && !affected.isEmpty()) regions->addDamage(affected, TRUE);
            if (statusFailed()) return;
            lens->noteRegionChanged(affected);
            if (!first_changed) first_changed = lens;
            // Joins the old rendered box with the affected one, so the re-render covers both where
            // the text was and where it is now.
            layer_box = unionOf(layer_box, unionOf(rendered, affected));
        }
        // 4. Direct: the layer's changes re-rendered now.
        if (direct && first_changed && !layer_box.isEmpty()) {
            // One call covers the whole layer: the first changed lens is named together with the
            // union box, and the two boxes that come back drive updateArea. Without direct this is
            // skipped, as in the version-shift hook.
            BBOX changed_box, replay_box;
            picture->noteGraphicChange(first_changed, static_cast<BRED_OP*>(nullptr), layer_box, &changed_box,
                                       &replay_box, 0);
            if (!statusFailed()) picture->updateArea(&changed_box, &replay_box);
            if (statusFailed()) return;
        }
    }
    if (direct) {
        if (current) picture->setCurrentOpLayer(current, FALSE);
        if (!statusFailed()) picture->refreshRubberBand();
    }
}

// The name of the version the picture stands on ("Open Version" at the
// newest one).
std::string currentVersionName(PICTURE* picture) {
    // Three cases lead to the same name: no record, a record named SNAPSHOT_CURRENT_NAME, and one
    // already named SM_OPEN_VERSION. Callers can therefore pass the result straight to
    // shiftToSnapshot.
    SNAPSHOT* record = nullptr;
    picture->viewCurrentSnapshot(&record);
    if (!record || record->viewName() == SNAPSHOT_CURRENT_NAME || record->viewName() == SM_OPEN_VERSION)
        return SM_OPEN_VERSION;
    return std::string(record->viewName());
}

// The names of the picture's snapshot records, whole, in list order.
std::vector<std::string> snapshotNames(PICTURE* picture) {
    // The names are copied into strings because the caller shifts the picture between uses and
    // should not depend on the records staying put. On failure the list is empty and the status
    // tells why.
    std::vector<std::string> names;
    PERS_OBJECT* list = nullptr;
    picture->viewSnapshotList(&list);
    if (statusFailed()) return names;
    for (SNAPSHOT* record : listEntries<SNAPSHOT>(dynamic_cast<PERS_LINKED_LIST*>(list)))
        if (record) names.emplace_back(record->viewName());
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// SEARCH_STRING

SEARCH_STRING::SEARCH_STRING(const char* find, const char* replace, Boolean case_sensitive_, Boolean exact,
                             Boolean in_selection_, Boolean whole_picture_, Boolean restart_, Boolean further_,
                             Boolean change_attributes_)
    : case_sensitive(case_sensitive_),
      exact_match(exact),
      restart(restart_),
      in_selection(in_selection_),
      whole_picture(whole_picture_),
      further(further_),
      change_attributes(change_attributes_) {
    // The has flags are set only after their copy succeeded. If either copy fails both are
    // cleared, so the half-built request has a null find text and matches nothing. The arguments
    // are all Booleans in an order that differs from the members' order, so a swapped pair at a
    // call compiles silently.
    try {
        if (find) find_ = find;
        has_find_ = find != nullptr;
        if (replace) replace_ = replace;
        has_replace_ = replace != nullptr;
    } catch (const std::bad_alloc&) {
        has_find_ = has_replace_ = false;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SEARCH_STRING);
    }
}

SEARCH_STRING::~SEARCH_STRING() = default;

// Null and "" are kept apart by the flag, but both make findNext return FALSE at once. After a
// failed copy the find text reads as null.
void SEARCH_STRING::setFindStr(const char* text) {
    try {
        find_ = text ? text : "";
        has_find_ = text != nullptr;
    } catch (const std::bad_alloc&) {
        has_find_ = false;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_FIND);
    }
}

// The replacing code treats a null replace text as an empty one, so either of them deletes the
// matches.
void SEARCH_STRING::setReplaceStr(const char* text) {
    try {
        replace_ = text ? text : "";
        has_replace_ = text != nullptr;
    } catch (const std::bad_alloc&) {
        has_replace_ = false;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_REPLACE);
    }
}

// ---------------------------------------------------------------------------
// SEARCH_TEXT_OP

SEARCH_TEXT_OP::SEARCH_TEXT_OP() = default;

// Clears the shared pointer so that a later instance does not resume from a lens found by this
// one.
SEARCH_TEXT_OP::~SEARCH_TEXT_OP() { last_found = nullptr; }

SEARCH_TEXT_OP* SEARCH_TEXT_OP::instance() {
    return static_cast<SEARCH_TEXT_OP*>(viewSessionPart(theSession, SessionPart::TEXT_SEARCH_OP));
}

LENS* SEARCH_TEXT_OP::viewLastFound() noexcept { return last_found; }
void SEARCH_TEXT_OP::forgetLastFound() noexcept { last_found = nullptr; }

const char* SEARCH_TEXT_OP::string2InString1(const char* text, const char* find, Boolean case_sensitive,
                                             Boolean exact) {
    ENGINE_ROUTINE;
    // Rejecting an empty find text matters beyond the result: strstr would match it at once, and
    // _replaceAllString would then advance by zero bytes and never finish.
    if (!text || !find || !*find) return nullptr;
    if (case_sensitive) {
        if (exact) return std::strcmp(text, find) == 0 ? text : nullptr;
        return std::strstr(text, find);
    }
    std::string upper_text, upper_find;
    try {
        upper_text = text;
        upper_find = find;
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MATCH);
        return nullptr;
    }
    auto upper = [](std::string& s) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 127 can have as plain char.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    upper(upper_text);
    upper(upper_find);
    if (exact) return upper_text == upper_find ? text : nullptr;
    const std::size_t at = upper_text.find(upper_find);
    // Upper-casing goes byte for byte and keeps the length, so an offset in the copy is valid in
    // the original. Finding "cat" in "Big Cat" gives 4, and the result points at "Cat" in the
    // caller's text.
    return at == std::string::npos ? nullptr : text + at;
}

Boolean SEARCH_TEXT_OP::_replaceAllString(const SEARCH_STRING* search, const char* text, std::string* out) {
    ENGINE_ROUTINE;
    const char* find = search ? search->viewFindStr() : nullptr;
    // This first call also screens the arguments: a match can only come back when search, text and
    // find text are usable, so the code below dereferences search without testing again.
    const char* match = string2InString1(text, find, search ? search->case_sensitive : FALSE,
                                         search ? search->exact_match : FALSE);
    if (statusFailed() || !match) return FALSE;
    const std::string_view replacement(search->viewReplaceStr() ? search->viewReplaceStr() : "");
    std::string result;
    try {
        if (search->exact_match) {
            result.assign(replacement);
        } else {
            const std::size_t find_length = std::strlen(find);
            const char* rest = text;
            // Copies the stretch before the match, then the replacement, and goes on behind the
            // matched bytes. With find "aa" and replace "b", "aaa" gives "b", then the rest "a"
            // has no match and is appended: "ba". The replacement itself is never searched, so
            // replacing "a" by "aa" also ends.
            while (match) {
                result.append(rest, static_cast<std::size_t>(match - rest));
                result.append(replacement);
                rest = match + find_length;
                match = string2InString1(rest, find, search->case_sensitive, FALSE);
                if (statusFailed()) return FALSE;
            }
            result.append(rest);
        }
        *out = std::move(result);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REPLACE_ALL_STRING);
        return FALSE;
    }
    return TRUE;
}

Boolean SEARCH_TEXT_OP::findNext(SEARCH_STRING* search, LENS** out, Boolean forward) {
    ENGINE_ROUTINE;
    if (!search || !search->viewFindStr() || !*search->viewFindStr()) return FALSE;
    // Forgetting the last lens makes the walk begin at the first one, or at the last one when
    // going backward.
    if (search->restart) last_found = nullptr;
    PICTURE* picture = currentPicture();
    std::vector<LENS*> lenses = textLenses(picture);
    if (statusFailed()) return FALSE;
    // Reversing the list lets both directions share the same loop: "after the last found" is
    // always the next higher index.
    if (!forward) std::reverse(lenses.begin(), lenses.end());
    std::size_t start = 0;
    if (last_found) {
        const auto it = std::find(lenses.begin(), lenses.end(), last_found);
        // With five lenses and the last found at index 1, the search starts at 2. A remembered
        // lens that is no longer in the list puts start at the end, so nothing is found until a
        // restart or forgetLastFound. There is no wrap-around.
        start = it == lenses.end() ? lenses.size() : static_cast<std::size_t>(it - lenses.begin()) + 1;
    }
    for (std::size_t i = start; i < lenses.size(); ++i) {
        if (!matches(search, textOf(lenses[i]))) continue;
        if (statusFailed()) return FALSE;
        if (theSession) {
            // The old selection is cleared first so that the found lens ends up as the only one
            // selected. last_found and *out are written only once selecting has succeeded.
            SELECT_OP clear;
            clear.setSelectMode(SELECT_MODE_CLEAR);
            theSession->performOnCurrentBred(&clear);
            if (statusFailed()) return FALSE;
        }
        picture->selectGraphic(lenses[i], TRUE);
        if (statusFailed()) return FALSE;
        last_found = lenses[i];
        if (out) *out = lenses[i];
        return TRUE;
    }
    return FALSE;
}

Boolean SEARCH_TEXT_OP::replaceLens(SEARCH_STRING* search, LENS* lens) {
    ENGINE_ROUTINE;
    MODIFY_TEXT_OP* modify = viewSessionModifyTextOp();
    if (!modify || !search) return FALSE;
    const char* text = textOf(lens);
    if (!matches(search, text)) return FALSE;
    VL_FONT* font_ptr = nullptr;
    char* current = nullptr;
    int angle = 0, alignment = 0, letter = 0, line = 0;
    Boolean antialias = FALSE;
    // Loads the lens's present parameters so that values the request does not change can be handed
    // back unaltered to setParams. The string taken here is the one the replacement works on.
    modify->view(lens, &font_ptr, &current, &angle, &alignment, &letter, &antialias, &line, nullptr);
    if (statusFailed()) return FALSE;
    std::string replaced;
    if (!_replaceAllString(search, current, &replaced)) return FALSE;
    VL_FONT font = *font_ptr;
    // Angle, alignment, letter spacing and font are taken together; line spacing and antialias
    // remain as read.
    if (search->change_attributes) {
        angle = search->angle;
        alignment = search->alignment;
        letter = search->letter_spacing;
        font = search->font;
    }
    modify->setParams(replaced.c_str(), static_cast<int>(replaced.size()), angle, alignment, letter, antialias, &font,
                      line, nullptr, nullptr);
    if (statusFailed()) return FALSE;
    // Parameters and fit flag must both be in the modify op before performOn applies them. The
    // flag comes from this op, not from the request's own fit member.
    modify->setFit(fit);
    modify->performOn(lens, FALSE);
    return statusFailed() ? FALSE : TRUE;
}

Boolean SEARCH_TEXT_OP::_replaceInLensList(SEARCH_STRING* search, SELECTION* selection, GROUP* group) {
    ENGINE_ROUTINE;
    std::vector<LENS*> lenses;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    // A given group wins over the selection's mode, which lets replace() handle a mixed selection:
    // one call with null for the loose lenses, then one per group. A mode without a branch here
    // returns FALSE before any progress is begun.
    if (group) {
        lenses = lensesOfGroup(group);
    } else if (selection && (mode == SELECTION_LENSES || mode == SELECTION_MIXED)) {
        lenses = selection->viewLenses();
    } else if (selection && mode == SELECTION_GROUPS) {
        const std::vector<GROUP*> groups = selection->viewGroups();
        if (!groups.empty()) lenses = lensesOfGroup(groups.front());
    } else {
        return FALSE;
    }
    Boolean replaced = FALSE;
    if (theSession) theSession->progressBegin();
    if (theSession) theSession->progressReport(0.01f);
    const auto count = static_cast<std::int32_t>(lenses.size());
    for (std::int32_t n = 0; n < count && !statusFailed(); ++n) {
        if (!textOf(lenses[static_cast<std::size_t>(n)])) continue;
        // Counted from 1 over all lenses, so ones without text leave gaps: with four lenses and
        // the second no text, the reports are 1, 3 and 4 of 4.
        if (theSession) theSession->progressReportCount(n + 1, count);
        if (statusFailed()) break;
        if (replaceLens(search, lenses[static_cast<std::size_t>(n)])) replaced = TRUE;
    }
    // On failure a status level is opened ahead of the closing progress call, which still has to
    // run.
    if (statusFailed()) openLevel();
    if (theSession) theSession->progressEnd();
    return replaced;
}

Boolean SEARCH_TEXT_OP::replaceInSelection(SEARCH_STRING* search) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    std::vector<LENS*> lenses;
    if (mode == SELECTION_LENSES) {
        lenses = selection->viewLenses();
    } else if (mode == SELECTION_GROUPS) {
        const std::vector<GROUP*> groups = selection->viewGroups();
        if (!groups.empty()) lenses = lensesOfGroup(groups.front());
    } else {
        warningBeep();
        return FALSE;
    }
    Boolean replaced = FALSE;
    for (LENS* lens : lenses) {
        if (replaceLens(search, lens)) replaced = TRUE;
        if (statusFailed()) return replaced;
        // The picture is refreshed after each lens, whether or not it matched, so changes show up
        // one by one.
        if (theSession) theSession->refreshPicture(picture);
        if (statusFailed()) return replaced;
    }
    return replaced;
}

Boolean SEARCH_TEXT_OP::replace(SEARCH_STRING* search, Boolean beep) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!search || !selection) return FALSE;
    if (theSession) {
        theSession->beginProgressDisplay(1, "");
        theSession->progressBegin();
    }
    Boolean replaced = FALSE;
    // Read once up front: findNext selects what it finds, so the selection's mode can change
    // during the whole-picture loop while the branch taken and the beep test below keep to the
    // starting mode.
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_NONE && search->whole_picture) {
        OP_LAYER* layer = nullptr;
        picture->viewCurrentOpLayer(&layer);
        LENS_LIST* list = layer ? layer->viewLensList() : nullptr;
        const std::int32_t count = list ? list->viewCount() : 0;
        std::int32_t done = 0;
        LENS* lens = nullptr;
        Boolean found = findNext(search, &lens, TRUE);
        while (found && !statusFailed()) {
            if (theSession) theSession->progressReportCount(done, count);
            if (statusFailed()) break;
            // Must be cleared after the first find, or each findNext would start over and return
            // the first match again. The caller's request is changed by this. Since the walk moves
            // past each found lens, one whose new text still matches is not visited twice.
            search->restart = FALSE;
            if (replaceLens(search, lens)) replaced = TRUE;
            if (statusFailed()) break;
            ++done;
            found = findNext(search, &lens, TRUE);
        }
        if (!statusFailed() && theSession) theSession->progressReportCount(count, count);
        // This branch beeps by itself when nothing was replaced, without consulting the beep
        // argument.
        if (!statusFailed() && !replaced) warningBeep();
    } else if (mode == SELECTION_NONE && search->in_selection) {
        replaced = replaceInSelection(search);
    } else if (mode == SELECTION_MIXED) {
        if (theSession) theSession->progressReport(0.3f);
        replaced = _replaceInLensList(search, selection, nullptr);
        if (!statusFailed() && theSession) theSession->progressReport(1.0f);
        for (GROUP* group : selection->viewGroups()) {
            if (statusFailed()) break;
            if (_replaceInLensList(search, selection, group)) replaced = TRUE;
        }
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_RTOPS) {
        // SELECTION_RTOPS has no branch in _replaceInLensList, so with a null group it comes back
        // FALSE and counts as nothing replaced.
        if (theSession) theSession->progressReport(1.0f);
        replaced = _replaceInLensList(search, selection, nullptr);
    }
    if (!statusFailed() && mode >= SELECTION_LENSES && !replaced && beep) warningBeep();
    if (statusFailed()) openLevel();
    if (theSession) {
        theSession->progressEnd();
        theSession->endProgressDisplay();
    }
    // The fit flag holds for one replace only and has to be set again before the next. The
    // selection's box is recomputed because replaced text can have a different extent.
    fit = FALSE;
    selection->recomputeBBox();
    return replaced;
}

void SEARCH_TEXT_OP::replaceInCurrentVersion(SEARCH_STRING* search, Boolean direct) {
    replaceInVersion(currentPicture(), search, direct);
}

void SEARCH_TEXT_OP::versionShiftHook(PICTURE* picture, std::int32_t) {
    ENGINE_ROUTINE;
    // The hook can run on shifts that carry no request; the pending search is what marks a shift
    // as part of a replacement.
    if (!picture || !picture->viewPendingSearch()) return;
    replaceInVersion(picture, picture->viewPendingSearch(), FALSE);
}

void SEARCH_TEXT_OP::replaceAll(SEARCH_STRING* search) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    if (!picture || !search) return;
    if (!all_key_frames) {
        replaceInCurrentVersion(search, TRUE);
    } else if (theSession) {
        SNAPSHOT_SHIFT_HOOKS& hooks = theSession->viewSnapshotShiftHooks();
        const std::int32_t handle = hooks.add(&SEARCH_TEXT_OP::versionShiftHook);
        // Hook and request must both be in place before the shift, since the replacing happens
        // inside it. Both are taken back afterwards even when the shift failed, so later shifts do
        // not replace text again.
        picture->setPendingSearch(search);
        const std::string name = currentVersionName(picture);
        if (!statusFailed()) picture->shiftToSnapshot(name.c_str(), picture->isFastMode());
        picture->setPendingSearch(nullptr);
        hooks.remove(handle);
    }
    if (statusFailed()) return;
    OP_LAYER* layer = nullptr;
    picture->viewCurrentOpLayer(&layer);
    // The replaced texts can change the layer's extent, so its box is updated before the layer is
    // made current again and the whole picture box redisplayed.
    if (layer) layer->updateBBox(picture);
    if (!statusFailed() && layer) picture->setCurrentOpLayer(layer, TRUE);
    BBOX box;
    if (!statusFailed()) picture->viewBBox(&box);
    if (!statusFailed()) picture->updateDisplay(box, FALSE);
}

void SEARCH_TEXT_OP::replaceInAllKeyFrames(SEARCH_STRING* search) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    if (!picture || !search || !theSession) return;
    // 1. and 2. The version to come back to; the newest one first.
    const std::string remembered = currentVersionName(picture);
    picture->shiftToSnapshot(SM_OPEN_VERSION, picture->isFastMode());
    if (statusFailed()) return;
    // 3. The versions but the last record, their names whole.
    std::vector<std::string> names = snapshotNames(picture);
    if (statusFailed()) return;
    // For records A, B, C only A and B are visited. With a single record the list becomes empty,
    // and the progress display and hook are skipped at both ends.
    if (!names.empty()) names.pop_back();
    SNAPSHOT_SHIFT_HOOKS& hooks = theSession->viewSnapshotShiftHooks();
    std::int32_t handle = 0;
    if (!names.empty()) {
        // 4. Every key frame visited with the request pending.
        theSession->beginProgressDisplay(0, "");
        theSession->progressBegin();
        handle = hooks.add(&SEARCH_TEXT_OP::versionShiftHook);
        for (std::size_t k = 0; k < names.size() && !statusFailed(); ++k) {
            theSession->progressReportCount(static_cast<std::int32_t>(k), static_cast<std::int32_t>(names.size()));
            if (statusFailed()) break;
            // Set and cleared around each shift, so the request is pending only while a version to
            // be changed is being reached.
            picture->setPendingSearch(search);
            picture->shiftToSnapshot(names[k].c_str(), picture->isFastMode());
            picture->setPendingSearch(nullptr);
        }
    }
    // 5. Back where it started.
    if (statusFailed()) openLevel();
    // The hook is still registered during the shift back; with no pending search it returns at
    // once, so the starting version gets no extra replacement from this step. The same test on
    // names as above keeps the closing calls paired with the opening ones.
    picture->setPendingSearch(nullptr);
    picture->shiftToSnapshot(remembered.c_str(), picture->isFastMode());
    if (!names.empty()) {
        theSession->progressEnd();
        theSession->endProgressDisplay();
        hooks.remove(handle);
    }
}

Boolean SEARCH_TEXT_OP::findFirstInPicture(char** text, LENS** lens) {
    ENGINE_ROUTINE;
    const std::vector<LENS*> lenses = textLenses(currentPicture());
    if (statusFailed() || lenses.empty()) return FALSE;
    last_found = lenses.front();
    if (lens) *lens = lenses.front();
    // The pointer leads to the region's own string, or to a literal "" when the region has none,
    // so the caller must neither free it nor write through it.
    if (text) *text = const_cast<char*>(textOf(lenses.front()));
    return TRUE;
}

Boolean SEARCH_TEXT_OP::findFirstInSelection(char** text, LENS** lens) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection) return FALSE;
    const std::int16_t mode = selection->viewMode();
    std::vector<LENS*> candidates;
    if (mode == SELECTION_LENSES || mode == SELECTION_MIXED) candidates = selection->viewLenses();
    // In a mixed selection the loose lenses come before the members of the groups, so a group's
    // text is found only if no loose lens has one.
    if (mode == SELECTION_MIXED)
        for (GROUP* group : selection->viewGroups())
            for (LENS* member : lensesOfGroup(group)) candidates.push_back(member);
    if (mode == SELECTION_GROUPS) {
        const std::vector<GROUP*> groups = selection->viewGroups();
        if (!groups.empty()) candidates = lensesOfGroup(groups.front());
    }
    for (LENS* candidate : candidates) {
        if (!textOf(candidate)) continue;
        // Remembering the lens makes a following findNext without restart continue behind it in
        // the picture's order, not the selection's.
        last_found = candidate;
        if (lens) *lens = candidate;
        if (text) *text = const_cast<char*>(textOf(candidate));
        return TRUE;
    }
    return FALSE;
}

void SEARCH_TEXT_OP::countTexts(LENS* lens, std::int32_t* position, std::int32_t* count) {
    ENGINE_ROUTINE;
    const std::vector<LENS*> lenses = textLenses(currentPicture());
    *count = static_cast<std::int32_t>(lenses.size());
    // The position is zero-based: the third of five texts gives position 2 and count 5. Both
    // pointers must be valid, as they are written without a test.
    const auto it = std::find(lenses.begin(), lenses.end(), lens);
    *position = it == lenses.end() ? -1 : static_cast<std::int32_t>(it - lenses.begin());
}

void registerTextSearchPart() {
    PICTURE::setDefaultOpListServices(TEXT_OP_LIST_SERVICES::instance());
    // An existing maker is left in place, so calling this again does not register the part twice;
    // the op-list services above are set on each call.
    if (viewSessionPartMaker(SessionPart::TEXT_SEARCH_OP).make) return;
    registerSessionPart(SessionPart::TEXT_SEARCH_OP, sessionPartMakerOf<SEARCH_TEXT_OP>());
}
