// Bytes as a library file in a library folder: byte 0 chooses the kind
// (texture, pattern, brush, medium), the rest is the file. The kind probes
// answer without failing; the folders list it or not as their probes say;
// the file opened for browsing through the session's cache of its kind (or
// directly for media) must open or refuse cleanly, its element list walked
// to its end; each texture of a texture library is looked up by name and,
// when its store is small, paints a tile through the attenuation (every
// value at most what it was).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_caches.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "fuzz_support.h"

namespace {

constexpr std::int64_t MOST_TEXELS = 1 << 18;

// A texture without a set store, or with one over MOST_TEXELS, is passed over. An error from the
// load is cleared here, so that walk can go on to the next texture.
void paintThrough(TEXTURE* texture) {
    ENGINE_ROUTINE;
    PIX_STORE* store = texture->viewPixStore();
    if (!store || !store->isSet()) return;
    BBOX box;
    store->viewBBox(&box);
    // The box describes content under test, so its sides can be huge; the product is taken in 64
    // bits so that it does not wrap and slip under the limit. A store of 512 x 512 is exactly
    // 262144 texels and is still painted.
    if (std::int64_t{box.viewWidth()} * box.viewHeight() > MOST_TEXELS) return;
    texture->setPlacement(BBOX(1, 2, 40, 40));
    texture->setTargetPixelType(RGBA8);
    texture->beginLoad();
    // Box corners are inclusive: (0, 0) to (23, 15) is 24 x 16 pixels, at 4 bytes each 1536 bytes,
    // all set to 200.
    std::vector<std::uint8_t> pixels(24 * 16 * 4, 200);
    TILE tile(pixels.data(), BBOX(0, 0, 23, 15), RGBA8, 0, 0, 1);
    if (!statusFailed()) texture->loadPixelData(&tile, BBOX(0, 0, 23, 15));
    texture->endLoad();
    // A refused load may leave the tile partly painted, so its values are not judged.
    if (statusFailed()) {
        clearError();
        return;
    }
    for (const std::uint8_t v : pixels)
        if (v > 200) std::abort();
}

// Gathers the textures under a pushed cursor and uses them only after it is popped. The library
// must be open, and must really be a TEXTURE_LIBRARY when textures is true, because the lookup
// casts it without a check.
void walk(LIBRARY_FILE* library, bool textures) {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST* list = nullptr;
    library->viewElements(&list);
    if (statusFailed() || !list) return;
    list->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    std::vector<TEXTURE*> seen;
    int count = 0;
    // The count bounds the walk: a damaged list whose links form a ring still ends after 64
    // members.
    for (list->viewFirst(&member, &found); found && !statusFailed() && count < 64; list->viewNext(&member, &found)) {
        ++count;
        if (auto* texture = textures ? dynamic_cast<TEXTURE*>(member) : nullptr) seen.push_back(texture);
    }
    list->popCursor();
    if (statusFailed()) clearError();
    for (TEXTURE* texture : seen) {
        char name[TEXTURE::NAME_FIELD + 1] = {};
        std::memcpy(name, texture->viewName(), TEXTURE::NAME_FIELD);
        // The buffer is one byte longer than the field and starts zeroed, so strlen stays inside
        // it even when the field has no zero byte; the length is then NAME_FIELD, which aborts.
        if (std::strlen(name) >= TEXTURE::NAME_FIELD) std::abort();
        TEXTURE* found_texture = nullptr;
        static_cast<TEXTURE_LIBRARY*>(library)->findTexture(name, &found_texture);
        if (statusFailed()) clearError();
        paintThrough(texture);
    }
}

// The kind is taken modulo 4, so 4 is a texture library again and 7 a medium library. The file is
// opened as the chosen kind even when the probes say otherwise.
void probeAndOpen(std::uint8_t kind, const std::string& folder, const std::string& file_path) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    const Boolean texture = TEXTURE_LIBRARY::isTextureLibrary(&path);
    const Boolean brush = BRUSH_LIBRARY::isBrushLibrary(&path);
    if (statusFailed()) std::abort();  // a probe never fails
    const VL_PATH at(folder.c_str());
    TEXTURE_LIB_DIRECTORY textures(&at);
    ELEMENT_LIST* list = nullptr;
    textures.viewElements(&list);
    if (statusFailed()) std::abort();
    // The folder holds the input alone, so a texture library must give a count of 1 and other
    // content must not. A file left over from an earlier input could upset this.
    if ((list && list->viewCount() == 1) != (texture != FALSE)) std::abort();
    (void)brush;

    SESSION* session = theSession;
    LIBRARY_FILE* library = nullptr;
    // Only the medium library is owned here; the three cached kinds are raw pointers, deleted by
    // hand at the end.
    std::unique_ptr<LIBRARY_FILE> owned;
    Boolean is_new = FALSE;
    switch (kind % 4) {
        case 0: {
            TEXTURE_LIBRARY* made = nullptr;
            session->viewTextureLibCache()->get(&path, &made, &is_new);
            library = made;
            break;
        }
        case 1: {
            PATTERN_LIBRARY* made = nullptr;
            session->viewPatternLibCache()->get(&path, &made, &is_new);
            library = made;
            break;
        }
        case 2: {
            BRUSH_LIBRARY* made = nullptr;
            session->viewBrushLibCache()->get(&path, &made, &is_new);
            library = made;
            break;
        }
        default:
            owned = std::make_unique<MEDIUM_LIBRARY>(&path);
            library = owned.get();
            break;
    }
    if (statusFailed() || !library) return;
    library->open(TRUE);
    if (!statusFailed()) {
        walk(library, kind % 4 == 0 && texture);
        library->close(TRUE);
    }
    if (statusFailed()) clearError();
    // Nothing stays cached between inputs.
    if (kind % 4 != 3) {
        LIBRARY_CACHE* cache = kind % 4 == 0   ? static_cast<LIBRARY_CACHE*>(session->viewTextureLibCache())
                               : kind % 4 == 1 ? static_cast<LIBRARY_CACHE*>(session->viewPatternLibCache())
                                               : static_cast<LIBRARY_CACHE*>(session->viewBrushLibCache());
        // Removal comes before deletion, or the cache would be left with a pointer to a dead
        // object.
        cache->remove(library);
        delete library;
    }
}

// Both entry points call this; the flag keeps the registration to once per process.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    registerLibraryParts();
    (void)fuzz::environment();
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    setUp();
    const std::string work = fuzz::environment().path("seed");
    // The seeds share one work file, so the previous one is removed first. A builder that fails
    // writes no seed; otherwise the file is read back and the kind byte put before it.
    const auto seed = [&](const char* name, std::uint8_t kind, auto make) {
        std::filesystem::remove(work);
        VL_PATH path(work.c_str());
        make(&path);
        if (statusFailed()) return;
        const std::string bytes = fuzz::readWhole(work);
        fuzz::writeSeed(dir, name, std::string(1, static_cast<char>(kind)) + bytes);
    };
    seed("textures", 0, [](VL_PATH* path) {
        TEXTURE_LIBRARY library(path);
        library.create();
        FAST_RASTER* source = FAST_RASTER::make("seed");
        if (!source) return;
        source->createBlank(12, 9, GRAY8, 8, 8, 0);
        std::vector<std::uint8_t> grey(12 * 9);
        for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 37);
        source->putPixelBuffer(GRAY8, BBOX(0, 0, 11, 8), reinterpret_cast<char*>(grey.data()), FALSE);
        source->commit();
        // The first texture covers the whole 12 x 9 source, the second only an 8 x 6 part of it,
        // columns 2 to 9 and rows 1 to 6.
        library.addTexture(source, BBOX(0, 0, 11, 8), "Linen");
        library.addTexture(source, BBOX(2, 1, 9, 6), "Cut");
        source->freeData();
        delete source;
        library.commit();
        library.close(FALSE);
    });
    seed("patterns", 1, [](VL_PATH* path) {
        PATTERN_LIBRARY library(path);
        library.create();
        library.close(FALSE);
    });
    seed("brushes", 2, [](VL_PATH* path) {
        BRUSH_LIBRARY library(path);
        library.create();
        library.close(FALSE);
    });
    seed("media", 3, [](VL_PATH* path) {
        MEDIUM_LIBRARY library(path);
        library.create();
        library.close(FALSE);
    });
    std::filesystem::remove(work);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUp();
    // Byte 0 must exist to choose the kind; an input of that byte alone gives an empty library
    // file.
    if (size < 1) return 0;
    const std::string folder = fuzz::environment().path("lib/");
    std::filesystem::create_directories(folder);
    const std::string file = fuzz::environment().writeInput(data + 1, size - 1, "lib/input");
    probeAndOpen(data[0], folder, file);
    std::filesystem::remove(file);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
