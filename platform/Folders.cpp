/*
 * Finds the user, program and system folders on a POSIX system from environment variables, the XDG
 * rules and user-dirs.dirs, each with a fixed fallback under the home folder. Paths come back
 * without a trailing delimiter. SystemFolder tries an environment override, the product's ini
 * file, a "system" folder beside the executable, then a per-user data folder. The stat-based
 * checks tell files from folders.
 */
#include "platform/Folders.h"

#include "platform/IniFile.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Unset and empty both give an empty string, which callers treat alike.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG paths must be absolute; a relative value is ignored, as the rules say.
std::string XdgOr(const char* name, const std::string& fallback)
{
    std::string v = Env(name);
    if (!v.empty() && v.front() == '/')
        return ExcludeTrailingPathDelimiter(v);
    return fallback;
}

// A value of user-dirs.dirs: "$HOME/Documents" or an absolute path, in quotes.
std::string ExpandUserDir(std::string v, const std::string& home)
{
    // e.g. "$HOME/Docs" in quotes, with home /home/u, becomes /home/u/Docs; a relative value gives
    // empty, read as absent.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0)
        v = home + v.substr(5);
    else if (v.empty() || v.front() != '/')
        return {};
    return ExcludeTrailingPathDelimiter(v);
}

} // namespace

std::string HomeFolder()
{
    std::string h = Env("HOME");
    if (!h.empty())
        return ExcludeTrailingPathDelimiter(h);
    // The password database is consulted only when HOME is unset or empty; "/" is the last resort.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return ExcludeTrailingPathDelimiter(pw->pw_dir);
    return "/";
}

std::string AppDataFolder()
{
    return XdgOr("XDG_CONFIG_HOME", PathJoin(HomeFolder(), ".config"));
}

std::string UserDataFolder()
{
    return XdgOr("XDG_DATA_HOME", PathJoin(HomeFolder(), ".local/share"));
}

std::string DocumentsFolder()
{
    std::string home = HomeFolder();
    std::string v = ExpandUserDir(Env("XDG_DOCUMENTS_DIR"), home);
    if (!v.empty())
        return v;
    // A missing file opens as a failed stream, so the loop never runs and the default is used.
    std::ifstream in(PathJoin(AppDataFolder(), "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        // 18 is the length of "XDG_DOCUMENTS_DIR="; only the first such line counts, whatever it
        // holds.
        if (line.compare(b, 18, "XDG_DOCUMENTS_DIR=") == 0) {
            v = ExpandUserDir(line.substr(b + 18), home);
            // "$HOME/" alone means "no documents folder": use the default.
            if (!v.empty() && v != home)
                return v;
            break;
        }
    }
    return PathJoin(home, "Documents");
}

std::string ProgramFolder()
{
    // Qt's answer needs a QCoreApplication; otherwise the /proc/self/exe link, and failing that
    // the working directory.
    if (QCoreApplication::instance())
        return ExcludeTrailingPathDelimiter(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return ExcludeTrailingPathDelimiter(exe.parent_path().string());
    return ExcludeTrailingPathDelimiter(std::filesystem::current_path(ec).string());
}

std::string SystemTempFolderPath()
{
    return TempFolder();
}

std::string ProductSettingsFolder()
{
    return PathJoin(AppDataFolder(), "MORVANE");
}

std::string SystemFolder()
{
    std::string v = Env("VEXO_SYSTEM_FOLDER");
    if (!v.empty())
        return ExcludeTrailingPathDelimiter(v);
    // The ini file is read only when the environment variable is unset or empty.
    TIniFile ini(PathJoin(ProductSettingsFolder(), "Vexo.ini"));
    v = ini.ReadString("System", "Folder", "");
    if (!v.empty())
        return ExcludeTrailingPathDelimiter(v);
    std::string beside = PathJoin(ProgramFolder(), "system");
    if (DirectoryExists(beside))
        return beside;
    // Unlike the folder beside the program, this fallback is returned whether or not it exists.
    return PathJoin(UserDataFolder(), "Vexo-Yarn/system");
}

bool ForceDirectories(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // Errors are ignored; the result only tells whether a folder is there afterwards, so an
    // existing one gives true.
    std::filesystem::create_directories(folder, ec);
    return DirectoryExists(folder);
}

bool DirectoryExists(const std::string& folder)
{
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& fileName)
{
    struct stat st {};
    // stat follows symbolic links, and anything found that is not a directory counts, devices and
    // sockets included.
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace platform
