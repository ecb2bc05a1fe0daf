#include "moviemaker/entry/client_exports.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/message_box.h"

HOST_SERVICES* g_pBackDoor = nullptr;
QWidget* g_pClientFrame = nullptr;
QDialog* g_pSplashDlg = nullptr;

namespace {

// The frame the program set (2), cleared when its window goes.
QPointer<QWidget> the_frame;
int the_splash_answer = CLIENT_START_NEW;

}  // namespace

void SetClientFrame(QWidget* frame) {
    the_frame = frame;
    g_pClientFrame = frame;
}

void SetClientSplashAnswer(int answer) { the_splash_answer = answer; }

extern "C" {

int RunClientSplashDialog(int flag) {
    if (flag != 0) return 1;
    return the_splash_answer;
}

int DestroyClientSplashDlg() {
    if (!g_pSplashDlg) return -1;
    // No splash of ours stores a choice yet (3).
    delete g_pSplashDlg;
    g_pSplashDlg = nullptr;
    return -1;
}

platform::ui::DocumentTemplate* CreateClientDocTemplate() { return nullptr; }

void WriteClientPreference() {}

HOST_SERVICES* OpenBackDoor(HOST_SERVICES* back_door) {
    g_pBackDoor = back_door;
    return back_door;
}

HOST_SERVICES* CloseBackDoor() {
    HOST_SERVICES* kept = g_pBackDoor;
    g_pBackDoor = nullptr;
    return kept;
}

const char* GetInterruptedFileName() { return ZephyraString(IDS_INTERRUPTED_FILE_NAME); }

const char* GetClientHelpFileName() { return ZephyraString(IDS_HELP_FILE_NAME); }

QWidget* GetClientFrmPtr() {
    if (!the_frame) g_pClientFrame = nullptr;
    return g_pClientFrame;
}

void SetIsOpenedViaClientMenu(int flag) { (void)flag; }

void QuitFromClient() {
    if (QWidget* frame = GetClientFrmPtr()) frame->close();
}

int ShowClientAboutDlg(const char* version, const char* user_name, const char* company) {
    (void)version;
    (void)company;
    ZephyraResources scope;
    QString text = QStringLiteral("ZEPHYRA!");
    if (user_name && *user_name) text += QLatin1Char('\n') + QString::fromUtf8(user_name);
    return platform::ui::messageBox(text, platform::ui::MessageButtons::Ok,
                                    QStringLiteral("About ") + QGuiApplication::applicationDisplayName());
}

int IsClientSiteBusy() {
    ZephyraResources scope;
    platform::ui::messageBox(IDS_CLIENT_BUSY, platform::ui::MessageButtons::Ok);
    return 1;
}

}  // extern "C"
