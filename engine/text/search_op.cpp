/*
 * Collects texts, sources, fills, source shapes and lens boxes from op layers into a REPLACE_INFO,
 * and writes edited records back into fills and lenses. The collecting entry points lead to
 * getInfoFromOpLayerList, which walks layers, lenses and ops and appends to lists created on
 * demand, so the lists grow across frames in the order of the walk. Writing back relies on that
 * order for texts, through text_counter, while sources are matched by slot number and fills take
 * the first record. Work stops once the shared error status reports a failure.
 */
#include "engine/text/search_op.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/source_shape_info_list.h"
#include "engine/model/session/session.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/fill_info_lists.h"
#include "engine/text/library_frames.h"
#include "engine/text/search_src_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"

namespace {

constexpr const char* LOC_FROM_LAYERS = "SEARCH_OP::getInfoFromOpLayerList()";
constexpr const char* LOC_FROM_ANIMATION = "SEARCH_OP::getInfoFromAnimationFile()";
constexpr const char* LOC_FROM_OP_LIST = "SEARCH_OP::getInfoFromOpListFile()";

// The remainder keeps the sign of the angle in C++, so negatives are moved up by a full turn: -30
// gives 330, 725 gives 5 and -360 gives 0.
std::int16_t degrees(int angle) noexcept {
    int a = angle % 360;
    if (a < 0) a += 360;
    return static_cast<std::int16_t>(a);
}

// Makes the list if the pointer is null. made is set on creation and otherwise left alone, so it
// tells the clean-up in getInfoFromOpLayerList which lists came from that call.
template <class LIST>
bool ensure(LIST** list, bool* made) {
    if (*list) return true;
    *list = new (std::nothrow) LIST;
    if (!*list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_LAYERS);
        return false;
    }
    *made = true;
    return true;
}

std::vector<OP_LAYER*> layersOf(OP_LAYER_LIST* layers, Boolean overlay) {
    std::vector<OP_LAYER*> out = listEntries<OP_LAYER>(layers);
    if (overlay && !out.empty()) out.erase(out.begin(), out.end() - 1);
    return out;
}

// The source shape's counts and element arrays appended as one record.
void addSourceShape(LENS_TRANSFORM_EFFECT_OP* op, SOURCE_SHAPE_INFO_LIST* list) {
    ENGINE_ROUTINE;
    // Read only, as the source records (SEARCH_SRC_OP::mergeSourceOf).
    std::unique_ptr<GEOM_COMP> made;
    // If readSrcShape hands over a shape through made, it is freed on return, so shape must not be
    // used beyond this function.
    GEOM_COMP* shape = op->readSrcShape(&made);
    if (statusFailed()) return;
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    std::int16_t* kinds = nullptr;
    std::int32_t* loops = nullptr;
    float* coords = nullptr;
    if (shape) {
        shape->viewElmtCounts(c1, c2, c3, c4);
        if (statusFailed()) return;
        if (c1 > 0 && c2 > 0 && c3 > 2 && c4 > 2) {
            std::int16_t kind_pos = 0;
            int loop_pos = 0, coord_pos = 0;
            shape->createElmtsData(kind_pos, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
            if (statusFailed()) {
                delete[] kinds;
                delete[] loops;
                delete[] coords;
                return;
            }
        }
    }
    list->addAtEnd(op->viewSrcSlot(), 0, op, c1, c2, c3, c4, kinds, loops, coords);
    // After a failed append the last record would be an older one, so the id is written only on
    // success.
    if (!statusFailed()) list->setEntityIdOfLast(op->viewId());
    delete[] kinds;
    delete[] loops;
    delete[] coords;
}

// A zero or negative length skips the loop and counts as blank; a zero byte ends the text before
// the stated length. The character is unsigned because isspace is undefined for negative values
// other than EOF.
bool isBlank(const std::uint8_t* record) {
    const std::int32_t length = getI32(record + TEXTINFO_LAYOUT::TEXT_LENGTH_OFFSET);
    for (std::int32_t i = 0; i < length; ++i) {
        const unsigned char c = record[TEXTINFO_LAYOUT::TEXT_OFFSET + static_cast<std::size_t>(i)];
        if (c == 0) break;
        if (!std::isspace(c)) return false;
    }
    return true;
}

// The first bevel and column records into one fill op; TRUE when the op is
// a fill the records reach.
void replaceFill(BRED_OP* op, BEVEL_INFO_LIST* bevels, COLUMN_INFO_LIST* columns) {
    // The kind code picks the branch, and a null list switches its fill off; replaceFillInfo uses
    // that to leave bevels or columns alone. Only the first record is read, whatever the list's
    // length.
    if (op->viewKind() == BEVEL_FILL_OP::KIND && bevels) {
        auto* bevel = dynamic_cast<BEVEL_FILL_OP*>(op);
        const BEVEL_INFO* record = bevels->viewFirst();
        if (bevel && record && record->replace) bevel->setLightAngle(degrees(record->light_angle));
    } else if (op->viewKind() == COLUMN_FILL_OP::KIND && columns) {
        auto* column = dynamic_cast<COLUMN_FILL_OP*>(op);
        const COLUMN_INFO* record = columns->viewFirst();
        if (column && record && record->replace)
            column->setAngles(degrees(record->light_angle), degrees(record->column_angle), record->distance);
    }
}


}  // namespace

// The header only forward-declares the list classes, so these deletes must stay where the full
// types are known. Nulling the pointers makes a second call harmless. The flags, the filter and
// text_counter keep their values.
void REPLACE_INFO::deleteLists() noexcept {
    delete texts;
    delete sources;
    delete bevels;
    delete columns;
    delete source_shapes;
    delete lens_infos;
    texts = nullptr;
    sources = nullptr;
    bevels = nullptr;
    columns = nullptr;
    source_shapes = nullptr;
    lens_infos = nullptr;
}

// file serves only for the overlay test and may be null. frame is passed on to the source merge
// alone; lens infos get their frame number later, from getInfoFromSnapshots.
void SEARCH_OP::getInfoFromOpLayerList(PERS_OBJECT_FILE* file, OP_LAYER_LIST* layers, REPLACE_INFO* info,
                                       std::int32_t frame) {
    ENGINE_ROUTINE;
    if (!layers || !info) return;
    const std::uint32_t flags = info->flags;
    bool made_texts = false, made_sources = false, made_bevels = false, made_columns = false,
         made_shapes = false, made_infos = false;
    // With texts alone wanted, the op lists need not be read. The REPLACE_ bits play no part in
    // collecting.
    const bool ops_wanted = (flags & (REPLACE_INFO::SOURCES | REPLACE_INFO::BEVELS | REPLACE_INFO::COLUMNS |
                                      REPLACE_INFO::SOURCE_SHAPES | REPLACE_INFO::LENS_INFOS)) != 0;
    // readTextLens is given the list pointer but no made flag, so the pointer's value before the
    // walk is kept to tell afterwards whether the text list is new.
    const TEXTINFO_LIST* texts_before = info->texts;
    try {
        for (OP_LAYER* layer : layersOf(layers, file ? file->hasOverlay() : FALSE)) {
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
                if (statusFailed()) break;
                if (flags & REPLACE_INFO::TEXTS) {
                    SEARCH_TEXT_OP::readTextLens(lens, &info->texts, LOC_FROM_LAYERS);
                    if (statusFailed()) break;
                }
                if (!ops_wanted) continue;
                for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                    // break leaves one loop at a time, so the lens and layer loops repeat the test
                    // to bring a failure out to the clean-up.
                    if (statusFailed()) break;
                    if (op->isDisabled()) continue;
                    const std::int16_t kind_code = op->viewKind();
                    if (kind_code == LENS_TRANSFORM_EFFECT_OP::KIND) {
                        auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op);
                        if (!transform) continue;
                        const std::int16_t number = transform->viewSrcSlot();
                        // Slot numbers of 0 or less can reach the source merge if passes lets them
                        // through, but they yield neither a source shape nor a lens info.
                        if ((flags & REPLACE_INFO::SOURCES) && SEARCH_SRC_OP::passes(number, info->source_filter))
                            SEARCH_SRC_OP::mergeSourceOf(transform, &info->sources, frame, &made_sources,
                                                         LOC_FROM_LAYERS);
                        if (!statusFailed() && (flags & REPLACE_INFO::SOURCE_SHAPES) && number >= 1 &&
                            ensure(&info->source_shapes, &made_shapes))
                            addSourceShape(transform, info->source_shapes);
                        if (!statusFailed() && (flags & REPLACE_INFO::LENS_INFOS) && number > 0 &&
                            ensure(&info->lens_infos, &made_infos)) {
                            // The box is added once per matching op, so a lens with two enabled
                            // transforms, of sources 1 and 3, yields two records with the same
                            // box.
                            FLOAT_BBOX box;
                            lens->viewFloatBBox(&box);
                            if (!statusFailed())
                                info->lens_infos->addAtEnd(box.top, box.left, box.right, box.bottom, -1, -1, number);
                        }
                    } else if (kind_code == BEVEL_FILL_OP::KIND && (flags & REPLACE_INFO::BEVELS)) {
                        auto* bevel = dynamic_cast<BEVEL_FILL_OP*>(op);
                        if (bevel && ensure(&info->bevels, &made_bevels))
                            info->bevels->addAtEnd(bevel->viewLightAngle(), 0);
                    } else if (kind_code == COLUMN_FILL_OP::KIND && (flags & REPLACE_INFO::COLUMNS)) {
                        auto* column = dynamic_cast<COLUMN_FILL_OP*>(op);
                        if (column && ensure(&info->columns, &made_columns)) {
                            // Truncated and made 0..359 by the fill itself.
                            int light = 0, angle = 0, distance = 0;
                            column->viewAngles(&light, &angle, &distance);
                            info->columns->addAtEnd(degrees(light), degrees(angle), static_cast<std::int16_t>(distance), 0);
                        }
                    }
                }
            }
            if (statusFailed()) break;
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_LAYERS);
    }
    made_texts = !texts_before && info->texts;
    // A list that existed before the call stays, along with whatever this call already appended to
    // it. In a frame walk, lists made during an earlier frame count as existing.
    if (statusFailed()) {
        // Only the lists made in this call go.
        if (made_texts) {
            delete info->texts;
            info->texts = nullptr;
        }
        if (made_sources) {
            delete info->sources;
            info->sources = nullptr;
        }
        if (made_bevels) {
            delete info->bevels;
            info->bevels = nullptr;
        }
        if (made_columns) {
            delete info->columns;
            info->columns = nullptr;
        }
        if (made_shapes) {
            delete info->source_shapes;
            info->source_shapes = nullptr;
        }
        if (made_infos) {
            delete info->lens_infos;
            info->lens_infos = nullptr;
        }
    }
}

// kind is 0 until getInfoFromSnapshots or the caller sets it, and until then this returns without
// collecting or reporting. 1 and 2 are treated alike here.
void SEARCH_OP::getInfoFromCurrentVersion(PERS_OBJECT_FILE* file, REPLACE_INFO* info, std::int32_t frame) {
    ENGINE_ROUTINE;
    if (!file || (kind != 1 && kind != 2)) return;
    PERS_OBJECT* layers = nullptr;
    file->viewCurrentOpLayerList(&layers);
    if (statusFailed()) return;
    getInfoFromOpLayerList(file, dynamic_cast<OP_LAYER_LIST*>(layers), info, frame);
}

void SEARCH_OP::getInfoFromSnapshots(PERS_OBJECT_FILE* file, const char* start, const char* end,
                                     REPLACE_INFO* info, std::int16_t walk_kind, Boolean mark_frames) {
    ENGINE_ROUTINE;
    if (!info) return;
    // Set before the walk because getInfoFromCurrentVersion tests it on each frame; the value
    // remains after the walk.
    kind = walk_kind;
    if (kind != 1 && kind != 2) return;
    LIBRARY_FRAMES::walkFrames(
        file, start, end,
        [&](std::int32_t j) {
            // The count before the frame marks where its own lens infos start. If frame 0 adds 3
            // and frame 1 adds 2, the second turn calls setFrame(3, 2, 2). The list may not exist
            // until a frame creates it, hence the null test.
            const std::int32_t before = info->lens_infos ? info->lens_infos->viewCount() : 0;
            getInfoFromCurrentVersion(file, info, mark_frames ? j : -1);
            if (!statusFailed() && info->lens_infos)
                info->lens_infos->setFrame(before, info->lens_infos->viewCount() - before,
                                           static_cast<std::int16_t>(j + 1));
        },
        LOC_FROM_ANIMATION);
}

void SEARCH_OP::getInfoFromAnimationFile(VL_PATH* path, const char* start, const char* end, REPLACE_INFO* info,
                                         Boolean mark_frames) {
    ENGINE_ROUTINE;
    if (!path || !info) return;
    std::unique_ptr<ANIM_LIBRARY_FILE> file(new (std::nothrow) ANIM_LIBRARY_FILE(path));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_ANIMATION);
        return;
    }
    // Pairs the release with a successful acquire; a failed constructor or acquire skips both the
    // walk and the release.
    bool opened = false;
    if (!statusFailed()) {
        file->acquire(TRUE);
        opened = !statusFailed();
    }
    if (opened) getInfoFromSnapshots(file.get(), start, end, info, 2, mark_frames);
    if (!statusFailed() && info->lens_infos) info->lens_infos->numberBySource();
    const bool failed = statusFailed();
    if (failed) {
        // This also deletes lists the caller brought in, unlike the clean-up in
        // getInfoFromOpLayerList, so pointers to them kept elsewhere become invalid. openLevel
        // then lets the release run apart from the failure already reported.
        info->deleteLists();
        openLevel();
    }
    if (opened) file->release(TRUE);
    if (failed && statusFailed()) clearError();
}

void SEARCH_OP::getInfoFromOpListFile(VL_PATH* path, REPLACE_INFO* info) {
    ENGINE_ROUTINE;
    if (!path || !info) return;
    LIBRARY_FRAMES::walkOpListFile(
        path,
        [&](OP_LIST_FILE* file, OP_LAYER_LIST* layers) {
            // An op-list file has no frames to number, hence -1, and kind is not consulted because
            // the layers are handed over directly.
            getInfoFromOpLayerList(file, layers, info, -1);
            if (!statusFailed() && info->lens_infos) info->lens_infos->numberBySource();
        },
        LOC_FROM_OP_LIST);
}

void SEARCH_OP::replaceFillInfo(OP_LAYER_LIST* layers, Boolean overlay, REPLACE_INFO* info, Boolean rerender) {
    ENGINE_ROUTINE;
    if (!layers || !info) return;
    const bool has_bevels = info->bevels && info->bevels->viewCount() > 0;
    const bool has_columns = info->columns && info->columns->viewCount() > 0;
    if (!has_bevels && !has_columns) return;
    // Without its flag a list is passed on as null, and replaceFill then leaves that kind of fill
    // untouched.
    BEVEL_INFO_LIST* bevels = (info->flags & REPLACE_INFO::REPLACE_BEVELS) ? info->bevels : nullptr;
    COLUMN_INFO_LIST* columns = (info->flags & REPLACE_INFO::REPLACE_COLUMNS) ? info->columns : nullptr;
    PICTURE* picture = nullptr;
    if (rerender && theSession) theSession->viewCurrentPicture(&picture);
    OP_LAYER* current = nullptr;
    if (picture) picture->viewCurrentOpLayer(&current);
    for (OP_LAYER* layer : layersOf(layers, overlay)) {
        LENS* first = nullptr;
        BBOX damage;
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            if (statusFailed()) return;
            if (lens->isDisabled()) continue;
            for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                if (op->isDisabled()) continue;
                replaceFill(op, bevels, columns);
                if (statusFailed()) return;
                if (picture) {
                    // A changed fill may alter the rendered extent, so the lens's boxes are
                    // invalidated before the new one is read.
                    lens->invalidateBoxes();
                    if (!first) first = lens;
                    BBOX rendered;
                    lens->viewRenderedBox(picture, &rendered);
                    if (statusFailed()) return;
                    // The union skips empty boxes, whose coordinates could distort it. In the
                    // order top, left, right, bottom, (10, 10, 50, 40) and (5, 20, 60, 30) give
                    // (5, 10, 60, 40).
                    if (damage.isEmpty()) damage = rendered;
                    else if (!rendered.isEmpty())
                        damage = BBOX(std::min(damage.top, rendered.top), std::min(damage.left, rendered.left),
                                      std::max(damage.right, rendered.right), std::max(damage.bottom, rendered.bottom));
                }
            }
        }
        // One update serves the whole layer: noteGraphicChange takes the joined damage and fills
        // changed and replay, which updateArea then uses.
        if (picture && first && !damage.isEmpty()) {
            BBOX changed, replay;
            picture->noteGraphicChange(first, static_cast<BRED_OP*>(nullptr), damage, &changed, &replay, 0);
            if (!statusFailed()) picture->updateArea(&changed, &replay);
            if (statusFailed()) return;
        }
    }
    if (picture) {
        if (current) picture->setCurrentOpLayer(current, FALSE);
        if (!statusFailed()) picture->refreshRubberBand();
    }
}

void SEARCH_OP::replaceInfoOfLens(LENS* lens, REPLACE_INFO* info) {
    ENGINE_ROUTINE;
    if (!lens || !info) return;
    REGION* region = lens->viewRegion();
    if (info->texts && region && region->isText() && info->text_counter >= 0 &&
        info->text_counter < info->texts->viewCount()) {
        // The counter moves on for a text lens even if its record asks for no replacement, so
        // lenses must come in the order the texts were collected. With 3 records and the counter
        // at 2, this lens takes the third and later text lenses take none.
        const std::uint8_t* record = info->texts->viewRecordAt(info->text_counter++);
        // Blankness is tested before the replace byte, so a blank record disables the lens
        // whatever that byte says. The lens's ops below are still processed.
        if (record && isBlank(record)) {
            lens->setDisabled(TRUE);
        } else if (record && record[TEXTINFO_LAYOUT::REPLACE_OFFSET] == 1) {
            if (auto* composite = dynamic_cast<POLY_GC*>(region->viewShape())) composite->replaceText(record);
            if (statusFailed()) return;
            lens->invalidateBoxes();
        }
    }
    if (!info->sources && !info->bevels && !info->columns) return;
    for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
        if (statusFailed()) return;
        if (op->isDisabled()) continue;
        if (op->viewKind() == LENS_TRANSFORM_EFFECT_OP::KIND && info->sources) {
            auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op);
            if (!transform) continue;
            // The first record whose found slot equals the op's source slot is applied and the
            // search ends; an op without a match stays as it is.
            for (std::size_t i = 0; i < info->sources->viewCount(); ++i) {
                const std::uint8_t* r = info->sources->viewAt(i);
                if (SOURCE_INFO_LIST::viewInt16(r, SOURCE_INFO_LIST::SLOT_FOUND_OFFSET) != transform->viewSrcSlot())
                    continue;
                SOURCE_FIT_RECORD fit;
                fit.uniform_scale = SOURCE_INFO_LIST::viewFloat(r, SOURCE_INFO_LIST::X_SCALE_OFFSET);
                fit.offset_x = SOURCE_INFO_LIST::viewFloat(r, SOURCE_INFO_LIST::X_OFFSET_OFFSET);
                fit.offset_y = SOURCE_INFO_LIST::viewFloat(r, SOURCE_INFO_LIST::Y_OFFSET_OFFSET);
                float o[4], n[4];
                SOURCE_INFO_LIST::viewBox(r, SOURCE_INFO_LIST::FOUND_BOX_OFFSET, o);
                SOURCE_INFO_LIST::viewBox(r, SOURCE_INFO_LIST::WANTED_BOX_OFFSET, n);
                fit.old_box.top = o[0];
                fit.old_box.left = o[1];
                fit.old_box.right = o[2];
                fit.old_box.bottom = o[3];
                fit.new_box.top = n[0];
                fit.new_box.left = n[1];
                fit.new_box.right = n[2];
                fit.new_box.bottom = n[3];
                fit.slot = transform->viewSrcSlot();
                // Only the sign of the wanted slot is passed on: -5 gives -1, while 0 or 4 gives
                // 0. The slot set above is the op's own number.
                fit.flags = SOURCE_INFO_LIST::viewInt16(r, SOURCE_INFO_LIST::SLOT_WANTED_OFFSET) < 0 ? -1 : 0;
                fit.entity_id = SOURCE_INFO_LIST::viewInt32(r, SOURCE_INFO_LIST::OP_ID_OFFSET);
                transform->fitSourceChange(fit);
                break;
            }
        } else {
            // No REPLACE_ flag is tested here, unlike in replaceFillInfo; the record's own replace
            // flag decides. A transform op also lands here when there are no sources, and
            // replaceFill ignores its kind.
            replaceFill(op, info->bevels, info->columns);
        }
    }
}
