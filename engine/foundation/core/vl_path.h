// VL_PATH: the engine's file path, a text plus a compression-mode word that
// travels with the path to the disk file opened by it.
//
// Folders are separated by '/' and a folder path ends with '/'. Texts handed
// in with '\' separators (paths kept by files of older systems) are taken with
// every '\' turned into '/'. The last component of a path is the text after
// its last '/', or the whole text when it has none; a path ending with '/'
// has an empty last component. A colon is an ordinary file-name character.
//
// The compression mode is 1 unless set otherwise; the path does not interpret
// it (the disk file decides by it how its contents are read: 0 unchanged).
// Copy construction copies text and mode; assignment copies the text only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class VL_PATH {
public:
    // false: the empty path; true: the program folder (the folder of the
    // running executable, ending with '/'). Mode 1.
    explicit VL_PATH(bool program_folder = false);
    // A path holding the text (null gives the empty path), mode 1.
    VL_PATH(const char* text);
    VL_PATH(const VL_PATH& other);
    // A copy of *other; the empty path (mode 1) for null.
    explicit VL_PATH(const VL_PATH* other);
    virtual ~VL_PATH();

    // Replace the text; this path's mode stays.
    VL_PATH& operator=(const VL_PATH& other);
    VL_PATH& operator=(const char* text);

    // The texts are equal byte for byte (modes are not compared).
    bool operator==(const VL_PATH& other) const noexcept { return text_ == other.text_; }

    // The text, never null ("" for the empty path). Valid until the path changes.
    const char* viewString() const noexcept { return text_.c_str(); }

    // Copies the last component with its NUL into buffer, cut to size - 1
    // characters; nothing is written when size is 0.
    void viewName(char* buffer, std::size_t size) const noexcept;
    // Pointer to the last component inside the text (the terminating NUL for a
    // folder path).
    const char* viewNamePtr() const noexcept;
    // For a folder path: pointer to the last folder name with its trailing '/',
    // or null when the text holds no other '/'. For a path not ending with '/':
    // pointer to the last component, or null when there is no '/'.
    const char* viewLastFolderPtr() const noexcept;

    // Replaces the last component by the text.
    void setName(const char* text);
    // Replaces the last component by the text and appends '/'.
    void setFolderName(const char* text);
    // Appends the text, adding no separator.
    void append(const char* text);

    // Deletes the file the path names; a missing file is ignored.
    void removeFile() const noexcept;

    void setCompressionMode(std::int32_t mode) noexcept { compression_mode_ = mode; }
    std::int32_t viewCompressionMode() const noexcept { return compression_mode_; }

private:
    // Offset of the last component in the text.
    std::size_t nameOffset() const noexcept;

    std::string text_;
    std::int32_t compression_mode_ = 1;
};

// Other names the engine's signatures use for the same type.
using vfsPath = VL_PATH;
using SCRATCH_PATH = VL_PATH;
