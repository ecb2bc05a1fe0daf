/*
 * Hands text reads, source changes and fill replacements on to the search operations, turning the
 * import's arguments into the lists and flags those take. The class adds no fields, so one shared
 * instance carries nothing over from one call to the next. Failures go through the engine's status
 * stack.
 */
#include "engine/text/text_op_list_services.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/paint/fill_info_lists.h"
#include "engine/text/search_op.h"
#include "engine/text/search_src_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"

TEXT_OP_LIST_SERVICES* TEXT_OP_LIST_SERVICES::instance() noexcept {
    static TEXT_OP_LIST_SERVICES services;
    return &services;
}

Boolean TEXT_OP_LIST_SERVICES::viewTextLens(LENS* lens, TEXT_RECORD* out) {
    ENGINE_ROUTINE;
    TEXTINFO_LIST* list = nullptr;
    const Boolean found = SEARCH_TEXT_OP::readTextLens(lens, &list, "TEXT_OP_LIST_SERVICES::viewTextLens( )");
    // A found lens with no list or no out still gives TRUE when the status is good, leaving out
    // unwritten.
    if (found && list && out) *out = TEXT_RECORD::read(list->viewRecordAt(0));
    delete list;
    return found && !statusFailed() ? TRUE : FALSE;
}

void TEXT_OP_LIST_SERVICES::applyText(PICTURE* picture, LENS* copy, const std::uint8_t* record) {
    SEARCH_TEXT_OP::applyTextRecord(picture, copy, record);
}

void TEXT_OP_LIST_SERVICES::replaceSources(PICTURE*, GRAPHIC* copy, SOURCE_INFO_LIST* sources) {
    if (!copy || !copy->isLens()) return;
    SEARCH_SRC_OP search;
    search.applySrcInfoOnLens(static_cast<LENS*>(copy), sources, FALSE);
}

void TEXT_OP_LIST_SERVICES::replaceSettings(PICTURE*, OP_LAYER_LIST* layers, const OP_LIST_REPLACEMENTS& set,
                                            Boolean has_overlay) {
    ENGINE_ROUTINE;
    BEVEL_INFO_LIST bevels;
    COLUMN_INFO_LIST columns;
    bevels.addAtEnd(set.bevel_value, 1);
    columns.addAtEnd(set.column_values[0], set.column_values[1], set.column_values[2], 1);
    if (statusFailed()) return;
    REPLACE_INFO info;
    info.bevels = &bevels;
    info.columns = &columns;
    // Both lists were filled regardless; these flags tell the search which to apply, so a
    // bevel-only request sets REPLACE_BEVELS alone.
    if (set.flags & OP_LIST_REPLACEMENTS::BEVEL_FLAG) info.flags |= REPLACE_INFO::REPLACE_BEVELS;
    if (set.flags & OP_LIST_REPLACEMENTS::COLUMN_FLAG) info.flags |= REPLACE_INFO::REPLACE_COLUMNS;
    SEARCH_OP search;
    search.replaceFillInfo(layers, has_overlay, &info, FALSE);
    // The lists are locals of this function, so info lets go of them before they are destroyed.
    info.bevels = nullptr;
    info.columns = nullptr;
}
