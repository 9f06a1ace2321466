/*
 * Builds temporary names from upper-case GUIDs and creates them exclusively, and joins or trims
 * folder paths on "/".
 */
#include "platform/TempFiles.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string TempFolder()
{
    return ExcludeTrailingPathDelimiter(QDir::tempPath().toStdString());
}

std::string NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

int CreateExclusiveTempFile(const std::string& dir, const std::string& prefix,
                            const std::string& ext, std::string& fileName)
{
    // Only name collisions (EEXIST) are retried, up to 16 times. Any other failure returns -1 at
    // once with open's errno. O_NOFOLLOW refuses a symbolic link at the final name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = PathJoin(dir, prefix + NewGuidString() + ext);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fileName = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // After 16 collisions the caller sees EEXIST.
    errno = EEXIST;
    return -1;
}

std::string MakeTempFile(const std::string& dir, const std::string& prefix, const std::string& ext)
{
    std::string name;
    int fd = CreateExclusiveTempFile(dir, prefix, ext, name);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

std::string PathJoin(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (name.empty())
        return folder;
    // PathJoin("/tmp/", "/x") trims to "/tmp", skips the leading "/" and gives "/tmp/x"; a folder
    // of "/" is cleared so that "x" becomes "/x".
    std::string f = ExcludeTrailingPathDelimiter(folder);
    size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    if (f.empty() || f == "/")
        f.clear();
    f += '/';
    f.append(name, start, std::string::npos);
    return f;
}

std::string IncludeTrailingPathDelimiter(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& folder)
{
    std::string f = folder;
    // A lone "/" is kept, so the root stays non-empty.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

} // namespace platform
