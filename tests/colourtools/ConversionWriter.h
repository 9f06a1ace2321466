#pragma once
// Writes DataColor conversion files for the tests: a control-point payload,
// optionally deflated behind the "COMPRESSED" marker, enciphered with a pass
// phrase and wrapped in the file's header.

#include "colour/CMProfile.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace conversiontest {

struct TPointPair {
    std::array<float, 3> Source;
    std::array<float, 3> Destination;
};

inline void Put32(std::vector<uint8_t>& v, int32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

inline void PutFloat(std::vector<uint8_t>& v, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(v, int32_t(u));
}

// Reserved Int32, two flags, the count (Count overrides the real one when >= 0).
inline std::vector<uint8_t> Payload(const std::vector<TPointPair>& Points, int32_t Count = -1)
{
    std::vector<uint8_t> p;
    Put32(p, 0);
    p.push_back(1);
    p.push_back(0);
    Put32(p, Count >= 0 ? Count : int32_t(Points.size()));
    for (const TPointPair& pp : Points) {
        for (float f : pp.Source)
            PutFloat(p, f);
        for (float f : pp.Destination)
            PutFloat(p, f);
    }
    return p;
}

inline std::vector<uint8_t> Compressed(const std::vector<uint8_t>& Payload)
{
    std::vector<uint8_t> out = {10, 'C', 'O', 'M', 'P', 'R', 'E', 'S', 'S', 'E', 'D'};
    uLongf size = compressBound(uLong(Payload.size()));
    std::vector<uint8_t> z(size);
    compress(z.data(), &size, Payload.data(), uLong(Payload.size()));
    out.insert(out.end(), z.begin(), z.begin() + long(size));
    return out;
}

// Salt, then Plain enciphered with the SHA-512 of salt and pass phrase.
inline std::vector<uint8_t> Encipher(const std::vector<uint8_t>& Plain, const std::string& PassPhrase)
{
    const uint8_t salt[8] = {0x13, 0x57, 0x9b, 0xdf, 0x24, 0x68, 0xac, 0xe0};
    QByteArray seed(reinterpret_cast<const char*>(salt), 8);
    seed.append(PassPhrase.data(), qsizetype(PassPhrase.size()));
    const QByteArray key = QCryptographicHash::hash(seed, QCryptographicHash::Sha512);
    std::vector<uint8_t> block(salt, salt + 8);
    std::vector<uint8_t> text = Plain;
    colour::RC4Crypt(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()), text.data(),
                     text.size());
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

// The whole file; N overrides the block size field when given.
inline std::vector<uint8_t> File(const std::vector<uint8_t>& Block, int64_t N = -1)
{
    std::vector<uint8_t> f = {13, 'C', 'M', 'I', 'F', 'I', 'L', 'E', 'F', 'O', 'R', 'M', 'A', 'T'};
    Put32(f, 0x01020304); // not read
    Put32(f, int32_t(N >= 0 ? N : int64_t(Block.size())));
    f.insert(f.end(), Block.begin(), Block.end());
    return f;
}

// The eight corners of the Lab domain mapped to themselves shifted by one,
// and a few inner points with their own destinations.
inline std::vector<TPointPair> SamplePoints()
{
    std::vector<TPointPair> pts;
    for (int i = 0; i < 8; ++i) {
        const float L = (i & 4) ? 100.f : 0.f;
        const float a = (i & 2) ? 128.f : -128.f;
        const float b = (i & 1) ? 128.f : -128.f;
        pts.push_back({{L, a, b}, {L, a, b}});
    }
    pts.push_back({{50.f, 0.f, 0.f}, {51.25f, -0.5f, 0.75f}});
    pts.push_back({{30.f, 20.f, -10.f}, {29.5f, 21.f, -9.25f}});
    pts.push_back({{70.f, -40.f, 35.f}, {71.f, -41.5f, 36.f}});
    return pts;
}

} // namespace conversiontest
