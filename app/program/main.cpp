// The program: the Qt application, the application object's start-up, the
// event loop and the shut-down.
//
// With GLIMMORA_FIRST_PAINT set to a file path, the program paints the
// active picture window once the start-up is through, writes what it
// painted to that PNG file and ends (headless checks and timings).
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "platform/ui/documents.h"

namespace {

// What the first paint shows: the active picture window's view, else the
// frame's client area.
QWidget* paintedWidget(app::application::CVitrelApp& app) {
    app::frame::CMainFrame* frame = app.mainFrame();
    if (!frame) return nullptr;
    if (app::frame::CChildFrame* child = frame->activeChildFrame()) {
        if (child->view()) return child->view();
    }
    return frame->mdiArea() ? static_cast<QWidget*>(frame->mdiArea()) : static_cast<QWidget*>(frame);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmora"));
    QApplication::setOrganizationName(QStringLiteral("Tallowin"));
    app::application::CVitrelApp app(argc, argv);
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    const char* first_paint = std::getenv("GLIMMORA_FIRST_PAINT");
    if (first_paint && *first_paint) {
        const std::string target = first_paint;
        QTimer::singleShot(0, &app, [&app, target] {
            int status = 1;
            if (QWidget* widget = paintedWidget(app)) {
                const QImage painted = widget->grab().toImage();
                if (!painted.isNull() && painted.save(QString::fromStdString(target), "PNG")) status = 0;
            }
            if (status != 0) std::fprintf(stderr, "glimmora: the first paint could not be written\n");
            if (app.mainFrame()) app.mainFrame()->close();
            QCoreApplication::exit(status);
        });
    }
    const int code = qapp.exec();
    app.ExitInstance();
    return code;
}
