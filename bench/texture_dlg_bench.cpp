// The Texture dialog over a library of 500 textures of 128 x 128 beside a
// QListView in icon mode.
//
// Ours: the library (papers of smooth grey grain, stored as new textures
// are) is the session's current one; CTextureDlg opened the tool way
// (showModeless) until its strip has painted: the time to the first six
// cells shown, to all 500 in the strip, and the longest the event loop was
// held (the fill runs inside the opening). The peer: the same 500 images
// read from PNG files and scaled by QImage::scaled (smooth, the strip's cell
// size) on QtConcurrent, each set as an icon of a QStandardItemModel shown
// in a QListView in icon mode as its result comes, until all are in and the
// view has painted; the longest gap between the loop's turns is timed too.
// Goal: first six within 100 ms, all within 200 ms, no block above 50 ms;
// the ratio printed is the peer's time over ours.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/libraries/texture_dlg.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/picture_pixels.h"

namespace {

constexpr int TD_COUNT = 500;
constexpr int TD_SIDE = 128;

double tdMs(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A paper of smooth grey grain: a few low waves and fine noise.
std::vector<std::uint8_t> tdPaper(int seed) {
    std::vector<std::uint8_t> out(std::size_t(TD_SIDE) * TD_SIDE);
    std::uint32_t r = 2463534242u + std::uint32_t(seed) * 7919u;
    for (int y = 0; y < TD_SIDE; ++y)
        for (int x = 0; x < TD_SIDE; ++x) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            const int wave = ((x * (3 + seed % 5) + y * (2 + seed % 7)) % 64) - 32;
            out[std::size_t(y) * TD_SIDE + x] = std::uint8_t(std::clamp(128 + wave + int(r % 25) - 12, 0, 255));
        }
    return out;
}

void BM_TextureDialogOf500_vs_QListView(benchmark::State& state) {
    SESSION& session = benchSession();
    registerLibraryParts();
    registerLibraryFiles();
    benchQtApplication();
    const std::string saved_data_dir = session.data_dir;
    const std::string folder = (std::filesystem::temp_directory_path() / "glimmora-bench-texture-dlg/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "Texture Library");
    std::filesystem::create_directories(folder + "png");
    session.data_dir = folder;

    TEXTURE_LIBRARY* library = nullptr;
    session.viewCurrentTextureLibDir()->createTextureLib("Bench", &library);
    library->open(FALSE);
    QStringList files;
    for (int i = 0; i < TD_COUNT; ++i) {
        const std::vector<std::uint8_t> grey = tdPaper(i);
        StorePtr store = storeOf(TD_SIDE, TD_SIDE, GRAY8, grey);
        library->addTexture(store.get(), BBOX(0, 0, TD_SIDE - 1, TD_SIDE - 1), ("Paper " + std::to_string(i)).c_str());
        QImage png(grey.data(), TD_SIDE, TD_SIDE, TD_SIDE, QImage::Format_Grayscale8);
        const QString path = QString::fromStdString(folder + "png/" + std::to_string(i) + ".png");
        png.save(path);
        files << path;
    }
    library->commit();
    session.setCurrentTextureLib(library);

    double ours_first = 0, ours_all = 0, ours_block = 0, peer_all = 0, peer_block = 0;
    int cell_w = 48, cell_h = 48, shown = 0, peer_items = 0;
    for (auto _ : state) {
        // Ours.
        {
            const auto t0 = std::chrono::steady_clock::now();
            app::dialogs::libraries::CTextureDlg dialog(nullptr, false, false);
            dialog.showModeless();
            const auto t_open = std::chrono::steady_clock::now();
            QApplication::processEvents();
            (void)dialog.strip().paint();
            const auto t1 = std::chrono::steady_clock::now();
            shown = dialog.strip().GetCount();
            cell_w = std::max(8, dialog.strip().cellWidth() - 8);
            cell_h = std::max(8, dialog.strip().cellHeight() - 24);
            // The strip fills inside the opening: its first six cells show
            // with all the others.
            ours_first = ours_all = tdMs(t0, t1);
            ours_block = tdMs(t0, t_open);
            dialog.command(2);
        }
        // The peer.
        {
            const auto t0 = std::chrono::steady_clock::now();
            QStandardItemModel model;
            QListView view;
            view.setViewMode(QListView::IconMode);
            view.setIconSize(QSize(cell_w, cell_h));
            view.setModel(&model);
            view.resize(640, 180);
            view.show();
            QFutureWatcher<QImage> watcher;
            peer_items = 0;
            QObject::connect(&watcher, &QFutureWatcher<QImage>::resultReadyAt, [&](int i) {
                auto* item = new QStandardItem(QIcon(QPixmap::fromImage(watcher.resultAt(i))), QString::number(i));
                model.appendRow(item);
                ++peer_items;
            });
            const QSize cell(cell_w, cell_h);
            watcher.setFuture(QtConcurrent::mapped(files, [cell](const QString& path) {
                return QImage(path).scaled(cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }));
            QElapsedTimer turn;
            turn.start();
            double worst = 0;
            while (!watcher.isFinished() || peer_items < TD_COUNT) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
                turn.restart();
            }
            view.repaint();
            peer_all = tdMs(t0, std::chrono::steady_clock::now());
            peer_block = worst;
        }
    }
    state.counters["ours_first6_ms"] = ours_first;
    state.counters["ours_all_ms"] = ours_all;
    state.counters["ours_longest_block_ms"] = ours_block;
    state.counters["peer_all_ms"] = peer_all;
    state.counters["peer_longest_block_ms"] = peer_block;
    state.counters["ratio_peer_over_ours"] = ours_all > 0 ? peer_all / ours_all : 0;
    state.counters["shown"] = shown;
    state.counters["peer_items"] = peer_items;

    session.setCurrentTextureLib(nullptr);
    session.setCurrentTexture(nullptr);
    if (library->isOpen()) library->close(FALSE);
    clearError();
    session.data_dir = saved_data_dir;
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_TextureDialogOf500_vs_QListView)->Iterations(3)->Unit(benchmark::kMillisecond);
