// The picture view's tool cursors: the cursor resource of each op kind by the
// modifier keys held, and the Qt cursor shown for a resource or for one of
// the engine's named cursors.
#include <QMouseEvent>

#include <cstring>

#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/cursor_manager.h"
#include "engine/model/session/session.h"
#include "platform/key_state.h"

namespace app::view {

namespace {

// Gives the same cursor whatever modifier is held. A value of 0 means the present cursor stays.
constexpr CursorChoices all(std::int32_t c) { return {c, c, c, c}; }
// As all(), except that Caps Lock alone switches to the arrow (195).
constexpr CursorChoices same3(std::int32_t c) { return {c, c, c, CURSOR_DEFAULT}; }

// The handle cursors of handles 0 to 7, and with no handle.
constexpr std::int32_t HANDLE_CURSORS[8] = {251, 252, 250, 235, 237, 239, 238, 236};
constexpr std::int32_t NO_HANDLE_CURSOR = 253;
constexpr std::int32_t KIND_BEZIER = 98;
// The highest op kind code.
constexpr std::int32_t MAX_OP_KIND = 127;

}  // namespace

// Fills the four choices in the order plain, Alt, Shift, Caps Lock. A kind without a case yields
// four zeros, which toolCursorResource passes on as "keep the present cursor". Only kind 59 looks
// at shift.
CursorChoices cursorChoicesOf(const CursorOpState& op, bool shift) noexcept {
    switch (op.kind) {
    case 1: return same3(212);
    case 2: return same3(199);
    case 3: return same3(248);
    case 4: return same3(204);
    case 5: return same3(201);
    case 6: return same3(200);
    case 7: return same3(214);
    case 8: return same3(225);
    case 9:
    case 53:
    case 54: return same3(202);
    case 10:
    case 11: return all(104);
    case 12:
    case 22:
    case 32: return all(201);
    case 13: return same3(203);
    case 39: return same3(232);
    case 55: return same3(213);
    case 56:
        // Each branch returns, so control cannot run on into kind 57. A tool code not listed here
        // leaves the cursor alone.
        switch (op.tool_code) {
        case 174: return {246, CURSOR_DEFAULT, 246, CURSOR_DEFAULT};
        case 131: return {245, CURSOR_DEFAULT, 245, CURSOR_DEFAULT};
        case 144: return same3(211);
        // The stroke kind decides: 2 gives the choices of op kind 2, anything else those of op
        // kind 3.
        case 172: return op.stroke_kind == 2 ? same3(199) : same3(248);
        default: return {};
        }
    case 57: return {195, 197, 198, 195};
    case 58: return all(215);
    // Shift swaps the plain entry too, because toolCursorResource answers Alt+Shift with the plain
    // entry: that gives 226 here, not 243.
    case 59: return shift ? CursorChoices{226, 226, 226, 209} : CursorChoices{243, 243, 243, 242};
    case 60:
    case 100: return {op.over_text ? 210 : 207, 210, 208, 207};
    case 62: return {224, 223, 222, CURSOR_DEFAULT};
    case 63: return {220, 219, 218, CURSOR_DEFAULT};
    case 64:
    case 98: return all(op.own_cursor);
    case 65: return all(216);
    case 66: return all(233);
    case 67: return {230, 230, 230, 202};
    case 68:
    case 69:
    case 70: return {227, 228, 229, CURSOR_DEFAULT};
    case 71: return {240, 194, 240, CURSOR_DEFAULT};
    case 72:
    case 79:
    case 91: {
        // The range test keeps -1 and other stray handles from indexing the table. Handle 3 gives
        // 235, so kind 72 returns {235, 194, 235, 195}, while kinds 79 and 91 return 235
        // throughout.
        const std::int32_t c = op.handle >= 0 && op.handle < 8 ? HANDLE_CURSORS[op.handle] : NO_HANDLE_CURSOR;
        if (op.kind == 72) return {c, 194, c, CURSOR_DEFAULT};
        return all(c);
    }
    case 73: return all(249);
    case 74: return {247, 194, 247, CURSOR_DEFAULT};
    case 76: return all(244);
    case 77: return all(254);
    case 78: return same3(231);
    case 81: return all(221);
    case 88: return same3(217);
    case 90: return all(234);
    case 101: return all(op.own_cursor != 0 ? op.own_cursor : 249);
    default: return {};
    }
}

// Control without Shift overrides the op and picks a zoom cursor; Control+Shift goes by the op.
// After that Alt is tested before Shift, and Shift before Caps Lock. For kind 57, Alt gives 197,
// Shift 198, and both together the plain 195.
std::int32_t toolCursorResource(const CursorOpState& op, const CursorKeys& keys) noexcept {
    if (keys.control && !keys.shift) return keys.alt ? CURSOR_ZOOM_OUT : CURSOR_ZOOM_IN;
    const CursorChoices c = cursorChoicesOf(op, keys.shift);
    if (keys.alt) return keys.shift ? c.plain : c.alt;
    if (keys.shift) return c.shift;
    if (keys.caps_lock) return c.caps_lock;
    return c.plain;
}

// Several resources share one Qt shape. Opposite handles, four apart in HANDLE_CURSORS, get the
// same resize arrow: handles 0 and 4 are 251 and 237, both SizeFDiagCursor. Numbers without a case
// show the cross.
QCursor cursorOfResource(std::int32_t resource) {
    switch (resource) {
    case 195: return QCursor(Qt::ArrowCursor);
    case 244:
    case 254:
    case 221: return QCursor(Qt::OpenHandCursor);
    case 216: return QCursor(Qt::SizeAllCursor);
    case 251:
    case 237: return QCursor(Qt::SizeFDiagCursor);
    case 250:
    case 238: return QCursor(Qt::SizeBDiagCursor);
    case 252:
    case 239: return QCursor(Qt::SizeVerCursor);
    case 235:
    case 236: return QCursor(Qt::SizeHorCursor);
    case 207:
    case 208:
    case 210: return QCursor(Qt::IBeamCursor);
    case 249:
    case 253:
    case 194: return QCursor(Qt::ArrowCursor);
    case 234: return QCursor(Qt::PointingHandCursor);
    default: return QCursor(Qt::CrossCursor);
    }
}

std::int32_t resourceOfCursorName(const char* name) noexcept {
    if (!name || !*name) return CURSOR_DEFAULT;
    for (int i = 0; i < VL_CURSOR_COUNT; ++i) {
        const auto id = static_cast<VL_CURSOR_ID>(i);
        const char* file = viewCursorFileName(id);
        const std::size_t n = std::strlen(name);
        // The prefix test comes first: once it succeeds, file has at least n characters and file +
        // n stays inside the string. The rest must be exactly ".cursor", so a name that is only
        // the beginning of a longer one does not match.
        if (std::strncmp(file, name, n) != 0 || std::strcmp(file + n, ".cursor") != 0) continue;
        if (id == VL_CURSOR_ID::ARROW) return CURSOR_DEFAULT;
        if (id == VL_CURSOR_ID::HOURGLASS) return CURSOR_BUSY;
        // The plain cursor of the first op kind the engine gives this name.
        for (std::int32_t kind = 1; kind <= MAX_OP_KIND; ++kind) {
            if (cursorOfKind(kind) != id) continue;
            CursorOpState op;
            op.kind = kind;
            const std::int32_t plain = cursorChoicesOf(op, false).plain;
            // A kind whose plain choice is 0 in this bare state, such as 56 without a tool code,
            // is passed over and the search goes on.
            if (plain != 0) return plain;
        }
        return 0;
    }
    return 0;
}

QCursor cursorOfName(const char* name) {
    const std::int32_t resource = resourceOfCursorName(name);
    // CURSOR_BUSY must be caught here, since cursorOfResource would show the cross for -1.
    if (resource == CURSOR_BUSY) return QCursor(Qt::WaitCursor);
    if (resource == 0) return QCursor(Qt::CrossCursor);
    return cursorOfResource(resource);
}

CursorKeys CVitrelView::KeysDown() {
    const platform::KeyState& held = platform::keyState();
    CursorKeys keys;
    keys.control = held.isControlDown();
    keys.shift = held.isShiftDown();
    keys.alt = held.isAltDown();
    keys.caps_lock = held.isCapsLockDown();
    return keys;
}

void CVitrelView::SetToolCursor(const CursorOpState& op, const CursorKeys& keys) {
    const std::int32_t resource = toolCursorResource(op, keys);
    // Nothing chosen: m_nCursor and the viewport's cursor both stay as they are.
    if (resource == 0) return;
    m_nCursor = resource;
    viewport()->setCursor(cursorOfResource(resource));
}

void CVitrelView::SetToolCursor(BRED_OP* op) {
    CursorOpState state;
    state.kind = op ? op->viewKind() : 0;
    if (theSession && state.kind == 56) state.tool_code = theSession->viewCurrentToolCode();
    // Without an op the arrow is set directly and the keys are not read, so holding Control brings
    // no zoom cursor.
    if (!op) {
        m_nCursor = CURSOR_DEFAULT;
        viewport()->setCursor(cursorOfResource(CURSOR_DEFAULT));
        return;
    }
    SetToolCursor(state, KeysDown());
}

void CVitrelView::UpdateCursor(QPoint client) {
    if (!m_pCanvas) return;
    BRED_OP* op = theSession ? theSession->viewCurrentTool() : nullptr;
    const std::int32_t kind = op ? op->viewKind() : 0;
    // While a tool works only the Bezier tool follows the pointer.
    if (!m_bToolIdle && kind != KIND_BEZIER) return;
    const CursorKeys keys = KeysDown();
    const bool whole = keys.control || kind == 69 || kind == 73 || kind == 76 || kind == 77 || kind == 91;
    // The origin carried to client coordinates takes in centring and scrolling. An unscrolled
    // picture 100 wide in a client area 200 wide starts at x = 50, so x from 50 to 149 counts as
    // inside.
    QRect test = whole ? QRect(QPoint(0, 0), viewport()->size())
                       : QRect(ScrolledToClient(QPoint(0, 0)), GetExtent());
    if (!test.contains(client)) {
        m_nCursor = CURSOR_DEFAULT;
        viewport()->setCursor(cursorOfResource(CURSOR_DEFAULT));
        return;
    }
    SetToolCursor(op);
}

void CVitrelView::setCursor(const char* name) {
    const std::int32_t resource = resourceOfCursorName(name);
    // Busy (-1) and unlisted names (0) change the cursor shown but leave m_nCursor at the last
    // real resource.
    if (resource > 0) m_nCursor = resource;
    viewport()->setCursor(cursorOfName(name));
}

}  // namespace app::view
