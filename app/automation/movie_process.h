// CMovieProcess: the small automation object "Vitrel.MovieProcess" through
// which another program prepares the source slots and asks an image file's
// size before it drives an animation (app/automation/automation_bus.h
// carries it over D-Bus, DispIds 1 and 2).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace app::automation {

inline constexpr const char* MOVIE_PROCESS_NAME = "Vitrel.MovieProcess";

class CMovieProcess {
public:
    // 1: slot 0-9 set to path from start to end seconds ("" clears it), its
    // picture opened, its tag -1. FALSE for another slot or after an engine
    // failure (shown).
    bool SetSrcImage(std::int32_t slot, const std::string& path, std::int32_t start, std::int32_t end);
    // 2: the file's width, height and page count; FALSE when no reader
    // takes the file (the outs 0).
    bool GetFileInfo(const std::string& path, std::int32_t* width, std::int32_t* height, std::int32_t* pages);
};

}  // namespace app::automation
