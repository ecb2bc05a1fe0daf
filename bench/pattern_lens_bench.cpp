// A pattern placed as a lens from the Pattern page beside the engine steps
// done directly.
//
// Ours: a 512 x 512 pattern of the layer data set, kept in a pattern library
// of the session's folder, dropped on the page's "Vertical and Horizontal
// Flip Tiles" (CPatternPage::PlaceAsLens(2206), what the drop notice runs)
// over a 2048 x 2048 picture shown in a 1024 x 768 view, until the view has
// painted the lens (the events processed). The floor: the same pattern store
// (already fetched and open) through VL_UTILITIES::repeatImage2x2,
// IMAGE_CLIP::createFromStore and the clip operation recorded and replayed
// in a new lens (CLensMask::_createLens), nothing painted. Between rounds the
// lens goes and the picture gets its pixels back, outside the timed region.
// Both lenses' pixels are compared first ("same_pixels"). Goal: within 1.2x
// (ratio, the floor's time over ours, at least 0.83).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_mask.h"
#include "app/lenses/pattern_page.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/ui/message_map.h"

namespace {

using namespace benchpics;

constexpr int PL_PATTERN = 512;
constexpr int PL_PICTURE = 2048;
constexpr int PL_VIEW_W = 1024, PL_VIEW_H = 768;

std::vector<u8> plCut(const std::vector<u8>& argb, int side, int at) {
    std::vector<u8> out(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        std::memcpy(&out[std::size_t(y) * side * 4], &argb[(std::size_t(y + at) * W + at) * 4], std::size_t(side) * 4);
    return out;
}

std::vector<u8> plPixels(PIX_STORE* store, const BBOX& box) {
    std::vector<u8> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The lenses the picture holds, newest last.
std::vector<LENS*> plLenses(PICTURE* picture) {
    std::vector<LENS*> out;
    PERS_LINKED_LIST* list = picture->_viewLensList();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (list)
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
            if (auto* lens = dynamic_cast<LENS*>(member)) out.push_back(lens);
    return out;
}

void BM_PatternDropOnTwoByTwo_vs_Direct(benchmark::State& state) {
    SESSION& session = benchSession();
    registerLibraryParts();
    registerLibraryFiles();
    benchQtApplication();
    const std::string saved_data_dir = session.data_dir;
    const std::string folder = (std::filesystem::temp_directory_path() / "glimmora-bench-pattern-lens/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "Pattern Library");
    session.data_dir = folder;

    const std::vector<u8>& picture_bytes = destinationPicture(LAYER).argb;
    const std::vector<u8> shown = plCut(picture_bytes, PL_PICTURE, 0);
    const std::vector<u8> pattern_bytes = plCut(sourcePicture(LAYER).argb, PL_PATTERN, 1024);
    auto window = std::make_unique<BenchViewWindow>(PL_PICTURE, PL_PICTURE, shown, PL_VIEW_W, PL_VIEW_H);
    PICTURE* picture = window->picture.get();
    session.setCurrentPicture(picture);
    session.setCurrentBred(window->view->GetBred());

    bool ready = false;
    auto page = std::make_unique<app::lenses::CPatternPage>();
    PIX_STORE* pattern = nullptr;
    platform::ui::runAbsorbingUserException([&] {
        page->SetNameForTest("Bench");
        page->showModeless();
        page->OnNewLibrary();
        FAST_RASTER* source = FAST_RASTER::make("bench");
        source->createBlank(PL_PATTERN, PL_PATTERN, RGBA8, 0, 0, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, PL_PATTERN - 1, PL_PATTERN - 1),
                               const_cast<char*>(reinterpret_cast<const char*>(pattern_bytes.data())), FALSE);
        source->commit();
        source->open(TRUE);
        page->browser().AddPattern(source, " ");
        source->close(TRUE);
        source->freeData();
        delete source;
        page->browser().SelectLibrary("Bench", 0);
        page->browser().FetchPattern(0, &pattern, nullptr, 0, 0);
        ready = pattern != nullptr && !statusFailed();
    });
    if (!ready) {
        state.SkipWithError("the pattern library could not be made");
        clearError();
        return;
    }
    pattern->open(TRUE);

    const auto restore = [&](bool) {
        for (LENS* lens : plLenses(picture)) {
            picture->dropSelection(FALSE);
            picture->removeLens(lens);
            deleteLensWithRegion(lens);
        }
        window->store->putPixelBuffer(RGBA8, BBOX(0, 0, PL_PICTURE - 1, PL_PICTURE - 1),
                                      reinterpret_cast<char*>(const_cast<u8*>(shown.data())), FALSE);
        clearError();
        QApplication::processEvents();
    };
    bool failed = false;
    const auto ours = [&] {
        platform::ui::runAbsorbingUserException([&] { page->PlaceAsLens(app::lenses::CPatternPage::ID_TILE_BOTH, 0); });
        window->view->viewport()->repaint();
        QApplication::processEvents();
        failed = failed || statusFailed();
    };
    const auto direct = [&] {
        OP_RASTER_MGR* mgr = nullptr;
        session.viewScratchRasterMgr(&mgr);
        PIX_STORE* tiled = VL_UTILITIES::repeatImage2x2(pattern);
        if (!tiled) {
            failed = true;
            return;
        }
        tiled->open(TRUE);
        IMAGE_CLIP clip;
        clip.createFromStore(tiled, mgr, 0, -1);
        tiled->close(TRUE);
        session.deleteScratchStore(tiled);
        app::lenses::CLensMask::_createLens(&clip);
        failed = failed || statusFailed();
    };
    // Both roads' lenses hold the same pixels.
    const BBOX whole(0, 0, PL_PICTURE - 1, PL_PICTURE - 1);
    restore(true);
    ours();
    const std::vector<u8> by_page = plPixels(window->store.get(), whole);
    restore(false);
    direct();
    const std::vector<u8> by_engine = plPixels(window->store.get(), whole);
    state.counters["same_pixels"] = by_page == by_engine && by_page != shown ? 1 : 0;
    for (auto _ : state) {
        const SideBySide t = interleave(rounds(7), restore, ours, direct);
        report(state, t, "direct", double(2 * PL_PATTERN) * (2 * PL_PATTERN));
    }
    if (failed) state.SkipWithError("a road failed");
    restore(true);
    pattern->close(TRUE);
    page.reset();
    session.setCurrentBred(nullptr);
    session.setCurrentPicture(nullptr);
    window.reset();
    session.data_dir = saved_data_dir;
    std::filesystem::remove_all(folder);
    clearError();
}

BENCHMARK(BM_PatternDropOnTwoByTwo_vs_Direct)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
