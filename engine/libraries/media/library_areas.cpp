// LIBRARY_AREAS: the registered areas of library files.
#include "engine/libraries/media/library_areas.h"

namespace {

constexpr const char* LOC_VIEW = "LIBRARY_AREAS::viewLibraryArea( )";

std::string keyOf(const char* path) { return path ? path : ""; }

}  // namespace

void LIBRARY_AREAS::setAnimationSize(const char* path, std::int16_t width, std::int16_t height) {
    areas_[{keyOf(path), LIBRARY_KIND_ANIMATION}] =
        FLOAT_BBOX(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

void LIBRARY_AREAS::setLensFileBox(const char* path, const BBOX& box) {
    areas_[{keyOf(path), LIBRARY_KIND_LENS_FILE}] =
        FLOAT_BBOX(static_cast<float>(box.top), static_cast<float>(box.left), static_cast<float>(box.right),
                   static_cast<float>(box.bottom));
}

void LIBRARY_AREAS::forget(const char* path) {
    areas_.erase({keyOf(path), LIBRARY_KIND_ANIMATION});
    areas_.erase({keyOf(path), LIBRARY_KIND_LENS_FILE});
}

void LIBRARY_AREAS::viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) {
    const auto it = areas_.find({keyOf(path), kind});
    if (it == areas_.end()) {
        reportError(LIBRARY_AREAS_UNREADABLE, MSG_LIBRARY_AREAS_UNREADABLE, LOC_VIEW);
        return;
    }
    *area = it->second;
}
