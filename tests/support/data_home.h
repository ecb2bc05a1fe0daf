// $XDG_DATA_HOME pointed at a temporary folder for the holder's life (the
// value before comes back after), for tests of what lives in the program's
// data folder without the application object.
#pragma once

#include <cstdlib>
#include <string>

#include "support/file_test.h"

class DataHomeForTest {
public:
    DataHomeForTest() {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        path_ = folder_ / "data";
        ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~DataHomeForTest() {
        if (had_) ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    DataHomeForTest(const DataHomeForTest&) = delete;
    DataHomeForTest& operator=(const DataHomeForTest&) = delete;

    const std::string& path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
    std::string old_;
    bool had_ = false;
};
