// SEARCH_TEXT_OP: the replaceable texts of op-list files and animation
// libraries, and the edited records put back into a picture's text lenses.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/text/library_frames.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "engine/text/text_ops.h"

namespace {

constexpr const char* LOC_FIND_ALL = "SEARCH_TEXT_OP::findAllStrings()";
constexpr const char* LOC_FROM_SNAPSHOT = "SEARCH_TEXT_OP::findAllStringsFromSnapshot()";
// Shared by findAllStringsFromOpenFile and findAllStringsFromAnimationFile, so a failure in either
// reports this one location.
constexpr const char* LOC_FROM_ANIMATION = "SEARCH_TEXT_OP::findAllStringsFromAnimationFile()";

using L = TEXTINFO_LAYOUT;

// The casts drop the fraction toward zero: top 10.7, left -3.6, right 20.9, bottom 30.2 gives 10,
// -3, 20, 30. An inverted box gives the default BBOX instead of being cast.
BBOX truncatedBox(const FLOAT_BBOX& b) {
    if (b.right < b.left || b.bottom < b.top) return BBOX();
    return BBOX(static_cast<std::int32_t>(b.top), static_cast<std::int32_t>(b.left),
                static_cast<std::int32_t>(b.right), static_cast<std::int32_t>(b.bottom));
}

// An empty operand is passed over, since its coordinates would otherwise be mixed into the minimum
// and maximum and stretch the result.
BBOX unionBox(const BBOX& a, const BBOX& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

// The record of the region's current text, for the key comparison.
std::uint8_t* recordOfRegion(LENS* lens) {
    TEXTINFO_LIST* list = nullptr;
    // readTextLens may have created the list before failing, so it is freed here as well; deleting
    // null does nothing.
    if (!SEARCH_TEXT_OP::readTextLens(lens, &list, "SEARCH_TEXT_OP::applyTextInfos()") || !list) {
        delete list;
        return nullptr;
    }
    // The record belongs to the temporary list and goes with it, so a copy is taken first. The
    // caller owns the copy and frees it with delete[].
    std::uint8_t* copy = TEXTINFO_LIST::copyRecord(list->viewRecordAt(0));
    delete list;
    return copy;
}

// Clean-up steps after a collection: the first failure stays reported, the
// steps after it run on a fresh level and their own failures are dropped.
struct Cleanup {
    // Taken at construction, so a failure of the collection itself is known before the first
    // clean-up step runs.
    bool failed = statusFailed();
    bool level_opened = false;
    Cleanup() {
        if (failed) {
            openLevel();
            level_opened = true;
        }
    }
    // To be called after each clean-up step. With a fresh level already open, a new failure is
    // cleared; otherwise this step is the first to fail, so it is remembered in failed and a level
    // is opened above it for the steps that follow.
    void after() {
        if (!statusFailed()) return;
        if (level_opened) {
            clearError();
        } else {
            failed = true;
            openLevel();
            level_opened = true;
        }
    }
};

// The list deleted and *out null when the collection failed or found none.
Boolean finish(TEXTINFO_LIST** out, bool failed) {
    // A partly filled list is dropped too: callers get the whole collection or null. Running this
    // a second time on a null *out is harmless.
    if (failed || (*out && (*out)->viewCount() == 0)) {
        delete *out;
        *out = nullptr;
    }
    return *out ? TRUE : FALSE;
}


}  // namespace

// Appends one record for a text lens, creating *list at the first one, so a null *list after a
// pass means no text was met. FALSE without a reported status means the lens is null or holds no
// text. The record is stored with fit 1 and replace 0, so applyTextInfos passes over it until its
// replace byte is set.
Boolean SEARCH_TEXT_OP::readTextLens(LENS* lens, TEXTINFO_LIST** list, const char* location) {
    ENGINE_ROUTINE;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    if (!region || !region->isText()) return FALSE;
    MODIFY_TEXT_OP reader;
    VL_FONT* font = nullptr;
    char* text = nullptr;
    int angle = 0, alignment = 0, letter = 0, line = 0;
    Boolean antialias = FALSE, vertical = FALSE;
    reader.view(lens, &font, &text, &angle, &alignment, &letter, &antialias, &line, &vertical);
    if (statusFailed()) return FALSE;
    if (!*list) {
        *list = new (std::nothrow) TEXTINFO_LIST;
        if (!*list) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return FALSE;
        }
    }
    (*list)->addATextInfo(lens->viewId(), font ? font->face_name : "", font ? font->style : 0,
                          font ? font->viewSize() : 0, angle, alignment, letter, line, 1, antialias == 1 ? 1 : 0,
                          vertical == 1 ? 1 : 0, 0, text);
    return statusFailed() ? FALSE : TRUE;
}

// The file is opened, read through the graphic lists of its examined layers, and closed again.
// TRUE comes with a list the caller owns; FALSE leaves *out null, both on failure and when no text
// was found.
Boolean SEARCH_TEXT_OP::findAllStrings(VL_PATH* path, TEXTINFO_LIST** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!path) return FALSE;
    std::unique_ptr<OP_LIST_FILE> file(new (std::nothrow) OP_LIST_FILE(path));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FIND_ALL);
        return FALSE;
    }
    if (statusFailed()) return FALSE;
    file->openChecked(TRUE);
    if (statusFailed()) return FALSE;
    try {
        for (OP_LAYER* layer : LIBRARY_FRAMES::examinedLayers(file.get())) {
            for (GRAPHIC* graphic : listEntries<GRAPHIC>(layer->viewGraphicList())) {
                if (statusFailed()) break;
                // The result is ignored on purpose: FALSE is also the answer for a lens without
                // text, and real failures are seen by the status checks in the loops.
                if (graphic->isLens()) readTextLens(static_cast<LENS*>(graphic), out, LOC_FIND_ALL);
            }
            if (statusFailed()) break;
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FIND_ALL);
    }
    // Built before close, so that a failure while reading is told apart from one while closing.
    Cleanup steps;
    file->close(TRUE);
    steps.after();
    file.reset();
    return finish(out, steps.failed);
}

// Reads the file at the checkpoint it stands on and appends to *list without clearing it, which
// lets findAllStringsFromOpenFile gather several frames into one list. Failures are left in the
// status for the caller, which must then drop the partial list.
void SEARCH_TEXT_OP::findAllStringsFromSnapshot(PERS_OBJECT_FILE* file, TEXTINFO_LIST** list) {
    ENGINE_ROUTINE;
    try {
        for (OP_LAYER* layer : LIBRARY_FRAMES::examinedLayers(file)) {
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
                if (statusFailed()) return;
                readTextLens(lens, list, LOC_FROM_SNAPSHOT);
            }
            if (statusFailed()) return;
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_SNAPSHOT);
    }
}

// Works on a file the caller has already opened and still owns. The chosen frames are visited in
// turn, each appending to the same list.
Boolean SEARCH_TEXT_OP::findAllStringsFromOpenFile(PERS_OBJECT_FILE* file, const char* first, const char* last,
                                                   TEXTINFO_LIST** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!file) return FALSE;
    std::vector<std::string> frames;
    try {
        frames = LIBRARY_FRAMES::choose(LIBRARY_FRAMES::recordNames(file), first, last);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_ANIMATION);
    }
    for (const std::string& frame : frames) {
        if (statusFailed()) break;
        // Objects loaded for the previous frame are dropped before the file is moved to the next
        // frame's checkpoint; each step runs only if the one before succeeded.
        file->unloadObjects();
        if (!statusFailed()) file->shiftToCkpt(frame.c_str());
        if (!statusFailed()) findAllStringsFromSnapshot(file, out);
    }
    Cleanup steps;
    file->unloadObjects();
    steps.after();
    // Attempted even after a failure, so the caller's file is not left standing on one of the
    // frames just read.
    file->shiftToLatestCkpt();
    steps.after();
    return finish(out, steps.failed);
}

Boolean SEARCH_TEXT_OP::findAllStringsFromAnimationFile(VL_PATH* path, const char* first, const char* last,
                                                        TEXTINFO_LIST** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!path) return FALSE;
    std::unique_ptr<ANIM_LIBRARY_FILE> file(new (std::nothrow) ANIM_LIBRARY_FILE(path));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_ANIMATION);
        return FALSE;
    }
    if (statusFailed()) return FALSE;
    file->acquire(TRUE);
    if (statusFailed()) return FALSE;
    // The return value is not needed: *out and the status carry the result. finish runs once more
    // below because a failing release must also discard the list.
    findAllStringsFromOpenFile(file.get(), first, last, out);
    Cleanup steps;
    file->release(TRUE);
    steps.after();
    file.reset();
    return finish(out, steps.failed);
}

// Puts one record into a lens's text shape, then marks the picture area that changed. FALSE
// without a reported status means there was nothing to change, such as a missing record or a
// region without text. A null picture is accepted: the damage is skipped, but the lens is still
// told.
Boolean SEARCH_TEXT_OP::applyTextRecord(PICTURE* picture, LENS* lens, const std::uint8_t* record) {
    ENGINE_ROUTINE;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    auto* composite = region ? dynamic_cast<POLY_GC*>(region->viewShape()) : nullptr;
    if (!composite || !composite->hasText() || !record) return FALSE;
    VL_FONT* font_ptr = nullptr;
    composite->viewTextParams(nullptr, &font_ptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (statusFailed()) return FALSE;
    // Works on a copy of the current font, so fields the record does not set keep their values;
    // without a font it starts from the default.
    VL_FONT font = font_ptr ? *font_ptr : VL_FONT();
    char face[L::FACE_NAME_SIZE] = {};
    // At most 63 bytes go into the zeroed 64-byte array, so the name stays terminated even when
    // the record's field is full.
    std::memcpy(face, record + L::FACE_NAME_OFFSET, L::FACE_NAME_SIZE - 1);
    font.setFaceName(face);
    font.setSize(getI32(record + L::FONT_SIZE_OFFSET));
    font.style = getI32(record + L::STYLE_OFFSET);
    // The text ends at the stored length or the first NUL, whichever comes first; a zero or
    // negative length gives an empty text.
    const std::int32_t length = getI32(record + L::TEXT_LENGTH_OFFSET);
    const std::string text = length > 0 ? std::string(reinterpret_cast<const char*>(record + L::TEXT_OFFSET),
                                                      strnlen(reinterpret_cast<const char*>(record + L::TEXT_OFFSET),
                                                              static_cast<std::size_t>(length)))
                                        : std::string();
    VL_TEXT_PARAMS params;
    // params points at the local font, text and boxes, which must therefore live until
    // changeVLTextParams returns.
    params.font = &font;
    params.angle = getI32(record + L::ANGLE_OFFSET);
    params.alignment = getI32(record + L::ALIGNMENT_OFFSET);
    params.letter_spacing = getI32(record + L::LETTER_SPACING_OFFSET);
    params.line_spacing = getI32(record + L::LINE_SPACING_OFFSET);
    params.vertical = record[L::VERTICAL_OFFSET] ? TRUE : FALSE;
    params.text = text.c_str();
    composite->viewTextAnchor(params.origin);
    FLOAT_BBOX old_box, new_box;
    params.old_box = &old_box;
    params.new_box = &new_box;
    params.keep_size = record[L::FIT_OFFSET] == 1 ? TRUE : FALSE;
    if (!composite->changeVLTextParams(params) || statusFailed()) return FALSE;
    // Both boxes count: the old one covers the place the text leaves, the new one the place it
    // takes. Old left 10, right 50 and new left 30, right 80 give 10 to 80.
    const BBOX changed = unionBox(truncatedBox(old_box), truncatedBox(new_box));
    BBOX affected;
    if (!changed.isEmpty()) region->viewAffectedBBox(changed, affected);
    if (statusFailed()) return FALSE;
    REGION_LAYER* regions = picture ? picture->viewRegionLayer() : nullptr;
    if (regions && !affected.isEmpty()) regions->addDamage(affected, TRUE);
    if (statusFailed()) return FALSE;
    lens->noteRegionChanged(affected);
    return statusFailed() ? FALSE : TRUE;
}

// Walks the text lenses of the current layers in step with the list. Without single, each text
// lens uses up one record, replaced or not: with *index 0 and replace bytes 0 and 1, the first
// lens is left alone, the second is changed and *index ends at 2. With single, *index stays put
// and its record goes to the lenses whose current text has single's key.
void SEARCH_TEXT_OP::applyTextInfos(std::int32_t layer_count, const std::int32_t* layer_ids,
                                    const std::int32_t* starts, std::int32_t* index, TEXTINFO_LIST* list, Boolean,
                                    const std::uint8_t* single) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture || !list || !index) return;
    std::vector<OP_LAYER*> layers = picture->viewCurrentOpLayers();
    if (statusFailed()) return;
    // With an overlay layer present, only the last layer is kept.
    if (!layers.empty() && picture->hasOverlayLayer()) layers.erase(layers.begin(), layers.end() - 1);
    for (OP_LAYER* layer : layers) {
        std::int32_t start = 0;
        if (layer_ids && starts) {
            // A start is a position in the layer's whole lens list, lenses without text included.
            // Layers not named start at 0, and if an id is repeated the last entry wins.
            for (std::int32_t i = 0; i < layer_count; ++i)
                if (layer_ids[i] == layer->viewId()) start = starts[i];
        }
        const std::vector<LENS*> lenses = listEntries<LENS>(layer->viewLensList());
        if (start < 0) start = 0;
        for (std::size_t k = static_cast<std::size_t>(start); k < lenses.size(); ++k) {
            if (statusFailed()) return;
            LENS* lens = lenses[k];
            REGION* region = lens->viewRegion();
            // Uses up no record, just as readTextLens adds none for such a lens; this keeps *index
            // aligned with the collected list.
            if (!region || !region->isText()) continue;
            if (*index >= list->viewCount()) return;
            const std::uint8_t* record = list->viewRecordAt(*index);
            if (record && record[L::REPLACE_OFFSET] != 0) {
                bool wanted = true;
                if (single) {
                    std::unique_ptr<std::uint8_t[]> current(recordOfRegion(lens));
                    if (statusFailed()) return;
                    wanted = current && TEXTINFO_LIST::sameKey(current.get(), single);
                }
                if (wanted) applyTextRecord(picture, lens, record);
                if (statusFailed()) return;
            }
            if (!single) ++*index;
        }
    }
}
