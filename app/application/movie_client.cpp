#include "app/application/movie_client.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace app::application {

namespace {

CBackDoor* the_back_door = nullptr;
// Becomes null by itself when the frame is destroyed, so QuitFromClient then does nothing and the
// about box opens without a parent.
QPointer<QWidget> the_frame;
int the_splash_answer = CLIENT_START_NEW;

}  // namespace

void OpenBackDoor(CBackDoor* back_door) { the_back_door = back_door; }

CBackDoor* ViewBackDoor() { return the_back_door; }

// Nothing is deleted here; the caller gets the pointer back, and a second call returns null.
CBackDoor* CloseBackDoor() {
    CBackDoor* kept = the_back_door;
    the_back_door = nullptr;
    return kept;
}

platform::ui::DocumentTemplate* CreateClientDocTemplate() { return nullptr; }

void DestroyClientSplashDlg() {}

QWidget* GetClientFrmPtr() { return the_frame.data(); }

void SetClientFrame(QWidget* frame) { the_frame = frame; }

std::string GetInterruptedFileName() { return "MyMovieProject.zqy"; }

int IsClientSiteBusy() {
    std::fputs("Zephyra is already running.\n", stderr);
    return 1;
}

void QuitFromClient() {
    if (the_frame) the_frame->close();
}

int RunClientSplashDialog(int flag) {
    (void)flag;
    return the_splash_answer;
}

void SetClientSplashAnswer(int answer) { the_splash_answer = answer; }

void SetIsOpenedViaClientMenu(int flag) { (void)flag; }

void ShowClientAboutDlg(const std::string& version, const std::string& user_name, const std::string& company) {
    QString text = QStringLiteral("Glimmora TW\n%1").arg(QString::fromStdString(version));
    // An empty user name or company adds no line, rather than a blank one.
    if (!user_name.empty()) text += QStringLiteral("\n%1").arg(QString::fromStdString(user_name));
    if (!company.empty()) text += QStringLiteral("\n%1").arg(QString::fromStdString(company));
    QMessageBox::about(the_frame.data(), QStringLiteral("About Glimmora TW"), text);
}

void WriteClientPreference() {}

}  // namespace app::application
