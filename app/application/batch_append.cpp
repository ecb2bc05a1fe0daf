// File > Batch...: the batch object.
#include "app/application/batch_append.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/dialogs/batch_append_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/documents.h"
#include "platform/ui/resources.h"

namespace app::application {

namespace {

// The result is null for a null document and for one of another class; processFile treats both as
// having no picture.
app::document::CVitrelDoc* pictureDocument(platform::ui::Document* document) {
    return dynamic_cast<app::document::CVitrelDoc*>(document);
}

// The document's windows destroyed, which closes it with its last one (as
// File > Close does after its question).
void closeWindowsOf(platform::ui::Document* document) {
    CVitrelApp* app = theApp();
    app::frame::CMainFrame* frame = app ? app->mainFrame() : nullptr;
    // Without a main frame nothing gets closed, which is why run compares the document count
    // afterwards.
    if (!frame || !document) return;
    for (app::frame::CChildFrame* child : frame->childFrames())
        if (child->document() == document) delete child;
}

// The absolute, normal form of a path, for comparing two.
std::string normal(const std::string& path) {
    // The error_code overload reports a failure without throwing, and the path is then used as
    // given. Normalising is purely textual, so the file need not exist: with /work as current
    // directory, "out/../a.vtl" becomes "/work/a.vtl".
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

// Format 1, the native one, and every number not listed fall to ".vtl".
const char* BATCH_APPEND::extensionOf(int format) {
    switch (format) {
    case 2: return ".tif";
    case 3: return ".pic";
    case 4: return ".psd";
    case 6: return ".eps";
    case 7: return ".sct";
    case 10: return ".bmp";
    case 12: return ".tga";
    case 14: return ".jpg";
    case 15: return ".gif";
    case 16: return ".raw";
    case 19: return ".png";
    case 20: return ".avi";
    case 21: return ".asf";
    case 22: return ".mpg";
    case 23: return ".mov";
    default: return ".vtl";
    }
}

// The extension is added to whatever is there and replaces nothing, so the caller passes a path
// that ends in a bare stem.
void BATCH_APPEND::appendFormatExtension(std::string* path) const { *path += extensionOf(output_format); }

// The name is cut at its first dot, not its last: "/in/scan.v2.tif" gives "scan".
std::string BATCH_APPEND::stemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// Any answer but OK leaves folder, format, colour mode and row count as they were.
bool BATCH_APPEND::askSettings() {
    CVitrelApp* app = theApp();
    app::dialogs::CBatchAppendDlg dialog(rows.data(), app ? app->mainFrame() : nullptr);
    if (dialog.DoModal() != platform::ui::ID_OK) return false;
    short format = 1;
    int colour = 0;
    dialog.GetSettings(&output_folder, &format, &colour, &row_count);
    output_format = format;
    colour_mode = colour;
    // processFile's target path is made by plain joining, so the folder must end in a slash:
    // "/out" becomes "/out/". The empty test comes first because back() needs at least one
    // character.
    if (output_folder.empty() || output_folder.back() != '/') output_folder += '/';
    settings_made = 1;
    // The .pic format fixes the colour mode at 1, whatever the dialog answered.
    if (output_format == 3) colour_mode = 1;
    return true;
}

void BATCH_APPEND::run() {
    if (!askSettings()) return;
    CVitrelApp* app = theApp();
    platform::ui::DocumentManager* documents = app ? app->documentManager() : nullptr;
    if (!documents) return;
    // Open documents: said first, then each closed through its own save
    // question; a Cancel anywhere ends the batch.
    if (!documents->documents().empty() && theSession) {
        // The built-in text stands in when the string table has no entry.
        const char* text = platform::ui::findString(STR_CLOSE_DOCUMENTS);
        if (!theSession->viewMessageService()->askMessage(text ? text : CLOSE_DOCUMENTS_TEXT)) return;
        while (!documents->documents().empty()) {
            // The first document is fetched anew on each pass because closing changes the list.
            platform::ui::Document* document = documents->documents().front().get();
            if (!document->saveModified()) return;
            const std::size_t before = documents->documents().size();
            closeWindowsOf(document);
            // The count tells whether closing the windows also closed the document, without
            // touching a pointer that may be gone by then. A document that is still listed, such
            // as one without a window, is closed directly, so the loop can move on.
            if (documents->documents().size() >= before) documents->closeDocument(document, true);
        }
    }
    processAll();
}

void BATCH_APPEND::processAll() {
    failed.clear();
    stopped = false;
    int images = 0;
    // Rows that hold just an operation list are no work of their own, so the progress total leaves
    // them out.
    for (int i = 0; i < row_count; ++i) images += rows[static_cast<std::size_t>(i)].has_image ? 1 : 0;
    // One range across the rows; each file's own work reports inside it.
    if (theSession) {
        theSession->beginProgressDisplay(1, PROGRESS_TEXT);
        theSession->progressBegin();
        clearError();
    }
    int done = 0;
    // The index is a member because processFile reads its row from it.
    for (current_row = 0; current_row < row_count && !stopped; ++current_row) {
        const BATCH_ENTRY& row = rows[static_cast<std::size_t>(current_row)];
        if (!row.has_image) continue;
        // With the folder "/out/", the image "/in/a.tif" and format 14, the target is
        // "/out/a.jpg".
        output_file = output_folder + stemOf(row.image);
        appendFormatExtension(&output_file);
        // A file interrupted by Stop is not listed as failed.
        if (!processFile() && !stopped) failed.push_back(row.image);
        ++done;
        if (theSession && !stopped) {
            // The report is a fraction of the images: two done out of four give 0.5.
            theSession->progressReport(static_cast<float>(done) / static_cast<float>(std::max(1, images)));
            // Stop in the progress display answers a report with the silent
            // code.
            if (statusFailed()) {
                // A status other than the stop code is cleared and the batch goes on.
                stopped = statusCode() == STOP_CODE;
                clearError();
            }
        }
    }
    if (theSession) {
        theSession->progressEnd();
        clearError();
        theSession->endProgressDisplay();
    }
    clearError();
    // The list comes after the progress display has ended, one image per line, and also covers
    // failures that came before a Stop.
    if (!failed.empty() && theSession) {
        std::string text = FAILED_TEXT;
        for (const std::string& image : failed) text += "\n" + image;
        theSession->viewMessageService()->showMessage(text);
    }
}

// Opens the current row's image, replays the operation lists that apply to it, and saves the
// result as output_file. It relies on processAll having set current_row and output_file. A false
// answer means failure or Stop, told apart by stopped.
bool BATCH_APPEND::processFile() {
    CVitrelApp* app = theApp();
    platform::ui::DocumentManager* documents = app ? app->documentManager() : nullptr;
    const BATCH_ENTRY& row = rows[static_cast<std::size_t>(current_row)];
    if (!app || !documents || !theSession) return false;
    // 1 to 4. The image in an edit window of its own, as File Open opens it.
    const std::size_t before = documents->documents().size();
    // If the document count does not rise, the image was already open, and its window is then left
    // alone at the end.
    platform::ui::Document* opened = app->OpenDocumentFile(row.image);
    (void)takeFailureForDisplay();
    app::document::CVitrelDoc* document = pictureDocument(opened);
    const bool new_window = documents->documents().size() > before;
    PICTURE* picture = document ? document->m_pPicture : nullptr;
    if (!picture) {
        // A file that opened as something other than a picture still has a window to close.
        if (opened && new_window) closeWindowsOf(opened);
        return false;
    }
    // The stop code is looked at first, because the calls that follow use up the status.
    const auto fail = [&] {
        // A Stop met by the file's own work ends the batch, silently.
        if (statusFailed() && statusCode() == STOP_CODE) stopped = true;
        (void)takeFailureForDisplay();
        if (new_window) closeWindowsOf(opened);
        clearError();
        return false;
    };
    theSession->setCurrentPicture(picture);
    // 5. The operation lists: the nearest at or above the row, then those of
    // the image-less rows after it.
    const auto replay = [&](const std::string& path) {
        VL_PATH file(path.c_str());
        OP_LIST_PLACEMENT placement{};
        picture->importOpListFile(&file, &placement, nullptr, nullptr);
        // Success is judged by the status, as the import's own result is not looked at.
        return !statusFailed();
    };
    // The search begins at the row itself. Say row 0 has list A, row 1 just an image, row 2 an
    // image with list B and row 3 just list C: row 1 replays A, and row 2 replays B and then C.
    for (int i = current_row; i >= 0; --i) {
        const BATCH_ENTRY& above = rows[static_cast<std::size_t>(i)];
        if (!above.has_op_list) continue;
        if (!replay(above.op_list)) return fail();
        break;
    }
    // The next row with an image ends the run, since the lists from there on belong to that image.
    for (int i = current_row + 1; i < row_count && !rows[static_cast<std::size_t>(i)].has_image; ++i) {
        const BATCH_ENTRY& after = rows[static_cast<std::size_t>(i)];
        if (after.has_op_list && !replay(after.op_list)) return fail();
    }
    // 6. Saved: a native picture of the output folder itself is committed
    // in place; everything else goes through the document's save road.
    VL_PATH* own = picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
    // Both the path object and its string may be null, so they are tested before the comparison.
    // This case arises when the image is already the .vtl file in the output folder that the batch
    // would write.
    const bool in_place =
        output_format == 1 && own && own->viewString() && normal(own->viewString()) == normal(output_file);
    if (in_place) {
        picture->revertToCurrent(TRUE);
        if (statusFailed()) return fail();
    } else if (!document->SaveDocument(output_file, output_format, TRUE, nullptr) || statusFailed()) {
        // A false answer and a status left behind by the save both count as failure.
        return fail();
    }
    // 7 to 9. The window closed without a question.
    if (new_window) closeWindowsOf(opened);
    // The status is cleared before and after the cursor update, so nothing left over is charged to
    // this file or to the next one.
    clearError();
    theSession->updateCursors();
    clearError();
    return true;
}

}  // namespace app::application
