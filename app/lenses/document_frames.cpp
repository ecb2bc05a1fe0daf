// EnableDocumentFrames: the recording form.
#include "app/lenses/document_frames.h"

#include <QWidget>

namespace app::lenses {

namespace {

std::function<std::vector<QWidget*>()>& framesSource() {
    static std::function<std::vector<QWidget*>()> source;
    return source;
}

std::vector<std::pair<bool, QWidget*>>& calls() {
    static std::vector<std::pair<bool, QWidget*>> list;
    return list;
}

}  // namespace

void EnableDocumentFrames(bool enable, QWidget* except) {
    calls().emplace_back(enable, except);
    if (!framesSource()) return;
    for (QWidget* frame : framesSource()()) {
        if (frame && frame != except) frame->setEnabled(enable);
    }
}

void setDocumentFrames(std::function<std::vector<QWidget*>()> frames) { framesSource() = std::move(frames); }

const std::vector<std::pair<bool, QWidget*>>& documentFrameCalls() { return calls(); }

void clearDocumentFrameCalls() { calls().clear(); }

}  // namespace app::lenses
