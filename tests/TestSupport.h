#pragma once
// Helpers shared by the tests: fixture paths and a scratch folder that is
// removed with everything in it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// tests/<relative>
std::string DataPath(const std::string& relative);

// A fresh folder under the temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Environment variables set for as long as this lives; the destructor puts
// every one back as it was, set or not.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::string& name, const std::string& value);
    // HOME in the folder, with the XDG settings and data folders at
    // <folder>/config and <folder>/data, so that nothing a test does reaches
    // the user's own settings or another test running beside it.
    void SetHome(const std::string& folder);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace testsupport
