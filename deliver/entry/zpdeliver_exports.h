// libzpdeliver.so's three C exports, opened by file name for one send.
//
//  1. ZPDeliverSelectMethod runs the method dialog (template 1002); on OK it
//     writes the method (0 e-mail, 1 server) and the preset's values and
//     answers nonzero; on Cancel it answers 0 and writes nothing.
//  2. ZPDeliverGetRenderCallback answers the library's one render callback
//     object (deliver/render), its stop flag cleared.
//  3. ZPDeliverMovie: method 1 runs the upload dialog (template 1001) with
//     the movie, host, port and page; another method the e-mail dialog
//     (template 1000) after a successful MAPIToolsLogon, MAPIToolsSendMail
//     when it ends with OK (101 shown when that fails) and MAPIToolsLogoff.
//     Before the dialog runs the callback object's owner becomes it. 1 when
//     a dialog was shown, 0 when the log-on failed.
//
// Each export makes the library's module current for its duration. GUI
// thread only.
#pragma once

class IRenderCallback;
class QWidget;
class CDeliverRenderCallback;

// The movie maker's conversion: 0 on success, else a failure code.
using ZPDeliverConvertProc = int (*)(void* context);

extern "C" {

int ZPDeliverSelectMethod(const char* temp_file, double duration, int* method, int* width, int* height,
                          int* bit_rate, double* frame_rate, int* sample_rate, int* channels);
int ZPDeliverMovie(const char* movie_path, int method, const char* host, int port, const char* page_uri,
                   QWidget* parent, ZPDeliverConvertProc convert, void* context);
IRenderCallback* ZPDeliverGetRenderCallback();
}

// The library's callback object (2).
CDeliverRenderCallback& DeliverCallback();
