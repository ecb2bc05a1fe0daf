// OS_DIRECTORY: a disk folder seen as a list of ELEMENTs (element.h beside
// it). The base of the picture directory and of the library
// directories, which fill the list with their own element types and remove
// their own kinds of files.
//
// The folder path ends with '/', since element names are appended to it as
// text. The directory owns its elements: its destructor destroys them.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"

class ELEMENT;
class ELEMENT_LIST;

inline constexpr Status_Code OS_DIRECTORY_INVALID_ELEMENT_TYPE = -26800;  // "Invalid Element Type"

class OS_DIRECTORY {
public:
    // Makes the empty element list and copies the path (null: the empty path).
    // Out of memory for the list: 1.
    explicit OS_DIRECTORY(const VL_PATH* dir_path_ptr);
    // Destroys every element, then the list.
    virtual ~OS_DIRECTORY();
    OS_DIRECTORY(const OS_DIRECTORY&) = delete;
    OS_DIRECTORY& operator=(const OS_DIRECTORY&) = delete;

    // Hands out the element list. The base scans nothing: the list is handed
    // out as it stands (subclasses fill it from the folder first).
    virtual void viewElements(ELEMENT_LIST** list_ptr);
    // The base answers 0.
    virtual void _validate(char* text, std::int32_t* result);
    // Whether the file at the path belongs in this directory, and as which
    // type. The base: type 0, FALSE.
    virtual Boolean isValidElement(const VL_PATH* path, std::int32_t* type);
    // Removes an element and its disk content; the base reports -3 "Invalid
    // invocation of the method".
    virtual void _remove(ELEMENT* elmt_ptr);

    // Always TRUE.
    void isValidName(const VL_PATH* path, Boolean* valid);
    // Hands the first element whose name equals the text exactly to _remove;
    // nothing when no element bears the name.
    void remove(const char* name);
    void removeByName(const char* name) { remove(name); }
    // The removal step shared by subclasses: takes the element out of the list
    // (it is not destroyed; the caller owns it from then on), then type 100
    // leaves the disk alone, type 109 deletes the files of the folder it names
    // (OS_FILE::removeDirectory), any other type reports -26800 "Invalid
    // Element Type".
    void _removeOthers(ELEMENT* elmt_ptr);
    // Takes every element out of the list and destroys it.
    void removeElements();

    const VL_PATH* viewPath() const noexcept { return &path_; }
    // The number of elements of the list as it stands (no scan).
    std::int32_t viewElementCount() const noexcept;

protected:
    VL_PATH path_;
    ELEMENT_LIST* elements_ = nullptr;
};
