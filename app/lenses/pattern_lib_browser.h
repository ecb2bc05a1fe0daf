// CPatternLibBrowser: what the pattern dialogs share to work on the pattern
// libraries of the session's pattern folder ("Pattern Library/"): a combo
// box of the libraries, one library current with its patterns as
// thumbnails in the owner's CThumbnailStrip, a pattern's store fetched by
// position, patterns added and removed, libraries made.
//
// Protocol:
//  1. Made with every field null; the owner sets the strip (SetStrip)
//     before the first call that uses it. The directory is the session's on
//     first need. Where a call needs a current library and none is set, the
//     session's current pattern library serves.
//  2. The current library is opened (for editing) by SelectLibrary and the
//     calls that need it, and closed by the next selection, NewLibrary or
//     CloseLibrary (the owner calls it before it goes: destroying the
//     browser closes nothing).
//  3. Every engine failure is shown by the error display rule
//     (app/shell/message_services.h: "location\nmessage", cleared) and ends
//     the call with platform::ui::UserException; what was done before stays.
//
// GUI thread only.
#pragma once

#include <cstdint>

class PATTERN_LIB_DIRECTORY;
class PATTERN_LIBRARY;
class PIX_STORE;
class QComboBox;

namespace app::controls {
class CThumbnailStrip;
}

namespace app::lenses {

// A store with no width or height cannot be a pattern: its thumbnail scale
// would divide by zero.
inline constexpr std::int32_t PATTERN_AREA_EMPTY = -27310;
inline constexpr const char* MSG_PATTERN_AREA_EMPTY = "The pattern area is empty";
// The thumbnails fit this square.
inline constexpr int PATTERN_THUMBNAIL_SIDE = 128;

class CPatternLibBrowser {
public:
    CPatternLibBrowser() = default;
    virtual ~CPatternLibBrowser() = default;
    CPatternLibBrowser(const CPatternLibBrowser&) = delete;
    CPatternLibBrowser& operator=(const CPatternLibBrowser&) = delete;

    void SetStrip(controls::CThumbnailStrip* strip) noexcept { m_pStrip = strip; }
    PATTERN_LIBRARY* GetCurrentLibrary() const noexcept { return m_pLibrary; }

    // Empties the combo box and adds the name (the file's) of each pattern
    // library of the folder in scan order; with all FALSE only those holding
    // a pattern (each opened and closed again when it was not open; a file
    // that is no library shows its open failure). TRUE when the box then
    // holds an entry.
    bool FillLibraryCombo(QComboBox* combo, bool all);
    // The library of the folder named exactly name becomes current (the
    // former one closed, the strip emptied) and is opened; its thumbnails
    // fill the strip with the patterns' names; item position is selected
    // and shown first when below the count. Answers the count; 0 and nothing
    // changed when no library has the name.
    int SelectLibrary(const char* name, int position);
    // Pattern position of the current library (opened when needed): kind 0
    // its store, 1 its thumbnail, 2 the store in *store and the thumbnail in
    // *second; its name into name (size bytes, may be null). Past the end
    // nothing is written. Progress "Image Clip" at 30, 50 and 100 %.
    void FetchPattern(int position, PIX_STORE** store, char* name, std::size_t size, int kind,
                      PIX_STORE** second = nullptr);
    // TRUE when some library of the folder holds a pattern (the walk stops
    // at the first element that is no pattern library).
    bool HasPatterns();
    // A pattern of the store's whole box named name, with a thumbnail of it
    // scaled by min(128 / width, 128 / height), added to the current
    // library, which is committed. An empty store: -27310 "The pattern area
    // is empty", nothing added.
    void AddPattern(PIX_STORE* store, const char* name);
    // The library named name made in the folder (the current one closed
    // first, the strip emptied) and made current, closed.
    void NewLibrary(const char* name);
    // Pattern position taken out of the current library and deleted, the
    // library committed; with patterns left, the one shown selected after
    // (the one before it, or after it for 0) becomes the session's source
    // pattern and its item is selected; the strip loses item position.
    void RemovePattern(int position);
    // The number of elements the folder's list holds now (no scan); 0
    // without a directory.
    int CountElements();
    // The current library closed when open and forgotten; the strip emptied.
    void CloseLibrary();

private:
    PATTERN_LIB_DIRECTORY* directory();
    // The current library, else the session's current one.
    PATTERN_LIBRARY* library();
    void emptyStrip();

    PATTERN_LIBRARY* m_pLibrary = nullptr;
    PATTERN_LIB_DIRECTORY* m_pDirectory = nullptr;
    std::int32_t m_nReserved = 0;
    controls::CThumbnailStrip* m_pStrip = nullptr;
};

}  // namespace app::lenses
