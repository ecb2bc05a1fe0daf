// Fakes for the progress service's logic: a clock the test moves, a window
// that keeps what the dialog wrote, a host, and a poster that keeps the posts
// so that the test plays the GUI thread's applies itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/progress_dlg.h"
#include "app/shell/progress_service.h"
#include "engine/model/session/session_messages.h"

// Replaces the clock, window, poster and host around the progress dialog and service, so that a
// test decides when time passes and when posted changes are applied. The window and the poster
// store what they are told in public fields, which the test reads afterwards. The host hands out
// the poster it was given and keeps the depth of the busy cursor. A posted change waits until the
// test applies the reporter kept in `last`. The callback records its progress reports and can
// answer with a chosen value from a chosen call on.
class FakeProgressClock : public ProgressClock {
public:
    std::int64_t viewMilliseconds() override { return ms; }
    void advanceSeconds(double s) { ms += static_cast<std::int64_t>(s * 1000.0); }
    std::int64_t ms = 1'000'000;
};

class FakeProgressWindow : public ProgressWindow {
public:
    bool exists() override { return created; }
    bool create() override {
        ++creations;
        created = can_create;
        return created;
    }
    void setCaption(const std::string& text) override { caption = text; }
    void show(std::int32_t command) override {
        visible = command != PROGRESS_HIDE;
        if (visible) ++pop_ups;
    }
    void bringToFront() override { ++fronts; }
    // The write count rises even when the text is the same as before, so a test can tell a skipped
    // write from a repeated one.
    void setControlText(std::int32_t id, const std::string& text) override {
        texts[id] = text;
        ++writes[id];
    }
    void enableControl(std::int32_t id, bool enabled) override { this->enabled[id] = enabled; }
    void setProgress(std::int32_t low, std::int32_t high, std::int32_t position) override {
        range = {low, high};
        this->position = position;
    }
    void rememberForeground() override { remembered = true; }
    // The remembered state is cleared whether or not activation is asked for, so a second restore
    // without a new remember is not counted.
    void restoreForeground(bool activate) override {
        if (activate && remembered) ++restores;
        remembered = false;
    }
    bool hasRememberedForeground() override { return remembered; }

    bool can_create = true;
    bool created = false;
    std::int32_t creations = 0;
    bool visible = false;
    std::int32_t pop_ups = 0;
    std::int32_t fronts = 0;
    std::string caption;
    std::map<std::int32_t, std::string> texts;
    std::map<std::int32_t, std::int32_t> writes;
    std::map<std::int32_t, bool> enabled;
    std::pair<std::int32_t, std::int32_t> range{0, 0};
    // Starts at -1 so that a position of 0 written by the dialog differs from none written.
    std::int32_t position = -1;
    bool remembered = false;
    std::int32_t restores = 0;
};

// Keeps the posts; the test applies them (the GUI thread's part).
class KeptPoster : public ProgressPoster {
public:
    void post(CProgressReporter* reporter, std::int32_t change) override {
        last = reporter;
        changes.push_back(change);
    }
    void postShowCommand(std::int32_t command) override { shows.push_back(command); }
    // `last` is a borrowed pointer. Clearing it keeps a test from applying a reporter that is
    // gone, while a different reporter kept there stays.
    void forget(CProgressReporter* reporter) override {
        if (last == reporter) last = nullptr;
    }
    CProgressReporter* last = nullptr;
    std::vector<std::int32_t> changes;
    std::vector<std::int32_t> shows;
};

class FakeProgressHost : public ProgressHost {
public:
    explicit FakeProgressHost(ProgressPoster* poster) : poster_(poster) {}
    bool isUiAvailable() override { return ui; }
    void beginBusyCursor() override { ++cursor_depth; }
    void endBusyCursor() override { --cursor_depth; }
    ProgressPoster* viewPoster() override { return poster_; }

    bool ui = true;
    std::int32_t cursor_depth = 0;

private:
    ProgressPoster* poster_;
};

// A host's callback: keeps every (done, total) it is told and answers
// `answer` from the call numbered `answer_at` on (counting from 0).
class RecordingProgressCallback : public CountedRenderCallback {
public:
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 24;
        return 0;
    }
    std::int32_t Frame(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return 0;
    }
    std::int32_t Progress(float done, float total) override {
        calls.emplace_back(done, total);
        // The call is already stored here, so the size is its number plus one: with `answer_at` 3,
        // the fourth call is the first to get `answer`.
        return static_cast<std::int32_t>(calls.size()) > answer_at ? answer : 0;
    }
    std::vector<std::pair<float, float>> calls;
    std::int32_t answer_at = 1 << 30;
    std::int32_t answer = 0;
};
