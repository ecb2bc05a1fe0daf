// The running program's side of the single-instance hand-off: the words a
// later start left in the hand-off file (platform/single_instance.h) are
// read on every activation or deactivation of the application, queued and
// handled in order:
//  1. "ActivateFromPowerPoint" (exactly): the presentation activation (the
//     application's flag set, then File New);
//  2. a word whose extension names no file kind: a message box with the
//     word as text, caption "File can't be read", information icon;
//  3. anything else: opened as a picture (the opened-by-path flag set).
// A word leaves the queue before it is handled, so a handler that runs the
// event loop (a message box) and brings another activation in finds the
// rest of the queue in order.
//
// GUI thread only.
#pragma once

#include <deque>
#include <string>

namespace app::application {

inline constexpr const char* ACTIVATE_FROM_PRESENTATION = "ActivateFromPowerPoint";
inline constexpr const char* FILE_CANNOT_BE_READ = "File can't be read";

// What the queue's words do.
class HandOffActions {
public:
    virtual ~HandOffActions() = default;
    virtual void activateFromPresentation() = 0;
    virtual void showUnreadable(const std::string& word) = 0;
    virtual void openPicture(const std::string& path) = 0;
};

class HandOffQueue {
public:
    explicit HandOffQueue(HandOffActions* actions) : actions_(actions) {}

    // The hand-off file (a path; "" none).
    void setFile(std::string path) { file_ = std::move(path); }
    const std::string& file() const { return file_; }

    // An activation or deactivation: the file read (unless a read is under
    // way), then the queue handled.
    void onActivateApp();
    // Appends the file's words to the queue and removes the file.
    void readHandOffFile();
    // Handles words until the queue is empty.
    void processQueue();
    const std::deque<std::string>& queue() const { return queue_; }
    void clear() { queue_.clear(); }

private:
    HandOffActions* actions_;
    std::string file_;
    std::deque<std::string> queue_;
    bool reading_ = false;
    bool processing_ = false;
};

}  // namespace app::application
