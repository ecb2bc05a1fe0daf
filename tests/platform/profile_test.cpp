/*
 * Checks the settings code from the bottom up: IniDocument edits the text, parseProfileInt reads
 * numbers, the xdg functions find folders, and IniProfile joins them into a user file laid over
 * system defaults. IniProfile keeps writes in memory until flush, so the tests look at the disk
 * both before and after it. Tests that depend on the environment change it through EnvValue, which
 * puts the old state back at the end of its scope. The last test forks a child for each simulated
 * crash and inspects the file from the parent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/profile.h"
#include "support/file_test.h"

namespace {

// Sets an environment variable for the scope (unset when value is null).
class EnvValue {
public:
    EnvValue(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // An unset variable and one set to nothing are different states, and getenv answers null
        // only for the first. had_ remembers which it was, so the destructor can restore either.
        had_ = old != nullptr;
        // Copied before the setenv below, because changing the environment may invalidate the
        // pointer getenv returned.
        if (old) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvValue() {
        if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

TEST(IniDocumentTest, ReadsSectionsKeysAndPlainLines) {
    platform::IniDocument doc;
    // Mixes line endings, blanks around a key and its value, comments and a line without an equals
    // sign, all of which the parser has to get through without losing the settings around them.
    doc.parse("; kept\n[General]\r\n Antialias = 0 \nRevealLayer=70\n\n# note\n[apps]\nlast=a=b\nnot a setting\n");
    // Sections and keys are found whatever their case. ASSERT guards the lines below, which
    // dereference the result.
    ASSERT_NE(doc.find("general", "ANTIALIAS"), nullptr);
    EXPECT_EQ(*doc.find("General", "Antialias"), "0");
    EXPECT_EQ(*doc.find("General", "RevealLayer"), "70");
    // Only the first equals sign divides the line: last=a=b is the key last with the value a=b.
    EXPECT_EQ(*doc.find("Apps", "last"), "a=b");
    EXPECT_EQ(doc.find("General", "last"), nullptr);
    EXPECT_EQ(doc.find("Missing", "Antialias"), nullptr);
    EXPECT_EQ(doc.find("General", "# note"), nullptr);
}

// Keys set again keep their lines, new keys go at the end of their section
// (before its trailing blank lines), new sections at the end after a blank
// line; comments and unknown lines stay where they were.
TEST(IniDocumentTest, WritingKeepsTheOrderOfTheFile) {
    platform::IniDocument doc;
    doc.parse("; kept\n[General]\nb=1\na=2\n\n[Apps]\nx=1\nnot a setting\n");
    // Matches the line a=2 despite the capital and changes only its value. The key keeps the
    // spelling of the file, giving a=20.
    EXPECT_TRUE(doc.set("General", "A", "20"));
    EXPECT_TRUE(doc.set("General", "c", "3"));
    EXPECT_TRUE(doc.set("New", "k", "v"));
    // The section ends with a line that is no setting; y still goes after it, as the last line of
    // [Apps].
    EXPECT_TRUE(doc.set("apps", "y", "/home/me/My Pictures"));
    EXPECT_EQ(doc.text(),
              "; kept\n[General]\nb=1\na=20\nc=3\n\n[Apps]\nx=1\nnot a setting\ny=/home/me/My Pictures\n\n[New]\nk=v\n");

    // In an empty document the first section starts without a blank line above it; only the second
    // one gets the separator.
    platform::IniDocument fresh;
    EXPECT_TRUE(fresh.set("General", "Antialias", "1"));
    EXPECT_TRUE(fresh.set("Apps", "Open", "0"));
    EXPECT_EQ(fresh.text(), "[General]\nAntialias=1\n\n[Apps]\nOpen=0\n");
}

// What could not be read back as written is refused and changes nothing.
TEST(IniDocumentTest, RefusesWhatItCouldNotReadBack) {
    platform::IniDocument doc;
    doc.parse("[General]\nk=v\n");
    // Each entry would come back as something else: " padded" would lose its blank, ";k" would
    // become a comment, "[k" could pass for a section header, and the key a=b would be split at
    // its equals sign.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"General", "k", "two\nlines"}, {"General", "k", "cr\r"},   {"General", "a=b", "v"},
        {"General", "", "v"},           {"General", " ", "v"},      {"Gen]eral", "k", "v"},
        {"General", "k", " padded"},    {"General", ";k", "v"},     {"General", "[k", "v"},
        {"Ge\nneral", "k", "v"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.section << " " << c.key << " " << c.value;
    }
    EXPECT_EQ(doc.text(), "[General]\nk=v\n");
}

TEST(ProfileIntTest, ParsesDecimalIntegersOnly) {
    // Blanks around the number and one sign are allowed, anything else left over refuses the whole
    // text. A number out of range is no failure but is held at the limit: 99999999999 becomes
    // 2147483647.
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},          {"  42 ", true, 42},        {"-7", true, -7},
        {"+5", true, 5},         {"99999999999", true, INT32_MAX}, {"-99999999999", true, INT32_MIN},
        {"", false, 0},          {"-", false, 0},            {"12abc", false, 0},
        {"0x10", false, 0},      {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        // A value no case expects, so that a refused text is seen to leave the output untouched.
        std::int32_t value = 12345;
        EXPECT_EQ(platform::parseProfileInt(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(XdgFoldersTest, VariablesThenHome) {
    {
        EnvValue config("XDG_CONFIG_HOME", "/cfg/home");
        EnvValue data("XDG_DATA_HOME", "/data/home");
        // The list is split at colons; the relative entry is dropped and the closing slash of
        // /etc/one/ removed, which leaves two folders.
        EnvValue dirs("XDG_CONFIG_DIRS", "/etc/one/:relative:/etc/two");
        EXPECT_EQ(platform::xdgConfigHome(), "/cfg/home");
        EXPECT_EQ(platform::xdgDataHome(), "/data/home");
        EXPECT_EQ(platform::xdgConfigDirs(), (std::vector<std::string>{"/etc/one", "/etc/two"}));
    }
    {
        // Relative values do not count.
        EnvValue home("HOME", "/home/me");
        // A relative value is treated as if unset, so the answer is built from HOME instead.
        EnvValue config("XDG_CONFIG_HOME", "relative");
        EnvValue data("XDG_DATA_HOME", nullptr);
        EnvValue dirs("XDG_CONFIG_DIRS", "");
        EXPECT_EQ(platform::xdgConfigHome(), "/home/me/.config");
        EXPECT_EQ(platform::xdgDataHome(), "/home/me/.local/share");
        EXPECT_EQ(platform::xdgConfigDirs(), std::vector<std::string>{"/etc/xdg"});
    }
    {
        EnvValue home("HOME", nullptr);
        EnvValue config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(platform::xdgConfigHome(), "");
    }
}

// The user's file wins over the system defaults, the first default file
// over the later ones; writes reach only the user's file, on flush, with
// the folders made on the way.
TEST(IniProfileTest, UserFileOverSystemDefaults) {
    TempFolder folder;
    writeFileBytes(folder / "sys1.conf", "[General]\nMaskLayer=50\nGridWidth=wide\n");
    writeFileBytes(folder / "sys2.conf", "[General]\nMaskLayer=40\nPressure=1\nRevealLayer=10\n");
    const std::string user = folder / "cfg/Tallowin/ZEPHYRA!.conf";
    // missing.conf stands between the two real files to show that an absent default is passed over
    // and the search goes on to sys2.conf.
    platform::IniProfile profile(user, {folder / "sys1.conf", folder / "missing.conf", folder / "sys2.conf"});
    // sys1.conf says 50 and sys2.conf 40: the earlier file in the list wins, and the default of 60
    // is not used.
    EXPECT_EQ(profile.readInt("General", "MaskLayer", 60), 50);
    EXPECT_EQ(profile.readInt("General", "Pressure", 0), 1);
    EXPECT_EQ(profile.readInt("General", "GridWidth", 64), 64);  // no number
    EXPECT_EQ(profile.readInt("General", "Antialias", 1), 1);
    EXPECT_EQ(profile.readString("General", "PlugInDir", "/p"), "/p");

    int error = 0;
    // A flush with nothing to save succeeds without creating the file, so merely reading settings
    // leaves no trace on disk.
    EXPECT_TRUE(profile.flush(&error));  // nothing written
    EXPECT_FALSE(fileExists(user));
    EXPECT_TRUE(profile.writeInt("General", "RevealLayer", 75));
    EXPECT_TRUE(profile.writeString("General", "PlugInDir", "/plug ins"));
    EXPECT_FALSE(profile.writeString("General", "Bad", "a\nb"));
    // Reads see the pending write before any flush: 75 wins over the 10 in sys2.conf and the
    // default of 80.
    EXPECT_EQ(profile.readInt("General", "RevealLayer", 80), 75);
    EXPECT_FALSE(fileExists(user));
    EXPECT_TRUE(profile.flush(&error)) << error;
    // Only the keys written here are saved. Values taken from the system files are not copied, so
    // later changes to those defaults still reach the user.
    EXPECT_EQ(readFileBytes(user), "[General]\nRevealLayer=75\nPlugInDir=/plug ins\n");

    // A second profile has to read everything from disk. Without sys1.conf in its list, MaskLayer
    // now comes from sys2.conf as 40.
    platform::IniProfile again(user, {folder / "sys2.conf"});
    EXPECT_EQ(again.readInt("General", "RevealLayer", 80), 75);
    EXPECT_EQ(again.readInt("General", "MaskLayer", 60), 40);
    EXPECT_EQ(again.readString("General", "PlugInDir", ""), "/plug ins");
}

TEST(IniProfileTest, EnvironmentNamesTheFiles) {
    EnvValue config("XDG_CONFIG_HOME", "/cfg");
    EnvValue dirs("XDG_CONFIG_DIRS", "/etc/a:/etc/b");
    platform::IniProfile profile;
    EXPECT_EQ(profile.viewUserFile(), "/cfg/Tallowin/ZEPHYRA!.conf");
}

TEST(IniProfileTest, FailuresAreAnswered) {
    TempFolder folder;
    writeFileBytes(folder / "file", "x");
    // The user's folder cannot be made: a plain file stands in the way.
    platform::IniProfile blocked(folder / "file/Tallowin/ZEPHYRA!.conf", {});
    // The write succeeds because it only changes memory; the blocked path shows when flush tries
    // to make the folder.
    EXPECT_TRUE(blocked.writeInt("General", "Antialias", 0));
    int error = 0;
    EXPECT_FALSE(blocked.flush(&error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(readFileBytes(folder / "file"), "x");
}

// A crash at any write of a save leaves the old file or the new one, whole.
TEST(IniProfileTest, CrashDuringSaveLeavesOldOrNewFile) {
    TempFolder folder;
    const std::string user = folder / "ZEPHYRA!.conf";
    const std::string before = "[General]\nAntialias=1\nRevealLayer=80\n";
    const std::string after = "[General]\nAntialias=0\nRevealLayer=80\n";
    // Moves the crash one write further each round. A save that needs fewer writes than the round
    // allows finishes normally, and then only the new text is accepted.
    for (int writes = 1; writes <= 4; ++writes) {
        // Put back each round, or the result of an earlier save could pass for the outcome of this
        // one.
        writeFileBytes(user, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child works on a copy of the test's memory, so the crash setting never reaches the
        // parent. It leaves through _exit, which skips the destructors and exit handlers copied
        // from the parent.
        if (child == 0) {
            platform::IniProfile profile(user, {});
            profile.writeInt("General", "Antialias", 0);
            platform::setCrashAfterWrites(writes);
            int error = 0;
            ::_exit(profile.flush(&error) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal would have no exit status to read below.
        ASSERT_TRUE(WIFEXITED(status));
        const std::string now = readFileBytes(user);
        EXPECT_TRUE(now == before || now == after) << writes << ": " << now;
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(now, after);
        }
    }
}

}  // namespace
