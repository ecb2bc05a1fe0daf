// CNameDlg: "Name" (template 6324), where the user types the name of a new
// library or texture.
//
// 1. Kinds and titles: 0 "New Texture Library", 1 "Add Texture", 2 "New
//    Mask Library", 3 "New Pattern Library", 4 "Texture"; kind 5 keeps the
//    template's "Name".
// 2. OK: the edit (1005, at most 2048 characters) gives the name. An empty
//    name shows message 4110 and a name of 63 characters or more message
//    4115 (the session's message dialog); the dialog stays open. Then kinds
//    0 and 1 ask the texture library's new-library or add-texture check,
//    kind 2 the mask library's new-library check (with 0), kind 5 the
//    owner's check; a non-zero answer (the check showed its message) keeps
//    the dialog open. Otherwise it ends with 1 and name() is the name.
// 3. Cancel checks nothing.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

// The name check of the dialog that adds a texture to a library (kind 5).
class NameCheckOwner {
public:
    virtual ~NameCheckOwner() = default;
    // Non-zero: refused (the owner showed why).
    virtual int CheckName(const std::string& name) = 0;
};

// The texture and mask libraries' name checks: each records its call
// ("texture new-library NAME", "texture add-texture NAME", "mask
// new-library NAME 0"); the texture ones then ask the Texture page's state
// (CreateLibrary, CheckTextureName) while there is a page, else answer 0;
// the mask one answers 0.
struct CLibraryNameChecks {
    static int textureNewLibrary(const std::string& name);
    static int textureAddTexture(const std::string& name);
    static int maskNewLibrary(const std::string& name, int flags);
    static std::vector<std::string>& calls();
};

class CNameDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6324;
    static constexpr int ID_NAME_EDIT = 1005;
    static constexpr int MAX_NAME_LENGTH = 62;
    static constexpr int MSG_NAME_EMPTY = 4110;
    static constexpr int MSG_NAME_TOO_LONG = 4115;

    CNameDlg(int kind, NameCheckOwner* owner, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    const std::string& name() const { return name_; }
    int kind() const { return kind_; }
    // The title of a kind (0 to 4; empty for the others).
    static const char* kindTitle(int kind);

    void ok() override;

protected:
    bool initDialog() override;

private:
    int kind_;
    NameCheckOwner* owner_;
    std::string name_;
};
