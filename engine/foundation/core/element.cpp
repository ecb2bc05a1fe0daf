#include "engine/foundation/core/element.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* LOC_ELEMENT = "ELEMENT::ELEMENT( char *, int , OS_DIRECTORY * )";

}  // namespace

ELEMENT::ELEMENT(const char* name, std::int32_t type, OS_DIRECTORY* owner) {
    ENGINE_ROUTINE;
    if (!name || name[0] == '\0') {
        reportError(ELEMENT_INVALID_NAME, "Invalid name value", LOC_ELEMENT);
        return;
    }
    if (type < ELEMENT_FIRST_TYPE || type > ELEMENT_LAST_TYPE) {
        reportError(ELEMENT_INVALID_TYPE, "Invalid element type", LOC_ELEMENT);
        return;
    }
    const std::size_t length = std::strlen(name);
    name_ = new (std::nothrow) char[length + 1];
    if (!name_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELEMENT);
        return;
    }
    std::memcpy(name_, name, length + 1);
    type_ = type;
    owner_ = owner;
}

ELEMENT::~ELEMENT() {
    delete[] name_;
    name_ = nullptr;
    owner_ = nullptr;
}

ELEMENT_LIST::~ELEMENT_LIST() { removeAll(); }
