/*
 * Test helpers: fixture paths under the build's test data folder, a scratch folder deleted by its
 * destructor, environment overrides that undo themselves, and whole-file binary reads and writes
 * that throw on failure.
 */
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::string DataPath(const std::string& relative)
{
    return std::string(VEXO_TEST_DATA_DIR) + "/" + relative;
}

TempDir::TempDir()
{
    QTemporaryDir dir(QDir::tempPath() + "/vexo-test-XXXXXX");
    // Auto-removal is off because dir is destroyed when the constructor ends; deletion is left to
    // ~TempDir.
    dir.setAutoRemove(false);
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    path_ = dir.path().toStdString();
}

TempDir::~TempDir()
{
    QDir(QString::fromStdString(path_)).removeRecursively();
}

ScopedEnv::~ScopedEnv()
{
    // Restored in reverse order, so a name set twice ends at the value it had before the first
    // Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnv::Set(const std::string& name, const std::string& value)
{
    const char* old = std::getenv(name.c_str());
    // The previous value, or its absence, is recorded before it is overwritten.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::SetHome(const std::string& folder)
{
    Set("HOME", folder);
    Set("XDG_CONFIG_HOME", folder + "/config");
    Set("XDG_DATA_HOME", folder + "/data");
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after writing, so both a failed open and a short write throw.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

} // namespace testsupport
