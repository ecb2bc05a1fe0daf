// Points the XDG folders (configuration, data, runtime, system
// configuration) into a temporary home for the holder's life, so a program
// started by a test reads and writes no settings of the user's.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/file_test.h"

class XdgTestHome {
public:
    XdgTestHome() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
            ::setenv(name, (folder_ / name).c_str(), 1);
        }
    }
    ~XdgTestHome() {
        for (const Saved& s : saved_) {
            if (s.had) ::setenv(s.name, s.value.c_str(), 1);
            else ::unsetenv(s.name);
        }
    }
    XdgTestHome(const XdgTestHome&) = delete;
    XdgTestHome& operator=(const XdgTestHome&) = delete;

    TempFolder folder_;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};
