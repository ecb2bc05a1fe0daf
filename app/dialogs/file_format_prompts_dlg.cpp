// The file-format questions through the program's dialogs.
#include "app/dialogs/file_format_prompts_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include <filesystem>

#include "app/dialogs/format_option_dlgs.h"
#include "app/dialogs/photo_cd_res_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/document/picture_doc.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/picture/picture.h"
#include "app/dialogs/raw_import_dlg.h"
#include "app/shell/op_list_file_dialog.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"

namespace {

// Asks the user what the engine and the document need to know when picture files are read or
// written. CFileFormatPromptsDlg serves the engine session and CSaveOptionDialogs the document's
// save command; Install registers the object by plain pointer, so Uninstall has to come before it
// is destroyed. A question builds its dialog on the stack, runs it and copies the answers into the
// caller's structure, and a false result for a dialog means that the user cancelled. The kinds
// below choose the dialog, and a kind without one passes with its options as they stand.
constexpr std::int16_t KIND_TIFF = 2;
constexpr std::int16_t KIND_BMP = 10;
constexpr std::int16_t KIND_TARGA = 12;
constexpr std::int16_t KIND_JPEG = 14;
constexpr std::int16_t KIND_GIF = 15;
constexpr std::int16_t KIND_RAW = 16;
constexpr std::int16_t KIND_PNG = 19;

// Null when no window of the program is active; the dialogs then open without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

// Shared by askExportOptions and takePrepared, so that a dialog run here and one prepared by the
// caller fill the same fields. The lens answer travels through option_value_1.
void takeTiff(const CTiffOptionsDlg& dialog, EXPORT_OPTIONS* options) {
    std::int16_t lenses = -1;
    dialog.GetOptions(&options->byte_order, &options->tiff_lzw, &lenses);
    options->option_value_1 = lenses;
}

}  // namespace

Boolean CFileFormatPromptsDlg::askPhotoCdResolution(const char* path, std::int32_t available, std::int32_t* index) {
    const VL_PATH file(path ? path : "");
    CPhotoCDResDlg dialog(&file);
    dialog.setAvailableCount(available);
    // The count becomes the index of the last entry: 5 available entries give 4.
    dialog.setHighestIndex(available - 1);
    // runPhotoCd, when set, takes the place of the modal run, and its answer is judged in the same
    // way.
    const int answer = runPhotoCd ? runPhotoCd(dialog) : dialog.DoModal();
    if (answer != platform::ui::ID_OK) return FALSE;
    int width = 0, height = 0;
    dialog.GetResult(&width, &height);
    // The entry whose size came back, as the image layer's page: its pages
    // start at 128 x 192 (page 0); 64 x 96, which its packs do not hold,
    // takes the smallest page as well.
    for (int i = 0; i < CPhotoCDResDlg::RESOLUTION_COUNT; ++i) {
        // The dialog gives back a size and not an index, so the entry is found again by comparing
        // width and height.
        int w = 0, h = 0;
        CPhotoCDResDlg::entrySize(i, &w, &h);
        if (w == width && h == height) {
            *index = i > 0 ? i - 1 : 0;
            return TRUE;
        }
    }
    // A size that matches no entry counts as a cancel, and *index stays unwritten.
    return FALSE;
}

// The path plays no part in this question. *choice is written only on OK, and runRawImport can
// stand in for the modal run.
Boolean CFileFormatPromptsDlg::askRawImport(const char*, RAW_IMPORT_CHOICE* choice) {
    CRawImportDlg dialog(owner());
    const int answer = runRawImport ? runRawImport(dialog) : dialog.DoModal();
    if (answer != platform::ui::ID_OK) return FALSE;
    *choice = dialog.viewChoice();
    return TRUE;
}

Boolean CFileFormatPromptsDlg::askExportOptions(const char*, PICTURE* picture, std::int16_t kind,
                                                EXPORT_OPTIONS* settings) {
    // Without a structure to fill there is nothing to ask, and the export goes on.
    if (!settings) return TRUE;
    if (kind == KIND_TIFF) {
        CTiffOptionsDlg dialog(owner());
        LENS_LIST* lenses = nullptr;
        if (picture) picture->viewLensList(&lenses);
        // lenses stays null without a picture, which counts as having none, just like an empty
        // list.
        dialog.SetLensesAvailable(lenses && lenses->viewCount() > 0 ? 1 : 0);
        if (dialog.DoModal() != platform::ui::ID_OK) return FALSE;
        takeTiff(dialog, settings);
        return TRUE;
    }
    if (kind == KIND_TARGA) {
        CTargaOptionsDlg dialog(owner());
        const bool overlay = picture && picture->hasOverlayLayer();
        // Written before the dialog runs, so the value remains after a cancel; on OK the dialog's
        // answer replaces it.
        settings->targa_background = overlay ? 1 : 0;
        dialog.m_bWithBackground = settings->targa_background ? 1 : 0;
        dialog.SetOverlayPresent(overlay ? 1 : 0);
        // Without an overlay the picture is its background.
        if (!overlay) dialog.m_bWithBackground = 1;
        if (dialog.DoModal() != platform::ui::ID_OK) return FALSE;
        std::uint8_t background = 1;
        dialog.GetOptions(&settings->fShortParam1, &background);
        settings->targa_background = background;
        return TRUE;
    }
    if (kind == KIND_RAW) {
        // The dialog starts from the size and resolution in settings, so the caller must have
        // filled these in before asking.
        CSaveAsRawDlg dialog(static_cast<int>(settings->width), static_cast<int>(settings->height),
                             settings->resolution, owner());
        if (dialog.DoModal() != platform::ui::ID_OK) return FALSE;
        std::int16_t header = 0;
        dialog.GetOptions(&header, &settings->raw_value_a, &settings->raw_value_b);
        settings->option_value_1 = header;
        // The raw writer reads the order from the byte-order flag.
        settings->byte_order = dialog.m_bInterleaved ? 1 : 0;
        return TRUE;
    }
    return TRUE;
}

// *path supplies the suggested name and the starting folder, and it changes only when this returns
// TRUE.
Boolean CFileFormatPromptsDlg::askOpListFileName(std::string* path) {
    if (!path) return FALSE;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    std::string name = *path;
    // The parent of /a/b/c is /a/b; a bare name has none and gives an empty folder.
    const std::string folder = std::filesystem::path(name).parent_path().string();
    const char* title = SESSION::viewString(STR_SAVE_AS);
    // An empty title string is treated like a missing one, so the dialog always has a caption.
    if (!saveOpListFileDialog(dialog, QString::fromLatin1(title && *title ? title : "Save As"), &name, folder))
        return FALSE;
    // A dialog that gave no name saves nothing.
    if (name.empty()) return FALSE;
    *path = name;
    return TRUE;
}

// Does nothing before the session exists, so it has to be called after the session is set up.
void CFileFormatPromptsDlg::Install() {
    if (theSession) theSession->setFileFormatPrompts(this);
}

// Clears the session's pointer only while it still points here, so that prompts installed later by
// another object stay in place.
void CFileFormatPromptsDlg::Uninstall() {
    if (theSession && theSession->viewFileFormatPrompts() == this) theSession->setFileFormatPrompts(nullptr);
}

// ----- the document's save dialogs

bool CSaveOptionDialogs::takePrepared(std::int16_t kind, EXPORT_OPTIONS* options,
                                      const app::document::ExportRequest* request) {
    // False means that nothing was taken and the options are unchanged. This route is for TIFF
    // alone; askSaveOptions reads the prepared dialogs of its own kinds.
    if (kind != KIND_TIFF || !request || !options) return false;
    auto* tiff = dynamic_cast<CTiffOptionsDlg*>(request->prepared_dialog);
    if (!tiff) return false;
    takeTiff(*tiff, options);
    return true;
}

// Each case takes the request's dialog if it has the right type and a fresh one otherwise. Fields
// are written after run succeeds, so a cancel leaves the options as they were.
bool CSaveOptionDialogs::askSaveOptions(std::int16_t kind, bool whole_picture, EXPORT_OPTIONS* options,
                                        const app::document::ExportRequest* request) {
    if (!options) return true;
    const bool prepared = request && request->has_options;
    platform::ui::Dialog* given = prepared ? request->prepared_dialog : nullptr;
    // For a request that already has its options no dialog is shown and the values are taken at
    // once, from the fresh dialog's initial state if the given one is missing or of another type.
    const auto run = [prepared](CExportOptionDlg& dialog) {
        return prepared || dialog.DoModal() == platform::ui::ID_OK;
    };
    switch (kind) {
    case KIND_BMP: {
        CBmpOptionDlg fresh(owner());
        // dynamic_cast gives null both for no dialog and for one of another kind, so the test
        // below covers the two cases.
        auto* dialog = dynamic_cast<CBmpOptionDlg*>(given);
        if (!dialog) dialog = &fresh;
        if (!run(*dialog)) return false;
        dialog->GetOptions(&options->option_value_1, &options->option_value_2);
        return true;
    }
    case KIND_PNG: {
        CBitDepthDlg fresh(owner());
        auto* dialog = dynamic_cast<CBitDepthDlg*>(given);
        if (!dialog) dialog = &fresh;
        if (!run(*dialog)) return false;
        options->option_value_1 = dialog->m_nBits;
        return true;
    }
    case KIND_JPEG: {
        CSaveAsJpegDlg fresh(whole_picture ? 1 : 0, owner());
        auto* dialog = dynamic_cast<CSaveAsJpegDlg*>(given);
        if (!dialog) dialog = &fresh;
        // Just the fresh dialog receives the picture here; one from the request is used as it
        // came.
        if (dialog == &fresh) fresh.SetPicture(options->picture);
        if (!run(*dialog)) return false;
        options->option_value_1 = static_cast<std::int16_t>(dialog->GetQualityFactor());
        return true;
    }
    case KIND_GIF: {
        CSaveAsGifDlg fresh(whole_picture ? 1 : 0, owner());
        auto* dialog = dynamic_cast<CSaveAsGifDlg*>(given);
        if (!dialog) dialog = &fresh;
        if (dialog == &fresh) fresh.SetPicture(options->picture);
        if (!run(*dialog)) return false;
        options->colour_count = dialog->m_nColors;
        // The dialog's flags are brought down to exactly 1 or 0 for the byte fields.
        options->transparency = static_cast<std::uint8_t>(dialog->m_bTransparency ? 1 : 0);
        options->transparent_index = dialog->m_nTransparentIndex;
        options->interlace = static_cast<std::uint8_t>(dialog->m_bInterlaced ? 1 : 0);
        return true;
    }
    // Kinds without a case, TIFF among them, are accepted with their options unchanged.
    default:
        return true;
    }
}

void CSaveOptionDialogs::Install() { app::document::setSaveOptionDialogs(this); }

// Another object may have been installed since, so the registration is cleared only if it is still
// this one.
void CSaveOptionDialogs::Uninstall() {
    if (app::document::saveOptionDialogs() == this) app::document::setSaveOptionDialogs(nullptr);
}
