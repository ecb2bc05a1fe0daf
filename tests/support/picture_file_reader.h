// A picture file read back through its layers, as a later opener would read
// it and without a PICTURE: the object store (sub-file 3) opened and its root
// found (class 2, with its size and its snapshot list), then the full store
// (sub-file 1, a native raster file) opened and a box of its pixels read.
// Header only, so that the fuzz targets share it with the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

struct PICTURE_FILE_CONTENT {
    bool root_found = false;
    std::int16_t width = 0, height = 0;  // as the root keeps them
    std::int32_t snapshots = -1;         // records in the snapshot list
    bool current_snapshot = false;       // one of them is "Current"
    Otype pixel_type = 0;                // the full store's
    BBOX store_box;                      // the full store's box
    std::vector<std::uint8_t> pixels;    // the box read, as ARGB, rows from the top

    bool operator==(const PICTURE_FILE_CONTENT&) const = default;
};

// Reads the file at path; box: the pixels to read from the full store
// (clipped to it; null: the whole store). A failure is left on the status
// stack, with what was read before it.
inline PICTURE_FILE_CONTENT readPictureFile(const std::string& path, const BBOX* box = nullptr) {
    ENGINE_ROUTINE;
    PICTURE_FILE_CONTENT out;
    VL_PATH file_path(path.c_str());
    {
        PERS_OBJECT_FILE objects(&file_path);
        if (statusFailed()) return out;
        std::int32_t records[PERS_RECORD_ID_TABLE_SIZE];
        for (std::int32_t i = 0; i < PERS_RECORD_ID_TABLE_SIZE; ++i) records[i] = i + 1;
        objects.setRecordIdTable(PERS_RECORD_ID_TABLE_SIZE, records);
        objects.viewStore()->viewContainer()->setFileId(PICTURE_OBJECT_STORE_ID);
        objects.open(TRUE);
        if (statusFailed()) return out;
        PERS_OBJECT* object = nullptr;
        objects.viewRoot(&object);
        auto* root = statusFailed() ? nullptr : dynamic_cast<PICTURE_ROOT*>(object);
        if (root) {
            out.root_found = true;
            root->viewSize(&out.width, &out.height);
            if (SNAPSHOT_LIST* list = root->viewSnapshotList()) {
                out.snapshots = list->viewCount();
                SNAPSHOT* current = nullptr;
                list->find("Current", &current);
                out.current_snapshot = current != nullptr;
            }
        }
        // The close comes after a failure too; the failure stays.
        if (statusFailed()) openLevel();
        objects.close(TRUE);
        if (statusFailed() || !root) return out;
    }
    VL_RASTER_FILE full(&file_path);
    if (statusFailed()) return out;
    full.setFileId(PICTURE_FULL_STORE_ID);
    full.open(TRUE);
    if (statusFailed()) return out;
    out.pixel_type = full.pixelType();
    full.viewBBox(&out.store_box);
    BBOX wanted = box ? *box : out.store_box;
    wanted.top = std::max(wanted.top, out.store_box.top);
    wanted.left = std::max(wanted.left, out.store_box.left);
    wanted.right = std::min(wanted.right, out.store_box.right);
    wanted.bottom = std::min(wanted.bottom, out.store_box.bottom);
    if (wanted.right >= wanted.left && wanted.bottom >= wanted.top) {
        out.pixels.resize(static_cast<std::size_t>(wanted.viewWidth()) *
                          static_cast<std::size_t>(wanted.viewHeight()) * pixBytesPerPixel[RGBA8]);
        full.copyToPixelBuffer(RGBA8, wanted, reinterpret_cast<char*>(out.pixels.data()), TRUE);
    }
    if (statusFailed()) openLevel();
    full.close(TRUE);
    return out;
}
