/*
 * Carries the program's calls into the movie maker and holds the three pointers both sides share.
 * OpenBackDoor has to come before work that needs the host, since the frame and the project reach
 * it through g_pBackDoor and skip or refuse their host calls while it is null.
 * RunClientSplashDialog leaves the splash standing unless the user quits, and
 * DestroyClientSplashDlg later takes it down and reports its choice. The frame is kept both as a
 * plain pointer and as a guarded one, so that a destroyed window can be noticed.
 */
#include "moviemaker/entry/client_exports.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "moviemaker/dialogs/about_dlg.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "platform/ui/documents.h"

#include <cstdlib>
#include <cstring>
#include "platform/ui/message_box.h"

HOST_SERVICES* g_pBackDoor = nullptr;
QWidget* g_pClientFrame = nullptr;
QDialog* g_pSplashDlg = nullptr;

namespace {

// The frame the program set (2), cleared when its window goes.
QPointer<QWidget> the_frame;
// The start's answer: GLIMMORA_START_ANSWER 0, 1 or 2 answers unseen (a
// test setting); anything else asks.
int startAnswerFromEnvironment() {
    const char* given = std::getenv("GLIMMORA_START_ANSWER");
    // Exactly one character is accepted, so an empty value or "12" asks like an unset one.
    if (given && std::strlen(given) == 1 && given[0] >= '0' && given[0] <= '2') return given[0] - '0';
    return CLIENT_START_ASK;
}
int the_splash_answer = startAnswerFromEnvironment();

}  // namespace

void SetClientFrame(QWidget* frame) {
    the_frame = frame;
    g_pClientFrame = frame;
}

void SetClientSplashAnswer(int answer) { the_splash_answer = answer; }

void ResetClientSplashAnswer() { the_splash_answer = startAnswerFromEnvironment(); }

extern "C" {

int RunClientSplashDialog(int flag) {
    // With a set answer no window is made. A nonzero flag still gives 1, whatever that answer is.
    if (the_splash_answer != CLIENT_START_ASK) return flag != 0 ? 1 : the_splash_answer;
    ZephyraResources scope;
    auto* splash = dynamic_cast<CSplashDlg*>(g_pSplashDlg);
    if (!splash) {
        // Reached with no splash or with a dialog of another type. The latter is replaced, and
        // deleting null does nothing; an existing splash is used again.
        delete g_pSplashDlg;
        splash = new CSplashDlg;
        g_pSplashDlg = splash;
    }
    splash->showModeless();
    splash->EnableButtons(false);
    // Stays 1, the value of CLIENT_START_REOPEN, when the flag skips the question.
    int choice = 1;
    if (flag == 0) {
        // The question covers the splash exactly: both centred, of one size.
        CSplashDlg question;
        question.runModal();
        choice = question.Choice();
        if (choice == CLIENT_START_QUIT) {
            delete g_pSplashDlg;
            g_pSplashDlg = nullptr;
            return CLIENT_START_QUIT;
        }
    }
    splash->EnableButtons(false);
    return choice;
}

int DestroyClientSplashDlg() {
    if (!g_pSplashDlg) return -1;
    auto* splash = dynamic_cast<CSplashDlg*>(g_pSplashDlg);
    // Read before the dialog is deleted, as the choice lives in it.
    const int choice = splash ? splash->Choice() : -1;
    delete g_pSplashDlg;
    g_pSplashDlg = nullptr;
    return choice;
}

platform::ui::DocumentTemplate* CreateClientDocTemplate() { return MakeZephyraDocTemplate(); }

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
    // the_frame empties itself when the window is destroyed, but g_pClientFrame does not. This
    // brings the two in line, which code reading g_pClientFrame directly does not get.
    if (!the_frame) g_pClientFrame = nullptr;
    return g_pClientFrame;
}

void SetIsOpenedViaClientMenu(int flag) { SetZephyraOpenedViaMenu(flag); }

void QuitFromClient() {
    // OnClose may be refused by the current page; its answer is dropped, as the export returns
    // nothing.
    if (auto* frame = dynamic_cast<CZephyraFrame*>(GetClientFrmPtr())) {
        frame->OnClose();
        return;
    }
    if (QWidget* frame = GetClientFrmPtr()) frame->close();
}

int ShowClientAboutDlg(const char* version, const char* user_name, const char* company) {
    (void)version;
    (void)company;
    ZephyraResources scope;
    CAboutDlg box(QString::fromUtf8(user_name ? user_name : ""), GetClientFrmPtr());
    return box.runModal();
}

int IsClientSiteBusy() {
    ZephyraResources scope;
    platform::ui::messageBox(IDS_CLIENT_BUSY, platform::ui::MessageButtons::Ok);
    return 1;
}

}  // extern "C"
