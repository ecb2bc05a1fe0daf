// Arbitrary bytes as a picture file opened the way File Open opens one: the
// bytes written as a '.vtl' file, the picture taken from the session's
// picture cache, the file checked as a picture file by the picture folder,
// the picture opened (the tree loaded, the stores built, a stale save
// replayed), shown in an edit window, and the window and the picture closed
// again. Damage must be refused with a code on the status stack, never a
// crash: a refused open leaves the picture closed, an accepted one holds a
// work store of at least one pixel. The seeds are small saved pictures:
// lenses with effect ops, a second op layer, folded lenses, snapshots, and a
// current store kept in a scratch store.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "fuzz_support.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"

namespace {

// The seeds' size: 16 x 16 tiles, so that they cross tiles.
constexpr std::int32_t SEED_W = 40, SEED_H = 24;
// The element type the picture folder answers for a picture file.
constexpr std::int32_t PICTURE_ELEMENT = 101;

// A lens over the box holding a copy of the op, replayed into the picture.
LENS* addLensWith(PICTURE& picture, const BBOX& box, BRED_OP& op) {
    ENGINE_ROUTINE;
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)),
                                   "seed"),
                    &lens);
    if (statusFailed() || !lens) return nullptr;
    lens->addOp(&op, nullptr, nullptr, &picture);
    if (!statusFailed()) picture.noteLensAdded(lens);
    BBOX changed, replay;
    if (!statusFailed())
        picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay,
                                  TRUE);
    if (!statusFailed()) picture.updateArea(&changed, &replay);
    return statusFailed() ? nullptr : lens;
}

LENS* negativeLens(PICTURE& picture, const BBOX& box) {
    NEGATIVE_OP negative;
    return addLensWith(picture, box, negative);
}

LENS* noiseLens(PICTURE& picture, const BBOX& box) {
    ADD_NOISE_OP noise;
    noise.setAmount(9);
    return addLensWith(picture, box, noise);
}

// Saved as File Save saves: every change committed to the file.
void save(PICTURE& picture) { picture.revertToCurrent(TRUE); }

void twoLenses(PICTURE& picture) {
    if (negativeLens(picture, BBOX(2, 3, 25, 17))) noiseLens(picture, BBOX(10, 12, 37, 22));
}

void secondOpLayer(PICTURE& picture) {
    ENGINE_ROUTINE;
    if (!negativeLens(picture, BBOX(1, 1, 20, 20))) return;
    OP_LAYER* layer = nullptr;
    picture.addOpLayer(&layer, RGBA8, nullptr, nullptr);
    if (!statusFailed()) picture.setCurrentOpLayer(layer, FALSE);
    if (!statusFailed()) negativeLens(picture, BBOX(8, 4, 38, 21));
}

void foldedLenses(PICTURE& picture) {
    ENGINE_ROUTINE;
    LENS* first = negativeLens(picture, BBOX(2, 3, 25, 17));
    LENS* second = first ? noiseLens(picture, BBOX(10, 12, 37, 22)) : nullptr;
    if (second) negativeLens(picture, BBOX(0, 0, 12, 23));
    if (second) picture.foldUpTo(second);
}

void snapshots(PICTURE& picture) {
    ENGINE_ROUTINE;
    if (!negativeLens(picture, BBOX(2, 3, 25, 17))) return;
    save(picture);
    if (!statusFailed()) picture.snapshot("first");
    if (!statusFailed()) noiseLens(picture, BBOX(10, 12, 37, 22));
    save(picture);
    if (!statusFailed()) picture.snapshot("second");
}

// A picture made from fixed random pixels at a path of the private folder,
// edited, saved and closed; the file's bytes (none after a failure, which is
// left on the status stack).
std::string savedPicture(void (*edit)(PICTURE&), Boolean current_in_file = TRUE) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.vtl");
    std::error_code ec;
    std::filesystem::remove(work, ec);
    bool failed = false;
    {
        StorePtr source =
            storeOf(SEED_W, SEED_H, RGBA8, opaquePixels(static_cast<std::size_t>(SEED_W) * SEED_H, 2026));
        VL_PATH path(work.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(current_in_file);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        if (!statusFailed()) edit(picture);
        if (!statusFailed()) save(picture);
        failed = statusFailed();
        // Closed after a failure too; the failure stays.
        if (failed) openLevel();
        picture.close(FALSE);
        failed = failed || statusFailed();
    }
    return failed ? std::string() : fuzz::readWhole(work);
}

void seed(const std::string& dir, const char* name, const std::string& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "picture_open: the seed %s could not be made: %s\n", name, statusMessage());
        std::abort();
    }
    fuzz::writeSeed(dir, name, bytes);
}

// The number of pictures in the session's picture cache.
std::size_t cachedPictures(PICTURE_CACHE* cache) {
    return cache && cache->viewList() ? static_cast<std::size_t>(cache->viewList()->viewCount()) : 0;
}

// What the picture's window shows first: an edit window over a pane of the
// picture's size, closed again. Failures stay on the status stack.
void showInWindow(PICTURE* picture, std::int32_t width, std::int32_t height) {
    ENGINE_ROUTINE;
    RecordingPane pane(std::min(width, 256), std::min(height, 256));
    FakeCanvasDoc document(picture);
    theSession->openBredByDocument(&pane, &document, FALSE);
    if (statusFailed() || !pane.bred) return;
    theSession->closeBred(pane.bred);
}

// The bytes at the path opened as File Open opens a picture file and shown;
// the picture taken from the cache (null when there was none to take).
// Failures are left on the status stack.
PICTURE* openAsFileOpen(const std::string& path) {
    ENGINE_ROUTINE;
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) return nullptr;
    PICTURE* picture = nullptr;
    Boolean created = FALSE;
    cache->getByPath(path.c_str(), &picture, &created);
    if (statusFailed() || !picture) return picture;
    fuzz::require(created, "picture_open", "a picture of an earlier input stayed in the cache");
    // Only a picture file is taken.
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    std::int32_t type = 0;
    VL_PATH file(path.c_str());
    const Boolean is_picture = !statusFailed() && folder ? folder->isValidElement(&file, &type) : FALSE;
    clearError();
    if (!is_picture || type != PICTURE_ELEMENT) return picture;
    picture->open(FALSE, FALSE);
    if (statusFailed()) {
        fuzz::require(picture->viewOpenCount() == 0, "picture_open", "a refused open left the picture open");
        return picture;
    }
    PIX_STORE* work = nullptr;
    picture->viewWorkPixStore(&work);
    BBOX box;
    if (work) work->viewBBox(&box);
    fuzz::require(work && box.viewWidth() >= 1 && box.viewHeight() >= 1, "picture_open",
                  "an accepted open holds no pixel");
    showInWindow(picture, box.viewWidth(), box.viewHeight());
    return picture;
}

// The document closed: the picture closed, out of the cache and deleted.
void closeDocument(PICTURE* picture) {
    ENGINE_ROUTINE;
    while (picture->viewOpenCount() > 0) {
        picture->close(FALSE);
        if (statusFailed()) break;
    }
    clearError();
    PICTURE* current = nullptr;
    theSession->viewCurrentPicture(&current);
    if (current == picture) theSession->setCurrentPicture(nullptr);
    clearError();
    if (PICTURE_CACHE* cache = pictureCacheOfSession()) cache->remove(picture);
    delete picture;
    clearError();
}

// The session's scratch folder (and with it the picture folder) made in the
// private folder, once.
void useScratchFolder() {
    static const bool made = [] {
        const std::string scratch = fuzz::environment().path("scratch");
        std::error_code ec;
        std::filesystem::create_directories(scratch, ec);
        theSession->setScratchParent(scratch);
        return true;
    }();
    (void)made;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    useScratchFolder();
    seed(dir, "plain", savedPicture([](PICTURE&) {}));
    seed(dir, "two_lenses", savedPicture(twoLenses));
    seed(dir, "two_lenses_scratch_current", savedPicture(twoLenses, FALSE));
    seed(dir, "second_op_layer", savedPicture(secondOpLayer));
    seed(dir, "folded_lenses", savedPicture(foldedLenses));
    seed(dir, "snapshots", savedPicture(snapshots));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ENVIRONMENT& env = fuzz::environment();
    useScratchFolder();
    const std::string path = env.writeInput(data, size, "input.vtl");
    const std::size_t before = cachedPictures(pictureCacheOfSession());
    PICTURE* picture = openAsFileOpen(path);
    // A refusal was taken by the user interface (shown and cleared).
    fuzz::ENVIRONMENT::clean();
    if (picture) closeDocument(picture);
    fuzz::require(cachedPictures(pictureCacheOfSession()) == before, "picture_open", "the cache kept a picture");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
