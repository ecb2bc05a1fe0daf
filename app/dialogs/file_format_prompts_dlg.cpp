// The file-format questions through the program's dialogs.
#include "app/dialogs/file_format_prompts_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include <filesystem>

#include "app/dialogs/photo_cd_res_dlg.h"
#include "app/dialogs/raw_import_dlg.h"
#include "app/shell/op_list_file_dialog.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"

namespace {

constexpr std::int16_t KIND_TARGA = 12;
constexpr std::int16_t KIND_RAW = 16;
constexpr std::int16_t TARGA_DIALOG_BITS = 32;

}  // namespace

Boolean CFileFormatPromptsDlg::askPhotoCdResolution(const char* path, std::int32_t available, std::int32_t* index) {
    const VL_PATH file(path ? path : "");
    CPhotoCDResDlg dialog(&file);
    dialog.setAvailableCount(available);
    dialog.setHighestIndex(available - 1);
    const int answer = runPhotoCd ? runPhotoCd(dialog) : dialog.DoModal();
    if (answer != platform::ui::ID_OK) return FALSE;
    int width = 0, height = 0;
    dialog.GetResult(&width, &height);
    // The entry whose size came back, as the image layer's page: its pages
    // start at 128 x 192 (page 0); 64 x 96, which its packs do not hold,
    // takes the smallest page as well.
    for (int i = 0; i < CPhotoCDResDlg::RESOLUTION_COUNT; ++i) {
        int w = 0, h = 0;
        CPhotoCDResDlg::entrySize(i, &w, &h);
        if (w == width && h == height) {
            *index = i > 0 ? i - 1 : 0;
            return TRUE;
        }
    }
    return FALSE;
}

Boolean CFileFormatPromptsDlg::askRawImport(const char*, RAW_IMPORT_CHOICE* choice) {
    CRawImportDlg dialog;
    dialog.setChoice(*choice);
    const int answer = runRawImport ? runRawImport(dialog) : dialog.DoModal();
    if (answer != platform::ui::ID_OK) return FALSE;
    *choice = dialog.viewChoice();
    return TRUE;
}

Boolean CFileFormatPromptsDlg::askExportOptions(const char*, PICTURE*, std::int16_t kind, EXPORT_SETTINGS* settings) {
    if (!settings) return TRUE;
    if (kind == KIND_RAW) {
        settings->option_value_1 = 0;
        settings->byte_order = 1;
    } else if (kind == KIND_TARGA) {
        settings->fShortParam1 = TARGA_DIALOG_BITS;
        settings->option_value_1 = TARGA_DIALOG_BITS;
    }
    return TRUE;
}

Boolean CFileFormatPromptsDlg::askOpListFileName(std::string* path) {
    if (!path) return FALSE;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    std::string name = *path;
    const std::string folder = std::filesystem::path(name).parent_path().string();
    const char* title = SESSION::viewString(STR_SAVE_AS);
    if (!saveOpListFileDialog(dialog, QString::fromLatin1(title && *title ? title : "Save As"), &name, folder))
        return FALSE;
    // A dialog that gave no name saves nothing.
    if (name.empty()) return FALSE;
    *path = name;
    return TRUE;
}

void CFileFormatPromptsDlg::Install() {
    if (theSession) theSession->setFileFormatPrompts(this);
}

void CFileFormatPromptsDlg::Uninstall() {
    if (theSession && theSession->viewFileFormatPrompts() == this) theSession->setFileFormatPrompts(nullptr);
}
