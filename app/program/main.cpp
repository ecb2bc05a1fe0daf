// The program: the Qt application, then the program's start-up, event loop
// and shut-down (program_start.h).
#include <QApplication>

#include "app/program/program_start.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    return app::program::runProgram(argc, argv);
}
