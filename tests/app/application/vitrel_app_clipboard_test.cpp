// Copy and Cut in the program as it runs: a lens of a picture opened from
// its file (a picture whose pixels live in its current store, with no
// display store of its own) puts the lens's pixels on the desktop's
// clipboard; Send to PowerPoint the whole picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QMimeData>
#include <QTest>

#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "platform/ui/command_routing.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace {

class AppCopyTest : public AppInHomeTest {};

TEST_F(AppCopyTest, CopyCutAndSendOfAnOpenedPictureReachTheClipboard) {
    const std::string sample = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";
    ASSERT_NO_FATAL_FAILURE(startApp());
    app::application::CVitrelApp& app = *app_;
    QApplication::clipboard()->clear();
    app.OpenPictureFile(sample, FALSE);
    app::frame::CMainFrame* frame = app.mainFrame();
    ASSERT_NE(frame->activeChildFrame(), nullptr);
    auto* document = dynamic_cast<app::document::CVitrelDoc*>(frame->activeChildFrame()->document());
    ASSERT_NE(document, nullptr);
    PICTURE* picture = document->m_pPicture;
    ASSERT_NE(picture, nullptr);

    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    const QImage whole = QImage(QString::fromStdString(sample)).convertToFormat(QImage::Format_RGB32);
    // Copy, then Cut, each of a lens of its own.
    const struct {
        Qt::Key key;
        LONG_POINT from, to;
    } cases[] = {{Qt::Key_C, LONG_POINT(40, 30), LONG_POINT(90, 70)}, {Qt::Key_X, LONG_POINT(7, 150), LONG_POINT(60, 201)}};
    for (const auto& c : cases) {
        QApplication::clipboard()->clear();
        LENS* lens = nullptr;
        picture->addLens(REGION::create(RECTANGLE::create(c.from, c.to), "copied"), &lens);
        ASSERT_NE(lens, nullptr);
        picture->viewSelection()->addLens(lens, FALSE);
        BBOX box;
        lens->viewRegionBBox(&box);
        QTest::keyClick(frame, c.key, Qt::ControlModifier);

        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png"))) << data->formats().join(' ').toStdString();
        EXPECT_TRUE(data->hasFormat(QStringLiteral("image/bmp")));
        const QImage copied = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
                  whole.copy(box.left, box.top, box.viewWidth(), box.viewHeight()))
            << "Ctrl+" << QKeySequence(c.key).toString().toStdString();
        // A copied lens stays (and is selected no more for the next case).
        if (c.key == Qt::Key_C) picture->viewSelection()->removeLens(lens, FALSE);
    }
    // Send to PowerPoint puts the whole picture there.
    QApplication::clipboard()->clear();
    document->m_bPowerPointClient = 1;
    try {
        EXPECT_TRUE(document->runCommand(33819));
    } catch (const platform::ui::UserException&) {
        ADD_FAILURE() << "the send failed";
    }
    const QMimeData* sent = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(sent && sent->hasFormat(QStringLiteral("image/png")));
    EXPECT_EQ(QImage::fromData(sent->data(QStringLiteral("image/png")), "PNG").convertToFormat(QImage::Format_RGB32),
              whole);
    app::document::applicationFlags() = {};
    app.ExitInstance();
}

}  // namespace
