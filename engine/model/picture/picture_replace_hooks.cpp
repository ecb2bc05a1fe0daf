// PICTURE: the text-replacement record and the two snapshot-shift hooks that
// fill in texts and source images while an animation import visits its new
// snapshots.
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/source_info_list.h"

namespace {

// Fills texts and source images into a picture's lenses and graphics each time a hook is called
// for it. setTextReplaceInfo records how many lenses each op layer has at that moment, and the
// text hook later changes only lenses added beyond those counts, keeping its place in the text
// list from one call to the next. Without such a record it falls back to a plain list applied from
// the first lens on. The replacing itself is done by op_list_services_, and nothing happens while
// that is null.
constexpr const char* LOC_SET_INFO = "PICTURE::setTextReplaceInfo ( )";

// Shared by all pictures and not owned here: the setter only stores the pointer, so the services
// must live as long as anyone may fetch them.
OP_LIST_SERVICES* default_op_list_services = nullptr;

}  // namespace

void PICTURE::setDefaultOpListServices(OP_LIST_SERVICES* services) noexcept { default_op_list_services = services; }

OP_LIST_SERVICES* PICTURE::viewDefaultOpListServices() noexcept { return default_op_list_services; }

void PICTURE::setTextReplaceInfo(std::int32_t text_index, TEXT_RECORD_LIST* texts, std::uint8_t flag) {
    ENGINE_ROUTINE;
    // With a record in place, only the index, texts and flag change. The layer ids and lens counts
    // stay those of the first call, so deleteTextReplaceInfo has to come first if they are to be
    // taken afresh.
    if (text_replace_) {
        text_replace_->text_index = text_index;
        text_replace_->texts = texts;
        text_replace_->flag = flag;
        return;
    }
    // Built aside and handed over at the end, so a failure on the way leaves the picture without a
    // record instead of with half of one.
    std::unique_ptr<TEXT_REPLACE_INFO> info(new (std::nothrow) TEXT_REPLACE_INFO);
    if (!info) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_INFO);
        return;
    }
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    try {
        info->layer_ids.reserve(layers.size());
        info->lens_counts.reserve(layers.size());
        // The two vectors run in parallel: entry i of both belongs to the same layer, and a layer
        // without a lens list counts as 0.
        for (OP_LAYER* layer : layers) {
            LENS_LIST* lenses = layer->viewLensList();
            info->layer_ids.push_back(layer->viewId());
            info->lens_counts.push_back(lenses ? lenses->viewCount() : 0);
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_INFO);
        return;
    }
    info->layer_count = static_cast<std::int32_t>(layers.size());
    info->text_index = text_index;
    // Only the pointer is kept, so the list must outlive the record.
    info->texts = texts;
    info->flag = flag;
    text_replace_ = std::move(info);
}

void PICTURE::deleteTextReplaceInfo() noexcept { text_replace_.reset(); }

// Without a record the answer is 0, the same as for a record at its first text.
void PICTURE::viewTextReplaceIndex(std::int32_t* out) const noexcept {
    *out = text_replace_ ? text_replace_->text_index : 0;
}

// The arrays belong to the record and become invalid once deleteTextReplaceInfo drops it.
void PICTURE::viewTextReplaceLayers(std::int32_t* count, const std::int32_t** ids,
                                    const std::int32_t** lens_counts) const noexcept {
    *count = text_replace_ ? text_replace_->layer_count : 0;
    *ids = text_replace_ && !text_replace_->layer_ids.empty() ? text_replace_->layer_ids.data() : nullptr;
    *lens_counts =
        text_replace_ && !text_replace_->lens_counts.empty() ? text_replace_->lens_counts.data() : nullptr;
}

void PICTURE::replaceTextsHook(PICTURE* picture, std::int32_t) {
    ENGINE_ROUTINE;
    if (!picture) return;
    TEXT_REPLACE_INFO* info = picture->text_replace_.get();
    // A record with texts takes precedence; the fallback list is then not looked at, even if no
    // lens was changed.
    if (info && info->texts) {
        std::int32_t index = info->text_index;
        picture->replaceTextsByLayer(*info, &index);
        // The record may have gone with a failure's clean-up: read it again.
        if (picture->text_replace_) picture->text_replace_->text_index = index;
        return;
    }
    if (picture->fallback_texts_) picture->replaceTextsFromList(picture->fallback_texts_);
}

void PICTURE::replaceSourcesHook(PICTURE* picture, std::int32_t) {
    ENGINE_ROUTINE;
    if (!picture || !picture->source_replace_list_) return;
    picture->replaceSourcesThroughout(picture->source_replace_list_);
}

void PICTURE::replaceTextsByLayer(const TEXT_REPLACE_INFO& info, std::int32_t* index) {
    ENGINE_ROUTINE;
    if (!op_list_services_ || !info.texts || *index < 0) return;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    for (std::int32_t i = 0; i < info.layer_count && !statusFailed(); ++i) {
        // The layer the record names, found by its entity id.
        OP_LAYER* layer = nullptr;
        // Matching by id still finds the layer if its position has changed. A recorded layer that
        // no longer exists is skipped.
        for (OP_LAYER* candidate : layers)
            if (candidate->viewId() == info.layer_ids[static_cast<std::size_t>(i)]) layer = candidate;
        if (!layer) continue;
        const std::vector<LENS*> lenses = listEntries<LENS>(layer->viewLensList());
        // Lenses present when the record was made are passed over. With a recorded count of 3 and
        // 5 lenses now, only positions 3 and 4 are visited; a negative count is treated as 0.
        const std::size_t own = static_cast<std::size_t>(std::max(0, info.lens_counts[static_cast<std::size_t>(i)]));
        for (std::size_t k = own; k < lenses.size() && !statusFailed(); ++k) {
            if (static_cast<std::size_t>(*index) >= info.texts->viewCount()) return;
            TEXT_RECORD current;
            // A lens that yields no text record is skipped without using up an entry of the list.
            if (!op_list_services_->viewTextLens(lenses[k], &current) || statusFailed()) continue;
            const std::uint8_t* record = info.texts->viewAt(static_cast<std::size_t>(*index));
            // Counted even when the record's replace byte is 0, so that later text lenses stay in
            // step with their records.
            ++*index;
            if (record[TEXT_RECORD::REPLACE_OFFSET] != 0) op_list_services_->applyText(this, lenses[k], record);
        }
    }
}

void PICTURE::replaceTextsFromList(TEXT_RECORD_LIST* texts) {
    ENGINE_ROUTINE;
    if (!op_list_services_ || !texts) return;
    // Unlike the record's index, this one starts at 0 on each call, and all lenses of all layers
    // are visited, not just the added ones.
    std::size_t index = 0;
    for (OP_LAYER* layer : currentOpLayers()) {
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            if (statusFailed() || index >= texts->viewCount()) return;
            TEXT_RECORD current;
            if (!op_list_services_->viewTextLens(lens, &current) || statusFailed()) continue;
            const std::uint8_t* record = texts->viewAt(index++);
            if (record[TEXT_RECORD::REPLACE_OFFSET] != 0) op_list_services_->applyText(this, lens, record);
        }
    }
}

void PICTURE::replaceSourcesThroughout(SOURCE_INFO_LIST* sources) {
    ENGINE_ROUTINE;
    if (!op_list_services_ || !sources || sources->isEmpty()) return;
    for (OP_LAYER* layer : currentOpLayers())
        for (GRAPHIC* graphic : listEntries<GRAPHIC>(layer->viewGraphicList())) {
            // Tested before each graphic, so the first failure ends the walk through all layers.
            if (statusFailed()) return;
            op_list_services_->replaceSources(this, graphic, sources);
        }
}
