// CUploadMovieDlg (template 1001 "Send Movie Via Server"): the texts of the
// delivery, the movie converted on the worker and posted to the server
// (deliver/upload).
//
//  1. Send (1008): "," in the recipients after the first character become
//     ";"; then, in order, an empty host shows 102, an empty page URI 103,
//     empty recipients 104, an empty sender 105, and nothing starts.
//     Otherwise the bar shows, Send is disabled and the worker starts.
//  2. Worker: "Converting file" in 1021, the conversion (bar 0..20); a
//     failed conversion, or a Cancel before the upload, ends with 0 and
//     nothing is sent; else "Uploading file" and the upload (bar 20..100).
//     WM_USER+200 carries the result; a failure's message is shown, and
//     500 ms later the dialog ends with OK (nonzero) or Cancel.
//  3. Cancel: the callback's and the uploader's stop flags set, the worker
//     waited for (events pumped), then the dialog ends with Cancel.
//  4. "To..." (1000): after a mail log-on, the separator fix and the mail
//     tools' address book, the focus to the recipients' end.
//  5. Enter moves the focus recipients > sender > subject > message and
//     never ends the dialog.
//  6. The connection's settings come from the profile's "ZephyraPref":
//     "WebTLS" 1 for https, "TLSNoVerifyHost".
#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <string>

#include "deliver/dialogs/deliver_worker.h"
#include "deliver/entry/zpdeliver_exports.h"
#include "deliver/upload/movie_uploader.h"
#include "platform/ui/dialog.h"

inline constexpr int DELIVER_MESSAGE_DONE = 0x0400 + 200;
inline constexpr int DELIVER_MESSAGE_FILE_START = 0x0400 + 201;
inline constexpr int DELIVER_MESSAGE_PROGRESS = 0x0400 + 202;
// Ours: the worker's phase change (the status text and the bar's span).
inline constexpr int DELIVER_MESSAGE_UPLOADING = 0x0400 + 203;

class CUploadMovieDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 1001;
    static constexpr int ID_TO = 1000;
    static constexpr int ID_RECIPIENTS = 1001;
    static constexpr int ID_MESSAGE = 1002;
    static constexpr int ID_SUBJECT = 1003;
    static constexpr int ID_SENDER = 1004;
    static constexpr int ID_SEND = 1008;
    static constexpr int ID_PROGRESS = 1009;
    static constexpr int ID_STATUS = 1021;

    explicit CUploadMovieDlg(QWidget* parent = nullptr);
    ~CUploadMovieDlg() override;

    std::string m_MoviePath;
    ZPDeliverConvertProc m_Convert = nullptr;
    void* m_Context = nullptr;
    CMovieUploader m_Uploader;
    // Milliseconds between the worker's result and the end (tests shorten it).
    int end_delay_ms = 500;

    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void send();
    void fixSeparators();
    void addressBook();
    void onDone(std::intptr_t result);
    void setProgress(std::intptr_t value, std::intptr_t total);
    DeliverWorker worker_;
    std::atomic<bool> cancelled_{false};
    std::mutex error_lock_;
    UploadResult failure_;
    int first_ = 0;
    int span_ = 20;
    bool ending_ = false;
};

// The separator fix of the recipient text (a "," first leaves it as typed).
QString FixRecipientSeparators(const QString& text);
