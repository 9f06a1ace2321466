#pragma once
// Helpers shared by the tests: fixture paths and a scratch folder that is
// removed with everything in it.

#include <cstdint>
#include <string>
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

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace testsupport
