// What the benches of the program's windows share: the offscreen Qt
// application, a picture's A, R, G, B bytes as a screen image for the Qt
// peers, and a picture window of the view over a picture held in memory.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "bench_session.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"

// The process's QApplication on the offscreen platform, made once.
inline void benchQtApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "glimmora_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Bytes A, R, G, B of a width x height picture as the screen's 32-bit image.
inline QImage benchScreenImage(const std::vector<std::uint8_t>& bytes, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* p = bytes.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) row[x] = qRgb(p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
    }
    return image;
}

// A picture window of the view (client width x height) on a picture in
// memory made of the bytes A, R, G, B, shown and at its first update.
struct BenchViewWindow {
    BenchViewWindow(int picture_w, int picture_h, const std::vector<std::uint8_t>& bytes, int client_w, int client_h) {
        benchSession();
        store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(picture_w, picture_h, RGBA8, 256, 256, 72.0f, nullptr, 1, FALSE, 255);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, picture_w - 1, picture_h - 1),
                              reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data())), FALSE);
        picture = std::make_unique<PICTURE>(picture_w, picture_h);
        picture->setDisplayStore(store.get());
        document = std::make_unique<app::document::CVitrelDoc>();
        document->m_pPicture = picture.get();
        host = std::make_unique<QWidget>();
        host->resize(client_w, client_h);
        view = new app::view::CVitrelView(document.get(), host.get());
        view->setGeometry(0, 0, client_w, client_h);
        host->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
    }
    ~BenchViewWindow() {
        view->OnDestroy();
        host.reset();
        document.reset();
        picture->setDisplayStore(nullptr);
        picture.reset();
        store.reset();
    }
    BenchViewWindow(const BenchViewWindow&) = delete;
    BenchViewWindow& operator=(const BenchViewWindow&) = delete;

    std::unique_ptr<MEMORY_PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    app::view::CVitrelView* view = nullptr;
};
