// The documents of the other image formats: CForeignDoc (kind 0, the "All
// Files" and PNG templates) and one class per format, each only setting its
// file kind; CScitexLwDoc and CSunDoc open through the file dispatcher and
// answer TRUE even without a picture (the document then holds none);
// CImportImageDoc makes its picture from the pixels an automation client
// handed over.
//
// documentTemplateEntries lists the templates the application builds, with
// their resource numbers and document strings ("\nPNG\nPNG\nPNG Files
// (*.PNG)\n.PNG\n...": fields 4 and 5 are the filter name and extension).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"

class IMPORT_IMG_RASTER_FILE;

namespace app::document {

class CForeignDoc : public CVitrelDoc {
public:
    CForeignDoc() { m_nFileKind = 0; }
};

#define GLIMMORA_FORMAT_DOC(NAME, KIND)          \
    class NAME : public CForeignDoc {            \
    public:                                      \
        NAME() { m_nFileKind = KIND; }           \
    };
GLIMMORA_FORMAT_DOC(CGifDoc, 15)
GLIMMORA_FORMAT_DOC(CTifDoc, 2)
GLIMMORA_FORMAT_DOC(CMPEGDoc, 21)
GLIMMORA_FORMAT_DOC(CBmpDoc, 10)
GLIMMORA_FORMAT_DOC(CJpegDoc, 14)
GLIMMORA_FORMAT_DOC(CPictDoc, 3)
GLIMMORA_FORMAT_DOC(CPS20Doc, 5)
GLIMMORA_FORMAT_DOC(CPS30Doc, 4)
GLIMMORA_FORMAT_DOC(CPhotoCDDoc, 9)
GLIMMORA_FORMAT_DOC(CScitexCtDoc, 7)
GLIMMORA_FORMAT_DOC(CTargaDoc, 12)
GLIMMORA_FORMAT_DOC(CRawDoc, 16)
GLIMMORA_FORMAT_DOC(CAviDoc, 20)
#undef GLIMMORA_FORMAT_DOC

// Opens through the file dispatcher; TRUE whether or not a picture came.
class CScitexLwDoc : public CForeignDoc {
public:
    Boolean OnOpenDocument(const std::string& path) override;
};
class CSunDoc : public CForeignDoc {
public:
    Boolean OnOpenDocument(const std::string& path) override;
};

class CImportImageDoc : public CForeignDoc {
public:
    // FALSE when no import waits; otherwise the picture made from it.
    Boolean OnNewDocument() override;
};
// The pixels an automation client handed over for the next import
// document (not owned; null: none).
void setPendingImport(IMPORT_IMG_RASTER_FILE* reader);
IMPORT_IMG_RASTER_FILE* pendingImport();

struct DocumentTemplateEntry {
    int resource;
    const char* strings;
    std::function<std::unique_ptr<platform::ui::Document>()> make;
};
// In the order the application adds them (the native template 129 first).
const std::vector<DocumentTemplateEntry>& documentTemplateEntries();
// The AVI document's entry (resource 164, CAviDoc, kind 20). The application
// adds no template for it (AVI files open under "All Files"); the entry
// keeps the document's strings and makes the document.
const DocumentTemplateEntry& aviDocumentEntry();
// The template of an entry (its name and extensions from the strings;
// "All Files" takes every extension).
std::unique_ptr<platform::ui::DocumentTemplate> makeDocumentTemplate(const DocumentTemplateEntry& entry);

}  // namespace app::document
