// CProgramStart: the program's start-up, event loop and shut-down, the
// whole of what main() does once the Qt application exists. main() runs it
// with the process's command line; a test runs it with a command line of
// its own and drives the program in between (start, pump events, shut
// down) exactly as main() would run it.
//
// 1. start: the Qt application's names ("Glimmora", organisation
//    "Tallowin"), the application object made on the command line and its
//    InitInstance. A start-up that ends early (a second program, the start
//    dialog's quit, a failure) is shut down at once and answers false.
// 2. The first-paint hook: with GLIMMORA_FIRST_PAINT set to a file path when
//    start runs, the movie maker's frame when it is shown (else the active
//    picture window's view, else the editor frame's client area) is
//    painted once the start-up is through and the event loop turns,
//    written to that PNG file, and the program ends with 0 (1 when nothing
//    could be written, with a line on standard error).
// 3. exec: the Qt event loop until the program ends, then the shut-down;
//    answers the loop's exit code. The program ends (code 0) when its main
//    frame has accepted a close, whatever other windows (the palettes) are
//    still there or refuse to close. A quit request still queued when the
//    loop ended is dropped with it.
// 4. shutDown: the application object's ExitInstance (once; later calls do
//    nothing). The application object itself lives until this object goes.
//
// The Qt application must exist before start and outlive this object.
// GUI thread only; one object per process at a time.
#pragma once

#include <memory>

namespace app::application {
class CVitrelApp;
}

namespace app::program {

class CProgramStart {
public:
    // The command line as main() has it (argv[0] the program); argv must
    // stay valid while this object lives.
    CProgramStart(int argc, char** argv);
    ~CProgramStart();
    CProgramStart(const CProgramStart&) = delete;
    CProgramStart& operator=(const CProgramStart&) = delete;

    // Rules 1 and 2; true when the program runs.
    bool start();
    // Rule 3.
    int exec();
    // Rule 4; answers ExitInstance's result (0 when nothing was running).
    int shutDown();

    // The application object (null before start and after a start that
    // ended early).
    app::application::CVitrelApp* application() const { return running_ ? app_.get() : nullptr; }
    bool isRunning() const { return running_; }

private:
    void armFirstPaint();

    int argc_;
    char** argv_;
    std::unique_ptr<app::application::CVitrelApp> app_;
    bool running_ = false;
};

// What main() does after making the Qt application: start, and when the
// program runs, exec. The process's exit code.
int runProgram(int argc, char** argv);

}  // namespace app::program
