// The delivery library's module (libzpdeliver.so): made when the library is
// loaded, dropped when it is unloaded, holding its strings (101 to 105, 108,
// 109, 500, 501) and its bitmaps 1004 to 1019, drawn here: 1004 the method
// dialog's background, then each bitmap button's four states (normal,
// hover, pressed, disabled), its caption drawn on a bar.
//
// A DeliverResources scope makes the module current (platform/ui
// resources.h); every export holds one for its duration. GUI thread only.
#pragma once

#include "platform/ui/resources.h"

extern int g_hDeliverResource;

inline constexpr int IDS_SEND_MAIL_ERROR = 101;
inline constexpr int IDS_HOST_NOT_SET = 102;
inline constexpr int IDS_PAGE_NOT_SET = 103;
inline constexpr int IDS_NO_RECIPIENT = 104;
inline constexpr int IDS_NO_SENDER = 105;
inline constexpr int IDS_DEFAULT_SUBJECT = 500;
inline constexpr int IDS_DEFAULT_MESSAGE = 501;

inline constexpr int IDB_METHOD_BACKGROUND = 1004;

class DeliverResources {
public:
    DeliverResources() noexcept : scope_(g_hDeliverResource) {}

private:
    platform::ui::ModuleScope scope_;
};
