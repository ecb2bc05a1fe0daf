// SESSION_MEDIA_LIBRARIES: the session's media and brush library files
// (MediaLibraryService, engine/model/session/session_startup.h).
//
//  - openMediaLibrary: a MEDIUM_LIBRARY on the file, opened for browsing and
//    kept; createMediaLibrary: a MEDIUM_LIBRARY created on the path, the
//    groups added in order (each a MEDIA of five MEDIUMs set by
//    MEDIUM::setParams with the medium's name, the group's texture or none,
//    the texture library "Default" and the fourteen numbers), committed,
//    closed and kept. A failed creation destroys the half-made file.
//  - openBrushLibrary: a BRUSH_LIBRARY with the session's cache manager
//    (so with a raster manager), opened for editing and checked, kept; the
//    brush box reads its tips from it. When the data folder holds none, the
//    brush box makes the default one through createBrushLibrary (made,
//    created and kept, open for editing) and fills it.
//  - At the session's end: the brush library committed; then the media
//    library closed; then the brush library closed. Each library object is
//    deleted when it is closed.
#pragma once

#include <memory>
#include <string>

#include "engine/model/session/session_startup.h"

class BRUSH_LIBRARY;
class MEDIUM_LIBRARY;

class SESSION_MEDIA_LIBRARIES : public MediaLibraryService {
public:
    SESSION_MEDIA_LIBRARIES();
    ~SESSION_MEDIA_LIBRARIES() override;

    void openMediaLibrary(const std::string& path) override;
    void createMediaLibrary(const std::string& path, const MEDIA_GROUP_SETTING* groups, int count) override;
    bool isBrushLibrary(const std::string& path) override;
    void openBrushLibrary(const std::string& path) override;
    void commitBrushLibrary() override;
    void closeMediaLibrary() override;
    void closeBrushLibrary() override;

    // The brush library kept (null: none), and the new one made at path and
    // kept (open for editing; null after a failure, which stays reported).
    BRUSH_LIBRARY* viewBrushLibrary() const noexcept { return brushes_.get(); }
    BRUSH_LIBRARY* createBrushLibrary(const std::string& path);
    MEDIUM_LIBRARY* viewMediumLibrary() const noexcept { return media_.get(); }

private:
    std::unique_ptr<MEDIUM_LIBRARY> media_;
    std::unique_ptr<BRUSH_LIBRARY> brushes_;
};
