// CInterface: the replaceable items of a library handed to a client as
// bytes (GetLibSrcImageInfo, GetLibReplaceInfo).
//
//  1. Source records go out as 60 bytes each (a record of the frame form
//     loses its frame fields), the slot tag at byte 52 the current tag of
//     the slot the record names at byte 48 (1 below number 1).
//  2. GetLibReplaceInfo lays out one section per request bit, in the order
//     of the bits (0 texts, 1 sources, 2 the first bevel, 3 the first
//     column, 4 source shapes, 5 lens infos, 16 the picture size, 17 the
//     colour word 0x00FFFFFF, 18 the in-between counts); the offsets hold
//     the running total after every requested section but the last, one
//     32-bit entry each, (set bits among 0-30) - 1 entries in all.
//  3. A source shape goes out as 24 bytes (slot, value, 0 where the op's
//     address stood, code count, count length, element total, point
//     count), then its codes (16 bits), counts (32 bits) and points (two
//     floats each). No address ever leaves the program.
#include "app/automation/interface.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/source_shape_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/paint/fill_info_lists.h"
#include "engine/text/search_op.h"
#include "engine/text/search_src_op.h"
#include "engine/text/text_info_list.h"

namespace app::automation {

namespace {

enum class LibraryKind { None, Lens, Animation };

LibraryKind libraryKind(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return LibraryKind::None;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "opl" || ext == "kmd") return LibraryKind::Lens;
    if (ext == "pal" || ext == "kmb") return LibraryKind::Animation;
    return LibraryKind::None;
}

void append(std::vector<std::uint8_t>* out, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out->insert(out->end(), p, p + size);
}
void appendInt32(std::vector<std::uint8_t>* out, std::int32_t value) { append(out, &value, 4); }
void appendInt16(std::vector<std::uint8_t>* out, std::int16_t value) { append(out, &value, 2); }

// 1.
void appendSources(const SOURCE_INFO_LIST* list, std::vector<std::uint8_t>* out) {
    for (std::size_t i = 0; list && i < list->viewCount(); ++i) {
        const std::uint8_t* record = list->viewAt(i);
        if (!record) continue;
        const std::size_t at = out->size();
        append(out, record, SOURCE_INFO_LIST::RECORD_SIZE);
        const std::int16_t number = SOURCE_INFO_LIST::viewInt16(record, SOURCE_INFO_LIST::SLOT_FOUND_OFFSET);
        const auto tag = static_cast<std::int16_t>(number < 1 ? 1 : SRC_PICTURE::viewSlotTag(number - 1));
        SOURCE_INFO_LIST::setInt16(out->data() + at, SOURCE_INFO_LIST::TAG_OFFSET, tag);
    }
}

// Bit 0: per record its first 100 bytes with the face name cut to 63
// characters, then the text cut to its stored length in length + 4 bytes.
void appendTexts(TEXTINFO_LIST* list, std::vector<std::uint8_t>* out) {
    for (std::int32_t i = 0; list && i < list->viewCount(); ++i) {
        const std::uint8_t* record = list->viewRecordAt(i);
        if (!record) break;
        const std::size_t at = out->size();
        append(out, record, 100);
        std::uint8_t* copy = out->data() + at;
        const std::size_t name = strnlen(reinterpret_cast<const char*>(copy + 4), 63);
        std::memset(copy + 4 + name, 0, 64 - name);
        std::int32_t length = 0;
        std::memcpy(&length, record + 96, 4);
        length = std::max(length, 0);
        const std::size_t n = static_cast<std::size_t>(length);
        const std::size_t used = strnlen(reinterpret_cast<const char*>(record + 100), n);
        append(out, record + 100, used);
        out->resize(out->size() + (n - used) + 4, 0);
    }
}

// 3.
void appendShapes(SOURCE_SHAPE_INFO_LIST* list, std::vector<std::uint8_t>* out) {
    if (!list) return;
    SOURCE_SHAPE_INFO* record = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&record, &found); found && record; list->viewNext(&record, &found)) {
        const bool arrays = record->codes && record->counts && record->points;
        const std::int32_t codes = arrays ? std::max(record->code_count, 0) : 0;
        const std::int32_t counts = arrays ? std::max(record->count_length, 0) : 0;
        const std::int32_t points = arrays ? std::max(record->point_count, 0) : 0;
        appendInt16(out, record->slot);
        appendInt16(out, record->value);
        appendInt32(out, 0);
        appendInt32(out, codes);
        appendInt32(out, counts);
        appendInt32(out, record->element_total);
        appendInt32(out, points);
        append(out, record->codes, static_cast<std::size_t>(codes) * 2);
        append(out, record->counts, static_cast<std::size_t>(counts) * 4);
        append(out, record->points, static_cast<std::size_t>(points) * 8);
    }
}

void appendLensInfos(const LENS_INFO_LIST* list, std::vector<std::uint8_t>* out) {
    for (std::int32_t i = 0; list && i < list->viewCount(); ++i) {
        const LENS_INFO& info = list->viewAt(i);
        for (float v : {info.top, info.left, info.right, info.bottom}) append(out, &v, 4);
        appendInt16(out, info.group);
        appendInt16(out, info.frame);
        appendInt32(out, info.source);
    }
}

bool foundAny(const REPLACE_INFO& found) {
    return found.texts || found.sources || found.bevels || found.columns || found.source_shapes || found.lens_infos;
}

}  // namespace

std::int32_t CInterface::GetLibSrcImageInfo(const std::string& path, ByteArray* records) {
    records->dims.clear();
    records->bytes.clear();
    if (takeFailureForDisplay()) return 0;
    SEARCH_SRC_OP search;
    SOURCE_INFO_LIST* list = nullptr;
    VL_PATH file_path(path.c_str());
    switch (libraryKind(path)) {
    case LibraryKind::Lens: search.getSrcInfoFromOpListFile(&file_path, &list); break;
    case LibraryKind::Animation: search.getSrcInfoFromAnimationFile(&file_path, nullptr, nullptr, &list, FALSE); break;
    case LibraryKind::None: return 0;
    }
    std::unique_ptr<SOURCE_INFO_LIST> owned(list);
    if (takeFailureForDisplay() || !list || list->viewCount() == 0) return 0;
    appendSources(list, &records->bytes);
    records->dims = {static_cast<std::uint32_t>(records->bytes.size())};
    return static_cast<std::int32_t>(list->viewCount());
}

bool CInterface::GetLibReplaceInfo(const std::string& path, std::int32_t request, ByteArray* offsets,
                                   ByteArray* data) {
    const auto bits = static_cast<std::uint32_t>(request);
    const bool want_size = (bits & 0x10000) != 0, want_colour = (bits & 0x20000) != 0;
    const bool want_counts = (bits & 0x40000) != 0;
    offsets->dims.clear();
    offsets->bytes.clear();
    data->dims.clear();
    data->bytes.clear();
    if (takeFailureForDisplay()) return false;
    REPLACE_INFO found;
    found.flags = bits & 0x3F;
    std::int32_t width = 0, height = 0;
    std::vector<std::int32_t> counts;
    VL_PATH file_path(path.c_str());
    SEARCH_OP search;
    const auto fail = [&] {
        found.deleteLists();
        (void)takeFailureForDisplay();
        offsets->dims.clear();
        offsets->bytes.clear();
        data->dims.clear();
        data->bytes.clear();
        return false;
    };
    switch (libraryKind(path)) {
    case LibraryKind::Animation: {
        if (want_size || want_counts) {
            ANIM_LIBRARY_FILE file(&file_path);
            file.acquire(TRUE);
            if (statusFailed()) return fail();
            if (want_size) file.viewStoredSize(&width, &height);
            if (want_counts && !statusFailed()) counts = file.viewInterFrameNumbers();
            const bool failed = statusFailed();
            if (failed) openLevel();
            file.release(TRUE);
            if (failed) clearError();
            if (statusFailed()) return fail();
        }
        search.getInfoFromAnimationFile(&file_path, nullptr, nullptr, &found, FALSE);
        break;
    }
    case LibraryKind::Lens: {
        if (want_size) {
            OP_LIST_FILE file(&file_path);
            file.openChecked(TRUE);
            if (statusFailed()) return fail();
            BBOX box;
            file.viewBBox(&box);
            width = box.right - box.left + 1;
            height = box.bottom - box.top + 1;
            file.close(TRUE);
            if (statusFailed()) return fail();
        }
        search.getInfoFromOpListFile(&file_path, &found);
        if (!statusFailed() && found.source_shapes) found.source_shapes->deleteDuplications();
        break;
    }
    case LibraryKind::None: break;
    }
    if (statusFailed()) return fail();
    if (!foundAny(found) && !want_size && !want_colour && !want_counts) return true;

    // 2.: the sections in bit order, each closed by its running total.
    std::vector<std::uint8_t>& out = data->bytes;
    std::vector<std::uint32_t> totals;
    const auto section = [&](std::uint32_t bit, const auto& fill) {
        if (!(bits & bit)) return;
        fill();
        totals.push_back(static_cast<std::uint32_t>(out.size()));
    };
    section(0x1, [&] { appendTexts(found.texts, &out); });
    section(0x2, [&] { appendSources(found.sources, &out); });
    section(0x4, [&] {
        if (const BEVEL_INFO* b = found.bevels ? found.bevels->viewFirst() : nullptr) {
            appendInt16(&out, b->light_angle);
            appendInt16(&out, b->replace);
        }
    });
    section(0x8, [&] {
        if (const COLUMN_INFO* c = found.columns ? found.columns->viewFirst() : nullptr) {
            for (std::int16_t v : {c->light_angle, c->column_angle, c->distance, c->replace}) appendInt16(&out, v);
        }
    });
    section(0x10, [&] { appendShapes(found.source_shapes, &out); });
    section(0x20, [&] { appendLensInfos(found.lens_infos, &out); });
    section(0x10000, [&] {
        appendInt32(&out, width);
        appendInt32(&out, height);
    });
    section(0x20000, [&] { appendInt32(&out, 0x00FFFFFF); });
    section(0x40000, [&] {
        for (std::int32_t n : counts) appendInt32(&out, n);
    });
    found.deleteLists();
    data->dims = {static_cast<std::uint32_t>(out.size())};

    const std::int32_t k = std::popcount(bits & 0x7FFFFFFFu) - 1;
    if (k >= 1) {
        offsets->bytes.assign(static_cast<std::size_t>(k) * 4, 0);
        // Every requested section but the last closes with an entry; bits
        // with no section of their own leave their entries 0.
        for (std::size_t i = 0; i + 1 < totals.size() && i < static_cast<std::size_t>(k); ++i)
            std::memcpy(offsets->bytes.data() + i * 4, &totals[i], 4);
        offsets->dims = {static_cast<std::uint32_t>(offsets->bytes.size())};
    }
    return true;
}

}  // namespace app::automation
