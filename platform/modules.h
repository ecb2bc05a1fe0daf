// Shared objects loaded at run time, and sections of ELF files read without
// loading them.
//
// Module: one shared object opened with dlopen by its absolute path (a
// relative name would let the loader search its own folders), its symbols
// looked up with dlsym, closed with dlclose when the Module goes or close()
// is called. Opening runs the object's initialisers: callers that must not
// run foreign code read what they need from the file first
// (readElfSection).
//
// readElfSection: the bytes of one named section of an ELF file, read with
// libelf from the file itself; nothing of the file is mapped executable and
// none of its code runs. A file that is not ELF, a section of no bytes in the
// file (SHT_NOBITS) or one larger than the caller allows is refused.
//
// Thread-safe in the sense of the C library: dlopen and libelf may be called
// from any thread; one Module is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Module {
public:
    Module() = default;
    ~Module() { close(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Module& operator=(Module&& other) noexcept;

    // Opens the shared object at path (absolute; anything else is refused)
    // with every symbol bound now and kept local to it; a module open before
    // is closed first. False with the loader's text in *error (when given).
    bool open(const std::string& path, std::string* error);
    // Closes the module (nothing when none is open).
    void close() noexcept;
    bool isOpen() const noexcept { return handle_ != nullptr; }
    // The address of the exported symbol (null: none, or no module open).
    void* symbol(const char* name) const noexcept;

private:
    void* handle_ = nullptr;
};

enum class ElfSectionRead {
    Ok,          // the bytes are in *bytes
    NoFile,      // the file cannot be opened
    NotElf,      // the file is not an ELF file (or is damaged)
    NoSection,   // no section of that name holds bytes in the file
    TooLarge,    // the section is larger than max_bytes
};

// The bytes of the section named name of the ELF file at path, at most
// max_bytes of them; *bytes is emptied first.
ElfSectionRead readElfSection(const std::string& path, const char* name, std::size_t max_bytes,
                              std::vector<std::uint8_t>* bytes);

}  // namespace platform
