// BEVEL_INFO_LIST and COLUMN_INFO_LIST: the replaceable values of the 3D
// bevel and 3D column fills that a content search collects, one record per
// fill op in the order met, and that a caller edits and hands back.
//
// BEVEL_INFO: light angle (degrees, as the fill keeps it) and a replace
// flag (0 when collected; non-zero asks for the value to be written back).
// COLUMN_INFO: light angle and column angle (0..359), distance (whole) and
// the replace flag.
//
// Failures: 1 "The process has run out of virtual memory" at
// "BEVEL_INFO_LIST::addAtEnd( )" and "COLUMN_INFO_LIST::addAtEnd( )",
// nothing added.
#pragma once

#include <cstdint>
#include <vector>

struct BEVEL_INFO {
    std::int16_t light_angle = 0;
    std::int16_t replace = 0;
};

struct COLUMN_INFO {
    std::int16_t light_angle = 0;
    std::int16_t column_angle = 0;
    std::int16_t distance = 0;
    std::int16_t replace = 0;
};

class BEVEL_INFO_LIST {
public:
    void addAtEnd(std::int16_t light_angle, std::int16_t replace);
    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(records_.size()); }
    // Null past the end.
    BEVEL_INFO* viewAt(std::int32_t i) noexcept {
        return i >= 0 && i < viewCount() ? &records_[static_cast<std::size_t>(i)] : nullptr;
    }
    BEVEL_INFO* viewFirst() noexcept { return viewAt(0); }

private:
    std::vector<BEVEL_INFO> records_;
};

class COLUMN_INFO_LIST {
public:
    void addAtEnd(std::int16_t light_angle, std::int16_t column_angle, std::int16_t distance, std::int16_t replace);
    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(records_.size()); }
    COLUMN_INFO* viewAt(std::int32_t i) noexcept {
        return i >= 0 && i < viewCount() ? &records_[static_cast<std::size_t>(i)] : nullptr;
    }
    COLUMN_INFO* viewFirst() noexcept { return viewAt(0); }

private:
    std::vector<COLUMN_INFO> records_;
};
