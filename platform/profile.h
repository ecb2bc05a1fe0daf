// The program's profile: named sections of "key=value" settings kept in a
// small INI file of our own, and the XDG folders it and the program's data
// live in.
//
// The file format: lines ended by '\n' (a '\r' before it is dropped on
// reading); "[name]" opens a section; "key=value" sets a key of the section
// above it, spaces around key and value ignored; lines starting with ';' or
// '#', blank lines and anything else are kept as they are and written back
// in place. Section and key names match without regard to ASCII case. A
// rewritten file keeps its lines in their order: a key set again keeps its
// line, a new key goes at the end of its section, a new section at the end
// of the file, after a blank line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The profile as the program sees it. Reads answer the fallback when the
// key is missing (and, for integers, when its value is no number); writes
// are kept until flush.
class Profile {
public:
    virtual ~Profile() = default;
    virtual std::int32_t readInt(const std::string& section, const std::string& key, std::int32_t fallback) = 0;
    virtual std::string readString(const std::string& section, const std::string& key,
                                   const std::string& fallback) = 0;
    // False when the value cannot be kept (a line break in a name or value).
    virtual bool writeInt(const std::string& section, const std::string& key, std::int32_t value) = 0;
    virtual bool writeString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Makes the writes lasting; false (with errno in *error) when they could
    // not be.
    virtual bool flush(int* error) = 0;
};

// The lines of one INI file.
class IniDocument {
public:
    // Replaces the document by the text's lines. Never fails: what is not a
    // section or a setting is kept as a plain line.
    void parse(const std::string& text);
    // The text, as the format above writes it.
    std::string text() const;
    // The value of a key, or null when the section or key is missing.
    const std::string* find(const std::string& section, const std::string& key) const;
    // Sets a key (see the format above). False, with nothing changed, for a
    // line break in the section, the key or the value, spaces at either end
    // of the value (they would not be read back), a key that is empty, holds
    // '=' or starts with ';', '#' or '[', or a ']' in the section.
    bool set(const std::string& section, const std::string& key, const std::string& value);
    bool empty() const noexcept { return preamble_.empty() && sections_.empty(); }

private:
    struct Line {
        bool setting = false;
        std::string key;    // a setting's key as written
        std::string value;  // a setting's value, or the whole plain line
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };
    Section* findSection(const std::string& name);
    const Section* findSection(const std::string& name) const;

    std::vector<Line> preamble_;  // the plain lines before the first section
    std::vector<Section> sections_;
};

// An INI file read whole: a missing file is an empty document (true).
// False, with errno in *error, when it exists but cannot be read.
bool readIniFile(const std::string& path, IniDocument* document, int* error);
// Writes the document so that a crash leaves the old file or the new one
// (a temporary file in the same folder, synced, renamed over the path, the
// folder synced); the folder is made first when missing.
bool writeIniFile(const std::string& path, const IniDocument& document, int* error);

// The XDG folders (without a trailing '/'): $XDG_CONFIG_HOME, else
// $HOME/.config; $XDG_DATA_HOME, else $HOME/.local/share; the entries of
// $XDG_CONFIG_DIRS in order, else /etc/xdg. Only absolute paths count; an
// empty text when neither the variable nor $HOME gives one.
std::string xdgConfigHome();
std::string xdgDataHome();
std::vector<std::string> xdgConfigDirs();

// The program's own subfolder of the XDG folders and its profile's name.
inline constexpr const char* PROGRAM_FOLDER_NAME = "Tallowin";
inline constexpr const char* PROFILE_FILE_NAME = "ZEPHYRA!.conf";

// The profile file of the user ($XDG_CONFIG_HOME/Tallowin/ZEPHYRA!.conf):
// values read from it, else from the same name under the first system
// folder ($XDG_CONFIG_DIRS) that has the key, else the fallback. Writes go
// to the user's file only, on flush.
class IniProfile : public Profile {
public:
    // The user's file and the system folders as the environment names them.
    IniProfile();
    // Given files (tests, embedders): the user's file and the defaults'
    // files, first match wins.
    IniProfile(std::string user_file, std::vector<std::string> default_files);

    std::int32_t readInt(const std::string& section, const std::string& key, std::int32_t fallback) override;
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) override;
    bool writeInt(const std::string& section, const std::string& key, std::int32_t value) override;
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override;
    // Without pending writes nothing is written.
    bool flush(int* error) override;
    const std::string& viewUserFile() const noexcept { return user_file_; }

private:
    void load();
    const std::string* find(const std::string& section, const std::string& key);

    std::string user_file_;
    std::vector<std::string> default_files_;
    bool loaded_ = false;
    bool dirty_ = false;
    IniDocument user_;
    std::vector<IniDocument> defaults_;
};

// An integer as a profile holds it: optional spaces, an optional sign and
// decimal digits, nothing after them but spaces; values beyond 32 bits are
// cut to the nearest limit. False for anything else.
bool parseProfileInt(const std::string& text, std::int32_t* value);

}  // namespace platform
