// The movie maker's side of the program as the application reaches it,
// standing in until the movie maker itself is built: an editor-first host.
// It has no document template of its own (the application runs as when
// started for automation), its start dialog answers "new project" without
// being shown, its frame is the editor's main frame and Quit closes that
// frame. It keeps the host-service object it is given.
//
// GUI thread only.
#pragma once

#include <string>

class QWidget;

namespace platform::ui {
class DocumentTemplate;
}

namespace app::automation {
class CBackDoor;
}

namespace app::application {

// The host-service object the movie maker calls back through
// (app/automation/back_door.h).
using automation::CBackDoor;

// The start dialog's answers.
inline constexpr int CLIENT_START_NEW = 0;
inline constexpr int CLIENT_START_REOPEN = 1;
inline constexpr int CLIENT_START_QUIT = 2;

void OpenBackDoor(CBackDoor* back_door);
// The stored object, then forgotten.
CBackDoor* CloseBackDoor();
// The stored object (null when none).
CBackDoor* ViewBackDoor();
// None: the stand-in brings no template.
platform::ui::DocumentTemplate* CreateClientDocTemplate();
void DestroyClientSplashDlg();
// The editor's main frame (the frame set below).
QWidget* GetClientFrmPtr();
void SetClientFrame(QWidget* frame);
// The interrupted project's file name, "MyMovieProject.zqy".
std::string GetInterruptedFileName();
// Shows that the movie maker is busy (a line on standard error) and answers 1.
int IsClientSiteBusy();
// Closes the movie maker's frame (here the editor's main frame), which ends
// the program.
void QuitFromClient();
// The start dialog's answer (CLIENT_START_NEW unless set for a test).
int RunClientSplashDialog(int flag);
void SetClientSplashAnswer(int answer);
void SetIsOpenedViaClientMenu(int flag);
void ShowClientAboutDlg(const std::string& version, const std::string& user_name, const std::string& company);
void WriteClientPreference();

}  // namespace app::application
