/*
 * Holds a path as one '/'-separated string and reads or edits it around its last '/'. Text given
 * as a C string goes through slashed first, so the searches look for one separator only. The name
 * methods share nameOffset, which says where the last component starts.
 */
#include "engine/foundation/core/vl_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/process_info.h"

namespace {

// The text with every '\' turned into '/'.
std::string slashed(const char* text) {
    std::string s = text ? text : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

VL_PATH::VL_PATH(bool program_folder) {
    if (program_folder) text_ = platform::programFolder();
}

VL_PATH::VL_PATH(const char* text) : text_(slashed(text)) {}

VL_PATH::VL_PATH(const VL_PATH& other) = default;

VL_PATH::VL_PATH(const VL_PATH* other) {
    if (other) {
        text_ = other->text_;
        compression_mode_ = other->compression_mode_;
    }
}

VL_PATH::~VL_PATH() = default;

VL_PATH& VL_PATH::operator=(const VL_PATH& other) {
    text_ = other.text_;
    return *this;
}

VL_PATH& VL_PATH::operator=(const char* text) {
    text_ = slashed(text);
    return *this;
}

std::size_t VL_PATH::nameOffset() const noexcept {
    const std::size_t slash = text_.rfind('/');
    // "a/b" gives 2. "a/b/" gives 4, the text's own length, so the name is empty and erasing from
    // there removes nothing.
    return slash == std::string::npos ? 0 : slash + 1;
}

void VL_PATH::viewName(char* buffer, std::size_t size) const noexcept {
    if (!buffer || size == 0) return;
    const std::size_t offset = nameOffset();
    // size is at least 1 here, so size - 1 cannot wrap, and it leaves room for the NUL.
    const std::size_t n = std::min(text_.size() - offset, size - 1);
    std::memcpy(buffer, text_.data() + offset, n);
    buffer[n] = '\0';
}

const char* VL_PATH::viewNamePtr() const noexcept { return text_.c_str() + nameOffset(); }

const char* VL_PATH::viewLastFolderPtr() const noexcept {
    if (text_.empty()) return nullptr;
    std::size_t slash;
    if (text_.back() == '/') {
        // A lone "/" names no folder, and size() - 2 would wrap below zero.
        if (text_.size() < 2) return nullptr;
        // The search starts before the trailing '/': for "a/b/" it starts at 2, finds the '/' at 1
        // and answers "b/".
        slash = text_.rfind('/', text_.size() - 2);
    } else {
        slash = text_.rfind('/');
    }
    return slash == std::string::npos ? nullptr : text_.c_str() + slash + 1;
}

void VL_PATH::setName(const char* text) {
    text_.erase(nameOffset());
    text_ += slashed(text);
}

void VL_PATH::setFolderName(const char* text) {
    setName(text);
    text_ += '/';
}

void VL_PATH::append(const char* text) { text_ += slashed(text); }

void VL_PATH::removeFile() const noexcept { (void)std::remove(text_.c_str()); }
