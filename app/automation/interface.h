// CInterface: the automation object "Zell.Interface" through which other
// programs drive the editor (app/automation/automation_bus.h carries it
// over D-Bus). It keeps the client's library folders and kind, the slide
// image and rectangle, and the last imported image, and answers the
// properties and methods of its dispatch table in the types of the bus:
// strings, 32-bit values, byte arrays in (ByteArg) and out (ByteArray).
//
//  1. A picture is named by its store file's path: "" the current picture,
//     else the current one when its path equals the name exactly, else the
//     picture cache's; a name that matches nothing answers FALSE (or 0).
//  2. Pixel arrays are rows top first, 4 bytes (B, G, R, A) or 3 bytes
//     (B, G, R) a pixel, each row padded with zero bytes to a multiple of
//     4; their dimensions are (rows, bytes per row), a frame list's
//     (frames, rows, bytes per row). copyStorePixels is the one copy rule.
//  3. Text records are 104 + L bytes back to back (TEXTINFO_LAYOUT); a walk
//     over a client's array ends at the first record whose 104 + L bytes do
//     not lie inside it. A placement shorter than 48 bytes is copied over
//     the defaults as far as it goes.
//  4. Engine failures are shown once by the error rule, cleared, and the
//     method answers FALSE after its clean-up.
//  5. The automation mode (1 normal, 2 AVI export, 5 still) is the
//     process's; still mode makes ExportImage write "QVX_STILL.png".
//  6. Frames rendered for the client go to the frame sink (the advised
//     client's OnFrame) while a preview or render call runs.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/automation/automation_records.h"

class CAviWriter;
class PIX_STORE;
class PICTURE;
#include <memory>

namespace app::automation {

// A byte array handed out: its dimensions in order, then its bytes.
struct ByteArray {
    std::vector<std::uint32_t> dims;
    std::vector<std::uint8_t> bytes;
};

// The automation modes (5.).
enum AutomationMode : std::int32_t { MODE_NONE = 0, MODE_NORMAL = 1, MODE_AVI = 2, MODE_ANIMATED = 3, MODE_STILL = 5 };
std::int32_t automationMode();
void setAutomationMode(std::int32_t mode);

// 2.: the store's box (reduced by its scale factor) at 4 or 3 bytes a pixel.
bool copyStorePixels(PIX_STORE* store, std::int32_t bytes_per_pixel, ByteArray* out);

// A source slot (0-9) set to path from start to end seconds ("" clears it),
// its picture opened, its tag -1. FALSE for another slot, or after an
// engine failure (shown); a failure already pending is shown first.
bool setSourceSlot(std::int32_t slot, const std::string& path, double start, double end);

class CInterface {
public:
    CInterface();
    ~CInterface();
    CInterface(const CInterface&) = delete;
    CInterface& operator=(const CInterface&) = delete;

    // ----- Properties 1-11
    std::string lensLibDir, animLibDir, lensLibSubdir, animLibSubdir;
    bool GetVisible() const;
    void SetVisible(bool visible);
    std::int32_t GetAttributions() const;
    void SetAttributions(std::int32_t value);
    std::string GetAppDir() const;
    float GetAnimLength() const;
    void SetAnimLength(float seconds);
    std::int32_t GetFrameRate() const;
    void SetFrameRate(std::int32_t rate);
    float GetLoopPause() const;
    void SetLoopPause(float seconds);
    bool GetLoopOn() const;
    void SetLoopOn(bool on);
    // True once a client set Visible TRUE (the program then stays when the
    // last object goes).
    bool madeVisible() const { return made_visible_; }

    // ----- Properties 12-18
    // ExportDir ends with "/"; set empty it becomes the data folder +
    // "Export Image/" (the program folder is read-only here).
    std::string GetExportDir() const;
    void SetExportDir(const std::string& folder);
    // Profile "General"/"UserName" and "General"/"Company".
    std::string GetUserName() const;
    void SetUserName(const std::string& name);
    std::string GetCompanyName() const;
    void SetCompanyName(const std::string& name);
    // 0x00BBGGRR; a set hands the session the colour, each byte / 255.
    std::int32_t GetHostBgColor() const { return host_bg_color_; }
    void SetHostBgColor(std::int32_t color);
    // The 64 bytes of the object's AVI writer's options (pointers 0).
    ByteArray GetAviOption();
    // The process's current folder; a folder that cannot be entered leaves
    // it and writes "Error: set working directory" on stderr.
    std::string GetWorkingDir() const;
    void SetWorkingDir(const std::string& folder);
    bool GetUseBackgroundFlag() const;
    void SetUseBackgroundFlag(bool on);

    // ----- Background methods
    // The slide path := path's folder + "/PictureSlideA.jpg", the slide
    // rectangle := (x, y, width, height); the rectangle of the image (clipped
    // to it) becomes the background store and its average the host colour.
    // TRUE also when the image cannot be read; FALSE when the store fails.
    bool SetupBackground(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         const std::string& path);
    // The whole image of path as the background store; FALSE when unread.
    bool SetupBackgroundFromFile(const std::string& path);
    // argb: width x height pixels A, R, G, B; every alpha set to 255. The
    // previous background goes first; a failure leaves none.
    bool BuildBackgroundStore(std::vector<std::uint8_t> argb, std::int32_t width, std::int32_t height);
    void ReleaseBackground();
    PIX_STORE* backgroundStore() const { return background_store_; }

    // ----- Source-image and recent-image methods (slots and indexes 0-9)
    // The kept import stretched (nearest pixel) into max width x max height
    // keeping its proportions, at 4 or 3 bytes; FALSE without an import.
    bool FetchUnmodifiedImageThumbnail(std::int32_t max_width, std::int32_t max_height,
                                       std::int32_t* bytes_per_pixel, ByteArray* pixels);
    // The slot's file name ("" none). FALSE for a slot outside 0-9.
    bool GetSrcFileName(std::int32_t slot, std::string* name);
    // Slot 0-9: its stored size, else its picture's; another slot: the
    // file's size (0 x 0 when missing).
    bool GetImageSize(std::int32_t slot, const std::string& path, std::int32_t* width, std::int32_t* height);
    // The slot set to path (or cleared for ""), its picture opened, its tag
    // -1; FALSE for a slot outside 0-9 or after an engine failure.
    bool SetSrcImage(std::int32_t slot, const std::string& path) { return setSourceSlot(slot, path, 0.0, 0.0); }
    bool GetSrcUpdateMethod(std::int32_t) { return true; }
    // The ten recent paths, shared by every object. FALSE outside 0-9.
    bool SetRecentImagePath(std::int32_t index, const std::string& path);
    std::int32_t GetNumberOfRecentImages(std::int32_t* capacity) const;
    // Slot 0-9 set to path ("" or a missing file clears it: TRUE) and its
    // picture's pixels (4 bytes a pixel): exact, a preview of at most width x
    // height; else scaled by the smaller fit, at most 2.0. The outs: the
    // picture's size. FALSE for an empty picture or an engine failure.
    bool GetSourceImage(std::int32_t slot, const std::string& path, std::int32_t width, std::int32_t height,
                        bool exact, ByteArray* pixels, std::int32_t* width_out, std::int32_t* height_out);
    // The recent entry's picture as a preview of at most width x height
    // (rows of 4 bytes a pixel), its size in the outs; an empty entry: TRUE
    // with path "". FALSE outside 0-9 or after an engine failure.
    bool GetRecentImage(std::int32_t index, std::int32_t width, std::int32_t height, std::string* path,
                        ByteArray* pixels, std::int32_t* width_out, std::int32_t* height_out);
    // "RecentSources.rst" in the data folder: the client's bytes as given.
    bool ReadRecentSrcThumbnails(std::int32_t* count, ByteArray* data);
    bool WriteRecentSrcThumbnails(std::int32_t count, const ByteArg& data);
    static std::string recentSourcesPath();

    bool Initialize(std::int32_t mode);
    bool Terminate();
    std::int32_t clientKind() const { return client_kind_; }

    // ----- Library methods
    bool FetchLensLibThumbnail(const std::string& path, std::int32_t* bytes_per_pixel, ByteArray* pixels,
                               std::int32_t* width, std::int32_t* height);
    bool FetchAnimLibThumbnail(const std::string& path, std::int32_t first, std::int32_t count,
                               std::int32_t* bytes_per_pixel, ByteArray* frames, std::int32_t* width,
                               std::int32_t* height);
    std::int32_t AnimLibFrameCount(const std::string& path);
    std::int32_t GetLibTextInfo(const std::string& path, ByteArray* texts);
    // The library's source records, 60 bytes each with the slots' current
    // tags (interface_replace.cpp); their number, 0 for another kind of
    // file or after a failure.
    std::int32_t GetLibSrcImageInfo(const std::string& path, ByteArray* records);
    // The items the request bits ask for laid out section by section, the
    // offsets the running totals between them (interface_replace.cpp).
    // FALSE after an engine failure, both arrays empty.
    bool GetLibReplaceInfo(const std::string& path, std::int32_t request, ByteArray* offsets, ByteArray* data);
    bool ApplyLensLib(const std::string& picture, const std::string& path, const ByteArg& placement,
                      const ByteArg& texts, const ByteArg& sources, const ByteArg& rectangle_in,
                      ByteArray* rectangle);
    bool ApplyAnimLib(const std::string& picture, const std::string& path, const ByteArg& placement,
                      const ByteArg& texts, const ByteArg& sources, const ByteArg& counts, const std::string& first,
                      const std::string& last);
    bool UndoLensLib(const std::string& picture, bool all);
    bool UndoAnimLib(std::string* picture);
    bool UndoAllLensLib(std::string* picture);
    bool RedoLensLib(const std::string& picture);
    bool KeepAppliedEffect(const std::string& picture);
    bool FlattenAll(const std::string& picture);
    bool GetAnimLibInterFrameNumArray(const std::string& path, ByteArray* counts, bool* has_array);
    bool SetInterFrameNums(const std::string& picture, const ByteArg& counts);

    // ----- Picture, image and rendering methods
    bool FetchImageThumbnail(std::int32_t max_width, std::int32_t max_height, std::int32_t* bytes_per_pixel,
                             ByteArray* pixels);
    bool ImportImage(std::string* name);
    bool ExportImage(const std::string& picture, std::string* path);
    bool CloseDoc(const std::string& picture);
    bool GetDocSize(const std::string& picture, std::int32_t* width, std::int32_t* height);
    bool PreviewAnim(const std::string& picture, std::int32_t width, std::int32_t height);
    bool BeginProgressDisplay(std::int32_t, std::int32_t, bool) { return false; }
    bool EndProgressDisplay();
    bool RenderAnim(const std::string& picture);
    bool CancelAVIFile();
    // The current picture's animation rendered into the AVI file (options:
    // the writer's 64-byte record; appended when the file exists), the
    // frames also sent to the sink; automation mode 2. FALSE for options
    // that are not an array, a file the writer cannot open or a failed
    // render: the file is then as it was (a new one is not left).
    bool ExportAviFile(const std::string& path, const ByteArg& options, float fps, float hold);

    // ----- Document methods
    // Remembers the path, opens it as a document; the current picture's
    // store path, "" when none or the open failed.
    std::string OpenPicture(const std::string& path);
    // Pictures are made through the host-service object: always "".
    std::string NewPicture(std::int32_t, std::int32_t, std::int32_t) { return {}; }
    // The picture (1.; "" the current edit window's) saved to path by its
    // suffix: GIF (option: the colour count), JPG (option: the quality
    // level), BMP, anything else PNG; no dialog shows. FALSE when there is
    // no document or the save failed.
    bool SaveDocumentAs(const std::string& picture, const std::string& path, std::int32_t option);
    bool SaveDocumentWithOptions(const std::string& picture, const std::string& path, std::int32_t option);
    // The animation of the picture's frames saved to path (an animated GIF
    // for ".gif") at the frame rate and the last pause given (whole
    // seconds), played for ever; automation mode 3. FALSE without a
    // picture, without frames or when nothing was written.
    bool SaveDocumentAsAnimated(const std::string& picture, const std::string& path, std::int32_t option,
                                float rate, float pause);

    // The slide image ImportImage reads and its rectangle (x, y, width,
    // height); set by the background methods, and by tests.
    std::string slideImagePath;
    std::int32_t slideRect[4] = {0, 0, 0, 0};
    std::string lastPicturePath;

    // The image kept from the last import (rows of width x 4 bytes).
    bool CreatePictureFromPixels(std::vector<std::uint8_t> pixels, std::int32_t bytes_per_pixel, std::int32_t width,
                                 std::int32_t height, std::int32_t import_flag);
    bool RecreateImportedPicture();
    void FreeImportedImage();
    bool hasImportedImage() const { return !imported_.empty(); }

    // 6.: where SendFrameToSink hands each frame (bytes per pixel, the
    // frame's array); null: nowhere.
    using FrameSink = std::function<void(std::int32_t bytes_per_pixel, const ByteArray& frame)>;
    void setFrameSink(FrameSink sink) { frame_sink_ = std::move(sink); }
    void SendFrameToSink(PIX_STORE* frame);

private:
    bool runWithSink(const std::function<bool()>& work);

    std::int32_t client_kind_ = 0;
    std::int32_t host_bg_color_ = 0;
    std::unique_ptr<CAviWriter> avi_writer_;
    PIX_STORE* background_store_ = nullptr;
    bool avi_failed_ = false;
    std::int32_t avi_width_ = 0, avi_height_ = 0;
    std::vector<std::uint8_t> imported_;
    std::int32_t imported_width_ = 0, imported_height_ = 0, imported_bpp_ = 0, imported_flag_ = 0;
    bool made_visible_ = false;
    FrameSink frame_sink_;
};

}  // namespace app::automation
