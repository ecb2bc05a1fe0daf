/*
 * Packs a control's drag payload into private MIME data, unpacks it on the drop side, and runs
 * drags through a replaceable runner. makeDragData and readDragData share one fixed byte layout,
 * so an offset changed in one must change in the other. A target can answer drag events from the
 * format alone; readDragData goes further and checks size and process before handing out the
 * handle.
 */
#include "platform/ui/control_drag.h"

#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <cstring>

namespace platform::ui {

namespace {

// Empty until setDragRunner fills it; runDrag takes empty to mean QDrag.
DragRunner& installedRunner() {
    static DragRunner runner;
    return runner;
}

// Lowest byte first on every machine: 0x0102 in 4 bytes becomes 02 01 00 00.
void putLittle(char* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t getLittle(const char* at, int bytes) {
    std::uint64_t value = 0;
    // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
    // bytes.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

}  // namespace

QMimeData* makeDragData(const ControlDragPayload& payload) {
    QByteArray bytes(CONTROL_DRAG_PAYLOAD_SIZE, '\0');
    char* at = bytes.data();
    putLittle(at, static_cast<std::uint32_t>(payload.controlId), 4);
    putLittle(at + 4, static_cast<std::uint32_t>(payload.first), 4);
    putLittle(at + 8, static_cast<std::uint32_t>(payload.second), 4);
    putLittle(at + 12, payload.handle, 8);
    // The payload's own processId is not read; the stamp is the running process's id.
    putLittle(at + 20, static_cast<std::uint64_t>(QCoreApplication::applicationPid()), 8);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(CONTROL_DRAG_MIME_TYPE), bytes);
    return data;
}

bool offersControlDrag(const QMimeData* data) {
    return data && data->hasFormat(QString::fromLatin1(CONTROL_DRAG_MIME_TYPE));
}

bool answerControlDrag(QDropEvent* event, bool accept) {
    if (accept) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    return accept;
}

std::optional<ControlDragPayload> readDragData(const QMimeData* data) {
    if (!offersControlDrag(data)) return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(CONTROL_DRAG_MIME_TYPE));
    // The fixed offsets below reach byte 27, so the size must be settled first.
    if (bytes.size() != CONTROL_DRAG_PAYLOAD_SIZE) return std::nullopt;
    const char* at = bytes.constData();
    ControlDragPayload payload;
    payload.controlId = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(at, 4)));
    payload.first = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(at + 4, 4)));
    payload.second = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(at + 8, 4)));
    payload.handle = getLittle(at + 12, 8);
    payload.processId = static_cast<std::int64_t>(getLittle(at + 20, 8));
    if (payload.processId != static_cast<std::int64_t>(QCoreApplication::applicationPid())) return std::nullopt;
    return payload;
}

Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions actions, Qt::DropAction proposed) {
    if (const DragRunner& runner = installedRunner()) return runner(source, data, actions, proposed);
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(actions, proposed);
    // Deferred, so the drag and the data it owns outlive this call until the event loop runs
    // again.
    drag->deleteLater();
    return done;
}

DragRunner setDragRunner(DragRunner runner) {
    DragRunner previous = std::move(installedRunner());
    installedRunner() = std::move(runner);
    return previous;
}

}  // namespace platform::ui
