// What the session asks of the file system beyond reading and writing
// files: the room left on a volume. The program runs on the platform's
// answer; tests inject a service that answers what they set.
#pragma once

#include <cstdint>
#include <string>

class FileSystemService {
public:
    virtual ~FileSystemService() = default;
    // The bytes that can still be written on the volume holding folder;
    // false when the volume cannot be asked.
    virtual bool viewFreeBytes(const std::string& folder, std::uint64_t* bytes) = 0;
};

// The platform's answer (statvfs of the folder).
class PlatformFileSystemService : public FileSystemService {
public:
    bool viewFreeBytes(const std::string& folder, std::uint64_t* bytes) override;
};
