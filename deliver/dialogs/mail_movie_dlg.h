// CMailMovieDlg (template 1000 "Set Movie Directly"): the e-mail's
// recipients, subject and text; the movie converted on the worker before
// the dialog ends, the mail sent by the caller after an OK.
//
//  1. Send (1007): the separator fix; empty recipients show 104 and nothing
//     starts, and so do addresses the mail tools refuse (a line break,
//     '<' or '>', no '@'); otherwise the bar shows, Send is disabled, "Converting file"
//     in 1021 and the worker runs the conversion (the converting flag set
//     around it); WM_USER+200 carries its result.
//  2. WM_USER+200: a failure (nonzero) or a Cancel asked for ends with
//     Cancel, else OK. WM_USER+202 moves the bar to done x 100 / total.
//  3. Cancel: while converting the callback's stop flag is set and the
//     dialog ends when the worker reports; otherwise it ends at once.
//  4. "To..." (1000): the separator fix, then the tools' address book.
//  5. Enter moves the focus recipients > subject > message, never ends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "deliver/dialogs/deliver_worker.h"
#include "deliver/entry/zpdeliver_exports.h"
#include "platform/ui/dialog.h"

class CMailMovieDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 1000;
    static constexpr int ID_TO = 1000;
    static constexpr int ID_RECIPIENTS = 1001;
    static constexpr int ID_MESSAGE = 1002;
    static constexpr int ID_SUBJECT = 1003;
    static constexpr int ID_SEND = 1007;
    static constexpr int ID_PROGRESS = 1009;
    static constexpr int ID_STATUS = 1021;

    explicit CMailMovieDlg(QWidget* parent = nullptr);
    ~CMailMovieDlg() override;

    ZPDeliverConvertProc m_Convert = nullptr;
    void* m_Context = nullptr;
    std::string m_Recipients;
    std::string m_Subject;
    std::string m_Text;

    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void send();
    void readControls();
    void fixSeparators();
    void addressBook();
    DeliverWorker worker_;
    std::atomic<bool> cancel_requested_{false};
    std::mutex lock_;
    bool converting_ = false;
};
