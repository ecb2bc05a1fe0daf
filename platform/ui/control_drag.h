// Dragging between the program's own controls.
//
// Payload: a private MIME type carrying the source control's id, two ints
// for its owner, a process-local handle (64 bits: meaningful only inside the
// process that made it) and the id of that process. Encoded as 28 bytes,
// little-endian: id (4), first (4), second (4), handle (8), process id (8).
// Reading answers nothing for data without the type, of the wrong size, or
// made by another process: such a drop is refused, since its handle means
// nothing here.
//
// Drag runner: every drag of the program runs through runDrag, which hands
// the data to the installed runner. The default runner runs a QDrag (under
// the offscreen platform a QDrag ends at once without a drop, so the UI
// tests install a runner that delivers drag-enter, drag-over and drop
// events to a target of their choice).
//
// Drop notice: a control that takes a drop tells its parent through the
// private message CONTROL_NOTIFY_MESSAGE (first: the target's control id;
// second: the address of a ControlDropNotice, valid during the call).
//
// GUI thread only.
#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;
class QWidget;

namespace platform::ui {

inline constexpr const char* CONTROL_DRAG_MIME_TYPE = "application/x-glimmora-control-drag";
inline constexpr int CONTROL_DRAG_PAYLOAD_SIZE = 28;
// The private message of a control's notice to its parent.
inline constexpr int CONTROL_NOTIFY_MESSAGE = 78;
// The notice code of a drop on a picture thumbnail.
inline constexpr int THUMB_DROP_CODE = -702;

struct ControlDragPayload {
    std::int32_t controlId = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint64_t handle = 0;
    std::int64_t processId = 0;  // filled by makeDragData with this process's id
};

struct ControlDropNotice {
    QWidget* target = nullptr;   // the control that took the drop
    std::int32_t targetId = 0;   // its control id
    std::int32_t code = 0;       // THUMB_DROP_CODE for thumbnails
    ControlDragPayload payload;  // as the source made it
};

// New data (the caller owns it) holding the payload under the private type,
// stamped with this process's id.
QMimeData* makeDragData(const ControlDragPayload& payload);
// True when data offers the private type (whatever its origin).
bool offersControlDrag(const QMimeData* data);
// Answers a drag entering, moving over or dropped on a control: accepted as
// a move, or ignored. Gives back accept.
bool answerControlDrag(QDropEvent* event, bool accept);
// The payload of data; nothing when it lacks the type, has the wrong size or
// comes from another process.
std::optional<ControlDragPayload> readDragData(const QMimeData* data);

// Runs a drag from source with data (the runner owns data from here on);
// answers the action the drop ended with (Qt::IgnoreAction: no drop).
using DragRunner = std::function<Qt::DropAction(QWidget* source, QMimeData* data, Qt::DropActions actions,
                                                Qt::DropAction proposed)>;
Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions actions, Qt::DropAction proposed);
// Installs runner (an empty one restores the QDrag runner); answers the one
// it replaces.
DragRunner setDragRunner(DragRunner runner);

}  // namespace platform::ui
