// TEXTURE_LIBRARY: the object file of a library of textures, brushes,
// patterns or media, in its least form: a file whose root links, at link 1,
// the list of its members (a PERS_LINKED_LIST or one of its subclasses).
// viewList serves every such library; the brush library (BRUSH_LIBRARY,
// engine/libraries/brushes/brush_library.h) is one.
//
// The file keeps a raster manager of its own, so that objects made in the
// file (a brush tip and its alpha store) and objects loaded from it find it.
// Records ids are the class ids (a table of 500 entries, entry i = i + 1).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/objects/pers_object_file.h"

class CACHE_MANAGER;
class OP_RASTER_MGR;
class PERS_LINKED_LIST;
class VL_PATH;

class TEXTURE_LIBRARY : public PERS_OBJECT_FILE {
public:
    static constexpr std::int32_t RECORD_ID_COUNT = 500;
    // The library at path (made, not opened); the cache manager is kept for
    // the library's pages (null allowed). Out of memory: 1 at
    // "TEXTURE_LIBRARY::TEXTURE_LIBRARY( VL_PATH *, CACHE_MANAGER * )".
    TEXTURE_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache);
    // Every object unloaded (nothing written) while the raster manager lives.
    ~TEXTURE_LIBRARY() override;

    // The member list (link 1 of the root); null when the file has no root
    // or the root links none (a file of another kind).
    void viewList(PERS_LINKED_LIST** list);
    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override;
    CACHE_MANAGER* viewCacheManager() const noexcept { return cache_; }

private:
    std::unique_ptr<OP_RASTER_MGR> mgr_;
    std::int32_t record_ids_[RECORD_ID_COUNT] = {};
    CACHE_MANAGER* cache_ = nullptr;
};
