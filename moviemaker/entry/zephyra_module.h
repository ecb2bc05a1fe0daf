// The movie maker's library module (libzephyra.so): its set-up when the
// program loads it and its resources.
//
//  1. Loading the library makes its resource module (platform/ui
//     resources.h) and fills it with the library's string table;
//     g_hLibResource holds the module's number from then on. Unloading
//     drops the module.
//  2. The library's strings are its own: its 603 is "MyMovieProject.zqy"
//     whatever the program's 603 says. A ZephyraResources scope makes the
//     module current while the library loads a string, menu, bitmap or
//     template of its own, and puts the previous module back; a number the
//     library lacks comes from the program's tables.
//
// GUI thread only.
#pragma once

#include "platform/ui/resources.h"

// The library's resource module (set when the library is loaded).
extern int g_hLibResource;

// The library's strings used by the exports.
inline constexpr int IDS_INTERRUPTED_FILE_NAME = 603;
inline constexpr int IDS_HELP_FILE_NAME = 621;
inline constexpr int IDS_CLIENT_BUSY = 1010;

// Makes the library's module current for its lifetime (2).
class ZephyraResources {
public:
    ZephyraResources() noexcept : scope_(g_hLibResource) {}

private:
    platform::ui::ModuleScope scope_;
};

// The text of one of the library's strings (the program's when the library
// has none of that number); the pointer lives as long as the library.
const char* ZephyraString(int id);
