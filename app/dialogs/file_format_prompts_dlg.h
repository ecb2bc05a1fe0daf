// CFileFormatPromptsDlg: the session's file-format questions answered by the
// program's dialogs: the Photo CD resolution (CPhotoCDResDlg; the chosen
// size is the image layer's page: "128 x 192" page 0, and "64 x 96", which
// the layer's packs do not hold, page 0 too) and the raw import settings
// (CRawImportDlg, its width and height handed over in pixels). The export
// options come from the TIFF (CTiffOptionsDlg: lenses offered when the
// picture has any), Targa (CTargaOptionsDlg: told whether the picture has an
// overlay) and Save As RAW (CSaveAsRawDlg) dialogs; an operation-list file's
// name comes from the "Save As" file dialog
// (saveOpListFileDialog), starting at the name given: a cancelled dialog or
// an empty name answers FALSE.
//
// Install puts an object on the session (SESSION::setFileFormatPrompts);
// Uninstall takes it off again when it is still the session's.
#pragma once

#include <functional>

#include "app/document/document_services.h"
#include "engine/model/session/file_format_prompts.h"

class CPhotoCDResDlg;
class CRawImportDlg;

class CFileFormatPromptsDlg : public FileFormatPrompts {
public:
    Boolean askPhotoCdResolution(const char* path, std::int32_t available, std::int32_t* index) override;
    Boolean askRawImport(const char* path, RAW_IMPORT_CHOICE* choice) override;
    Boolean askExportOptions(const char* path, PICTURE* picture, std::int16_t kind,
                             EXPORT_OPTIONS* settings) override;
    Boolean askOpListFileName(std::string* path) override;

    // Runs a dialog modally (tests replace it to drive the dialog).
    std::function<int(CPhotoCDResDlg&)> runPhotoCd;
    std::function<int(CRawImportDlg&)> runRawImport;

    void Install();
    void Uninstall();
};

// CSaveOptionDialogs: the document's save asks BMP (CBmpOptionDlg), JPEG
// (CSaveAsJpegDlg), GIF (CSaveAsGifDlg, the document's animation fields
// kept) and PNG (CBitDepthDlg) options through these dialogs; Install puts
// it on the documents (app::document::setSaveOptionDialogs).
class CSaveOptionDialogs : public app::document::SaveOptionDialogs {
public:
    bool askSaveOptions(std::int16_t kind, bool whole_picture, EXPORT_OPTIONS* options,
                        const app::document::ExportRequest* request) override;
    bool takePrepared(std::int16_t kind, EXPORT_OPTIONS* options,
                      const app::document::ExportRequest* request) override;
    void Install();
    void Uninstall();
};
