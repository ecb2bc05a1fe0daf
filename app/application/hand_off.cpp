#include "app/application/hand_off.h"

#include <vector>

#include "engine/geometry/curves/vl_utilities.h"
#include "platform/single_instance.h"

namespace app::application {

void HandOffQueue::onActivateApp() {
    if (!reading_) readHandOffFile();
    processQueue();
}

void HandOffQueue::readHandOffFile() {
    if (file_.empty()) return;
    reading_ = true;
    std::vector<std::string> words;
    if (platform::takeHandOffFile(file_, &words)) {
        for (std::string& word : words) queue_.push_back(std::move(word));
    }
    reading_ = false;
}

void HandOffQueue::processQueue() {
    // A handler that runs the event loop may bring another activation: the
    // outer loop goes on with the queue.
    if (processing_) return;
    processing_ = true;
    while (!queue_.empty()) {
        const std::string word = std::move(queue_.front());
        queue_.pop_front();
        if (word == ACTIVATE_FROM_PRESENTATION) {
            actions_->activateFromPresentation();
        } else if (VL_UTILITIES::fileTypeFromExtension(word.c_str()) <= 0) {
            actions_->showUnreadable(word);
        } else {
            actions_->openPicture(word);
        }
    }
    processing_ = false;
}

}  // namespace app::application
