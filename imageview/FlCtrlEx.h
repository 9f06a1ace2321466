#pragma once
// TFileListBoxEx: a list of the file names of one folder, each with the small
// icon of its kind, sub-folders in square brackets. The report-template
// chooser lists its folder with it.
//
// The icon comes from the name alone (the extension's MIME type), so no file
// is opened to draw the list. The folder is listed without changing the
// process's current folder.
#include <QListWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace imageview {

// The kinds of entry a list takes, as the classic attribute names.
enum TFileAttr : uint32_t {
    ftReadOnly = 1u << 0,  // no write permission for its owner
    ftHidden = 1u << 1,    // name begins with "."
    ftSystem = 1u << 2,    // matches nothing here
    ftVolumeID = 1u << 3,  // matches nothing here
    ftDirectory = 1u << 4,
    ftArchive = 1u << 5,   // a regular file
    ftNormal = 1u << 6,    // any regular file
};

class TFileListBoxEx : public QListWidget {
public:
    explicit TFileListBoxEx(QWidget* parent = nullptr);
    ~TFileListBoxEx() override;

    // Each setter lists the folder again.
    void SetDirectory(const std::string& Folder);
    const std::string& Directory() const { return directory_; }
    // Patterns split at ";"; each pattern's matches in turn.
    void SetMask(const std::string& Mask);
    const std::string& Mask() const { return mask_; }
    void SetFileType(uint32_t FileType);
    uint32_t FileType() const { return fileType_; }
    void SetShowGlyphs(bool Show);
    bool ShowGlyphs() const { return showGlyphs_; }

    // Always "1.2.1.1"; writing it does nothing.
    std::string Version() const { return "1.2.1.1"; }
    void SetVersion(const std::string&) {}

    // Icons come from the names: true on every desktop here.
    static bool IsNewShell() { return true; }
    bool NewShell = IsNewShell();

    // Text height of "gh" in the list's font, plus 2.
    int ItemHeight() const;
    // Lists Directory again (the busy cursor from the 100th entry on).
    void ReadFileNames();
    // Called when the list was read anew.
    std::function<void()> Changed;

private:
    class TDelegate;
    std::string directory_ = ".";
    std::string mask_ = "*.*";
    uint32_t fileType_ = ftNormal;
    bool showGlyphs_ = false;
};

} // namespace imageview
