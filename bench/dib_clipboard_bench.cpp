// The desktop clipboard's DIB roads, 4096 x 3072 pixels (the first 3,072
// rows of the shared pictures: the opaque photograph-like one, the cut-out
// layer and random bytes), offscreen Qt, one thread.
//
// DibClipboardExportVsQtBmp: the service's export of ARGB rows already in
// its buffer (DesktopClipboardService::putImage: the 24-bit DIB written once
// into the BMP payload, the clipboard's content replaced by the mime data
// that offers "image/bmp", the own type and "image/png"; the last two are
// made from the BMP bytes when a reader asks, so no reader here asks)
// beside Qt writing the same picture as a QImage (RGB32) to BMP into a
// QBuffer. Both sides write into the memory of their round before (the
// service takes the bytes of its export before back from the clipboard; the
// peer's buffer is truncated, its capacity kept): on this machine touching
// 37 MB of fresh memory costs some 250 ms, twenty times the writing.
// Outputs compared first: the pixel rows of both BMP files are equal.
// Target: Qt / ours at least 1 / 1.2.
//
// DibReadVsQtFromData: ConvertDibToArgb of that DIB into the service's kept
// buffer beside QImage::fromData of the same BMP bytes (a new image each
// time, fresh memory). DibReadVsQtReaderKeptImage: the same beside
// QImageReader reading into the image of its round before. Outputs compared
// first: the same pixels. Target: Qt / ours at least 1.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/desktop_clipboard.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "platform/image_io/dib_blocks.h"

namespace {

using namespace benchpics;

constexpr int DIB_BENCH_W = 4096, DIB_BENCH_H = 3072;

// The first rows of a data set's picture, made opaque (a DIB has no
// alpha): the opaque destination for OPAQUE, the layer and random sources.
std::vector<std::uint8_t> dibBenchPixels(DataSet d) {
    const Picture& p = d == OPAQUE ? opaqueDestination() : sourcePicture(d);
    std::vector<std::uint8_t> argb(p.argb.begin(), p.argb.begin() + std::size_t(DIB_BENCH_W) * DIB_BENCH_H * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    return argb;
}

[[noreturn]] void dibBenchFail(const char* what) {
    std::fprintf(stderr, "dib bench: %s\n", what);
    std::abort();
}

void BM_DibClipboardExportVsQtBmp(benchmark::State& state, DataSet d) {
    benchQtApplication();
    const std::vector<std::uint8_t> argb = dibBenchPixels(d);
    const QImage image = benchScreenImage(argb, DIB_BENCH_W, DIB_BENCH_H);
    app::shell::DesktopClipboardService service;
    std::memcpy(service.viewImageBuffer(DIB_BENCH_W, DIB_BENCH_H), argb.data(), argb.size());
    QByteArray qt_bmp;
    auto ours = [&] {
        if (!service.putImage(DIB_BENCH_W, DIB_BENCH_H, CLIPBOARD_OWN_MIME_TYPE)) dibBenchFail("export refused");
    };
    auto peer = [&] {
        // Its buffer kept from round to round, as the service keeps its own.
        QBuffer buffer(&qt_bmp);
        buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!image.save(&buffer, "BMP")) dibBenchFail("Qt's BMP writer refused");
    };
    ours();
    peer();
    {
        // (A copy held past the comparison would keep the service from
        // writing into its bytes again.)
        const QByteArray our_bmp = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
        const qsizetype rows = qsizetype(image_io::dibStride(DIB_BENCH_W, 24)) * DIB_BENCH_H;
        if (our_bmp.size() != 54 + rows || qt_bmp.size() < 54 + rows ||
            std::memcmp(our_bmp.constData() + 54, qt_bmp.constData() + 54, std::size_t(rows)) != 0)
            dibBenchFail("the BMP rows differ");
    }
    ours();
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(15), [](bool) {}, ours, peer);
    report(state, t, "qt_bmp", double(DIB_BENCH_W) * DIB_BENCH_H);
    QGuiApplication::clipboard()->clear();
}

// kept_image: the peer reads with QImageReader into the QImage of its round
// before (Qt reuses an image of the same size and format), so that neither
// side touches fresh memory; otherwise QImage::fromData.
void BM_DibReadVsQtFromData(benchmark::State& state, DataSet d, bool kept_image) {
    benchQtApplication();
    const std::vector<std::uint8_t> argb = dibBenchPixels(d);
    app::shell::DesktopClipboardService service;
    std::memcpy(service.viewImageBuffer(DIB_BENCH_W, DIB_BENCH_H), argb.data(), argb.size());
    if (!service.putImage(DIB_BENCH_W, DIB_BENCH_H, CLIPBOARD_OWN_MIME_TYPE)) dibBenchFail("export refused");
    const QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
    QGuiApplication::clipboard()->clear();
    const auto* dib = reinterpret_cast<const std::uint8_t*>(bmp.constData()) + 14;
    const std::size_t dib_size = std::size_t(bmp.size()) - 14;
    std::vector<std::uint8_t> out(argb.size());
    QImage decoded;
    auto ours = [&] {
        image_io::DibShape shape;
        if (!image_io::MeasureDib(dib, dib_size, &shape).ok() ||
            !image_io::ConvertDibToArgb(dib, dib_size, out.data()).ok())
            dibBenchFail("the DIB was refused");
    };
    auto peer = [&] {
        if (kept_image) {
            QBuffer source(const_cast<QByteArray*>(&bmp));
            source.open(QIODevice::ReadOnly);
            QImageReader reader(&source, "BMP");
            if (!reader.read(&decoded)) dibBenchFail("Qt refused the BMP");
            return;
        }
        decoded = QImage::fromData(bmp, "BMP");
        if (decoded.isNull()) dibBenchFail("Qt refused the BMP");
    };
    ours();
    peer();
    if (out != argb) dibBenchFail("our pixels differ");
    for (int y = 0; y < DIB_BENCH_H; y += 97)
        for (int x = 0; x < DIB_BENCH_W; x += 13) {
            const std::uint8_t* p = argb.data() + (std::size_t(y) * DIB_BENCH_W + x) * 4;
            if (decoded.pixel(x, y) != qRgb(p[1], p[2], p[3])) dibBenchFail("Qt's pixels differ");
        }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(15), [](bool) {}, ours, peer);
    report(state, t, "qt_from_data", double(DIB_BENCH_W) * DIB_BENCH_H);
}

const int dib_bench_registered = [] {
    for (DataSet d : DATA_SETS) {
        registerComparison(std::string("DibClipboardExportVsQtBmp/") + dataSetName(d), BM_DibClipboardExportVsQtBmp, d);
        registerComparison(std::string("DibReadVsQtFromData/") + dataSetName(d), BM_DibReadVsQtFromData, d, false);
        registerComparison(std::string("DibReadVsQtReaderKeptImage/") + dataSetName(d), BM_DibReadVsQtFromData, d,
                           true);
    }
    return 0;
}();

}  // namespace
