// SESSION: messages, errors and the hand-off of rendered frames.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "engine/pixels/store/pix_store.h"

// Puts the session's texts before the user, clears up after failures and hands rendered frames to
// the host. Texts are found by id in a fixed table, filled in where they have inserts, and passed
// to the message service; the headless service here uses its display and prompt hooks when they
// are set. recoverFromError logs the pending failure, clears it and then redraws the current
// picture, in that order. renderFrameToHost shows its failures itself instead of leaving them to
// the caller.
void HeadlessMessageService::showMessage(const std::string& text) {
    if (display) {
        display(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// Without a prompt hook the text is still shown, and the answer is no.
bool HeadlessMessageService::askMessage(const std::string& text) {
    if (prompt) return prompt(text);
    showMessage(text);
    return false;
}

bool HeadlessMessageService::showSystemBox(const std::string& caption, const std::string& text, std::uint32_t) {
    // The caption becomes a first line above the text, and the style is ignored.
    return askMessage(caption.empty() ? text : caption + "\n" + text);
}

void SESSION::showMessage(const char* text) {
    if (!text) return;
    try {
        // The text is copied into a string here, which can run out of memory; the message is then
        // lost without a report.
        viewMessageService()->showMessage(text);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// One text and the id it is asked for by. Beside dialog texts the table holds plain labels such as
// "Save As". In dialog texts a tab ends each button, as in "Proceed\tCancel\t", and %1 and %2 mark
// the places of inserts.
struct STRING_ENTRY {
    std::int32_t id;
    const char* text;
};

// The texts shown by string id; the first line is the caption, the last the
// buttons of the message dialog.
constexpr STRING_ENTRY STRING_TABLE[] = {
    // The AVI writer's: a compressor that refuses the frames, and the title
    // of the compressor choice.
    {4223,
     "AVI Error.\nThe Compression format you have chosen is currently not supported.\nPlease choose another "
     "compression format.\nOK\t"},
    {5095, "Save As AVI"},
    {STR_FILE_ALREADY_OPEN,
     "Error\nThis file is already open.\nWrite permission has not been granted. Meridel or another "
     "application is currently working on this file.\nOK\t"},
    {STR_VOLUME_FULL, "Operating System Error\nThe volume is full.\nOK\t"},
    {STR_FILE_NOT_CLOSED,
     "Operating System Error\nThe file could not be closed.\nIt appears that the former operations have "
     "been performed properly, but the file could not be closed.\nOK\t"},
    {STR_FILE_NOT_READ, "Operating System Error\nThe file could not be read.\nOK\t"},
    {STR_FILE_NOT_CREATED, "Operating System Error\nThe file has not been created.\nOK\t"},
    {STR_UNSUPPORTED_FILE,
     "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t"},
    {STR_TEXT_LENS_CONVERSION,
     "Text\nThis lens will be converted.\nThe appearance of this lens will not change, but its text will no "
     "longer be editable after this operation.\nProceed\tCancel\t"},
    {STR_MISSING_PLUG_IN,
     "Plug-In\n%1 does not exist in current plug-in folder.\nClick \"OK\" to skip it. Click \"Cancel\" to abort "
     "current operation.\nOK\tCancel\t"},
    {STR_INVALID_BRUSH, "Brush\nInvalid Brush.\nPlease select a brush from brush palette.\nOK\t"},
    {4066, "Border Fill\nBorder Fill cannot use maskout option.\nOK\t"},
    {4049, "Opacity Spread\nThe operation doesn't support the current selection.\nSelect a single lens at a time.\nOK\t"},
    {4111, "Pattern\nPlease select a  lens before defining a pattern.\nOK\t"},
    {3007,
     "Pattern\nPatterns can only be created over rectangular areas.\nThe shape of the selection will not be reflected "
     "in this pattern. The invisible rectangle enclosing it will be used instead.\nDefine Pattern\tCancel\t"},
    {SESSION::STR_GROW_FAST_MODE,
     "Magic Wand\nMagic Wand can not be use while in Fast Mode.\nThis operation can only be performed in Real "
     "mode.\nOK\t"},
    {STR_CLONE_SOURCE_FAST_MODE, "Clone\nSource point can not be set while in Fast Mode.\nOK\t"},
    {STR_CLONE_NO_SOURCE,
     "Clone\nSource point has not been set.\nPlease click the image while pressing the \"Alt\" key to set the "
     "Source.\nOK\t"},
    {STR_REVEAL_SOURCE_UNSET,
     "Source\nSource point has not been set.\nPlease click the image while pressing the \"Alt\" key to set the "
     "Source point.\nOK\t"},
    {STR_REVEAL_NOT_TARGET,
     "Reveal\nReveal point has not been set.\nPlease click the image while pressing the \"Alt\" and \"Shift\" keys "
     "to set the Reveal point.\nOK\t"},
    {STR_REVEAL_SOURCE_OFFLINE, "Reveal\nSource point should be online picture.\nOK\t"},
    {STR_REVEAL_SOURCE_FAST_MODE, "Reveal\nSource point can not be set while in Fast Mode.\nOK\t"},
    {STR_INVALID_TRANSFORM,
     "Transform\nThis is not a valid Transformation.\nSelect the object and try again.\nOK\t"},
    {SESSION::STR_NO_ROOM_TO_SAVE,
     "Save\nThere is not enough room on \"%2\" to copy this document.\nAn additional %1 MB must be thrown away "
     "first.\nOK\t"},
    {SESSION::STR_SAVE_OLDER_SNAPSHOT,
     "Snapshot\nCan't save while the picture is displaying an older snapshot.\nIt will be switched to the latest "
     "snapshot if you continue.\nLatest\tCancel\t"},
    {SESSION::STR_SAVE_SUSPENDED,
     "Save\nThe picture is currently suspended.Update must be resumed prior saving.\nNote: \"Cancel\" will stop "
     "the current operation and not save the document.\nUpdate\tCancel\t"},
    {SESSION::STR_CURRENT_SNAPSHOT, "Current"},
    {SESSION::STR_SUSPEND_UPDATE, "Suspend/Update"},
    {SRC_PICTURE::STR_MISSING_SOURCE,
     "Source Image\nThe source image file specified hasn't existed. A default source image will be used.\nOK\t"},
    {STR_IMPORT_IMAGE, "Import Image"},
    {STR_VOLUME_GETTING_FULL,
     "Caution\nThe volume is getting full.\nThe operation might not complete. Please save your current "
     "documents.\nOK\t"},
    {STR_EPS_NOT_OPENABLE,
     "Error\nCouldn't open the File.\n\"EPS [PostScript\u00a8]\" files cannot be directly opened with this "
     "application. However, the \"EPS\" preview might be viewed as a \"Picture Resource [PICT]\".\nOK\t"},
    {STR_PHOTOSHOP_MODE_UNSUPPORTED,
     "Error\nCouldn't open the File.\nThis Photoshop file format is not currently supported by this application.\nOK\t"},
    {STR_OPEN_IN_FAST_MODE, "Open\nThis file can not be open because it has been open as Fast Mode.\nOK\t"},
    {STR_CANNOT_OVERWRITE_CURRENT, "Error\nCannot overwrite current picture.\nYour document has not been saved.\nOK\t"},
    {STR_SAVE_AS, "Save As"},
    // The picture view's refusals of a press.
    {STR_CLIP_MASK_OUT_REFUSED, MSG_CLIP_MASK_OUT_REFUSED},
    // The text operations' messages.
    {4022,
     "Text\nThe lens has an empty area.\nA text lens must be made of at least one visible character. The current "
     "text does not define a valid frame, and the operation has been ignored.\nOK\t"},
    {4100,
     "Font size is too small\nThe current font size can not be used on this machine with the font you have chosen. "
     "Please select a larger font size, then try again.\nOK\t"},
    {4026,
     "Selection\nNo lens is selected.\nThis operation can only be performed on lens. Select a lens to "
     "continue.\nOK\t"},
};

}  // namespace

// Searches from the top, so the first of two entries with one id would win. An unknown id gives
// null, which callers must expect. The text belongs to the table and must not be freed.
const char* SESSION::viewString(std::int32_t text_id) {
    for (const STRING_ENTRY& entry : STRING_TABLE) {
        if (entry.id == text_id) return entry.text;
    }
    return nullptr;
}

void SESSION::loadString(char* buffer, std::size_t size, std::int32_t text_id) {
    if (!buffer || size == 0) return;
    const char* text = viewString(text_id);
    // The text goes in as an argument and not as the format, so a %1 in it is copied as it stands.
    // A text that is too long is cut to size - 1 characters, and an unknown id leaves an empty
    // string.
    std::snprintf(buffer, size, "%s", text ? text : "");
}

namespace {

// A system box is asked for with a caption id above 0 and a style.
bool isSystemBox(std::int32_t caption_id, std::uint32_t style) { return caption_id > 0 && style != 0; }

}  // namespace

void SESSION::showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) {
    Boolean answer = FALSE;
    // Takes the same way as a question; the answer is dropped.
    askUser(text_id, &answer, caption_id, style);
}

// The answer is FALSE from the start, so an unknown id or a lack of memory reads as a refusal. The
// pointer is written at once and must not be null.
void SESSION::askUser(std::int32_t text_id, Boolean* answer, std::int32_t caption_id, std::uint32_t style) {
    *answer = FALSE;
    const char* text = viewString(text_id);
    if (!text) return;
    try {
        MessageService* service = viewMessageService();
        bool ok = false;
        // Both a caption id and a style are needed: a style with caption id 0 goes to askMessage,
        // and the style is not passed on.
        if (isSystemBox(caption_id, style)) {
            const char* caption = viewString(caption_id);
            ok = service->showSystemBox(caption ? caption : "", text, style);
        } else {
            ok = service->askMessage(text);
        }
        *answer = ok ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
    }
}

void SESSION::showFormattedMessage(std::int32_t format_id, const char* first, const char* second,
                                   std::uint32_t style) {
    const char* format = viewString(format_id);
    if (!format) return;
    try {
        std::vector<std::string_view> inserts{first ? first : ""};
        if (second) inserts.emplace_back(second);
        // Style 0 stands for an information box with OK and Cancel. A style given by the caller is
        // kept, with system modal added. The answer is not passed back.
        const std::uint32_t shown_style =
            style != 0 ? style | MESSAGE_STYLE_SYSTEM_MODAL
                       : MESSAGE_STYLE_SYSTEM_MODAL | MESSAGE_STYLE_INFORMATION | MESSAGE_STYLE_OK_CANCEL;
        (void)viewMessageService()->showSystemBox("", fillMessageText(format, inserts), shown_style);
    } catch (const std::bad_alloc&) {
    }
}

std::int32_t SESSION::logError(std::int32_t count, const char* const* texts) {
    try {
        std::vector<std::string> list;
        // Ends at count or at the first null text, whichever comes first. A null array gives an
        // empty list, which still goes to the service.
        for (std::int32_t i = 0; texts && i < count && texts[i]; ++i) list.emplace_back(texts[i]);
        viewMessageService()->logError(list);
    } catch (const std::bad_alloc&) {
    }
    // The same value whether or not the texts were logged, so it tells the caller nothing.
    return -1;
}

namespace {

// Codes that never reach the error log: out of memory, and the user's stop
// of a whole run.
constexpr Status_Code CODE_RUN_STOPPED = 20000;

}  // namespace

void SESSION::recoverFromError() {
    ENGINE_ROUTINE;
    // Read first, because clearError below takes it away.
    const Status_Code code = statusCode();
    // Decides both the logging and the redraw. A silent or suppressed failure is still cleared,
    // but the picture and its selection are left alone.
    const bool show = !isErrorDisplaySuppressed() && code != STATUS_SILENT;
    // Failures left out of the log here still lead to the redraw below, since show stays true for
    // them.
    if (show && code != 0 && code != STATUS_OUT_OF_MEMORY && code != CODE_RUN_STOPPED) {
        char head[50];
        std::snprintf(head, sizeof head, "Error (%i)", static_cast<int>(code));
        // At most four of the five places are filled, so a null follows the last text.
        const char* texts[5] = {};
        std::int32_t count = 0;
        texts[count++] = head;
        if (statusStack.ui_text[0] != '\0') texts[count++] = statusStack.ui_text;
        texts[count++] = statusLocation();
        texts[count++] = statusMessage();
        (void)logError(count, texts);
    }
    endAllProgress();
    // Wiped after logging, since texts points into this very buffer. Left in place, the text would
    // turn up again with the next failure.
    std::memset(statusStack.ui_text, 0, sizeof statusStack.ui_text);
    clearError();
    // Has to follow clearError: refreshPicture stops early while a failure is pending, and the
    // window would not be redrawn.
    if (current_picture_ && show) {
        current_picture_->dropSelection(TRUE);
        if (statusFailed()) clearError();
        refreshPicture(current_picture_);
        try {
            // broadcastChange handles its own lack of memory, so the catch is for an exception
            // that comes out of a listener.
            broadcastChange(NOTICE_STRUCTURE_CHANGED);
        } catch (const std::bad_alloc&) {
        }
    }
}

void SESSION::renderFrameToHost(PIX_STORE* store, std::int32_t frame_value) {
    ENGINE_ROUTINE;
    if (!store) return;
    // Without a callback the receiver, if there is one, gets the store itself, neither opened here
    // nor converted.
    if (!render_callback_) {
        if (frame_receiver_) frame_receiver_(store);
        return;
    }
    // Starts at 0, so a callback that leaves it unset is turned down by the depth test below.
    std::int32_t bits = 0;
    (void)render_callback_->GetBitsPerPixel(&bits);
    if (bits != 24 && bits != 32) {
        // Any other depth would have the rows written at 3 or 4 bytes a
        // pixel into a buffer sized for fewer.
        reportError(STATUS_INVALID_INVOCATION, "frames are handed at 24 or 32 bits per pixel",
                    "SESSION::renderFrameToHost( PIX_STORE *, int )");
        (void)takeFailureForDisplay();
        // Leaves before the store is opened, so there is nothing to close.
        return;
    }
    const std::int32_t bytes_per_pixel = bits / 8;
    store->open(TRUE);
    if (!takeFailureForDisplay()) {
        BBOX box;
        store->viewBBox(&box);
        // An empty box gives a frame of 0 by 0: the buffer stays empty and the copy is skipped,
        // but the callback is still called.
        const std::int64_t width = box.isEmpty() ? 0 : box.viewWidth();
        const std::int64_t height = box.isEmpty() ? 0 : box.viewHeight();
        // Rows are padded to a multiple of 4 bytes, as a DIB needs. At 24 bits a row of 5 pixels
        // has 15 bytes; 15 + 3 = 18, and clearing the low two bits gives 16. At 32 bits the rows
        // come out unchanged.
        const std::int64_t row_bytes = (width * bytes_per_pixel + 3) & ~std::int64_t{3};
        // Lives for this one frame: a callback that wants the pixels after Frame returns must copy
        // them.
        std::vector<std::uint8_t> buffer;
        try {
            // The product is taken in 64 bits: 60000 by 40000 pixels at 4 bytes come to
            // 9600000000, too much for 32. The zeros give the padding bytes a fixed value before
            // the copy.
            buffer.assign(static_cast<std::size_t>(row_bytes * height), 0);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::renderFrameToHost( PIX_STORE *, int )");
        }
        // Shows a failed allocation to the user and skips the frame; the store is still closed
        // below.
        if (!takeFailureForDisplay()) {
            if (!buffer.empty()) store->copyToDIBBuffer(bytes_per_pixel, reinterpret_cast<char*>(buffer.data()), 0);
            if (!takeFailureForDisplay()) {
                (void)render_callback_->Frame(buffer.data(), static_cast<std::int32_t>(width),
                                        static_cast<std::int32_t>(height), bytes_per_pixel, frame_value);
            }
        }
    }
    // Reached after a failed open or copy as well, so it matches the open above on each path that
    // got that far.
    store->close(TRUE);
    (void)takeFailureForDisplay();
}
