// Helpers of the user-interface tests: answering a modal dialog from inside
// its loop, grabs of widgets as golden-image buffers, and goldens read from
// the test's data folder.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/control_ids.h"
#include "support/golden_image.h"

namespace uitest {

// Runs act on the next modal widget once its loop runs (the active modal
// widget, looked for every few milliseconds, up to two seconds).
inline void whenModal(std::function<void(QWidget* modal)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal || ++*tries > 400) {
            timer->stop();
            timer->deleteLater();
            if (modal) act(modal);
        }
    });
    timer->start(5);
}

// Clicks the control with id in the next modal dialog.
inline void clickInNextModal(int id) {
    whenModal([id](QWidget* modal) {
        if (auto* button = qobject_cast<QAbstractButton*>(platform::ui::findControl(modal, id))) {
            button->click();
        } else {
            ADD_FAILURE() << "the modal dialog has no button " << id;
        }
    });
}

// The widget as it paints, as RGBA bytes.
inline QImage grabRgba(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
}

inline GOLDEN_VIEW viewOf(const QImage& image) {
    return GOLDEN_VIEW::of(image.constBits(), image.width(), image.height(), 4, image.bytesPerLine());
}

// Compares a grab with the golden PNG <data folder>/<name>.png (written as
// the actual image beside the failure when missing).
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const std::string& name, int tolerance) {
    const std::filesystem::path path = std::filesystem::path(GLIMMORA_TEST_DATA) / (name + ".png");
    QImage golden(QString::fromStdString(path.string()));
    if (golden.isNull()) {
        const std::filesystem::path written = golden::writeView(golden::outputFolder() / (name + "-actual.png"),
                                                               viewOf(actual));
        return ::testing::AssertionFailure() << "no golden " << path << "; the grab is at " << written;
    }
    golden = golden.convertToFormat(QImage::Format_RGBA8888);
    return imagesMatch(viewOf(actual), viewOf(golden), tolerance, name);
}

}  // namespace uitest
