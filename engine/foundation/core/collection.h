// COLLECTION: the base of the engine's in-memory lists. It holds the number
// of members, which the derived list keeps up to date.
#pragma once

#include <cstdint>

class COLLECTION {
public:
    COLLECTION() noexcept = default;
    virtual ~COLLECTION() = default;

    // Number of members.
    std::int32_t viewCount() const noexcept { return count; }

protected:
    std::int32_t count = 0;
};
