/*
 * Keeps INI settings in memory as lines and layers a user's file over system defaults. Text is
 * parsed into sections of lines, lookups and changes work on those lines, and the same lines are
 * joined again for writing, which is how comments and unknown lines survive an edit. IniProfile
 * loads its files on the first read or write, looks in the user's document before the defaults,
 * and changes the user's document alone. A change reaches the disk through flush, so a caller that
 * ends without it loses the change.
 */
#include "platform/profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// For text of spaces alone the first loop moves begin up to end, the second has nothing left to
// do, and the result is empty. The code below uses that as its test for a blank line.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Folds A to Z by hand, so the result does not hang on the locale; bytes outside ASCII must match
// exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// "$name" when it is an absolute path, else $HOME + tail, else empty.
std::string xdgFolder(const char* name, const char* home_tail) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + home_tail;
    return {};
}

}  // namespace

bool parseProfileInt(const std::string& text, std::int32_t* value) {
    const std::string t = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    // The sign is stepped over here, so a lone "-" reaches the end check below and is refused like
    // empty text.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    long long number = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        // Digits stop being added once the number has passed INT_MAX, which keeps it well inside
        // long long for text of any length. "99999999999" reaches 9999999999 after ten digits,
        // ignores the eleventh and is then cut to 2147483647. The loop still runs on, so a letter
        // further along makes the whole text invalid.
        if (number <= INT_MAX) number = number * 10 + (t[i] - '0');
    }
    // Negating before the cuts lets -2147483648 through exactly; its digits alone are one above
    // INT_MAX.
    if (negative) number = -number;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *value = static_cast<std::int32_t>(number);
    return true;
}

void IniDocument::parse(const std::string& text) {
    preamble_.clear();
    sections_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without '\n' still counts, while a final '\n' opens no extra blank line, so
        // reading and rewriting does not make the file grow.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This may refer into sections_, so it must not be used after the push_back below, which
        // can move the sections; that branch continues at once.
        std::vector<Line>& into = sections_.empty() ? preamble_ : sections_.back().lines;
        const std::string bare = trimmed(line);
        if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
            sections_.push_back({trimmed(bare.substr(1, bare.size() - 2)), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        // A "key=value" line above the first section fails the last test and stays a plain line,
        // since find looks through sections alone.
        if (!bare.empty() && bare[0] != ';' && bare[0] != '#' && equals != std::string::npos &&
            !trimmed(line.substr(0, equals)).empty() && !sections_.empty()) {
            // The split is at the first '=': "a = b=c" gives the key "a" and the value "b=c".
            into.push_back({true, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))});
            continue;
        }
        // Stores the untrimmed line, so the indentation of a comment survives rewriting.
        into.push_back({false, {}, line});
    }
}

std::string IniDocument::text() const {
    std::string out;
    auto writeLines = [&out](const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            if (line.setting) out += line.key + "=";
            out += line.value;
            out += '\n';
        }
    };
    writeLines(preamble_);
    for (const Section& section : sections_) {
        out += "[" + section.name + "]\n";
        writeLines(section.lines);
    }
    return out;
}

// Of two sections with the same name the first wins, for find and set alike. The keys of the
// second are kept and written back but not found.
IniDocument::Section* IniDocument::findSection(const std::string& name) {
    for (Section& section : sections_)
        if (sameName(section.name, name)) return &section;
    return nullptr;
}

const IniDocument::Section* IniDocument::findSection(const std::string& name) const {
    for (const Section& section : sections_)
        if (sameName(section.name, name)) return &section;
    return nullptr;
}

// The pointer leads into the document's own lines: a later parse or set can change the text behind
// it or leave it dangling.
const std::string* IniDocument::find(const std::string& section, const std::string& key) const {
    const Section* found = findSection(section);
    if (!found) return nullptr;
    for (const Line& line : found->lines)
        if (line.setting && sameName(line.key, key)) return &line.value;
    return nullptr;
}

bool IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string name = trimmed(section);
    const std::string k = trimmed(key);
    // Refuses what parse would read back differently: the key "a=b" would split at its own '=',
    // and "#a" would become a comment line.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || k.empty() ||
        k.find('=') != std::string::npos || name.find(']') != std::string::npos || k[0] == ';' || k[0] == '#' ||
        k[0] == '[')
        return false;
    // A value read back is trimmed: spaces at its ends would be lost.
    const std::string v = trimmed(value);
    if (v != value) return false;
    Section* found = findSection(name);
    if (!found) {
        // A blank line parts it from what is above.
        std::vector<Line>& last = sections_.empty() ? preamble_ : sections_.back().lines;
        const bool blank_above = !last.empty() && !last.back().setting && trimmed(last.back().value).empty();
        // An existing blank line is reused, and an empty document gets none, so a new file begins
        // with its section. This has to come before the new section is added, because last may
        // refer into sections_.
        if (!empty() && !blank_above) last.push_back({false, {}, {}});
        sections_.push_back({name, {}});
        found = &sections_.back();
    }
    // Only the value is replaced, so the key keeps the spelling it has in the file.
    for (Line& line : found->lines) {
        if (line.setting && sameName(line.key, k)) {
            line.value = value;
            return true;
        }
    }
    // After the section's last setting, so that blank lines before the next
    // section stay there.
    std::size_t at = found->lines.size();
    while (at > 0 && !found->lines[at - 1].setting && trimmed(found->lines[at - 1].value).empty()) --at;
    // With a setting, a comment and two blank lines in the section, at goes from 4 to 2 and the
    // new key lands right below the comment.
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(at), Line{true, k, value});
    return true;
}

bool readIniFile(const std::string& path, IniDocument* document, int* error) {
    int err = 0;
    const int fd = openFile(path.c_str(), OpenMode::Read, &err);
    if (fd < 0) {
        if (err == ENOENT) {
            document->parse({});
            return true;
        }
        if (error) *error = err;
        return false;
    }
    std::string text;
    char buffer[4096];
    std::int64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (!readAt(fd, buffer, sizeof buffer, offset, &got, &err)) {
            closeFile(fd, nullptr);
            if (error) *error = err;
            return false;
        }
        text.append(buffer, got);
        offset += static_cast<std::int64_t>(got);
        // A file of exactly 4096 bytes fills the buffer once and needs a second round, which gets
        // 0 bytes, to end.
        if (got < sizeof buffer) break;
    }
    closeFile(fd, nullptr);
    // Parsing waits for the whole text, so a read that fails midway leaves the document as it was.
    document->parse(text);
    return true;
}

bool writeIniFile(const std::string& path, const IniDocument& document, int* error) {
    const std::size_t slash = path.rfind('/');
    // A path without '/' lies in the current folder and "/name" in the root, so neither has a
    // folder to make.
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash), error)) return false;
    const std::string text = document.text();
    return replaceFile(path.c_str(), text.data(), text.size(), nullptr, 0, error);
}

std::string xdgConfigHome() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string xdgDataHome() { return xdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::vector<std::string> xdgConfigDirs() {
    std::vector<std::string> dirs;
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = value ? value : "";
    std::size_t start = 0;
    // Empty and relative entries are dropped: "/a/::b:/c" gives "/a" and "/c".
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        start = end + 1;
    }
    if (dirs.empty()) dirs.push_back("/etc/xdg");
    return dirs;
}

IniProfile::IniProfile() {
    const std::string home = xdgConfigHome();
    const std::string tail = std::string("/") + PROGRAM_FOLDER_NAME + "/" + PROFILE_FILE_NAME;
    // Without a usable home the name stays empty: reads then rest on the system files, and flush
    // fails with ENOENT.
    if (!home.empty()) user_file_ = home + tail;
    for (const std::string& dir : xdgConfigDirs()) default_files_.push_back(dir + tail);
}

IniProfile::IniProfile(std::string user_file, std::vector<std::string> default_files)
    : user_file_(std::move(user_file)), default_files_(std::move(default_files)) {}

void IniProfile::load() {
    if (loaded_) return;
    // Set before reading, so the files are read once per object, and later changes to them on disk
    // go unnoticed.
    loaded_ = true;
    // A file that cannot be read counts as empty: the program starts with
    // its defaults.
    if (!user_file_.empty() && !readIniFile(user_file_, &user_, nullptr)) user_.parse({});
    for (const std::string& file : default_files_) {
        IniDocument document;
        if (readIniFile(file, &document, nullptr)) defaults_.push_back(std::move(document));
    }
}

const std::string* IniProfile::find(const std::string& section, const std::string& key) {
    load();
    // Pending writes already sit in user_, so reads see them before any flush.
    if (const std::string* value = user_.find(section, key)) return value;
    for (const IniDocument& document : defaults_)
        if (const std::string* value = document.find(section, key)) return value;
    return nullptr;
}

std::int32_t IniProfile::readInt(const std::string& section, const std::string& key, std::int32_t fallback) {
    const std::string* text = find(section, key);
    std::int32_t value = fallback;
    // The search stops at the first file with the key, so a user value of "abc" gives the fallback
    // even where a system file holds a number.
    if (text && parseProfileInt(*text, &value)) return value;
    return fallback;
}

std::string IniProfile::readString(const std::string& section, const std::string& key,
                                   const std::string& fallback) {
    const std::string* text = find(section, key);
    return text ? *text : fallback;
}

bool IniProfile::writeInt(const std::string& section, const std::string& key, std::int32_t value) {
    return writeString(section, key, std::to_string(value));
}

bool IniProfile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    // Loading must come first: a later load would replace user_ and lose the value set here.
    load();
    if (!user_.set(section, key, value)) return false;
    dirty_ = true;
    return true;
}

bool IniProfile::flush(int* error) {
    if (!dirty_) return true;
    if (user_file_.empty()) {
        if (error) *error = ENOENT;
        return false;
    }
    // A failed write leaves dirty_ set, so the next flush tries again.
    if (!writeIniFile(user_file_, user_, error)) return false;
    dirty_ = false;
    return true;
}

}  // namespace platform
