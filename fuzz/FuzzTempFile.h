#pragma once
// A per-process temporary folder for fuzz targets whose reader takes a file
// name, and a helper that writes the input there.

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace fuzztemp {

inline const std::string& Folder()
{
    static const std::string folder = [] {
        std::string f = QDir::tempPath().toStdString() + "/vexo-fuzz-" + std::to_string(::getpid());
        QDir().mkpath(QString::fromStdString(f));
        return f;
    }();
    return folder;
}

// Writes the bytes to Folder()/Name and returns the path ("" when it cannot).
inline std::string WriteInput(const std::string& Name, const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/" + Name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

} // namespace fuzztemp
