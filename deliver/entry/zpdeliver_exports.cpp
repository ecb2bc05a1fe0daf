/*
 * Implements the library's C entry points, which run the delivery dialogs and hand out the shared
 * render callback. A send normally picks a method, fetches the callback for the conversion and
 * then calls ZPDeliverMovie, which routes the callback's progress to the open dialog through
 * ownCallback() and detaches it afterwards.
 */
#include "deliver/entry/zpdeliver_exports.h"

#include <QPointer>

#include "deliver/dialogs/deliver_method_dlg.h"
#include "deliver/dialogs/mail_movie_dlg.h"
#include "deliver/dialogs/upload_movie_dlg.h"
#include "deliver/entry/zpdeliver_module.h"
#include "deliver/mailtools/mail_tools.h"
#include "deliver/render/deliver_render_callback.h"
#include "platform/ui/message_box.h"

// The object is made on first use and lives on past each dialog, so its address stays valid
// between calls, and so do a stop flag or an owner left in it.
CDeliverRenderCallback& DeliverCallback() {
    static CDeliverRenderCallback the_callback;
    return the_callback;
}

namespace {

// The callback's owner becomes dialog (its progress posted there).
void ownCallback(QWidget* dialog) {
    // The callback outlives the dialog. The QPointer turns null when the dialog is destroyed, and
    // a message arriving after that is dropped.
    QPointer<QWidget> owner(dialog);
    DeliverCallback().setOwner([owner](std::uint32_t message, std::intptr_t w, std::intptr_t l) {
        if (owner) platform::ui::postMessage(owner, static_cast<int>(message), w, l);
    });
}

}  // namespace

extern "C" {

int ZPDeliverSelectMethod(const char* temp_file, double duration, int* method, int* width, int* height,
                          int* bit_rate, double* frame_rate, int* sample_rate, int* channels) {
    // Declared before the dialog and so destroyed after it, which keeps the library's module
    // current while the dialog is built, run and torn down.
    DeliverResources scope;
    CDeliverMethodDlg dialog;
    dialog.m_TempFileName = temp_file ? temp_file : "";
    dialog.m_Duration = duration;
    const int answer = dialog.runModal();
    if (answer != platform::ui::ID_OK) return 0;
    // Each output pointer may be null and is then skipped. Nothing is written before this point,
    // so a Cancel leaves the caller's values as they were.
    if (method) *method = dialog.m_Method;
    if (width) *width = dialog.m_Width;
    if (height) *height = dialog.m_Height;
    if (bit_rate) *bit_rate = dialog.m_BitRate;
    if (frame_rate) *frame_rate = dialog.m_FrameRate;
    if (sample_rate) *sample_rate = dialog.m_SampleRate;
    if (channels) *channels = dialog.m_Channels;
    return answer;
}

int ZPDeliverMovie(const char* movie_path, int method, const char* host, int port, const char* page_uri,
                   QWidget* parent, ZPDeliverConvertProc convert, void* context) {
    DeliverResources scope;
    if (method == 1) {
        CUploadMovieDlg dialog(parent);
        dialog.m_MoviePath = movie_path ? movie_path : "";
        dialog.m_Uploader.m_HostName = host ? host : "";
        dialog.m_Uploader.m_Port = static_cast<std::uint16_t>(port);
        dialog.m_Uploader.m_PageURI = page_uri ? page_uri : "";
        dialog.m_Convert = convert;
        dialog.m_Context = context;
        ownCallback(&dialog);
        dialog.runModal();
        // Detached while the dialog still exists, so the callback keeps no link to a dialog that
        // is about to go.
        DeliverCallback().setOwner(nullptr);
        return 1;
    }
    if (!MAPIToolsLogon()) return 0;
    {
        // The block ends the dialog's life before the log-off. The mail is sent inside it because
        // the text, subject and recipients are read from the dialog's members.
        CMailMovieDlg dialog(parent);
        dialog.m_Convert = convert;
        dialog.m_Context = context;
        ownCallback(&dialog);
        const int answer = dialog.runModal();
        DeliverCallback().setOwner(nullptr);
        if (answer == platform::ui::ID_OK) {
            if (!MAPIToolsSendMail(dialog.m_Text.c_str(), dialog.m_Subject.c_str(), dialog.m_Recipients.c_str(), 0,
                                   movie_path ? movie_path : ""))
                platform::ui::messageBox(IDS_SEND_MAIL_ERROR);
        }
    }
    MAPIToolsLogoff();
    return 1;
}

IRenderCallback* ZPDeliverGetRenderCallback() {
    // The upload dialog's destructor sets the stop flag even after a successful send, so without
    // this the next conversion would start with a stop already asked for.
    DeliverCallback().setStop(false);
    return &DeliverCallback();
}
}
