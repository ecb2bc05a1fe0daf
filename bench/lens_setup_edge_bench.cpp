// OK of the Lens Setup dialog with only the edge softness changed, on a
// 2048 x 2048 lens (a negative) over a 4096 x 4096 picture on its file,
// beside re-rendering that lens with the new soft edge directly: the soft
// edge set on the region, the lens invalidated and MODIFY_OP performed on
// its negative. The dialog is built, shown and typed into outside the timed
// region (only OK is timed); each round moves the edge to the other of 4
// and 6, so that both sides always change it. The pictures are compared
// first (same_pixels: the two roads on two twin pictures).
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/numeric_edits.h"
#include "app/lenses/lens_props_dlg.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/ui/dialog_template.h"

using namespace benchpics;

namespace {

struct EdgeScene {
    std::unique_ptr<PICTURE> picture;
    LENS* lens = nullptr;
    BRED_OP* negative = nullptr;
};

EdgeScene edgeScene(const std::string& name) {
    EdgeScene scene;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "glimmora_edge_bench";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / name).string();
    std::filesystem::remove(file);
    VL_PATH path(file.c_str());
    scene.picture = std::make_unique<PICTURE>(&path, 0.0);
    const std::vector<u8>& argb = destinationPicture(LAYER).argb;
    FAST_RASTER* source = FAST_RASTER::make("bench");
    source->createBlank(W, H, RGBA8, 0, 0, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                           FALSE);
    scene.picture->setCurrentStoreInFile(TRUE);
    scene.picture->_create(0, 0, RGBA8, 72.0f, nullptr, source, nullptr);
    source->freeData();
    delete source;
    REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(1024, 1024), LONG_POINT(3072, 3072)), "bench");
    scene.picture->addLens(region, &scene.lens);
    NEGATIVE_OP negative;
    scene.lens->addOp(&negative, nullptr, nullptr, scene.picture.get());
    BRED_OP_LIST* ops = scene.lens->viewOpList();
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    if (ops) ops->viewFirst(&first, &found);
    scene.negative = found ? dynamic_cast<BRED_OP*>(first) : nullptr;
    return scene;
}

void BM_LensSetupEdgeOk_vs_DirectModify(benchmark::State& state) {
    SESSION& session = benchSession();
    benchQtApplication();
    EdgeScene dialog_scene = edgeScene("dialog.vtl");
    EdgeScene direct_scene = edgeScene("direct.vtl");
    BRED direct_bred(direct_scene.picture.get());
    std::unique_ptr<app::lenses::CLensPropsDlg> dialog;
    int dialog_edge = 0, direct_edge = 0;
    const auto prepare_dialog = [&] {
        session.setCurrentPicture(dialog_scene.picture.get());
        dialog_edge = dialog_edge == 4 ? 6 : 4;
        dialog = std::make_unique<app::lenses::CLensPropsDlg>(dialog_scene.lens, nullptr);
        dialog->showModeless();
        dialog->edit(app::lenses::CLensPropsDlg::ID_EDGE)->setText(QString::number(dialog_edge));
    };
    const auto ours = [&] { dialog->command(platform::ui::ID_OK); };
    const auto direct = [&] {
        direct_edge = direct_edge == 4 ? 6 : 4;
        MODIFY_OP modify;
        modify.setTarget(direct_scene.picture.get(), direct_scene.lens, direct_scene.negative);
        direct_scene.lens->viewRegion()->setSoftEdge(direct_edge);
        direct_scene.lens->invalidateOps();
        modify.performOn(&direct_bred);
    };
    // The pictures compared first: one round each.
    prepare_dialog();
    ours();
    dialog.reset();
    session.setCurrentPicture(direct_scene.picture.get());
    direct();
    const BBOX all(0, 0, W - 1, H - 1);
    std::vector<u8> a(std::size_t(W) * H * 4), b(a.size());
    dialog_scene.picture->viewCurrentStore()->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(a.data()), TRUE);
    direct_scene.picture->viewCurrentStore()->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(b.data()), TRUE);
    const bool same = a == b;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7),
            [&](bool our_turn) {
                if (our_turn) {
                    prepare_dialog();
                } else {
                    dialog.reset();
                    session.setCurrentPicture(direct_scene.picture.get());
                }
            },
            ours, direct);
        report(state, t, "direct_modify", double(2048) * 2048);
    }
    dialog.reset();
    state.counters["same_pixels"] = same ? 1 : 0;
    session.setCurrentPicture(nullptr);
    dialog_scene.picture->close(FALSE);
    direct_scene.picture->close(FALSE);
}
BENCHMARK(BM_LensSetupEdgeOk_vs_DirectModify)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
