// File > Batch...: operation-list (lens) files replayed into a series of
// images, each result saved under its image's name in one output folder in
// one format. BATCH_APPEND owns the 50 rows (BATCH_ENTRY) and the settings
// the dialog (CBatchAppendDlg, app/dialogs/batch_append_dlg.h) edits, and
// runs the processing; one lives on the stack for one command.
//
//  1. run: the dialog ("&Start" or nothing); with picture windows open the
//     question 3015, then every open document closed through its save
//     question (Cancel in any question ends the batch, nothing processed);
//     then processAll.
//  2. processAll: every row holding an image, in order, with progress
//     across the rows (Stop ends the batch after the row): the output file
//     is the output folder + the image name's stem (up to its first '.') +
//     the format's extension. processFile opens the image in a window as
//     File Open does (a foreign image's working picture on a scratch path),
//     replays the nearest operation list at or above its row and then those
//     of the image-less rows after it, saves (the native format onto a
//     native picture of the output folder itself: committed in place;
//     otherwise the document's Save As road, which replaces an existing
//     file only by a whole new one) and closes the window.
//  3. A row that fails shows its error and is closed; the batch goes on. At
//     the end one message names every image that failed.
//  4. The colour mode is recorded (PICT records RGB) but not applied.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace app::application {

struct BATCH_ENTRY {
    std::string op_list;
    std::string image;
    bool has_op_list = false;
    bool has_image = false;
};

class BATCH_APPEND {
public:
    static constexpr int MAX_ROWS = 50;
    static constexpr int STR_CLOSE_DOCUMENTS = 3015;
    static constexpr const char* CLOSE_DOCUMENTS_TEXT =
        "Batch Append\nAll open documents will be closed.\n\"Batch Append\" cannot be performed on open documents. "
        "They will be saved and closed before the \"Append\" process.\nContinue\tCancel\t";
    static constexpr const char* PROGRESS_TEXT = "Batch Append";
    static constexpr const char* FAILED_TEXT = "Batch Append\nThese images could not be processed:";
    // The code a Stop in the progress display leaves.
    static constexpr int STOP_CODE = 10000;

    void run();
    bool askSettings();
    void processAll();
    // The current row processed; false when it failed (shown already).
    bool processFile();
    void appendFormatExtension(std::string* path) const;
    // The name's stem: its last component up to its first '.'.
    static std::string stemOf(const std::string& path);
    static const char* extensionOf(int format);

    std::string output_folder;
    std::string output_file;
    int row_count = 0;
    std::array<BATCH_ENTRY, MAX_ROWS> rows{};
    int current_row = 0;
    short settings_made = 0;
    short output_format = 1;
    int colour_mode = 0;
    // The images whose rows failed, in order; whether Stop ended the batch.
    std::vector<std::string> failed;
    bool stopped = false;
};

}  // namespace app::application
