// The document of the editor's own picture files (kind 1, ".VTL"):
// ICanvasClassDoc (a step between the picture document and the native one,
// adding nothing) and CVtlDoc, which opens pictures through the session's
// picture cache (a file open in the engine already is shared) and makes the
// blank pictures of File New.
#pragma once

#include <string>

#include "app/document/picture_doc.h"

class PICTURE;

namespace app::document {

class ICanvasClassDoc : public CVitrelDoc {
public:
    ~ICanvasClassDoc() override = default;
};

class CVtlDoc : public ICanvasClassDoc {
public:
    CVtlDoc();
    ~CVtlDoc() override = default;

    Boolean OnOpenDocument(const std::string& path) override;
    Boolean OnNewDocument() override;
    Boolean SaveModified() override { return CVitrelDoc::SaveModified(); }

    // The title of a new picture ("untitled %1": one blank for the first,
    // the number after); set and returned.
    std::string SetUntitledTitle();
    // Pastes the clipboard as a new object when m_bPasteOnOpen is set (the
    // paste command arrives with the document commands).
    void PasteOnOpen() {}

    int m_bPasteOnOpen = 0;
};

// The size File New makes (128 x 128 until the application sets another).
void setNewPictureSize(int width, int height);
void viewNewPictureSize(int* width, int* height);

// The picture File New takes instead of a blank one while a source image is
// being opened for editing (null: none; not owned).
void setPendingSourcePicture(PICTURE* picture);
PICTURE* pendingSourcePicture();

// A new picture file's name in the session's scratch folder ("" when
// there is none or a failure is pending).
std::string scratchPictureName();

}  // namespace app::document
