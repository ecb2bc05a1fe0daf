// The file kinds, their detection, and the open of a file as a picture.
#include "engine/formats/dispatch/custom_file_select.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/macpaint_pict_raster_files.h"
#include "engine/formats/raster/mpeg_raster_file.h"
#include "engine/formats/raster/photoshop_raster_file.h"
#include "engine/formats/raster/png_raster_file.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/formats/raster/raw_raster_file.h"
#include "engine/formats/raster/scitex_raster_file.h"
#include "engine/formats/raster/targa_raster_file.h"
#include "engine/formats/raster/small_raster_files.h"
#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/foreign_raster_file.h"

// Turns a path into a PICTURE. A shared record holds the request and its outcome: open() detects
// the kind, then either looks the file up in the session's picture cache or builds a foreign
// reader, asking the user first for Photo CD and raw files. UpdateCustomSelectData then produces
// the picture, for a foreign file by handing the reader to createForeignPicture. The proceed field
// carries the go-ahead between these steps: 0 stops quietly with no picture, while errors travel
// separately through the status calls. The position of an entry in this table is its file kind.
const char FILE_KIND_MAC_TYPES[FILE_KIND_COUNT][5] = {
    "",     "VTLN", "TIFF", "PICT", "8BPS", "8BIM", "EPSF", "..CT", "..LW", "PCDI", "BMP ", "PNTG", "TPIC", "",
    "JPEG", "GIFf", "",     "",     "OPL",  "PNG",  "AVI",  "ASF",  "MPG",  "MOV",  "MPE",  "MPEG", "QT",
};

namespace {

constexpr const char* LOC_UPDATE = "CUSTOM_FILE_SELECT::UpdateCustomSelectData( Boolean foreign_file_create_deferred )";
constexpr const char* LOC_GET_FOREIGN =
    "CUSTOM_FILE_SELECT::getForeignFile( VL_PATH*, int, FOREIGN_RASTER_FILE**, short, short )";
// Must reach past the farthest signature test: the two letters at offset 80 need 82 bytes.
constexpr std::size_t HEADER_BYTES = 128;
// The resolutions a Photo CD file offers (the image layer's pages 0 to 5).
constexpr std::int32_t PHOTO_CD_RESOLUTIONS = 6;

// The file's first bytes (fewer when the file is shorter or unreadable).
std::size_t readHeader(const char* path, std::uint8_t* buffer) {
    // Binary mode keeps the bytes exactly as stored, which the signature tests depend on. A file
    // that cannot be opened yields 0 and no error, so detection simply finds no signature.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    const std::size_t got = std::fread(buffer, 1, HEADER_BYTES, file);
    std::fclose(file);
    return got;
}

// The size test comes first, so a short file fails the match and bytes that were never read are
// not compared.
bool startsWith(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char* text, std::size_t count) {
    return size >= at + count && std::memcmp(bytes + at, text, count) == 0;
}

// The generic reader on one resolution of a Photo CD file: the decoded
// page's size is the picture's.
class PHOTO_CD_READER : public FOREIGN_RASTER_FILE {
public:
    PHOTO_CD_READER(const VL_PATH* path, std::int32_t page) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0), page_(page) {}
    // The decoder is created on the first call and kept, so later calls go straight to the base
    // validation. The size and resolution fields are filled before that base call.
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override {
        ENGINE_ROUTINE;
        if (!vendor_reader_) {
            std::int32_t w = 0, h = 0, pages = 0;
            vendor_reader_ =
                new (std::nothrow) CFileIO(viewPath() ? viewPath()->viewString() : "", &w, &h, page_, &pages);
            if (!vendor_reader_) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PHOTO_CD_READER::validate( )");
                return;
            }
            // An unreadable file is not an error: the flag turns FALSE and the status stays clean.
            // When the status has failed, the flag is left alone and the error speaks for itself.
            // Resetting the pointer to null lets a later call try again.
            if (statusFailed() || !vendor_reader_->viewReadable()) {
                delete vendor_reader_;
                vendor_reader_ = nullptr;
                if (!statusFailed()) *is_frgn_file = FALSE;
                return;
            }
            // The resolution's size is known once it is decoded.
            char pixel[4];
            vendor_reader_->readRect(pixel, 0, 0, 0, 0, 0);
            if (statusFailed()) return;
            // Clamping at 0 matters because the fields are unsigned: a width of -1 would otherwise
            // become 4294967295.
            width_ = static_cast<std::uint32_t>(std::max(vendor_reader_->viewWidth(), 0));
            height_ = static_cast<std::uint32_t>(std::max(vendor_reader_->viewHeight(), 0));
            setResolution(vendor_reader_->viewResolution(), vendor_reader_->viewResolution());
        }
        FOREIGN_RASTER_FILE::validateWithOrWithoutFeedBack(is_frgn_file, feedBack, state);
    }

private:
    // Fixed for the reader's lifetime, so choosing another resolution means building a new reader,
    // as open() does after the prompt.
    std::int32_t page_;
};

// The resolutions the Photo CD prompt offers for the file: six when the
// imaging library reads it as Photo CD, else none.
std::int32_t photoCdResolutions(const char* path) {
    std::int32_t w = 0, h = 0, pages = 0;
    CFileIO probe(path, &w, &h, 0, &pages);
    // A failed probe only means that there is nothing to offer, so the error is cleared here and
    // the caller sees a count of 0 instead of a failure.
    if (statusFailed()) {
        clearError();
        return 0;
    }
    return probe.viewReadable() && std::strcmp(probe.viewFormatName(), "PCD") == 0 ? PHOTO_CD_RESOLUTIONS : 0;
}

// The picture of a native file from the session's picture cache (found or
// made by the look-up), when its file is a picture file; null otherwise. A
// picture the look-up made that is no picture goes again. With
// fast_mode_check, a picture already cached, open and in fast mode gives
// message 4092 and the silent code. With report_unsupported, a cached
// picture that is no picture stays for whoever holds it and gives message
// 4044 and the silent code.
PICTURE* nativePictureOf(const std::string& path, Boolean fast_mode_check, Boolean report_unsupported) {
    ENGINE_ROUTINE;
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) return nullptr;
    PICTURE* found = nullptr;
    Boolean created = FALSE;
    cache->getByPath(path.c_str(), &found, &created);
    if (statusFailed() || !found) return nullptr;
    // The check needs all three conditions: a picture the look-up has just made, or one with an
    // open count of 0, passes even when fast mode is asked about.
    if (fast_mode_check && !created && found->viewOpenCount() > 0 && found->isFastMode()) {
        if (theSession) theSession->showMessageBox(STR_OPEN_IN_FAST_MODE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_UPDATE);
        return nullptr;
    }
    // The answer is taken before the error is cleared, so a check that fails and answers FALSE is
    // handled as "no picture" and not passed on as an error.
    const Boolean is_picture = PICTURE::isPictureFile(found);
    if (statusFailed()) clearError();
    if (is_picture) return found;
    if (created) {
        // Removal comes before deletion so that the cache does not keep a pointer to a freed
        // picture. This is done only for a picture this call created, since a cached one may have
        // other holders.
        cache->remove(found);
        delete found;
        return nullptr;
    }
    if (report_unsupported) {
        if (theSession) theSession->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_UPDATE);
    }
    return nullptr;
}

}  // namespace

// The first match wins, and 0 means that no signature was recognised. The numbers returned are
// positions in FILE_KIND_MAC_TYPES, for example 15 for a GIF, where the table has "GIFf".
std::int16_t fileKindFromHeader(const std::uint8_t* bytes, std::size_t size) noexcept {
    if (!bytes) return 0;
    static constexpr char TIFF_MM[] = {'M', 'M', 0, '*'};
    static constexpr char TIFF_II[] = {'I', 'I', '*', 0};
    static constexpr char ZEROS[4] = {0, 0, 0, 0};
    static constexpr char JFIF[] = {'\xFF', '\xD8', '\xFF', '\xE0'};
    if (startsWith(bytes, size, 0, TIFF_MM, 4) || startsWith(bytes, size, 0, TIFF_II, 4)) return 2;
    // Two letters alone would match many ordinary files, so the four reserved bytes at offsets 6
    // to 9 must be zero as well. A file shorter than 10 bytes therefore never counts as BMP.
    if (startsWith(bytes, size, 0, "BM", 2) && startsWith(bytes, size, 6, ZEROS, 4)) return 10;
    if (startsWith(bytes, size, 0, "GIF89a", 6) || startsWith(bytes, size, 0, "GIF87a", 6)) return 15;
    if (startsWith(bytes, size, 0, "8BPS", 4)) return 4;
    if (startsWith(bytes, size, 0, "8BIM", 4) || startsWith(bytes, size, 0, ".PDD", 4)) return 5;
    if (startsWith(bytes, size, 0, "%!PS-Adobe-", 11)) return 6;
    if (startsWith(bytes, size, 80, "CT", 2)) return 7;
    if (startsWith(bytes, size, 80, "LW", 2)) return 8;
    if (startsWith(bytes, size, 0, JFIF, 4) || startsWith(bytes, size, 0, ".JPG", 4)) return 14;
    if (startsWith(bytes, size, 0, "Q418FILE", 8)) return 1;
    return 0;
}

// One record serves the whole program and is built at the first call. Each open() overwrites it,
// so results must be read before the next open.
CUSTOM_FILE_SELECT& theCustomFileSelect() {
    static CUSTOM_FILE_SELECT record;
    return record;
}

// Returns a reference to the slot, so a caller can assign through it. The slot starts as null and
// does not own the picture.
PICTURE*& previewPicture() {
    static PICTURE* picture = nullptr;
    return picture;
}

// Clears only the go-ahead, the two values and the picture. The path, kind, mac_type, width and
// height keep what the previous use left in them.
void CUSTOM_FILE_SELECT::reset() noexcept {
    proceed = 0;
    value_a = 1;
    value_b = 1;
    picture = nullptr;
}

// Prepares the record for a direct call of UpdateCustomSelectData, which does nothing unless
// proceed is 1. A null path is stored as an empty string.
void CUSTOM_FILE_SELECT::setFile(const char* file_path, std::int16_t file_kind, std::uint8_t option) {
    path = file_path ? file_path : "";
    kind = file_kind;
    open_mode_option = option;
    proceed = 1;
}

// Evidence is tried in order: the four-byte type code, the file name, then the contents. The file
// is read only when the first two give nothing.
std::int16_t CUSTOM_FILE_SELECT::detectFileKind() {
    // Four zero bytes mean that no type code was supplied. A code that matches no table entry is
    // no failure either; detection goes on with the name.
    if (mac_type[0] || mac_type[1] || mac_type[2] || mac_type[3]) {
        for (std::int16_t k = 0; k < FILE_KIND_COUNT; ++k) {
            // Empty entries are skipped because those kinds have no type code. As an example,
            // "TIFF" matches at k = 2 and gives kind 2.
            if (FILE_KIND_MAC_TYPES[k][0] && std::memcmp(FILE_KIND_MAC_TYPES[k], mac_type, 4) == 0) return k;
        }
    }
    if (const std::int16_t by_name = fileKindFromName(path.c_str())) return by_name;
    std::uint8_t header[HEADER_BYTES];
    const std::size_t got = readHeader(path.c_str(), header);
    return fileKindFromHeader(header, got);
}

// Builds the reader for a kind and passes ownership to the caller through out. A reader already in
// *out is kept and nothing is made. On failure *out stays null and the status tells why.
void CUSTOM_FILE_SELECT::getForeignFile(VL_PATH* file_path, std::int32_t file_kind, FOREIGN_RASTER_FILE** out,
                                        std::int16_t, std::int16_t, double frame_time, std::int32_t fit_width,
                                        std::int32_t fit_height) {
    ENGINE_ROUTINE;
    if (*out) return;
    FOREIGN_RASTER_FILE* reader = nullptr;
    switch (file_kind) {
        case FILE_KIND_EPS:
            // Returns with *out still null and no error, so callers must allow for a missing
            // reader. UpdateCustomSelectData gives the user the message for this kind.
            return;
        case FILE_KIND_PHOTO_CD:
            // For this kind, width holds the index of the chosen resolution, not a number of
            // pixels.
            reader = new (std::nothrow) PHOTO_CD_READER(file_path, width);
            break;
        case FILE_KIND_BMP:
            reader = new (std::nothrow) BMP_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        case FILE_KIND_PNG:
            reader = new (std::nothrow) PNG_RASTER_FILE(file_path);
            break;
        case 2:
            reader = new (std::nothrow) TIFF_RASTER_FILE(file_path);
            break;
        case 3:
            reader = new (std::nothrow) PICT_RASTER_FILE(file_path);
            break;
        case 4:
            reader = new (std::nothrow) PS30_RASTER_FILE(file_path);
            break;
        case 5:
            reader = new (std::nothrow) PS20_RASTER_FILE(file_path);
            break;
        case 11:
            reader = new (std::nothrow) MACPAINT_RASTER_FILE(file_path);
            break;
        case 17:
            reader = new (std::nothrow) PICT_VARIANT_RASTER_FILE(file_path);
            break;
        case 15:  // GIF
            reader = new (std::nothrow) GIF_RASTER_FILE(file_path);
            break;
        case 7:
            reader = new (std::nothrow) SCITEX_CT_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        case 8:
            reader = new (std::nothrow) SCITEX_LW_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        case 12:
            reader = new (std::nothrow) TGA_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        case FILE_KIND_RAW:
            reader = new (std::nothrow) RAW_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        default: {
            // Kinds without a reader of their own are tried as a movie first, because the generic
            // reader below would accept the object without asking that question. A non-movie is
            // deleted before the generic reader is made; an error during the test ends the search.
            auto* movie = new (std::nothrow) MPEG_RASTER_FILE(file_path, frame_time);
            if (movie && !statusFailed() && movie->isMovie()) {
                reader = movie;
                break;
            }
            delete movie;
            if (statusFailed()) return;
            reader = new (std::nothrow) FOREIGN_RASTER_FILE(file_path, frame_time, fit_width, fit_height);
            break;
        }
    }
    if (!reader) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GET_FOREIGN);
        return;
    }
    // A constructor can report a failure and still leave an object behind, so the status is
    // checked before the reader is handed over.
    if (statusFailed()) {
        delete reader;
        return;
    }
    *out = reader;
}

// On return *out is the picture or null. Null with a clean status means that the user cancelled,
// or that the file was turned down without an error.
void CUSTOM_FILE_SELECT::open(const char* file_path, PICTURE** out, double frame_time, Boolean deferred,
                              std::int32_t fit_width, std::int32_t fit_height) {
    ENGINE_ROUTINE;
    *out = nullptr;
    reset();
    // Must follow reset(), which sets proceed to 0.
    proceed = 1;
    path = file_path ? file_path : "";
    // The name first, then the file's own first bytes: a Photoshop file
    // named .dat opens through the Photoshop reader, not the generic one.
    kind = detectFileKind();
    VL_PATH vl_path(path.c_str());
    FOREIGN_RASTER_FILE* reader = nullptr;
    FileFormatPrompts* prompts = theSession ? theSession->viewFileFormatPrompts() : nullptr;
    if (kind == FILE_KIND_PICTURE) {
        // This first look-up runs without messages and drops a file that is no picture.
        // UpdateCustomSelectData repeats it with the fast mode and unsupported-file checks, and by
        // then the picture is normally found in the cache.
        openPictureFile();
        if (statusFailed() || !picture) {
            picture = nullptr;
            return;
        }
        picture = nullptr;
    } else {
        getForeignFile(&vl_path, kind, &reader, value_a, value_b, frame_time, fit_width, fit_height);
        if (!statusFailed() && kind == FILE_KIND_PHOTO_CD) {
            const std::int32_t available = photoCdResolutions(path.c_str());
            std::int32_t index = 0;
            // Without a session there is no prompt, and index 0 is used. A file offering no
            // resolutions, or a cancelled prompt, ends the open without an error.
            if (available < 1 || (prompts && !prompts->askPhotoCdResolution(path.c_str(), available, &index))) {
                proceed = 0;
            } else {
                // Keeps the answer within the offered range: with 6 available, an index of 9
                // becomes 5. The first reader was built before this choice, so it is deleted and
                // replaced by one for the chosen page.
                width = std::clamp(index, 0, available - 1);
                height = 0;
                delete reader;
                reader = nullptr;
                getForeignFile(&vl_path, kind, &reader, value_a, value_b, 0.0, 0, 0);
                Boolean ok = TRUE;
                // The status check also protects the pointer, since reader is null when
                // getForeignFile failed.
                if (!statusFailed()) reader->open(FALSE, &ok);
                if (!statusFailed() && !ok) proceed = 0;
            }
        } else if (!statusFailed() && kind == FILE_KIND_RAW) {
            RAW_IMPORT_CHOICE choice;
            // With no prompts available, the defaults of RAW_IMPORT_CHOICE are used as they stand.
            if (prompts && !prompts->askRawImport(path.c_str(), &choice)) {
                proceed = 0;
            } else {
                interleaved = choice.interleaved;
                channels = choice.channels;
                header_size = choice.header_size;
                width = choice.width;
                height = choice.height;
                // The layout has to reach the reader before open() below, because raw data carries
                // no description of its own.
                if (auto* raw = dynamic_cast<RAW_RASTER_FILE*>(reader))
                    raw->setOpenParameters(interleaved, channels, header_size, width, height);
                Boolean ok = TRUE;
                reader->open(TRUE, &ok);
                if (!statusFailed() && !ok) proceed = 0;
            }
        }
        if (statusFailed()) {
            delete reader;
            return;
        }
    }
    if (proceed == 1) {
        // The reader goes in by address so that createForeignPicture can take it over and set it
        // to null here. The delete below then frees it only when it was not taken.
        UpdateCustomSelectData(deferred, &reader, frame_time);
        *out = picture;
    }
    delete reader;
}

void CUSTOM_FILE_SELECT::openPictureFile() {
    ENGINE_ROUTINE;
    picture = nativePictureOf(path, FALSE, FALSE);
}

// Repeats the detection, so the kind follows the record's current type code, path and contents.
// The reader passed in is used only for a foreign kind; on the other paths it stays with the
// caller.
void CUSTOM_FILE_SELECT::UpdateCustomSelectData(Boolean deferred, FOREIGN_RASTER_FILE** reader,
                                                double frame_time) {
    ENGINE_ROUTINE;
    if (proceed != 1) return;
    kind = detectFileKind();
    if (kind == FILE_KIND_PICTURE) {
        picture = nativePictureOf(path, TRUE, TRUE);
        return;
    }
    if (kind == FILE_KIND_EPS) {
        if (theSession) theSession->showMessageBox(STR_EPS_NOT_OPENABLE, -1, 0);
        // The user has already seen the message, so the silent code stops the callers without a
        // second one.
        reportError(STATUS_SILENT, "", LOC_UPDATE);
        return;
    }
    createForeignPicture(deferred, reader, frame_time);
}

void CUSTOM_FILE_SELECT::createForeignPicture(Boolean deferred, FOREIGN_RASTER_FILE** holder, double frame_time) {
    ENGINE_ROUTINE;
    FOREIGN_RASTER_FILE* reader = holder ? *holder : nullptr;
    // Ownership moves here at once. From this point each early return must delete the reader, and
    // the caller's own delete finds null.
    if (holder) *holder = nullptr;
    VL_PATH vl_path(path.c_str());
    // Serves callers that supply no reader. The one made here gets no fit size, and a kind that
    // yields none ends the call with no picture.
    if (!reader) {
        getForeignFile(&vl_path, kind, &reader, value_a, value_b, frame_time, 0, 0);
        if (statusFailed() || !reader) return;
    }
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    // The picture needs both the directory that creates it and the raster manager that names it.
    // Without a session both stay null, which is reported as an invalid invocation.
    PICTURE_DIRECTORY* directory = scratch ? scratch->viewPictureDirectory() : nullptr;
    OP_RASTER_MGR* names = scratch ? scratch->viewRasterMgr() : nullptr;
    if (statusFailed() || !directory || !names) {
        if (!statusFailed()) reportInvalidInvocation(LOC_UPDATE);
        delete reader;
        return;
    }
    char* text = nullptr;
    names->genRasterFileName(&text);
    if (statusFailed()) {
        delete reader;
        return;
    }
    const std::string name = text ? text : "";
    PICTURE_IMPORT_STATE state;
    state.import_option = open_mode_option ? 0 : 1;
    state.deferred = deferred;
    state.go_on = TRUE;
    PICTURE* made = nullptr;
    directory->createPicture(name.c_str(), nullptr, &made, reader, deferred ? 1 : 0, &state, 0, 0);
    // The import can clear go_on to stop, and proceed passes that on to whoever reads the record.
    proceed = state.go_on ? 1 : 0;
    // A reader the picture keeps (deferred pixels, a movie) is the
    // picture's; any other goes now.
    if (!made || made->viewImportFile() != reader) delete reader;
    // The reader is settled before this line because the comparison above needs made even when the
    // status has failed.
    picture = statusFailed() ? nullptr : made;
    if (picture) picture->setImported(TRUE);
}

PICTURE* DISPATCH_FILE_OPENER::openPictureFile(const char* name, double time, std::int32_t open_value_1,
                                               std::int32_t open_value_2) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    theCustomFileSelect().open(name, &picture, time, FALSE, open_value_1, open_value_2);
    if (statusFailed() || !picture) return nullptr;
    // The caller gets a picture that is already open. One that others have open is returned as it
    // is, without raising its open count.
    if (picture->viewOpenCount() == 0) {
        picture->open(FALSE, FALSE);
        if (statusFailed()) return nullptr;
    }
    return picture;
}
