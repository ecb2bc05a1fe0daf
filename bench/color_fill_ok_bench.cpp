// OK of the Color Fill dialog on a lens over a 6000 x 4000 picture beside
// the floor: the same PAINT_OP (the fields the dialog wrote, the same
// colour) performed directly on the lens. Our side is the dialog's OK (its
// checks, the end of the dialog and the application of the session's
// operation); each round starts from the picture without the fill (Undo,
// outside the timed region). The pictures after both roads are compared
// byte for byte first. Smooth photograph-like colour (a fill ignores the
// noise of random data).
#include <benchmark/benchmark.h>

#include <QComboBox>

#include <cmath>
#include <memory>
#include <vector>

#include "app/effect_dialogs/color_fill_dlgs.h"
#include "bench_effect_dialog.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"

namespace {

using benchpics::u8;
using app::effect_dialogs::CColorFillDlg;

constexpr int CF_W = 6000;
constexpr int CF_H = 4000;

std::vector<u8> smoothPicture() {
    std::vector<u8> argb(std::size_t(CF_W) * CF_H * 4);
    for (int y = 0; y < CF_H; ++y) {
        for (int x = 0; x < CF_W; ++x) {
            u8* p = &argb[(std::size_t(y) * CF_W + x) * 4];
            p[0] = 255;
            p[1] = static_cast<u8>(128 + 100 * std::sin(x * 0.0021 + y * 0.0007));
            p[2] = static_cast<u8>(128 + 90 * std::sin(y * 0.0031));
            p[3] = static_cast<u8>(128 + 110 * std::cos((x + y) * 0.0013));
        }
    }
    return argb;
}

std::vector<u8> picturePixels(PICTURE* picture) {
    std::vector<u8> out(std::size_t(CF_W) * CF_H * 4);
    picture->viewCurrentStore()->copyToPixelBuffer(RGBA8, BBOX(0, 0, CF_W - 1, CF_H - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

void undo() {
    UNDO_OP undo;
    benchSession().performOnCurrentBred(&undo);
    clearError();
}

void colorFillOkVsDirect(benchmark::State& state) {
    benchdlg::DialogPicture window("/tmp/glimmora_bench_color_fill.vtl", CF_W, CF_H, smoothPicture());
    if (!window.ok) {
        state.SkipWithError("no picture");
        return;
    }
    PICTURE* picture = window.picture.get();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(500, 400), LONG_POINT(5500, 3600)), "bench"), &lens);
    picture->viewSelection()->clear(FALSE);
    picture->viewSelection()->addLens(lens, FALSE);
    clearError();
    auto* session_op = dynamic_cast<PAINT_OP*>(viewCachedObject("PaintOp"));
    if (!session_op) {
        state.SkipWithError("no PaintOp");
        return;
    }
    RGB_COLOR green;
    green.setRGB(0.2f, 0.8f, 0.3f);
    benchSession().setForegroundColor(&green);
    // The dialog's road: opened as the view's command opens it, "Hue Only"
    // chosen, OK.
    auto viaDialog = [&] {
        CColorFillDlg dialog(session_op, window.view, true, CColorFillDlg::TEMPLATE_ID, true);
        dialog.showModeless();
        auto* what = dialog.controlAs<QComboBox>(CColorFillDlg::ID_REPLACE_WHAT);
        what->setCurrentIndex(CColorFillDlg::HUE_ONLY);
        Q_EMIT what->activated(CColorFillDlg::HUE_ONLY);
        dialog.command(platform::ui::ID_OK);
    };
    PAINT_OP direct;
    direct.setModeByte(0, 0);
    direct.setModeByte(1, 3);
    direct.setModeByte(2, 0);
    direct.setModeByte(3, 0x09);
    direct.setSource(&green);
    direct.setOpacity(1.0f);
    auto viaOp = [&] { benchSession().performOnCurrentBred(&direct); };
    // The region layer of the new selection is built by the first
    // application; one application taken back before anything is compared.
    viaOp();
    undo();
    // Outputs first (the floor, then ours, each from the untouched picture).
    const std::vector<u8> before = picturePixels(picture);
    viaOp();
    const std::vector<u8> floor = picturePixels(picture);
    undo();
    const bool restored = picturePixels(picture) == before;
    viaDialog();
    const std::vector<u8> ours = picturePixels(picture);
    undo();
    state.counters["undo_restores"] = restored && picturePixels(picture) == before ? 1 : 0;
    benchpics::compareBytes(state, ours, floor.data(), ours.size());
    bool applied = false;
    const benchpics::SideBySide t = benchpics::interleave(
        benchpics::rounds(5),
        [&](bool) {
            if (applied) undo();
            applied = true;
        },
        viaDialog, viaOp);
    undo();
    for (auto _ : state) {
    }
    benchpics::report(state, t, "direct_paint_op", double(CF_W) * CF_H);
    direct.setSource(nullptr);
}

const bool registered = [] {
    benchpics::registerComparison("ColorFillOkVsDirectPaintOp/smooth_6000x4000", colorFillOkVsDirect);
    return true;
}();

}  // namespace
