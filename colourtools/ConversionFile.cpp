/*
 * Reads the conversion file into a control-point mapping in stages: LoadConversionFile reads at
 * most the header and the largest allowed block, LoadConversionData checks the header and the
 * block length, DecryptConversionData deciphers the block with a key derived from its salt,
 * UnpackConversionData inflates or checks the plain text, and the payload is finally parsed from
 * memory. Every stage returns failure rather than reading past what is there, and the mapping is
 * replaced only after the parse succeeds. Deciphered bytes, the hashed seed and the key are zeroed
 * once they are no longer needed.
 */
#include "colourtools/ConversionFile.h"

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "platform/Cp1252.h"
#include "platform/Stream.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace colourtools {

namespace {

constexpr uint8_t FileHeader[14] = {13, 'C', 'M', 'I', 'F', 'I', 'L', 'E', 'F', 'O', 'R', 'M', 'A', 'T'};
constexpr uint8_t CompressedMarker[11] = {10, 'C', 'O', 'M', 'P', 'R', 'E', 'S', 'S', 'E', 'D'};
constexpr size_t SaltSize = 8;
// The block follows 14 header bytes, 4 skipped bytes and the 4-byte N.
constexpr size_t BlockOffset = 22;
// Reserved Int32, two flags, Int32 count.
constexpr size_t PayloadHeaderSize = 10;
// Bytes per counted entry of the payload.
constexpr size_t PointPairSize = 24;

void Wipe(void* p, size_t n)
{
    // Writing through volatile keeps the compiler from dropping these stores to memory that is
    // about to be freed.
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

int32_t ReadInt32(const uint8_t* p)
{
    // Little-endian: bytes 08 00 00 00 give 8; the unsigned value is then taken as signed, so a
    // top bit set gives a negative count.
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return int32_t(v);
}

// The payload size the header at p (PayloadHeaderSize bytes) describes; 0
// when its count is refused.
size_t DescribedPayloadSize(const uint8_t* p)
{
    // The count sits after the reserved Int32 and the two flag bytes. A count of 8 gives 10 + 8 x
    // 24 = 202 bytes.
    const int32_t count = ReadInt32(p + 6);
    if (count < 8 || count > MaxConversionPoints)
        return 0;
    return PayloadHeaderSize + size_t(count) * PointPairSize;
}

bool Inflate(const uint8_t* In, size_t InSize, std::vector<uint8_t>& Out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(In);
    // avail_in is a uInt, so the input length is capped rather than left to wrap.
    z.avail_in = uInt(std::min<size_t>(InSize, 0x7FFFFFFF));
    Out.assign(PayloadHeaderSize, 0);
    // Output is first limited to the payload header; once that is inflated, its count fixes how
    // much more may be written.
    size_t limit = PayloadHeaderSize; // until the header is known
    size_t have = 0;
    bool ok = false;
    for (;;) {
        z.next_out = Out.data() + have;
        z.avail_out = uInt(limit - have);
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Bytes inflated so far, counted from how much of the current limit is still free.
        have = limit - z.avail_out;
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (have < limit) {
            // No progress possible: the input ended inside the stream.
            if (rc == Z_BUF_ERROR || z.avail_in == 0)
                break;
            continue;
        }
        if (limit == PayloadHeaderSize) {
            // A refused count stops inflating before any buffer of its size is made.
            limit = DescribedPayloadSize(Out.data());
            if (limit == 0)
                break;
            Out.resize(limit);
            continue;
        }
        // The whole described payload is out; whatever the stream holds
        // beyond it is not read.
        ok = true;
        break;
    }
    inflateEnd(&z);
    if (!ok) {
        Out.clear();
        return false;
    }
    // A stream that ends early leaves a payload shorter than described; the stream parser then
    // decides whether it is usable.
    Out.resize(have);
    return true;
}

} // namespace

bool DecryptConversionData(const std::vector<uint8_t>& Enciphered, std::vector<uint8_t>& Plain)
{
    Plain.clear();
    // A block of exactly 8 bytes passes and gives an empty Plain.
    if (Enciphered.size() < SaltSize)
        return false;
    // The pass phrase is hashed in ANSI bytes, not UTF-8.
    const std::string phrase = platform::Utf8ToAnsi(colour::ConversionFilePassPhrase());
    QByteArray seed(reinterpret_cast<const char*>(Enciphered.data()), qsizetype(SaltSize));
    seed.append(phrase.data(), qsizetype(phrase.size()));
    QByteArray key = QCryptographicHash::hash(seed, QCryptographicHash::Sha512);
    Wipe(seed.data(), size_t(seed.size()));
    // The smaller of RC4's longest key (2048 bits) and the digest (512 bits).
    const size_t keyLength = std::min<size_t>(2048 / 8, size_t(key.size()));
    // The cipher text after the salt is deciphered in place in Plain.
    Plain.assign(Enciphered.begin() + SaltSize, Enciphered.end());
    colour::RC4Crypt(reinterpret_cast<const uint8_t*>(key.constData()), keyLength, Plain.data(), Plain.size());
    Wipe(key.data(), size_t(key.size()));
    return true;
}

bool UnpackConversionData(const std::vector<uint8_t>& Plain, std::vector<uint8_t>& Payload)
{
    Payload.clear();
    if (Plain.size() >= sizeof CompressedMarker &&
        std::memcmp(Plain.data(), CompressedMarker, sizeof CompressedMarker) == 0)
        return Inflate(Plain.data() + sizeof CompressedMarker, Plain.size() - sizeof CompressedMarker, Payload);
    // Without the marker the plain text is the payload itself, and its header count must still be
    // in range.
    if (Plain.size() < PayloadHeaderSize || DescribedPayloadSize(Plain.data()) == 0)
        return false;
    Payload = Plain;
    return true;
}

std::string LoadConversionData(const uint8_t* Data, size_t Size, colour::TInterpTriplNonLinearCtrlPts& Mapping)
{
    if (Size < sizeof FileHeader || std::memcmp(Data, FileHeader, sizeof FileHeader) != 0)
        return MsgConversionWrongFormat;
    // The block's length N is read only once the header, the skipped bytes and N itself are all
    // present.
    if (Size < BlockOffset)
        return MsgConversionProcessing;
    const int32_t n = ReadInt32(Data + 18);
    // Size - BlockOffset cannot wrap because of the check above; N must cover the salt, fit in the
    // bytes left and stay under MaxConversionBlock.
    if (n < int32_t(SaltSize) || size_t(n) > Size - BlockOffset || n > MaxConversionBlock)
        return MsgConversionProcessing;
    std::vector<uint8_t> block(Data + BlockOffset, Data + BlockOffset + n);
    std::vector<uint8_t> plain, payload;
    const bool ok = DecryptConversionData(block, plain) && UnpackConversionData(plain, payload);
    // The deciphered text is zeroed whether or not unpacking worked.
    Wipe(plain.data(), plain.size());
    if (!ok)
        return MsgConversionProcessing;
    colour::TInterpTriplNonLinearCtrlPts loaded;
    try {
        platform::TReadOnlyMemoryStream s(payload.data(), int64_t(payload.size()));
        // Parsing into a local set means a throw leaves Mapping untouched.
        loaded.LoadFromStream(s);
    } catch (const std::exception&) {
        return MsgConversionProcessing;
    }
    Mapping = std::move(loaded);
    return {};
}

std::string LoadConversionFile(const std::string& FileName, colour::TInterpTriplNonLinearCtrlPts& Mapping)
{
    // Opening at the end makes tellg give the file size.
    std::ifstream f(FileName, std::ios::binary | std::ios::ate);
    if (!f)
        return MsgConversionWrongFormat;
    const std::streamoff size = f.tellg();
    if (size < 0)
        return MsgConversionWrongFormat;
    f.seekg(0);
    // The header, the skipped bytes, N and at most the largest block; what
    // follows is never read.
    std::vector<uint8_t> bytes(size_t(std::min<std::streamoff>(size, std::streamoff(BlockOffset) + MaxConversionBlock)));
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A short read shrinks the buffer to what arrived, so later checks only see real bytes.
    bytes.resize(size_t(f.gcount()));
    return LoadConversionData(bytes.data(), bytes.size(), Mapping);
}

} // namespace colourtools
