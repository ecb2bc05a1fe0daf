// A profile held in memory: values by section and key (exact names), every
// write kept in order as "section/key=value", and the flushes counted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"

// Serves reads from a map that a test can fill directly or through the write calls, both of which
// end in writeString. Writes and flushes report success and leave a trace to check afterwards.
class FakeProfile : public platform::Profile {
public:
    std::int32_t readInt(const std::string& section, const std::string& key, std::int32_t fallback) override {
        const auto it = values.find({section, key});
        std::int32_t value = fallback;
        // Text that does not parse as a number counts as missing and gives the fallback.
        if (it != values.end() && platform::parseProfileInt(it->second, &value)) return value;
        return fallback;
    }
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) override {
        const auto it = values.find({section, key});
        return it != values.end() ? it->second : fallback;
    }
    bool writeInt(const std::string& section, const std::string& key, std::int32_t value) override {
        // Stored and logged as text, once: section a, key b, value 7 adds "a/b=7" to writes.
        return writeString(section, key, std::to_string(value));
    }
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override {
        values[{section, key}] = value;
        // A second write to a key replaces its value but adds another entry here.
        writes.push_back(section + "/" + key + "=" + value);
        return true;
    }
    bool flush(int*) override {
        ++flushes;
        return true;
    }

    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string> writes;
    std::int32_t flushes = 0;
};
