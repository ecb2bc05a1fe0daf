/*
 * Ties the foreign image formats to their document classes and fills the documents that need more
 * than the common open. A table pairs resource numbers and newline-separated strings with
 * factories, and makeDocumentTemplate turns an entry into a user-interface template. Scitex LW and
 * Sun documents get their picture from the installed PictureFileRoad. An import document instead
 * builds its picture from a reader, which must be handed over with setPendingImport before
 * OnNewDocument runs.
 */
#include "app/document/foreign_docs.h"

#include <algorithm>
#include <cctype>

#include "app/document/document_services.h"
#include "app/document/native_doc.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/formats/raster/small_raster_files.h"

namespace app::document {

namespace {

// OnNewDocument reads this pointer but does not reset it, so the reader must outlive that call,
// and the pointer must be replaced or set to null before the reader goes away.
IMPORT_IMG_RASTER_FILE* pending_import = nullptr;

// The dispatcher's open of a .SUN or .SCW file: the picture when one came.
void openThroughDispatcher(CVitrelDoc& document, const std::string& path) {
    PICTURE* picture = nullptr;
    // With no road installed, or when the road finds nothing, m_pPicture keeps its earlier value.
    if (PictureFileRoad* road = pictureFileRoad()) road->open(path, &picture);
    if (picture) document.m_pPicture = picture;
}

// DOC cannot be deduced from the arguments, so each call names it. The stored factory makes a new
// document whenever it is called.
template <typename DOC>
DocumentTemplateEntry entry(int resource, const char* strings) {
    return {resource, strings, [] { return std::unique_ptr<platform::ui::Document>(new DOC); }};
}

// Empty fields are kept because the fields are read by position: "\nPNG\nPNG" gives "", "PNG",
// "PNG". An empty string gives one empty field.
std::vector<std::string> fieldsOf(const std::string& strings) {
    std::vector<std::string> fields(1);
    for (char c : strings) {
        if (c == '\n') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

}  // namespace

Boolean CScitexLwDoc::OnOpenDocument(const std::string& path) {
    openThroughDispatcher(*this, path);
    return TRUE;
}

Boolean CSunDoc::OnOpenDocument(const std::string& path) {
    openThroughDispatcher(*this, path);
    return TRUE;
}

void setPendingImport(IMPORT_IMG_RASTER_FILE* reader) { pending_import = reader; }
IMPORT_IMG_RASTER_FILE* pendingImport() { return pending_import; }

// Creates a picture under a scratch name in the session's current picture folder, with
// pending_import as the source of its pixels. After the first check there is no early return, so
// the progress display begun here is also ended when the import fails; a return added in between
// would leave it open.
Boolean CImportImageDoc::OnNewDocument() {
    if (!pending_import || !theSession) return FALSE;
    ENGINE_ROUTINE;
    theSession->beginProgressDisplay(0, documentString(STR_CREATE_DOCUMENT));
    theSession->progressBegin();
    theSession->progressReport(0.7f);
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    const std::string name = scratchPictureName();
    PICTURE* picture = nullptr;
    // A failure in the folder or name lookup skips the creation and is reported by the common code
    // below.
    if (!statusFailed() && folder && !name.empty()) {
        PICTURE_IMPORT_STATE state;
        state.import_option = 0;
        state.deferred = FALSE;
        folder->createPicture(name.c_str(), nullptr, &picture, pending_import,
                              0, &state, 0, 0);
    }
    // Must be worked out before clearError, after which statusFailed() no longer tells of the
    // failure.
    const bool made = !statusFailed() && picture;
    if (statusFailed()) {
        // Code 10000 is a cancel, which needs no message. The error is cleared whether or not it
        // was shown, so that it does not stop later engine work.
        if (statusCode() != 10000 && !theSession->isErrorDisplaySuppressed()) {
            const std::string text = std::string(statusLocation()) + "\n" + statusMessage();
            theSession->showMessage(text.c_str());
        }
        clearError();
    }
    if (made) {
        theSession->progressReport(1.0f);
        m_pPicture = picture;
    }
    theSession->updateCursors();
    theSession->progressEnd();
    theSession->endProgressDisplay();
    return made ? TRUE : FALSE;
}

// Built on the first call and kept until the program ends, so references to entries stay valid. In
// the strings, counted from 0, field 2 is the file type, 3 the filter name and 4 the extension;
// moving a newline shifts them all.
const std::vector<DocumentTemplateEntry>& documentTemplateEntries() {
    static const std::vector<DocumentTemplateEntry> entries = {
        entry<CVtlDoc>(129, "aa\nVTL\nVTL\nVitrel Files (*.VTL)\n.VTL\nVitrel.Document\nVitrel Document"),
        entry<CForeignDoc>(159, "\nAll Files\nAll Files\nAll Files (*.*)\n\n\n"),
        entry<CTifDoc>(130, "\nTIF\nTIF\nTIFF Files (*.TIF)\n.TIF\nTiff.Document\nTiff Document"),
        entry<CBmpDoc>(131, "\nBMP\nBMP\nBMP Files (*.BMP)\n.BMP\nBMP.Document\nBMP Document"),
        entry<CGifDoc>(132, "\nGIF\nGIF\nCompuserve GIF Files (*.GIF)\n.GIF\nGIF.Document\nGIF Document"),
        entry<CJpegDoc>(133, "\nJPG\nJPE\nJPEG Files (*.JPG,*.JPE)\n.JPG\nJPEG.Document\nJPEG Document"),
        entry<CPictDoc>(134, "\nPIC\nPCT\nPICT Files (*.PIC,*.PCT)\n.PIC\nPCT.Document\nPCT Document"),
        entry<CPS20Doc>(135,
                        "\nPDD\nPDD\nAdobe Photoshop 2.0 Files (*.PDD)\n.PDD\nPhotoshot20.Document\nPhotoshotp20 "
                        "Document"),
        entry<CPS30Doc>(136,
                        "\nPSD\nPSD\nAdobe Photoshop 3.0 Files (*.PSD)\n.PSD\nPhotoshop30.Document\nPhotoshop30 "
                        "Document"),
        entry<CPhotoCDDoc>(137, "\nPCD\nPCD\nKodak Photo CD Files (*.PCD)\n.PCD\nPhotoCD.Document\nPhotoCD Document"),
        entry<CScitexCtDoc>(138, "\nSCT\nSCT\nScitex CT Files (*.SCT)\n.SCT\nScitexCT.Document\nScitexCT Document"),
        entry<CScitexLwDoc>(139, "\nSCW\nSCW\nScitex LW Files (*.SCW)\n.SCW\nScitexCW.Document\nScitexCW Document"),
        entry<CTargaDoc>(140, "\nTGA\nTGA\nTarga Files (*.TGA)\n.TGA\nTarga.Document\nTarga Document"),
        entry<CRawDoc>(141, "\nRAW\nRAW\nRaw Files (*.RAW)\n.RAW\nRaw.Document\nRaw Document"),
        entry<CSunDoc>(142, "\nSUN\nSUN\nSun Raster Files (*.SUN)\n.SUN\nSunRaster.Document\nSunRaster Document"),
        entry<CForeignDoc>(161, "\nPNG\nPNG\nPNG Files (*.PNG)\n.PNG\nPNG.Document\nPNG Document"),
        entry<CMPEGDoc>(170, "\nASF\nASF\nMPEG Files (*.ASF)\n.ASF\nASF.Document\nMPEG Document"),
        entry<CImportImageDoc>(166, "aa\nImport Image\nImport Image\n\n\nVitrel.Document\nVitrel Document"),
    };
    return entries;
}

// The strings follow the same layout as the table's, so makeDocumentTemplate would give this entry
// the extension "avi".
const DocumentTemplateEntry& aviDocumentEntry() {
    static const DocumentTemplateEntry avi =
        entry<CAviDoc>(164, "\nAVI\nAVI\nWindows Video Files (*.AVI)\n.AVI\nAVI.Document\nAVI Document");
    return avi;
}

// The JPEG entry gives "jpg" from field 4 and "jpe" from field 2, while TIF gives "tif" twice and
// keeps one. "All Files" has an empty field 4 and a field 2 with a space, so its extension list
// stays empty.
std::unique_ptr<platform::ui::DocumentTemplate> makeDocumentTemplate(const DocumentTemplateEntry& entry) {
    const std::vector<std::string> fields = fieldsOf(entry.strings);
    const std::string name = fields.size() > 3 ? fields[3] : std::string();
    std::vector<std::string> extensions;
    // The extension field (".JPG") and the file type (field 2, "JPE")
    // when it names another.
    for (std::size_t index : {std::size_t{4}, std::size_t{2}}) {
        if (index >= fields.size() || fields[index].empty()) continue;
        std::string ext = fields[index][0] == '.' ? fields[index].substr(1) : fields[index];
        // A space marks a label such as "Import Image", not an extension.
        if (ext.find(' ') != std::string::npos) continue;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF. Lowering comes before the search so that duplicates differing only in
        // case are found.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) extensions.push_back(ext);
    }
    return std::make_unique<platform::ui::DocumentTemplate>(name, std::move(extensions), entry.make);
}

}  // namespace app::document
