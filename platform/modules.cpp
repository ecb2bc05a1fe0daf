// Shared objects (dlopen, dlsym, dlclose) and ELF sections read with libelf.
#include "platform/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace platform {

// The module held before is closed first, then the handle is taken and the source emptied, so
// exactly one Module closes it. The self test keeps a self-move from closing its own handle.
Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool Module::open(const std::string& path, std::string* error) {
    close();
    if (path.empty() || path.front() != '/') {
        if (error) *error = "not an absolute path: " + path;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (error) {
            const char* text = ::dlerror();
            *error = text ? text : "cannot be loaded";
        }
        return false;
    }
    return true;
}

void Module::close() noexcept {
    if (handle_) ::dlclose(handle_);
    // Nulling the handle makes a second close(), such as the destructor's, do nothing.
    handle_ = nullptr;
}

void* Module::symbol(const char* name) const noexcept {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

namespace {

// libelf asks for the version it is used with once per process.
bool elfReady() {
    static std::once_flag once;
    static bool ready = false;
    // Threads arriving together wait for the one call to end, so none reads ready before it is
    // set.
    std::call_once(once, [] { ready = ::elf_version(EV_CURRENT) != EV_NONE; });
    return ready;
}

// Closes what it holds on every way out.
struct ElfFile {
    int fd = -1;
    Elf* elf = nullptr;
    // The descriptor is closed last because the libelf handle reads through it.
    ~ElfFile() {
        if (elf) ::elf_end(elf);
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

ElfSectionRead readElfSection(const std::string& path, const char* name, std::size_t max_bytes,
                              std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    if (!name || !elfReady()) return ElfSectionRead::NotElf;
    ElfFile file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return ElfSectionRead::NoFile;
    file.elf = ::elf_begin(file.fd, ELF_C_READ, nullptr);
    if (!file.elf || ::elf_kind(file.elf) != ELF_K_ELF) return ElfSectionRead::NotElf;
    // Index of the string table that holds the section names; each header's sh_name is an offset
    // into it.
    std::size_t names_index = 0;
    if (::elf_getshdrstrndx(file.elf, &names_index) != 0) return ElfSectionRead::NotElf;
    Elf_Scn* section = nullptr;
    // Starting from null yields the first section; the first one whose name matches decides the
    // result.
    while ((section = ::elf_nextscn(file.elf, section)) != nullptr) {
        GElf_Shdr header;
        if (!::gelf_getshdr(section, &header)) return ElfSectionRead::NotElf;
        const char* section_name = ::elf_strptr(file.elf, names_index, header.sh_name);
        if (!section_name || std::strcmp(section_name, name) != 0) continue;
        // Such a section, like .bss, states a size but has no bytes in the file.
        if (header.sh_type == SHT_NOBITS) return ElfSectionRead::NoSection;
        // Checked before the data is fetched, so an oversized section is turned away on its header
        // alone.
        if (header.sh_size > max_bytes) return ElfSectionRead::TooLarge;
        // The raw bytes as the file holds them (no byte-order conversion);
        // libelf refuses a section that reaches past the end of the file.
        Elf_Data* data = ::elf_rawdata(section, nullptr);
        if (!data) return ElfSectionRead::NotElf;
        if (data->d_size > max_bytes) return ElfSectionRead::TooLarge;
        // An empty section is still Ok, with *bytes left empty.
        if (data->d_size > 0 && data->d_buf) {
            const auto* begin = static_cast<const std::uint8_t*>(data->d_buf);
            bytes->assign(begin, begin + data->d_size);
        }
        return ElfSectionRead::Ok;
    }
    return ElfSectionRead::NoSection;
}

}  // namespace platform
