// PICTURE: exporting the op layers into an operation-list file and applying
// such a file to the picture.
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/compressed_raster_maker.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Location texts for the error reports below. LOC_EXPORT serves the thumbnail step as well as the
// export itself, and each import overload reports under its own text.
constexpr const char* LOC_EXPORT = "PICTURE::exportOpListFile( VL_PATH *path_name_ptr )";
constexpr const char* LOC_IMPORT_PATH =
    "PICTURE::importOpListFile( VL_PATH *path_name_ptr,float x_scale, float y_scale,float offset, TEXTINFO_LIST* )";
constexpr const char* LOC_IMPORT_RAW =
    "PICTURE::importOpListFile( OP_LIST_FILE  *op_list_file_ptr,float xscale, float y_scale,float offset, u_int, "
    "unsigned char* )";
constexpr const char* LOC_IMPORT =
    "PICTURE::importOpListFile( OP_LIST_FILE  *op_list_file_ptr,float xscale, float y_scale,float offset, "
    "TEXTINFO_LIST* )";

constexpr std::int32_t IMPORT_PROGRESS_KIND = 1;
constexpr std::int32_t THUMBNAIL_SIZE = 128;
// Bit 2, value 4, of a graphic's flags. importGraphic passes over any graphic that carries it.
constexpr std::uint32_t GRAPHIC_NOT_EXPORTED = 1u << 2;

// Does nothing without a session, so the import code can report fractions without testing
// theSession first.
void progress(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}

// A graphic the import made and could not place.
void deleteCopy(GRAPHIC* copy) {
    // A lens goes together with its region, so it needs its own deletion routine; a plain delete
    // serves for other graphics. Call this only before a layer has accepted the copy.
    if (copy->isLens()) deleteLensWithRegion(static_cast<LENS*>(copy));
    else delete copy;
}

// The fields the same-text mode compares.
bool sameText(const TEXT_RECORD& a, const TEXT_RECORD& b) {
    // Matching is exact. Owner, fit and replace are left out, so two texts that differ only in
    // those still count as the same.
    return a.face_name == b.face_name && a.style == b.style && a.angle == b.angle &&
           a.alignment == b.alignment && a.vertical == b.vertical && a.text == b.text;
}

}  // namespace

// ----- Export

void PICTURE::exportOpListFile(VL_PATH* path_name_ptr) {
    // Each step runs only while no earlier one has failed, and the two flags created and open
    // record how much must be undone. The thumbnail goes in before commit so that it is part of
    // what is written.
    ENGINE_ROUTINE;
    if (!path_name_ptr || !root_) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    OP_LAYER_LIST* layers = nullptr;
    root_->viewCurrentOpLayerList(&layers);
    // The file is written uncompressed and enveloped once it is whole.
    VL_PATH plain(*path_name_ptr);
    // The mode is changed on a copy because the caller's path must keep its own: it is read again
    // after the file is closed to decide on compression.
    plain.setCompressionMode(0);
    std::unique_ptr<OP_LIST_FILE> file(new (std::nothrow) OP_LIST_FILE(&plain));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPORT);
        return;
    }
    if (statusFailed()) return;
    file->setBoxPicture(this);
    file->create();
    // From here the file on disk is this export's own.
    const bool created = !statusFailed();
    // Two flags are needed because the file can be closed and still have to go. If compression
    // fails after a good close, open is false and created is true: the file is not closed again
    // but is removed. If create itself failed, both are false and whatever lies at that path is
    // left alone.
    bool open = created;
    if (!statusFailed()) file->setGroupList(groups_);
    if (!statusFailed()) file->setOpLayerList(layers);
    if (!statusFailed()) makeExportThumbnail(file.get());
    if (!statusFailed() && hasOverlayLayer()) file->setOverlay(TRUE);
    if (!statusFailed()) file->commit();
    if (!statusFailed()) {
        file->close(FALSE);
        open = false;
    }
    // Packing waits until the file is closed, since it works on the path and not on the open file
    // object. Modes other than 2 leave the plain file as the result.
    if (!statusFailed() && path_name_ptr->viewCompressionMode() == 2) {
        VL_PATH packed(*path_name_ptr);
        OS_FILE::compressbyLZ77(&packed);
    }
    if (!statusFailed()) return;
    // A failed export takes away only the file it made.
    openLevel();
    // Closing comes before removal, and the file object goes last because remove is called on it.
    // Errors raised by these steps are cleared one by one, so that one failing step does not stop
    // the next and the export's first failure is the one that counts.
    if (open) file->close(FALSE);
    clearError();
    if (created) file->remove();
    clearError();
    file.reset();
    clearError();
}

// Renders the area of the op layers and of the file, clipped to the current pixel store, into a
// raster of at most the thumbnail size and hands it to the file's root. Having no store or an
// empty clipped box is not an error: the export goes on without a thumbnail.
void PICTURE::makeExportThumbnail(OP_LIST_FILE* file) {
    ENGINE_ROUTINE;
    BBOX box;
    viewOpLayersBBox(&box);
    if (statusFailed()) return;
    BBOX file_box;
    file->viewBBox(&file_box);
    OP_LIST_FILE::addBox(box, file_box);
    PIX_STORE* store = nullptr;
    viewCurrPixStore(&store);
    if (!store) return;
    BBOX store_box;
    store->viewBBox(&store_box);
    // Only pixels the store holds can be sampled. A layer box that reaches past the store is cut
    // back, and one wholly outside it ends up empty.
    box = box.clippedTo(store_box);
    if (box.isEmpty()) return;
    PIX_STORE* thumbnail = newCompressedRaster(LOC_EXPORT);
    if (!thumbnail) return;
    thumbnail->createThumbnailFrom(store, box, THUMBNAIL_SIZE, THUMBNAIL_SIZE, FALSE);
    if (!statusFailed()) thumbnail->commit();
    // This is the root of the file being written, not the picture's own root_, so the picture's
    // thumbnail stays as it is.
    PICTURE_ROOT* root = statusFailed() ? nullptr : file->viewPictureRoot();
    if (!root) {
        if (!statusFailed()) reportInvalidInvocation(LOC_EXPORT);
        openLevel();
        // Until setThumbNail the raster belongs to this function, so every failure after its
        // creation must release its data and then the object.
        thumbnail->freeData();
        clearError();
        delete thumbnail;
        return;
    }
    // The old thumbnail is deleted first because the root's pointer to it is about to be replaced;
    // deleting a null pointer is harmless.
    delete root->viewThumbNail();
    root->setThumbNail(thumbnail);
}

// ----- Import

struct PICTURE::OP_LIST_IMPORT {
    OP_LIST_PLACEMENT placement;
    TEXT_RECORD_LIST* texts = nullptr;
    SOURCE_INFO_LIST* sources = nullptr;
    Boolean want_box = FALSE;
    FLOAT_BBOX* box_out = nullptr;
    bool suspended = false;
    OP_RASTER_MGR* mgr = nullptr;
    GRAPHIC* first_copy = nullptr;       // of the whole import
    GRAPHIC* first_layer_copy = nullptr;  // of the layer being imported
    // Next text record to use. It is not reset between layers, so the records follow the text
    // lenses through the whole file.
    std::size_t text_index = 0;
    // Used in same-text mode only: tells whether reference has been filled yet.
    bool have_reference = false;
    TEXT_RECORD reference;
    OP_LIST_REPLACEMENTS replacements;
    // The file's groups with members and their counterparts here, looked up
    // by the file's group (the first counterpart made for it).
    std::unordered_map<const GRAPHIC*, GROUP*> groups;
    // Progress within the current layer: step out of steps done, mapped onto the range from 0.2 up
    // to span.
    std::size_t step = 0;
    std::size_t steps = 0;
    float span = 0.0f;
};

void PICTURE::importOpListFile(VL_PATH* path_name_ptr, OP_LIST_PLACEMENT* placement, TEXT_RECORD_LIST* texts,
                               SOURCE_INFO_LIST* sources) {
    ENGINE_ROUTINE;
    if (!path_name_ptr) {
        reportInvalidInvocation(LOC_IMPORT_PATH);
        return;
    }
    std::unique_ptr<OP_LIST_FILE> file(new (std::nothrow) OP_LIST_FILE(path_name_ptr));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT_PATH);
        return;
    }
    // No box is asked for on this route, so the import never enters suspended mode and each layer
    // updates the display area itself.
    if (!statusFailed()) importOpListFile(file.get(), placement, texts, sources, FALSE, nullptr);
    // The file object is destroyed on a fresh level when the import has failed, so errors from its
    // destruction are dropped and do not replace the import's own.
    if (statusFailed()) openLevel();
    file.reset();
    if (statusFailed()) clearError();
}

void PICTURE::importOpListFile(OP_LIST_FILE* op_list_file_ptr, OP_LIST_PLACEMENT* placement,
                               std::uint32_t text_count, unsigned char* text_records, std::size_t text_area_length,
                               std::uint32_t source_count, unsigned char* source_records,
                               std::size_t source_area_length, Boolean want_box, FLOAT_BBOX* box_out) {
    ENGINE_ROUTINE;
    // Both areas are checked before anything is imported; the lists only
    // view the caller's bytes.
    TEXT_RECORD_LIST texts;
    SOURCE_INFO_LIST sources;
    // A zero count or a null area means that kind of replacement was not asked for. The import
    // then gets a null list and skips it.
    const bool with_texts = text_count != 0 && text_records;
    const bool with_sources = source_count != 0 && source_records;
    if (with_texts) viewPackedTextRecords(text_records, text_area_length, text_count, &texts, LOC_IMPORT_RAW);
    if (!statusFailed() && with_sources)
        viewPackedSourceRecords(source_records, source_area_length, source_count, &sources, LOC_IMPORT_RAW);
    if (!statusFailed())
        importOpListFile(op_list_file_ptr, placement, with_texts ? &texts : nullptr,
                         with_sources ? &sources : nullptr, want_box, box_out);
    // The entries refer to bytes the caller owns, so both lists are emptied here on success and on
    // failure alike.
    texts.removeAll();
    sources.removeAll();
}

// Brings the file's groups, layers and graphics into this picture. Groups come first because lens
// copies join their counterparts while layers are read, and missing layers are added before the
// loop that pairs layers by index. After the loop the cleanup runs whether or not the import
// succeeded.
void PICTURE::importOpListFile(OP_LIST_FILE* op_list_file_ptr, OP_LIST_PLACEMENT* placement,
                               TEXT_RECORD_LIST* texts, SOURCE_INFO_LIST* sources, Boolean want_box,
                               FLOAT_BBOX* box_out) {
    ENGINE_ROUTINE;
    if (!op_list_file_ptr || !root_) {
        reportInvalidInvocation(LOC_IMPORT);
        return;
    }
    OP_LIST_IMPORT run;
    if (placement) run.placement = *placement;
    run.texts = texts;
    run.sources = sources;
    run.want_box = want_box;
    run.box_out = box_out;
    // Suspension needs both the request and a place to put the box; with only one of them the
    // import updates the display as usual.
    run.suspended = want_box && box_out;
    // 1. Suspended mode.
    if (run.suspended) suspendUpdate();
    if (statusFailed()) return;
    // 2. The text, the picture's box and layers; the file opened.
    const char* text = SESSION::viewString(STR_IMPORT_IMAGE);
    if (!text) text = "";
    BBOX picture_box;
    viewBBox(&picture_box);
    // No return statement lies between here and the reset to 0 at the end. Keep it so: an early
    // return would leave the state set and skip the cleanup.
    import_state_ = 2;
    bool file_open = false;
    bool progress_display = false;
    bool progress_begun = false;
    viewOpRasterMgr(&run.mgr);
    if (!run.mgr) reportInvalidInvocation(LOC_IMPORT);
    if (!statusFailed()) op_list_file_ptr->openChecked(TRUE);
    // Remembered apart from the status, because a later failure must still close the file while a
    // failed open must not.
    file_open = !statusFailed();
    // 3. The replacements of the 3D settings.
    if (run.placement.replace_bevels) {
        run.replacements.flags |= OP_LIST_REPLACEMENTS::BEVEL_FLAG;
        run.replacements.bevel_value = run.placement.bevel_value;
    }
    if (run.placement.replace_columns) {
        run.replacements.flags |= OP_LIST_REPLACEMENTS::COLUMN_FLAG;
        run.replacements.column_values[0] = run.placement.column_value_1;
        run.replacements.column_values[1] = run.placement.column_value_2;
        run.replacements.column_values[2] = run.placement.column_value_3;
    }
    // 4. The sources' placement: the inverse of the import's.
    if (!statusFailed() && sources && !sources->isEmpty()) {
        // For example, an x scale of 2 with an offset of 10 gives the sources 0.5 and -10. A scale
        // of zero or below falls back to 1, which also avoids a division by zero. The values are
        // written into the caller's list.
        const float xs = run.placement.x_scale > 0.0f ? 1.0f / run.placement.x_scale : 1.0f;
        const float ys = run.placement.y_scale > 0.0f ? 1.0f / run.placement.y_scale : 1.0f;
        sources->setPlacementOfAll(xs, ys, -static_cast<float>(run.placement.x_offset),
                                   -static_cast<float>(run.placement.y_offset));
    }
    // The whole import is one undo step: no level begins within it (the
    // caller soft-commits before it, as before any editing operation).
    // 5. The groups that have members.
    GROUP_LIST* file_groups = nullptr;
    if (!statusFailed()) op_list_file_ptr->viewRootList(&file_groups);
    for (GROUP* group : listEntries<GROUP>(file_groups)) {
        if (statusFailed()) break;
        GRAPHIC_LIST* members = group->viewMemberList();
        // An empty group gets no counterpart and so no entry in run.groups; the lookup in
        // importGraphic allows for that.
        if (!members || members->viewCount() == 0) continue;
        GROUP* counterpart = newDetachedObject<GROUP>(LOC_IMPORT, group);
        if (!counterpart) break;
        appendGroup(counterpart);
        if (statusFailed()) {
            // The counterpart is still this function's own until appendGroup succeeds. After that
            // the picture holds it, so a failed map insertion below does not delete it.
            delete counterpart;
            break;
        }
        try {
            run.groups.emplace(group, counterpart);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT);
        }
    }
    // 6. Layers up to the file's count.
    OP_LAYER_LIST* file_list = nullptr;
    if (!statusFailed()) op_list_file_ptr->viewCurrentLayers(&file_list);
    const std::vector<OP_LAYER*> file_layers = listEntries<OP_LAYER>(file_list);
    std::vector<OP_LAYER*> layers;
    if (!statusFailed()) layers = currentOpLayers();
    // With one layer here and three in the file, the first pass adds a layer of the pixel type of
    // file layer 1 and the second one of file layer 2, counting from 0. Layers the picture has
    // beyond the file's count are left alone.
    while (!statusFailed() && layers.size() < file_layers.size()) {
        OP_LAYER* added = nullptr;
        addOpLayer(&added, file_layers[layers.size()]->viewPixelType(), nullptr, &picture_box);
        if (statusFailed()) break;
        layers = currentOpLayers();
        if (!added) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT);
    }
    // 7. Every layer.
    if (!statusFailed() && theSession) {
        theSession->beginProgressDisplay(IMPORT_PROGRESS_KIND, text);
        // Display and progress level are tracked separately, since the second can fail after the
        // first began. Each is ended below only if it began, in reverse order.
        progress_display = !statusFailed();
        if (progress_display) theSession->progressBegin();
        progress_begun = progress_display && !statusFailed();
    }
    OP_LAYER* last = nullptr;
    for (std::size_t j = 0; j < file_layers.size() && !statusFailed(); ++j) {
        // The index into layers is in range because the loop above stops short of the file's count
        // only on failure, and this loop does not run then.
        importLayer(run, file_layers[j], layers[j], j, file_layers.size());
        last = layers[j];
    }
    // 8. The last layer current, the display told.
    if (!statusFailed()) {
        progress(0.99f);
        if (last) setCurrentOpLayer(last, TRUE);
    }
    if (!statusFailed()) refreshRubberBand();
    if (!statusFailed() && theSession) theSession->noteSelectionChange(TRUE);
    // From here every step runs; the first failure stays.
    bool failed = statusFailed();
    CLEANUP_STEPS steps;
    steps.after();
    if (progress_begun) theSession->progressEnd();
    failed = failed || statusFailed();
    steps.after();
    if (progress_display) theSession->endProgressDisplay();
    failed = failed || statusFailed();
    steps.after();
    // The application is told only about an import that succeeded, and only after the progress
    // display has ended.
    if (!failed && theSession) theSession->notifyApp();
    // 9. Suspended mode ends without a re-render.
    if (run.suspended) {
        // The flags are reset directly, which drops the changes gathered while suspended. On
        // success the lens list, the lens shapes of the rubber band and the current layer's
        // changed box are cleared too, so that nothing left from the import asks for a render
        // later.
        updates_suspended_ = FALSE;
        changed_while_suspended_ = FALSE;
        if (!failed) {
            if (LENS_LIST* listed = root_->viewLensList()) listed->removeAll();
            failed = failed || statusFailed();
            steps.after();
            rband_layer_.removeAllShapes(RBAND_KIND_LENS);
            if (current_layer_) current_layer_->clearChangedBBox();
        }
    }
    // 10. The file closed.
    if (file_open) op_list_file_ptr->close(TRUE);
    steps.after();
    if (theSession) theSession->updateCursors();
    steps.after();
    import_state_ = 0;
}

// Copies the graphics of one file layer into its counterpart, gathering their boxes in layer_box,
// then writes the tree, replaces settings and notes one change for the whole layer instead of one
// per graphic.
void PICTURE::importLayer(OP_LIST_IMPORT& run, OP_LAYER* from, OP_LAYER* into, std::size_t j, std::size_t n) {
    ENGINE_ROUTINE;
    // Reported before the nested level begins, so it counts in the outer range: layer j = 1 of n =
    // 3 gives 2 * 0.3 / 3 = 0.2.
    progress(static_cast<float>(j + 1) * 0.3f / static_cast<float>(n));
    bool begun = false;
    if (theSession) {
        theSession->progressBegin();
        begun = !statusFailed();
    }
    progress(0.015f);
    if (!statusFailed()) setCurrentOpLayer(into, FALSE);
    progress(0.02f);
    BBOX layer_box;
    const std::vector<GRAPHIC*> graphics = statusFailed() ? std::vector<GRAPHIC*>() : listEntries<GRAPHIC>(from->viewGraphicList());
    run.step = 0;
    // With texts each imported graphic counts twice, once at the end of importGraphic and once in
    // the loop here. For 4 graphics that makes 8 steps, and after the first the fraction is 0.2 +
    // 2 / 8 * 0.3 = 0.275.
    run.steps = run.texts ? 2 * graphics.size() : graphics.size();
    run.span = graphics.empty() ? 0.95f : run.texts ? 0.5f : 0.4f;
    run.first_layer_copy = nullptr;
    for (GRAPHIC* graphic : graphics) {
        if (statusFailed()) break;
        importGraphic(run, graphic, into, layer_box);
        ++run.step;
        if (!statusFailed() && run.steps > 0)
            progress(0.2f + static_cast<float>(run.step) / static_cast<float>(run.steps) * (run.span - 0.2f));
    }
    // What the picture holds is written once per layer.
    if (!statusFailed() && has_file_) writeTree();
    if (!statusFailed() && run.replacements.flags != 0 && op_list_services_) {
        OP_LAYER_LIST* layers = nullptr;
        root_->viewCurrentOpLayerList(&layers);
        op_list_services_->replaceSettings(this, layers, run.replacements, hasOverlayLayer());
    }
    if (!statusFailed() && run.first_layer_copy) {
        BBOX changed, replay;
        // The first copy stands for the layer's whole change, with layer_box as its extent. It is
        // null when no graphic was added, and then there is nothing to update.
        noteGraphicChange(run.first_layer_copy, static_cast<BRED_OP*>(nullptr), layer_box, &changed, &replay, 0);
        progress(0.95f);
        if (!statusFailed()) {
            // While updates are suspended the area is only noted as pending; otherwise it is
            // redrawn at once.
            if (updates_suspended_) addToLayerPendingBBox(changed);
            else updateArea(&changed, &replay);
        }
    }
    if (begun) {
        // The nested progress level must end even after a failure. Ending it on a fresh level
        // keeps the layer's error from being lost or replaced.
        if (statusFailed()) openLevel();
        theSession->progressEnd();
        if (statusFailed()) clearError();
    }
    if (!statusFailed() && run.box_out) {
        run.box_out->left = static_cast<float>(layer_box.left);
        run.box_out->top = static_cast<float>(layer_box.top);
        run.box_out->right = static_cast<float>(layer_box.right);
        run.box_out->bottom = static_cast<float>(layer_box.bottom);
    }
}

// Duplicates one graphic, transforms it, appends it to the layer and applies group, text and
// source replacements. Up to appendGraphic a failure must delete the copy; afterwards the layer
// holds it and a failure just returns.
void PICTURE::importGraphic(OP_LIST_IMPORT& run, GRAPHIC* graphic, OP_LAYER* into, BBOX& layer_box) {
    ENGINE_ROUTINE;
    if (graphic->viewFlags() & GRAPHIC_NOT_EXPORTED) return;
    // Groups were recreated before the layers were read, and layers are paired by the caller, so
    // neither is copied as a graphic.
    if (graphic->isGroup() || graphic->isOpLayer()) return;
    GRAPHIC* copy = nullptr;
    Boolean is_new = FALSE;
    graphic->duplicate(run.mgr, &copy, &is_new);
    // A null copy without an error skips the graphic and lets the import go on.
    if (statusFailed() || !copy) return;
    // This test decides on the whole transform: when it says unscaled, the offsets, angle and
    // flips in the record are not applied either.
    if (!run.placement.isUnscaled()) {
        GRAPHIC::TRANSFORM_RECORD t;
        t.dx = run.placement.x_offset;
        t.dy = run.placement.y_offset;
        t.x_factor = run.placement.x_scale;
        t.y_factor = run.placement.y_scale;
        t.angle = run.placement.angle;
        t.flip_horizontal = run.placement.flip_horizontal;
        t.flip_vertical = run.placement.flip_vertical;
        t.source_dx = run.placement.x_source_offset;
        t.source_dy = run.placement.y_source_offset;
        copy->transformBy(run.mgr, t, FLOAT_POINT{0.0f, 0.0f});
        if (statusFailed()) {
            openLevel();
            deleteCopy(copy);
            clearError();
            return;
        }
    }
    // The copy starts without a group of its own. Only a lens whose group has an entry in
    // run.groups joins one further down.
    copy->clearGroup();
    into->appendGraphic(copy);
    if (statusFailed()) {
        openLevel();
        deleteCopy(copy);
        clearError();
        return;
    }
    if (!has_file_) keepGiven(copy, LOC_IMPORT);
    if (statusFailed()) return;
    if (!run.first_copy) run.first_copy = copy;
    if (!run.first_layer_copy) run.first_layer_copy = copy;
    if (copy->isLens()) {
        // The copy joins the counterpart of the graphic's group.
        if (GRAPHIC* group = graphic->viewGroup(); group && group->isGroup()) {
            if (const auto found = run.groups.find(group); found != run.groups.end()) found->second->addMember(copy);
        }
        if (!statusFailed()) replaceImportedText(run, static_cast<LENS*>(graphic), static_cast<LENS*>(copy));
        if (statusFailed()) return;
    }
    // Must follow the text replacement: new text can change a lens's extent, and layer_box has to
    // take in the box as it is now.
    copy->invalidateBoxes();
    BBOX rendered;
    copy->viewRenderedBox(this, &rendered);
    if (statusFailed()) return;
    OP_LIST_FILE::addBox(layer_box, rendered);
    // The region can differ from the rendered box, so a caller who wants the box gets both taken
    // into account.
    if (run.want_box && copy->isLens()) {
        BBOX region_box;
        static_cast<LENS*>(copy)->viewRegionBBox(&region_box);
        OP_LIST_FILE::addBox(layer_box, region_box);
    }
    if (run.sources && op_list_services_) op_list_services_->replaceSources(this, copy, run.sources);
    if (run.texts && !statusFailed()) {
        ++run.step;
        progress(0.2f + static_cast<float>(run.step) / static_cast<float>(run.steps) * (run.span - 0.2f));
    }
}

// Gives the lens copy its replacement text, if it has one. The file's own lens is examined to tell
// whether it holds text; the copy is the one changed. Once the records run out, further lenses
// keep the text they came with.
void PICTURE::replaceImportedText(OP_LIST_IMPORT& run, LENS* source, LENS* copy) {
    ENGINE_ROUTINE;
    TEXT_RECORD_LIST* texts = run.texts;
    if (!texts || !op_list_services_ || run.text_index >= texts->viewCount()) return;
    TEXT_RECORD current;
    // A lens without text returns here before the index moves, so it uses up no record.
    if (!op_list_services_->viewTextLens(source, &current) || statusFailed()) return;
    const std::uint8_t* record = texts->viewAt(run.text_index);
    const bool available = record[TEXT_RECORD::REPLACE_OFFSET] != 0 && !copy->isDisabled();
    // In this mode text_index is never advanced, so record 0 serves every matching lens. A
    // disabled copy is passed over before the reference is set and so cannot become the reference.
    if (run.placement.sameTextMode()) {
        if (!available) return;
        if (!run.have_reference) {
            // The first lens met fixes the reference the later ones match.
            run.reference = current;
            run.reference.owner = -1;
            if (run.reference.face_name.size() > TEXT_RECORD::FACE_NAME_SIZE - 1)
                run.reference.face_name.resize(TEXT_RECORD::FACE_NAME_SIZE - 1);
            run.reference.fit = 1;
            run.reference.replace = 0;
            run.have_reference = true;
        } else if (!sameText(run.reference, current)) {
            return;
        }
        op_list_services_->applyText(this, copy, record);
        return;
    }
    // One record per text lens met, replaced or not.
    ++run.text_index;
    if (available) op_list_services_->applyText(this, copy, record);
}
