// The start-up registration of the library files. registerLibraryFiles (a
// class family, run by every session): the roots' and lists' load
// constructors, the element openers (pictures
// through the session's picture cache, the three library kinds through
// their caches) and the current-texture hook that builds a texture's
// offline store for a reduced picture. registerLibraryParts (the
// program's start-up, and tests): the session parts, the three caches and
// the three library folders, made on first request; a part that has a
// maker already keeps it.
//
// A library folder is the session's data folder + the kind's folder name
// (library_directories.h), made when missing; a session without a data
// folder gets a directory that lists nothing.
#pragma once

void registerLibraryFiles();
void registerLibraryParts();
