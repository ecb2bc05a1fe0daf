// The transform and wave dialogs as the user waits for them (offscreen Qt,
// one thread), on a 1 Mpx preview copy (a 1000 x 1000 photograph-like
// picture, the dialog's before and after statics made 1000 x 1000):
// 1. Rotate: a new angle typed into edit 1200 (30 and 31 degrees in turn)
//    until the after static has repainted, against libvips vips_affine of
//    the same copy by the effect's own matrix, bilinear, written to memory,
//    plus QPainter::drawImage of the result into an image of the static's
//    size.
// 2. Wave: a knot of the first profile dragged and released (20 pixels up
//    and back in turn), from the release until the after static has
//    repainted, against libvips vips_mapim over the index image of the
//    effect's own displacement map (built outside the timed region),
//    bilinear, written to memory, plus the same drawImage.
// Outputs compared first (the central half: differ, max_diff, psnr_db).
// Counters: ours_ms, peer_ms, ratio = ours / peer (target at most 1.5) and
// the 16 ms of one 60 Hz frame printed beside them; for Rotate effect_ms,
// the rotation alone run on the copy as made (the engine's share). Medians of interleaved
// rounds (GLIMMORA_BENCH_ROUNDS, default 15).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/effect_dialogs/transform_dlgs.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "bench_agreement.h"
#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using app::effect_dialogs::CEffectDlg;
using Clock = std::chrono::steady_clock;

constexpr int TD_SIDE = 1000;

double tdSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A picture window on a picture of its own file, current in the session.
struct TdWindow {
    std::string path;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    app::view::CVitrelView* view = nullptr;
    bool ok = false;

    explicit TdWindow(const std::string& file) : path(file) {
        benchQtApplication();
        SESSION& session = benchSession();
        std::filesystem::remove(path);
        std::vector<u8> argb = opaqueSmoothPicture(TD_SIDE, TD_SIDE, 63);
        std::unique_ptr<PIX_STORE> source(FAST_RASTER::make("bench"));
        source->createBlank(TD_SIDE, TD_SIDE, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, TD_SIDE - 1, TD_SIDE - 1), reinterpret_cast<char*>(argb.data()),
                               FALSE);
        if (benchFailed("source")) return;
        VL_PATH p(path.c_str());
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        source->freeData();
        if (benchFailed("create")) return;
        session.setCurrentPicture(picture.get());
        document = std::make_unique<app::document::CVitrelDoc>();
        document->m_pPicture = picture.get();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        view = new app::view::CVitrelView(document.get(), host.get());
        view->setGeometry(0, 0, 800, 600);
        host->show();
        QApplication::processEvents();
        if (!view->OnInitialUpdate() || benchFailed("view")) return;
        session.setCurrentBred(view->GetBred());
        ok = true;
    }
    ~TdWindow() {
        SESSION& session = benchSession();
        if (view) view->OnDestroy();
        host.reset();
        document.reset();
        session.setCurrentBred(nullptr);
        session.setCurrentPicture(nullptr);
        if (picture) picture->close(FALSE);
        clearError();
        picture.reset();
        clearError();
        std::filesystem::remove(path);
    }
    TdWindow(const TdWindow&) = delete;
    TdWindow& operator=(const TdWindow&) = delete;
};

// The dialog shown modeless with 1 Mpx statics.
void tdShow(CEffectDlg& dialog) {
    for (int id : {CEffectDlg::ID_BEFORE, CEffectDlg::ID_AFTER}) {
        if (QWidget* place = dialog.control(id)) place->resize(TD_SIDE, TD_SIDE);
    }
    dialog.resize(2 * TD_SIDE + 400, TD_SIDE + 400);
    dialog.showModeless();
    QApplication::processEvents();
}

// libvips's bilinear affine of src by the forward matrix over its own w x h.
VipsImage* tdAffine(VipsImage* src, const float m[3][3], int w, int h) {
    VipsImage* out = nullptr;
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    VipsArrayInt* oarea = vips_array_int_newv(4, 0, 0, w, h);
    const int failed = vips_affine(src, &out, m[0][0], m[0][1], m[1][0], m[1][1], "interpolate", bilinear, "odx",
                                   double(m[0][2]), "ody", double(m[1][2]), "oarea", oarea, nullptr);
    vips_area_unref(VIPS_AREA(oarea));
    g_object_unref(bilinear);
    return failed ? nullptr : out;
}

// The copy's pixels as they are now.
std::vector<u8> tdPixels(PIX_STORE* copy, const BBOX& box) {
    std::vector<u8> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    copy->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The peer's image written to memory and drawn into drawn; its bytes.
std::vector<u8> tdPeerOut(VipsImage* made, QImage& drawn) {
    std::vector<u8> bytes;
    if (!made) return bytes;
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(made, &size);
    if (memory) {
        bytes.assign(static_cast<u8*>(memory), static_cast<u8*>(memory) + size);
        g_free(memory);
        const QImage result(bytes.data(), made->Xsize, made->Ysize, made->Xsize * 4, QImage::Format_RGB32);
        QPainter painter(&drawn);
        painter.drawImage(QRect(QPoint(0, 0), drawn.size()), result);
    }
    g_object_unref(made);
    return bytes;
}

void tdCounters(benchmark::State& state, std::vector<double>& ours, std::vector<double>& peer) {
    const double ours_ms = median(ours) * 1e3, peer_ms = median(peer) * 1e3;
    state.counters["ours_ms"] = ours_ms;
    state.counters["peer_ms"] = peer_ms;
    state.counters["ratio"] = ours_ms / peer_ms;
    state.counters["frame_ms"] = 16;
    state.counters["rounds"] = double(ours.size());
}

// ----- 1. Rotate

void BM_RotateDialogAngleStep(benchmark::State& state) {
    benchQtApplication();
    VipsPinnedThreads pinned(1);
    TdWindow window(benchFilesFolder() + "glimmora_rotate_dialog_step.vtl");
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    auto op = std::make_unique<ROTATE_EFFECT_OP>();
    auto dialog = std::make_unique<app::effect_dialogs::CRotateDlg>(op.get(), window.view, true, nullptr);
    tdShow(*dialog);
    auto* edit = dialog->controlAs<QLineEdit>(app::effect_dialogs::CRotateDlg::ID_ANGLE);
    QWidget* after = dialog->previewPair().after().widget();
    PIX_STORE* copy = dialog->previewPair().copy();
    ROTATE_EFFECT* effect = op->viewTransformEffect();
    if (!edit || !after || !copy || !effect || benchFailed("dialog")) {
        state.SkipWithError("no edit, preview or effect");
        return;
    }
    BBOX box;
    copy->viewBBox(&box);
    const int cw = box.viewWidth(), ch = box.viewHeight();
    state.counters["preview_Mpx"] = double(cw) * ch / 1e6;
    // The copy as made, the peer's source.
    copy->rollback();
    copy->softCommit();
    std::vector<u8> source = tdPixels(copy, box);
    VipsImage* src = vips_image_new_from_memory(source.data(), source.size(), cw, ch, 4, VIPS_FORMAT_UCHAR);
    QImage drawn(after->size(), QImage::Format_RGB32);

    // Outputs compared first, at 30 degrees.
    edit->setText(QStringLiteral("30"));
    QApplication::processEvents();
    const std::vector<u8> ours_pixels = tdPixels(copy, box);
    float m[3][3] = {};
    effect->buildMatrix(m);
    std::vector<u8> theirs = tdPeerOut(tdAffine(src, m, cw, ch), drawn);
    if (theirs.size() == ours_pixels.size()) {
        setAgreementCounters(state, agreement(ours_pixels, cw, ch, theirs.data(), cw, ch, 4, true));
    } else {
        state.counters["psnr_db"] = -1;
    }

    std::vector<double> ours, peer, direct;
    const int count = rounds(15);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0)) {
                const Clock::time_point t0 = Clock::now();
                edit->setText(r % 2 == 0 ? QStringLiteral("31") : QStringLiteral("30"));
                after->repaint();
                ours.push_back(tdSince(t0));
                // The rotation alone on the copy as made (the dialog's
                // share is the rest).
                copy->rollback();
                copy->softCommit();
                const Clock::time_point d0 = Clock::now();
                copy->effect(box, effect, 255);
                direct.push_back(tdSince(d0));
                clearError();
            } else {
                effect->buildMatrix(m);
                const Clock::time_point t0 = Clock::now();
                tdPeerOut(tdAffine(src, m, cw, ch), drawn);
                peer.push_back(tdSince(t0));
            }
        }
    }
    g_object_unref(src);
    dialog->endDialog(CEffectDlg::IDCANCEL);
    dialog.reset();
    tdCounters(state, ours, peer);
    state.counters["effect_ms"] = median(direct) * 1e3;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RotateDialogAngleStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// ----- 2. Wave

void tdMouse(QWidget* widget, QEvent::Type type, const QPoint& at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void BM_WaveDialogKnotRelease(benchmark::State& state) {
    benchQtApplication();
    VipsPinnedThreads pinned(1);
    TdWindow window(benchFilesFolder() + "glimmora_wave_dialog_step.vtl");
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    auto op = std::make_unique<WAVE_OP>();
    auto dialog = std::make_unique<app::effect_dialogs::CWaveDlg>(op.get(), window.view, true, nullptr, 0);
    tdShow(*dialog);
    QWidget* after = dialog->previewPair().after().widget();
    PIX_STORE* copy = dialog->previewPair().copy();
    WAVE_EFFECT* effect = op->viewWaveEffect();
    if (!after || !copy || !effect || benchFailed("dialog")) {
        state.SkipWithError("no preview or effect");
        return;
    }
    BBOX box;
    copy->viewBBox(&box);
    const int cw = box.viewWidth(), ch = box.viewHeight();
    state.counters["preview_Mpx"] = double(cw) * ch / 1e6;
    copy->rollback();
    copy->softCommit();
    std::vector<u8> source = tdPixels(copy, box);
    VipsImage* src = vips_image_new_from_memory(source.data(), source.size(), cw, ch, 4, VIPS_FORMAT_UCHAR);
    QImage drawn(after->size(), QImage::Format_RGB32);

    // A knot dragged by dy and released; the release timed when asked.
    const auto drag = [&](int dy, double* released) {
        const QPoint from = dialog->squareRect().topLeft() + dialog->knotCentre(0, 3);
        tdMouse(dialog.get(), QEvent::MouseButtonPress, from);
        tdMouse(dialog.get(), QEvent::MouseMove, from + QPoint(0, dy));
        const Clock::time_point t0 = Clock::now();
        tdMouse(dialog.get(), QEvent::MouseButtonRelease, from + QPoint(0, dy));
        after->repaint();
        if (released) *released = tdSince(t0);
    };
    // The index image of the effect's mapping over the copy's box.
    std::vector<float> xy;
    const auto index = [&]() {
        xy.resize(std::size_t(cw) * ch * 2);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                float sx = 0, sy = 0;
                effect->mapPixelF(x, y, &sx, &sy);
                xy[(std::size_t(y) * cw + x) * 2] = sx;
                xy[(std::size_t(y) * cw + x) * 2 + 1] = sy;
            }
        return vips_image_new_from_memory(xy.data(), xy.size() * sizeof(float), cw, ch, 2, VIPS_FORMAT_FLOAT);
    };
    const auto mapim = [&](VipsImage* map) {
        VipsImage* out = nullptr;
        VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
        if (vips_mapim(src, &out, map, "interpolate", bilinear, nullptr)) out = nullptr;
        g_object_unref(bilinear);
        return out;
    };

    drag(-20, nullptr);
    const std::vector<u8> ours_pixels = tdPixels(copy, box);
    VipsImage* map = index();
    std::vector<u8> theirs = tdPeerOut(mapim(map), drawn);
    if (theirs.size() == ours_pixels.size()) {
        setAgreementCounters(state, agreement(ours_pixels, cw, ch, theirs.data(), cw, ch, 4, true));
    } else {
        state.counters["psnr_db"] = -1;
    }

    std::vector<double> ours, peer;
    const int count = rounds(15);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0)) {
                double t = 0;
                drag(r % 2 == 0 ? 20 : -20, &t);
                ours.push_back(t);
            } else {
                const Clock::time_point t0 = Clock::now();
                tdPeerOut(mapim(map), drawn);
                peer.push_back(tdSince(t0));
            }
        }
    }
    g_object_unref(map);
    g_object_unref(src);
    dialog->endDialog(CEffectDlg::IDCANCEL);
    dialog.reset();
    tdCounters(state, ours, peer);
    for (auto _ : state) {
    }
}
BENCHMARK(BM_WaveDialogKnotRelease)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
