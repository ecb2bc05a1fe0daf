// The thirteen C functions through which the program drives the movie maker
// (libzephyra.so), and the library's process-wide state.
//
//  1. g_pBackDoor is the program's host-service object from OpenBackDoor
//     until CloseBackDoor; every call of the movie maker into the imaging
//     engine goes through it. No reference is counted.
//  2. g_pClientFrame is the movie maker's frame (CZephyraFrame, made by the
//     template of CreateClientDocTemplate with the project), answered by
//     GetClientFrmPtr. A program started without the template (an
//     automation client's) sets its editor's main frame there
//     (SetClientFrame), and the frame's commands act on that window.
//  3. g_pSplashDlg is the start dialog (CSplashDlg) shown as the splash
//     while the first project loads. RunClientSplashDialog shows it, its
//     buttons disabled, and with flag 0 runs a second start dialog modally
//     over it for the choice; Quit leaves no splash. The question asks the
//     user (CLIENT_START_ASK) unless GLIMMORA_START_ANSWER is 0, 1 or 2 at
//     load (a test setting) or SetClientSplashAnswer set an answer: then it
//     is answered without any window. The about box is CAboutDlg.
//  4. IsClientSiteBusy shows string 1010 of the library in the framework's
//     message box (platform/ui message_box.h) with one OK button, once per
//     call, and always answers 1.
//
// All on the GUI thread.
#pragma once

class QDialog;
class QWidget;
struct HOST_SERVICES;

namespace platform::ui {
class DocumentTemplate;
}

extern HOST_SERVICES* g_pBackDoor;
extern QWidget* g_pClientFrame;
extern QDialog* g_pSplashDlg;

// The start dialog's answers.
inline constexpr int CLIENT_START_NEW = 0;
inline constexpr int CLIENT_START_REOPEN = 1;
inline constexpr int CLIENT_START_QUIT = 2;
// The start question asked with the start dialog (3).
inline constexpr int CLIENT_START_ASK = -1;

extern "C" {

// flag 0: the start question's answer (CLIENT_START_*); otherwise 1 (3).
int RunClientSplashDialog(int flag);
// The splash's stored choice (-1 without a splash or a choice); the splash
// is gone after.
int DestroyClientSplashDlg();
// The movie maker's single-document template (".zqy": CZephyraDoc shown in
// CZephyraFrame); the caller owns it.
platform::ui::DocumentTemplate* CreateClientDocTemplate();
// Does nothing (the frame writes its preferences when it closes).
void WriteClientPreference();
// Keeps back_door in g_pBackDoor and answers it.
HOST_SERVICES* OpenBackDoor(HOST_SERVICES* back_door);
// The kept object, then forgotten; the program deletes it.
HOST_SERVICES* CloseBackDoor();
// "MyMovieProject.zqy", a bare file name (string 603); the text lives as
// long as the library.
const char* GetInterruptedFileName();
// "ZEPHYRAHELP.HLP" (string 621).
const char* GetClientHelpFileName();
// g_pClientFrame (null before a frame is set).
QWidget* GetClientFrmPtr();
// Marks the project as opened through the menu: the open one and every
// later one (SetZephyraOpenedViaMenu).
void SetIsOpenedViaClientMenu(int flag);
// Closes the movie maker's frame in its steps (CZephyraFrame::OnClose);
// another frame set there is closed as a window; nothing without one.
void QuitFromClient();
// Runs the about box (CAboutDlg) over the frame with the user name; its
// modal result. Version and company are not shown.
int ShowClientAboutDlg(const char* version, const char* user_name, const char* company);
// Shows the busy message (4) and answers 1.
int IsClientSiteBusy();

}  // extern "C"

// The program sets its main frame as the movie maker's (2); null when it goes.
void SetClientFrame(QWidget* frame);
// The answer the start question gives unseen, or CLIENT_START_ASK (3).
void SetClientSplashAnswer(int answer);
// Back to the answer of GLIMMORA_START_ANSWER (else CLIENT_START_ASK).
void ResetClientSplashAnswer();
