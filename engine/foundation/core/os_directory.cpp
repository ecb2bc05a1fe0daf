/*
 * Keeps the elements of one folder in a heap-allocated list and destroys them with the directory.
 * Removal by name searches the list and hands the match to the virtual _remove, which only reports
 * a failure here; an overriding class can use _removeOthers to take the element off the list and
 * deal with its folder. The list pointer is null after a failed construction, so the methods that
 * walk the list test it first.
 */
#include "engine/foundation/core/os_directory.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/element.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "OS_DIRECTORY::OS_DIRECTORY( VL_PATH\t*dir_path_ptr )";
constexpr const char* LOC_REMOVE = "OS_DIRECTORY::_remove( ELEMENT *elmt_ptr )";
constexpr const char* LOC_REMOVE_OTHERS = "OS_DIRECTORY::_removeOthers( ELEMENT *elmt_ptr )";

}  // namespace

OS_DIRECTORY::OS_DIRECTORY(const VL_PATH* dir_path_ptr) : path_(dir_path_ptr) {
    ENGINE_ROUTINE;
    elements_ = new (std::nothrow) ELEMENT_LIST;
    if (!elements_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    if (statusFailed()) {  // the list's cursor stack could not be had
        delete elements_;
        elements_ = nullptr;
    }
}

OS_DIRECTORY::~OS_DIRECTORY() {
    ENGINE_ROUTINE;
    removeElements();
    delete elements_;
    elements_ = nullptr;
}

void OS_DIRECTORY::viewElements(ELEMENT_LIST** list_ptr) { *list_ptr = elements_; }

std::int32_t OS_DIRECTORY::viewElementCount() const noexcept { return elements_ ? elements_->viewCount() : 0; }

void OS_DIRECTORY::_validate(char*, std::int32_t* result) { *result = 0; }

Boolean OS_DIRECTORY::isValidElement(const VL_PATH*, std::int32_t* type) {
    *type = 0;
    return FALSE;
}

void OS_DIRECTORY::_remove(ELEMENT*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_REMOVE);
}

void OS_DIRECTORY::isValidName(const VL_PATH*, Boolean* valid) { *valid = TRUE; }

void OS_DIRECTORY::remove(const char* name) {
    ENGINE_ROUTINE;
    if (!elements_ || !name) return;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    elements_->viewFirst(&element, &found);
    while (!statusFailed() && found) {
        if (std::strcmp(element->viewName(), name) == 0) {
            // The walk ends here: _remove may take the element off the list, so neither the
            // element nor the list's cursor is used afterwards.
            _remove(element);
            return;
        }
        elements_->viewNext(&element, &found);
    }
}

void OS_DIRECTORY::_removeOthers(ELEMENT* elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr) return;
    if (elements_) {
        // Off the list before the disk is touched; a failure here leaves the files in place.
        elements_->removeMember(elmt_ptr);
        if (statusFailed()) return;
    }
    VL_PATH path(path_);
    path.setName(elmt_ptr->viewName());
    switch (elmt_ptr->viewType()) {
        case ELEMENT_PLAIN:
            break;
        case ELEMENT_FOLDER:
            OS_FILE::removeDirectory(&path);
            break;
        default:
            reportError(OS_DIRECTORY_INVALID_ELEMENT_TYPE, "Invalid Element Type", LOC_REMOVE_OTHERS);
            break;
    }
}

void OS_DIRECTORY::removeElements() {
    ENGINE_ROUTINE;
    if (!elements_) return;
    for (;;) {
        // Each round starts again from the first element, because the previous one has left the
        // list. Deleting comes after removeMember, so the list never holds a destroyed element.
        ELEMENT* element = nullptr;
        Boolean found = FALSE;
        elements_->viewFirst(&element, &found);
        if (statusFailed() || !found) return;
        elements_->removeMember(element);
        if (statusFailed()) return;
        delete element;
    }
}
