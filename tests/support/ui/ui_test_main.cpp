// The main of the user-interface test programs: one QApplication for the
// whole run, on the offscreen platform unless the environment names another,
// in the Fusion style with the dialog font, so grabs are the same on every
// machine. Listing the tests makes no application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QStyleFactory>

#include <cstring>
#include <memory>

#include "platform/ui/dialog.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setFont(platform::ui::dialogFont());
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
