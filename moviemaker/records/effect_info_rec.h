// CEffectInfoRec: an effect's information record, known to the movie maker
// by its class name and schema 1. Nothing creates or stores one: it has no
// archive form of its own, and a project file holding its tag is refused
// like any unknown class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CEffectInfoRec {
public:
    static constexpr std::string_view CLASS_NAME = "CEffectInfoRec";
    static constexpr std::uint16_t SCHEMA = 1;

    std::string name;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t index = -1;
    double values[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
};
