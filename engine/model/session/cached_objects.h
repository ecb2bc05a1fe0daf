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
// null. A getter may come with start values, given to its object when it is
// made; the session makes those objects when it starts
// (startCachedObjects), so the tools find them set. Engine thread only.
#pragma once

#include <new>
#include <string>
#include <vector>

class PERS_OBJECT;

// Makes a getter's object in memory; null when it cannot be made.
using CachedObjectMaker = PERS_OBJECT* (*)();
// Gives a new object of the getter its start values.
using CachedObjectStart = void (*)(PERS_OBJECT* object);

struct CACHED_OBJECT_GETTER {
    std::string name;
    CachedObjectMaker make = nullptr;
    CachedObjectStart start = nullptr;  // null: the object starts as made
    PERS_OBJECT* object = nullptr;      // owned; null until the first request
};

// The maker of a class with a constructor for objects in memory.
template <class T>
PERS_OBJECT* makeCachedObject() {
    return new (std::nothrow) T;
}

// Registers the maker of a getter (and its start values, null: none);
// registering a name again replaces them and keeps an object already made.
// Out of memory: not registered.
void registerCachedObject(const char* getter, CachedObjectMaker make, CachedObjectStart start = nullptr);

// The getter's object, made on first request. Null for a getter without a
// maker yet, and when the object cannot be made: nothing is reported, so a
// caller that gets null treats it as out of memory. Failures the object's
// constructor reports stay on the status stack for the caller.
PERS_OBJECT* viewCachedObject(const char* getter);
template <class T>
T* viewCachedObjectAs(const char* getter) {
    return static_cast<T*>(viewCachedObject(getter));
}

// Makes the object of every getter that has start values (the session's
// start); one that cannot be made is left to its first request. A failure
// an object's constructor reports stops it there, the failure kept.
void startCachedObjects();

// The getter's object when it is made already (null otherwise); nothing is
// made.
PERS_OBJECT* viewMadeCachedObject(const char* getter) noexcept;

// The session's accessors of a getter's object: *out the object, made on
// first request; out of memory: 1 at location and *out null.
void viewCachedObjectFor(const char* getter, PERS_OBJECT** out, const char* location);
template <class T>
void viewCachedObjectFor(const char* getter, T** out, const char* location) {
    PERS_OBJECT* object = nullptr;
    viewCachedObjectFor(getter, &object, location);
    *out = static_cast<T*>(object);
}

// The table in registration order.
const std::vector<CACHED_OBJECT_GETTER>& viewCachedObjectTable() noexcept;

// Registers the getters of the classes the model and the layers below it
// hold (engine/model/session/session_cached_ops.cpp); the session calls it
// with its own class registrations.
void registerModelCachedObjects();

// Deletes every object made; every getter's object is null again (the
// session's end). The makers stay registered.
void releaseCachedObjects() noexcept;
