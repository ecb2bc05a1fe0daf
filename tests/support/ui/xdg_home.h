// A home of its own for a program started by a test, so that it reads and
// writes no settings of the user's: the XDG folders (configuration, data,
// runtime, system configuration; HOME and the cache too where asked) point
// into a temporary folder for the holder's life. AppInHomeTest starts the
// application object in such a home.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_services.h"
#include "support/file_test.h"

class XdgTestHome {
public:
    // The configuration, data, runtime and system configuration folders.
    XdgTestHome() : XdgTestHome({"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"}) {}
    // Each variable named points to a folder named after it, made and the
    // user's alone (as a runtime folder must be); the values before come
    // back after.
    explicit XdgTestHome(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
            const std::string path = folderOf(name);
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            ::setenv(name, path.c_str(), 1);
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

    // The folder a variable ("XDG_CONFIG_HOME"...) points to.
    std::string folderOf(const std::string& name) const { return folder_ / name; }

    TempFolder folder_;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// The application object in a home of its own, named "glimmora" with no
// other argument. startApp makes and initialises it (ending one before);
// TearDown ends it and puts back the save-file chooser and the
// application's flags. A fixture that starts in SetUp writes
// ASSERT_NO_FATAL_FAILURE(startApp()).
class AppInHomeTest : public ::testing::Test {
protected:
    void TearDown() override {
        endApp();
        app::document::setSaveFileChooser(nullptr);
        app::document::applicationFlags() = {};
    }

    void startApp() {
        endApp();
        app_ = std::make_unique<app::application::CVitrelApp>(1, argv_);
        ASSERT_TRUE(app_->InitInstance());
    }
    void endApp() {
        if (app_) app_->ExitInstance();
        app_.reset();
    }
    // The application's main frame; null before the start.
    app::frame::CMainFrame* frame() const { return app_ ? app_->mainFrame() : nullptr; }

    XdgTestHome home_;
    char program_[9] = "glimmora";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<app::application::CVitrelApp> app_;
};
