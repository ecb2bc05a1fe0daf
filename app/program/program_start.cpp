#include "app/program/program_start.h"

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "moviemaker/entry/client_exports.h"
#include "platform/ui/dialog.h"
#include "platform/ui/documents.h"

namespace app::program {

namespace {

// What the first paint shows: the movie maker's frame when it is shown,
// else the active picture window's view, else the editor frame's client
// area.
QWidget* paintedWidget(app::application::CVitrelApp& app) {
    app::frame::CMainFrame* frame = app.mainFrame();
    if (QWidget* client = GetClientFrmPtr(); client && client != frame && client->isVisible()) return client;
    if (!frame) return nullptr;
    if (app::frame::CChildFrame* child = frame->activeChildFrame()) {
        if (child->view()) return child->view();
    }
    return frame->mdiArea() ? static_cast<QWidget*>(frame->mdiArea()) : static_cast<QWidget*>(frame);
}

// Ends the event loop once the main frame has closed for good. Qt's own
// quit after the last window closes asks every window to close first, and a
// palette that turns its close into a hide would refuse it and keep the
// program running without a window.
class MainFrameEnd : public QObject {
public:
    explicit MainFrameEnd(QWidget* frame) : frame_(frame) {
        if (frame) frame->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != frame_ || event->type() != QEvent::Close || handing_) return false;
        // The frame handles its close here (its questions run loops of
        // their own); whether it accepted shows afterwards.
        handing_ = true;
        static_cast<QObject*>(frame_.data())->event(event);
        handing_ = false;
        if (event->isAccepted()) {
            QTimer::singleShot(0, this, [this] {
                if (frame_ && !frame_->isVisible()) QCoreApplication::exit(0);
            });
        }
        return true;
    }

private:
    QPointer<QWidget> frame_;
    bool handing_ = false;
};

}  // namespace

CProgramStart::CProgramStart(int argc, char** argv) : argc_(argc), argv_(argv) {}

CProgramStart::~CProgramStart() { shutDown(); }

bool CProgramStart::start() {
    if (app_) return running_;
    QApplication::setApplicationName(QStringLiteral("Glimmora"));
    QApplication::setOrganizationName(QStringLiteral("Tallowin"));
    app_ = std::make_unique<app::application::CVitrelApp>(argc_, argv_);
    platform::ui::returnActivationAfterModalWindows();
    if (!app_->InitInstance()) {
        app_->ExitInstance();
        return false;
    }
    running_ = true;
    armFirstPaint();
    return true;
}

void CProgramStart::armFirstPaint() {
    const char* first_paint = std::getenv("GLIMMORA_FIRST_PAINT");
    if (!first_paint || !*first_paint) return;
    app::application::CVitrelApp* app = app_.get();
    const std::string target = first_paint;
    QTimer::singleShot(0, app, [app, target] {
        int status = 1;
        if (QWidget* widget = paintedWidget(*app)) {
            const QImage painted = widget->grab().toImage();
            if (!painted.isNull() && painted.save(QString::fromStdString(target), "PNG")) status = 0;
        }
        if (status != 0) std::fprintf(stderr, "glimmora: the first paint could not be written\n");
        if (app->mainFrame()) app->mainFrame()->close();
        QCoreApplication::exit(status);
    });
}

int CProgramStart::exec() {
    if (!running_) return 0;
    int code = 0;
    {
        const MainFrameEnd end(app_->mainFrame());
        code = QApplication::exec();
    }
    // A quit request the loop did not take (the last window closed just
    // before an exit with a code of its own) would end the next loop that
    // runs, such as a dialog's during the shut-down: it goes with this loop.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    shutDown();
    return code;
}

int CProgramStart::shutDown() {
    if (!running_) return 0;
    running_ = false;
    return app_->ExitInstance();
}

int runProgram(int argc, char** argv) {
    CProgramStart program(argc, argv);
    if (!program.start()) return 0;
    return program.exec();
}

}  // namespace app::program
