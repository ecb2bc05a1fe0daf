// Bytes as a pattern, medium or brush library file: byte 0 chooses the kind
// (0 pattern, 1 medium, 2 brush), the rest is the file. The file opened for
// editing must open or refuse cleanly; then every pattern is taken by
// position (its stores' boxes read, a small pattern's pixels copied out,
// its name within its field), every media group found again by its name
// with its mediums and their textures' names walked, or the brush list
// counted; the library closed without writing.
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/libraries/textures/texture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "fuzz_support.h"

namespace {

// Feeds one fuzz input to a library class, then walks what it holds within fixed limits, so that a
// damaged file costs bounded work. The entry point splits off the kind byte and writes the rest to
// a file; openAndWalk builds the library of that kind, opens it, hands it to the matching walk and
// closes it. Failures travel through the engine's status, which the walks test and clear. The seed
// maker goes the other way: it builds real libraries and puts their bytes behind the same kind
// byte. Both entry points call setUp first.
constexpr std::int64_t MOST_PIXELS = 1 << 16;
constexpr int MOST_MEMBERS = 64;
constexpr std::int64_t MOST_TILES = 256;

void readStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store || !store->isSet()) return;
    BBOX box;
    store->viewBBox(&box);
    if (box.viewWidth() <= 0 || box.viewHeight() <= 0) return;
    // The product is taken in 64 bits, so large box sides cannot wrap past the limit. A 256 x 256
    // box, 65536 pixels, is still read; the buffer below then takes 262144 bytes.
    if (std::int64_t{box.viewWidth()} * box.viewHeight() > MOST_PIXELS) return;
    // A library's page list is walked page by page (it is not indexed), so a
    // store of thousands of tiny tiles reads in quadratic time: such stores
    // are left unread here.
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    store->viewTileSize(&tile_width, &tile_height);
    // Both sizes are divisors in the next step, so a stored zero must stop here.
    if (tile_width == 0 || tile_height == 0) return;
    // Rounded up in both directions, since a partly filled tile counts too: a 10 x 7 box with 8 x
    // 8 tiles gives 2 * 1 = 2.
    const std::int64_t tiles = ((box.viewWidth() + tile_width - 1) / tile_width) *
                               std::int64_t{(box.viewHeight() + tile_height - 1) / tile_height};
    if (tiles > MOST_TILES) return;
    store->open(TRUE);
    if (statusFailed()) return clearError();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(pixels.data()), TRUE);
    store->close(TRUE);
    if (statusFailed()) clearError();
}

void walkPatterns(PATTERN_LIBRARY& library) {
    ENGINE_ROUTINE;
    const std::int32_t count = library.viewElementCount();
    // The bound is inclusive: a count of 3 asks for positions 0, 1, 2 and 3. A position answered
    // with null is skipped, while a failed status ends the walk.
    for (std::int32_t i = 0; i <= count && i < MOST_MEMBERS; ++i) {
        PATTERN_ELMT* element = nullptr;
        library.viewElementAt(i, &element);
        if (statusFailed()) return clearError();
        if (!element) continue;
        // strnlen answers NAME_FIELD when it meets no terminator. Such an element is skipped
        // whole, its stores unread.
        if (::strnlen(element->viewName(), PATTERN_ELMT::NAME_FIELD) >= PATTERN_ELMT::NAME_FIELD) {
            // A stored name may fill its field; it is read within it.
            continue;
        }
        PIX_STORE* pattern = nullptr;
        PIX_STORE* thumbnail = nullptr;
        element->viewPixStore(&pattern);
        element->viewThumbnail(&thumbnail);
        readStore(pattern);
        readStore(thumbnail);
    }
}

void walkMedia(MEDIUM_LIBRARY& library) {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST* list = nullptr;
    library.viewList(&list);
    if (statusFailed() || !list) return clearError();
    std::vector<PERS_OBJECT*> groups = listEntries<PERS_OBJECT>(list);
    if (statusFailed()) return clearError();
    int seen = 0;
    for (PERS_OBJECT* member : groups) {
        if (++seen > MOST_MEMBERS) break;
        auto* group = dynamic_cast<MEDIA*>(member);
        if (!group) continue;
        // One byte longer than the field and zeroed, so the copy ends in a terminator even when
        // the stored name fills the field.
        char name[MEDIA::NAME_FIELD + 1] = {};
        std::memcpy(name, group->viewName(), MEDIA::NAME_FIELD);
        MEDIA* found = nullptr;
        Boolean is_found = FALSE;
        library.findMedia(name, &found, &is_found);
        if (statusFailed()) return clearError();
        // Only success is demanded, not that the group found is this one, so two groups sharing a
        // name pass.
        if (!is_found || !found) std::abort();  // a group is found by its own name
        PERS_LINKED_LIST* mediums = group->viewMediumList();
        int walked = 0;
        for (PERS_OBJECT* entry : listEntries<PERS_OBJECT>(mediums)) {
            if (++walked > MOST_MEMBERS) break;
            auto* medium = dynamic_cast<MEDIUM*>(entry);
            if (!medium) continue;
            if (TEXTURE* texture = medium->viewTexture()) (void)::strnlen(texture->viewName(), TEXTURE::NAME_FIELD);
        }
        // Catches a failure from listing or walking the mediums; it ends the whole media walk, not
        // just this group.
        if (statusFailed()) return clearError();
    }
}

void openAndWalk(std::uint8_t kind, const std::string& file_path) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    std::unique_ptr<LIBRARY_FILE> library;
    // The remainder gives every byte value a kind: 7 % 3 = 1 opens a medium library.
    switch (kind % 3) {
        case 0: library = std::make_unique<PATTERN_LIBRARY>(&path); break;
        case 1: library = std::make_unique<MEDIUM_LIBRARY>(&path); break;
        default: library = std::make_unique<BRUSH_LIBRARY>(&path); break;
    }
    if (statusFailed()) return clearError();
    library->open(FALSE);
    if (statusFailed()) return clearError();
    switch (kind % 3) {
        // The unchecked casts hold because the same remainder chose the class built above; the two
        // switches must change together.
        case 0: walkPatterns(*static_cast<PATTERN_LIBRARY*>(library.get())); break;
        case 1: walkMedia(*static_cast<MEDIUM_LIBRARY*>(library.get())); break;
        default: {
            PERS_LINKED_LIST* list = nullptr;
            library->viewList(&list);
            if (list) (void)listEntries<PERS_OBJECT>(list).size();
            break;
        }
    }
    // Cleared before the close, so that the test after it sees the close's own result. The brush
    // branch leaves its failures to this line.
    if (statusFailed()) clearError();
    // Closed without a commit: the input is not rewritten.
    library->close(FALSE);
    if (statusFailed()) clearError();
}

// Runs its body once, whichever entry point comes first. The library parts are registered before
// the environment is asked for, the library files after it.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    registerLibraryParts();
    (void)fuzz::environment();
    registerLibraryFiles();
}

// The caller owns the store returned and must free its data and delete it; null means none could
// be made.
FAST_RASTER* sourceStore(int w, int h) {
    FAST_RASTER* source = FAST_RASTER::make("seed");
    if (!source) return nullptr;
    source->createBlank(w, h, RGBA8, 8, 8, 0);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29 + 7);
    // The box names the last column and row, not the size: a 10 x 7 store passes 9 and 6.
    source->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(pixels.data()), FALSE);
    source->commit();
    return source;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    setUp();
    const std::string work = fuzz::environment().path("seed");
    const auto seed = [&](const char* name, std::uint8_t kind, auto make) {
        // All seeds share one work path, so the last library's file must go before the next is
        // created there.
        std::filesystem::remove(work);
        VL_PATH path(work.c_str());
        make(&path);
        if (statusFailed()) return;
        // Read only after make has returned, when its library has been closed and destroyed. The
        // kind goes in front as the byte that the fuzz entry point reads back from data[0].
        fuzz::writeSeed(dir, name, std::string(1, static_cast<char>(kind)) + fuzz::readWhole(work));
    };
    seed("patterns", 0, [](VL_PATH* path) {
        PATTERN_LIBRARY library(path);
        library.create();
        FAST_RASTER* source = sourceStore(10, 7);
        FAST_RASTER* thumbnail = sourceStore(4, 3);
        if (!source || !thumbnail) return;
        library.addPattern(source, BBOX(0, 0, 9, 6), "Weave", thumbnail, BBOX(0, 0, 3, 2));
        library.addPattern(source, BBOX(1, 2, 8, 5), "Cut", thumbnail, BBOX(0, 0, 3, 2));
        // Both patterns draw on the same two stores, so these are released only after the second
        // addPattern.
        for (FAST_RASTER* store : {source, thumbnail}) {
            store->freeData();
            delete store;
        }
        library.commit();
        library.close(FALSE);
    });
    seed("media", 1, [](VL_PATH* path) {
        MEDIUM_LIBRARY library(path);
        library.create();
        const std::int32_t values[14] = {2, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 2, 0, 0};
        for (const char* name : {"Pencil", "Chalk"}) {
            auto* group = new MEDIA(name);
            for (const char* medium_name : {"Default", "Bold"}) {
                auto* medium = new MEDIUM;
                medium->setParams(medium_name, "Default", "Default", values);
                // Each group gets its two mediums before it is handed to the library.
                group->addMedium(medium);
            }
            library.addMedia(group);
        }
        library.commit();
        library.close(FALSE);
    });
    // An empty library: nothing is added and, unlike in the other two seeds, commit is not called.
    seed("brushes", 2, [](VL_PATH* path) {
        BRUSH_LIBRARY library(path);
        library.create();
        library.close(FALSE);
    });
    std::filesystem::remove(work);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUp();
    // An empty input has no kind byte, and data[0] below would read past it.
    if (size < 1) return 0;
    const std::string folder = fuzz::environment().path("lib/");
    std::filesystem::create_directories(folder);
    const std::string file = fuzz::environment().writeInput(data + 1, size - 1, "lib/input");
    openAndWalk(data[0], file);
    std::filesystem::remove(file);
    // Every input reuses the same file name, so a journal left beside it would meet the next
    // input's file.
    std::filesystem::remove(file + "-journal");
    fuzz::ENVIRONMENT::clean();
    return 0;
}
