// FileFormatPrompts: the questions the image file formats ask the user while
// a file is opened or exported (the Photo CD resolution, the raw import
// settings, a format's export options, the name of an operation-list file).
// The program's dialogs implement it and set it on the session
// (SESSION::setFileFormatPrompts); without one every question is answered
// yes with its defaults, so that automation and tests open and export
// without a user. An answer FALSE is the user's cancel.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"

class EXPORT_OPTIONS;
class PICTURE;

// The string-table texts the file opens and saves show (the session's table).
inline constexpr std::int32_t STR_EPS_NOT_OPENABLE = 4084;      // an EPS file cannot be opened
inline constexpr std::int32_t STR_OPEN_IN_FAST_MODE = 4092;     // a picture already open in fast mode
inline constexpr std::int32_t STR_CANNOT_OVERWRITE_CURRENT = 4002;  // a save over the current picture
inline constexpr std::int32_t STR_SAVE_AS = 5322;                // the operation-list file dialog's title
inline constexpr std::int32_t STR_PHOTOSHOP_MODE_UNSUPPORTED = 4089;  // a Photoshop colour mode not read

// What the raw import dialog hands back.
struct RAW_IMPORT_CHOICE {
    std::uint8_t interleaved = 1;  // 1 interleaved (normal), 0 planar
    std::int16_t channels = 1;     // the channel choice's index + 1
    std::int16_t header_size = 0;  // bytes skipped before the pixels (0 to 1024)
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class FileFormatPrompts {
public:
    virtual ~FileFormatPrompts() = default;
    // The Photo CD resolution for the file: *index from 0 (the smallest of
    // the available ones) to available - 1.
    virtual Boolean askPhotoCdResolution(const char* path, std::int32_t available, std::int32_t* index) = 0;
    // The raw import settings for the file.
    virtual Boolean askRawImport(const char* path, RAW_IMPORT_CHOICE* choice) = 0;
    // The options of an export of the picture to a file of the kind, written
    // into the settings (the TIFF, Targa and raw save dialogs).
    virtual Boolean askExportOptions(const char* path, PICTURE* picture, std::int16_t kind,
                                     EXPORT_OPTIONS* settings) = 0;
    // The name an operation-list file is saved under (the "Save As" dialog
    // with the operation-list filter).
    virtual Boolean askOpListFileName(std::string* path) = 0;
};
