// EnableDocumentFrames: enables or disables the frame window of every
// document's view but one (except; null: none), around source-image editing:
// (false, none) when it starts, (true, none) when it ends.
//
// The recording form the shell works against until the lens editor proper
// arrives: each call is kept (enable, except) in order, and the frames given
// to the walker (setDocumentFrames; none by default) are switched.
//
// GUI thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace app::lenses {

void EnableDocumentFrames(bool enable, QWidget* except);

// The frames the walk switches (null: none).
void setDocumentFrames(std::function<std::vector<QWidget*>()> frames);
// The calls so far, in order; cleared by clearDocumentFrameCalls.
const std::vector<std::pair<bool, QWidget*>>& documentFrameCalls();
void clearDocumentFrameCalls();

}  // namespace app::lenses
