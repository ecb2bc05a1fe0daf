// The session's cached operation objects: the user interface never makes an
// operation object itself when it applies an effect, a fill or a tool; it
// asks for the one object of a getter, sets its parameters and has it
// performed. The object keeps the last parameters set on it, which the next
// use of the dialog shows again.
//
// The getters form a table filled by registration: each layer registers the
// makers of its objects at start-up, next to its persistent classes, so the
// session includes no higher layer. A getter is named as its user asks for
// it ("BlurOp"; "PaintOp" and "ToolPaintOp" are two objects of one class).
// An object is made on its getter's first request and kept until the
// session ends, which deletes every object and leaves every getter's object
// null. Engine thread only.
#pragma once

#include <new>
#include <string>
#include <vector>

class PERS_OBJECT;

// Makes a getter's object in memory; null when it cannot be made.
using CachedObjectMaker = PERS_OBJECT* (*)();

struct CACHED_OBJECT_GETTER {
    std::string name;
    CachedObjectMaker make = nullptr;
    PERS_OBJECT* object = nullptr;  // owned; null until the first request
};

// The maker of a class with a constructor for objects in memory.
template <class T>
PERS_OBJECT* makeCachedObject() {
    return new (std::nothrow) T;
}

// Registers the maker of a getter; registering a name again replaces its
// maker and keeps an object already made. Out of memory: not registered.
void registerCachedObject(const char* getter, CachedObjectMaker make);

// The getter's object, made on first request. Null for a getter without a
// maker yet, and when the object cannot be made: nothing is reported, so a
// caller that gets null treats it as out of memory. Failures the object's
// constructor reports stay on the status stack for the caller.
PERS_OBJECT* viewCachedObject(const char* getter);
template <class T>
T* viewCachedObjectAs(const char* getter) {
    return static_cast<T*>(viewCachedObject(getter));
}

// The table in registration order.
const std::vector<CACHED_OBJECT_GETTER>& viewCachedObjectTable() noexcept;

// Deletes every object made; every getter's object is null again (the
// session's end). The makers stay registered.
void releaseCachedObjects() noexcept;
