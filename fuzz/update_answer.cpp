// The update server's answer from hostile bytes: parsed, and a version that
// parses always compares with the program's version.

#include "yarn/UpdateCheck.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    yarn::TUpdateAnswer answer;
    if (yarn::ParseUpdateAnswer(bytes, answer)) {
        if (answer.Version.empty() || answer.Date.size() > 160)
            std::abort();
        const yarn::TFileVersion v{1, 2, 3, 4};
        const int c = yarn::CompareVersion(answer.Version, v);
        if (c < -1 || c > 1)
            std::abort();
    }
    return 0;
}
