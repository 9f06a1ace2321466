/*
 * Keeps a registry of picture formats in registration order and finds a format by number, by
 * extension, or by letting each try routine probe a stream. LoadDesignPicture reads the whole file
 * into memory and picks the format by extension first and by content second, then calls its read
 * routine. SaveDesignPicture picks by extension only and writes through an atomic file stream that
 * is committed only after the write routine succeeds. The shared helpers refuse bad sizes and byte
 * counts by raising EDesignFileError, which GuardedRead turns into message text. The zlib writer
 * and reader keep their z_stream and a 64 KiB buffer in a heap state.
 */
#include "data/DesignFormats.h"

#include "imaging/Dib.h"
#include "resources/Messages.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace data {

// 2^28 = 268,435,456 pixels; CheckDesignPictureSize applies it to each side and to their product.
int64_t MaxDesignPicturePixels = int64_t(1) << 28;

namespace {

// A function-local static is built on its first call, so it exists whenever a registration runs,
// whatever order the statics are initialised in.
std::vector<TDesignFormat>& Registry()
{
    static std::vector<TDesignFormat> formats;
    return formats;
}

// Folds only ASCII A to Z; every other byte is kept as it is.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Replaces only the first "%1"; a text without one is returned unchanged.
std::string WithArg(std::string text, const std::string& arg)
{
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

} // namespace

// Only the number is checked for duplicates: two formats may share an extension, and lookup by
// extension then finds the earlier one. Pointers from the Find functions point into the vector, so
// a later push_back may invalidate them.
void RegisterDesignFormat(TDesignFormat Format)
{
    if (FindDesignFormat(Format.Id))
        return;
    Registry().push_back(std::move(Format));
}

const std::vector<TDesignFormat>& DesignFormats() { return Registry(); }

const TDesignFormat* FindDesignFormat(int32_t Id)
{
    for (const auto& f : Registry())
        if (f.Id == Id)
            return &f;
    return nullptr;
}

std::vector<std::string> DesignFormatExtensions(const TDesignFormat& Format)
{
    std::vector<std::string> out;
    size_t start = 0;
    // "<=" lets the last piece after the final ";" be taken. "kfj;;BPT" gives "kfj", an empty
    // piece that is skipped, then "bpt", and the loop stops at start 9. An empty Extensions string
    // yields no entries.
    while (start <= Format.Extensions.size()) {
        size_t end = Format.Extensions.find(';', start);
        if (end == std::string::npos)
            end = Format.Extensions.size();
        if (end > start)
            out.push_back(Lower(Format.Extensions.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

const TDesignFormat* FindDesignFormatByExtension(const std::string& Extension)
{
    // One leading dot is removed. An empty extension matches nothing, because
    // DesignFormatExtensions never yields an empty entry.
    std::string ext = Lower(Extension);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    for (const auto& f : Registry())
        for (const auto& e : DesignFormatExtensions(f))
            if (e == ext)
                return &f;
    return nullptr;
}

const TDesignFormat* FindDesignFormatByContent(platform::TStream& Stream, const std::string& FileName)
{
    // If the start position cannot even be read, no probe runs.
    int64_t start = 0;
    try {
        start = Stream.Position();
    } catch (const std::exception&) {
        return nullptr;
    }
    for (const auto& f : Registry()) {
        if (!f.Try)
            continue;
        bool yes = false;
        try {
            yes = f.Try(Stream, FileName);
        } catch (const std::exception&) {
            yes = false;
        }
        try {
            // Every probe starts from the same position, so the position is restored after each
            // one. If restoring fails, the search stops because the stream state is unknown.
            Stream.SetPosition(start);
        } catch (const std::exception&) {
            return nullptr;
        }
        if (yes)
            return &f;
    }
    return nullptr;
}

namespace {

std::string ExtensionOf(const std::string& FileName)
{
    const auto slash = FileName.find_last_of('/');
    const auto dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" has no extension. "file." gives
    // "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return FileName.substr(dot + 1);
}

} // namespace

bool LoadDesignPicture(const std::string& FileName, QImage& Picture, TDesignPictureParams& Params, bool Preview,
                       std::string& Error)
{
    std::vector<uint8_t> bytes;
    // The file is read whole, so the memory stream s needs bytes to stay alive until Read returns.
    if (!platform::ReadWholeFile(FileName, bytes)) {
        Error = DamagedText(FileName);
        return false;
    }
    platform::TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    const TDesignFormat* f = FindDesignFormatByExtension(ExtensionOf(FileName));
    // Content is probed only when no format claims the extension, so a file with a known extension
    // always goes to that format's reader.
    if (!f)
        f = FindDesignFormatByContent(s, FileName);
    if (!f || !f->Read) {
        Error = DesignText(8);
        return false;
    }
    // No progress callback is passed.
    return f->Read(s, Picture, Params, nullptr, Preview, Error);
}

bool SaveDesignPicture(const std::string& FileName, const QImage& Picture, const TDesignPictureParams& Params,
                       std::string& Error)
{
    const TDesignFormat* f = FindDesignFormatByExtension(ExtensionOf(FileName));
    if (!f) {
        Error = DesignText(8);
        return false;
    }
    if (!f->Write) {
        Error = DesignText(5);
        return false;
    }
    try {
        platform::TAtomicFileStream out(FileName);
        // Returning here skips Commit, so the atomic stream is destroyed uncommitted and the
        // target is left untouched.
        if (!f->Write(out, Picture, Params, nullptr, Error))
            return false;
        out.Commit();
    } catch (const std::exception& e) {
        Error = CannotWriteText(e.what());
        return false;
    }
    return true;
}

// ---- texts ----------------------------------------------------------------------------

std::string DesignText(int Id) { return resources::MessageText("DesignFiles", "IDS_" + std::to_string(Id)); }

std::string NotThisFormatText(const std::string& Word) { return WithArg(DesignText(1), Word); }

std::string DamagedText(const std::string& What) { return WithArg(DesignText(2), What); }

std::string CannotWriteText(const std::string& What) { return WithArg(DesignText(7), What); }

// ---- checks and embedded bitmaps -------------------------------------------------------------

void CheckDesignPictureSize(int64_t Width, int64_t Height, const char* What)
{
    // The sides are checked first so that the product fits in int64: each side is at most 2^28, so
    // the product is at most 2^56.
    if (Width <= 0 || Height <= 0 || Width > MaxDesignPicturePixels || Height > MaxDesignPicturePixels ||
        Width * Height > MaxDesignPicturePixels)
        throw EDesignFileError(WithArg(DesignText(3), std::string(What) + ": " + std::to_string(Width) + " x " +
                                                          std::to_string(Height)));
}

TDesignHeader ReadDesignHeaderOrRefuse(platform::TStream& Stream, const char* Word)
{
    RequireBytes(Stream, DesignHeaderSize, "header");
    TDesignHeader h;
    if (!ReadDesignHeader(Stream, Word, h))
        throw EDesignFileError(NotThisFormatText(Word));
    return h;
}

void RequireBytes(platform::TStream& Stream, int64_t Count, const char* What)
{
    // A negative count is refused as well.
    if (Count < 0 || Stream.Remaining() < Count)
        throw EDesignFileError(DamagedText(What));
}

namespace {

// The BMP file header's size field, checked against the bytes that remain.
uint32_t BmpFileSize(platform::TStream& Stream, const char* What)
{
    // 14 bytes is the BMP file header. Only its first six bytes (signature and size) are read, and
    // the position is restored so the caller gets the BMP whole.
    RequireBytes(Stream, 14, What);
    uint8_t h[6];
    const int64_t at = Stream.Position();
    Stream.ReadBuffer(h, 6);
    Stream.SetPosition(at);
    const uint32_t size = uint32_t(h[2]) | (uint32_t(h[3]) << 8) | (uint32_t(h[4]) << 16) | (uint32_t(h[5]) << 24);
    // 26 is the 14-byte file header plus the smallest (12-byte) info header.
    if (h[0] != 'B' || h[1] != 'M' || size < 14 + 12)
        throw EDesignFileError(DamagedText(What));
    RequireBytes(Stream, size, What);
    return size;
}

} // namespace

void SkipBmpFile(platform::TStream& Stream, const char* What)
{
    const uint32_t size = BmpFileSize(Stream, What);
    // The position is still at the start of the BMP, so this skips exactly the claimed size.
    Stream.Seek(size, platform::TSeekOrigin::soCurrent);
}

QImage ReadBmpFile(platform::TStream& Stream, bool To24, const char* What)
{
    const uint32_t size = BmpFileSize(Stream, What);
    const int64_t end = Stream.Position() + size;
    imaging::TDibImage dib;
    if (!dib.LoadFromStream(Stream))
        throw EDesignFileError(DamagedText(What));
    CheckDesignPictureSize(dib.GetWidth(), dib.GetHeight(), What);
    QImage img;
    if (!dib.CopyToBitmap(img) || img.isNull())
        throw EDesignFileError(DamagedText(What));
    // The fourth byte of a 32-bit BMP is no alpha.
    if (img.format() == QImage::Format_ARGB32)
        (void)img.reinterpretAsFormat(QImage::Format_RGB32);
    if (To24 && img.format() != QImage::Format_RGB888)
        img = img.convertToFormat(QImage::Format_RGB888);
    Stream.SetPosition(end);
    return img;
}

bool IsEightBitPicture(const QImage& Picture)
{
    return Picture.format() == QImage::Format_Indexed8 || Picture.format() == QImage::Format_Grayscale8;
}

void WriteBmpFile(platform::TStream& Stream, const QImage& Picture, bool Indexed)
{
    const bool eight = Indexed && IsEightBitPicture(Picture);
    const int32_t w = Picture.width(), h = Picture.height();
    const uint32_t bits = eight ? 8 : 24;
    // Rows are padded to 4 bytes: a width of 5 at 24 bits gives (120+31)/32 = 4 words, 16 bytes,
    // of which 15 hold pixels.
    const uint32_t rowSize = ((uint32_t(w) * bits + 31) / 32) * 4;
    const uint32_t paletteBytes = eight ? 256 * 4 : 0;
    const uint64_t imageSize = uint64_t(rowSize) * uint64_t(h);
    // The pixels start at 54 for 24-bit and at 1078 for 8-bit (256 palette entries of 4 bytes).
    const uint64_t offBits = 14 + 40 + paletteBytes;
    if (imageSize + offBits > imaging::MaxDibFileSize)
        throw EDesignFileError(WithArg(DesignText(3), "BMP"));
    uint8_t head[54] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            head[at + k] = uint8_t(v >> (8 * k));
    };
    head[0] = 'B';
    head[1] = 'M';
    put32(2, uint32_t(offBits + imageSize));
    put32(10, uint32_t(offBits));
    put32(14, 40);
    put32(18, uint32_t(w));
    // A positive height means rows are stored bottom-up, so the loop at 439 writes the last scan
    // line first.
    put32(22, uint32_t(h));
    head[26] = 1;
    head[28] = uint8_t(bits);
    put32(34, uint32_t(imageSize));
    put32(38, 3780); // 96 dpi
    put32(42, 3780);
    put32(46, eight ? 256 : 0);
    Stream.WriteBuffer(head, 54);
    QImage src = Picture;
    if (eight) {
        uint8_t pal[256 * 4] = {};
        // A grey picture, or an indexed picture with a short colour table, gets a grey ramp for
        // the missing entries. The fourth palette byte stays zero.
        const QList<QRgb> table = Picture.format() == QImage::Format_Indexed8 ? Picture.colorTable() : QList<QRgb>();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < table.size() ? table[i] : qRgb(i, i, i);
            pal[i * 4] = uint8_t(qBlue(c));
            pal[i * 4 + 1] = uint8_t(qGreen(c));
            pal[i * 4 + 2] = uint8_t(qRed(c));
        }
        Stream.WriteBuffer(pal, sizeof pal);
    } else if (src.format() != QImage::Format_BGR888) {
        src = Picture.convertToFormat(QImage::Format_BGR888);
    }
    // The row buffer is zeroed once, so the padding bytes are always zero; only the pixel bytes
    // are copied over it.
    std::vector<uint8_t> row(rowSize, 0);
    const size_t used = eight ? size_t(w) : size_t(w) * 3;
    for (int32_t y = h - 1; y >= 0; --y) {
        std::memcpy(row.data(), src.constScanLine(y), used);
        Stream.WriteBuffer(row.data(), rowSize);
    }
}

// EDesignFileError is caught before std::exception, which it derives from, so its own message is
// kept and not wrapped in the damaged text.
bool GuardedRead(const std::function<void()>& Body, std::string& Error)
{
    try {
        Body();
        return true;
    } catch (const EDesignFileError& e) {
        Error = e.what();
    } catch (const platform::EReadError&) {
        Error = DamagedText("end of file");
    } catch (const std::bad_alloc&) {
        Error = WithArg(DesignText(3), "memory");
    } catch (const std::exception& e) {
        Error = DamagedText(e.what());
    }
    return false;
}

} // namespace data

// ---- zlib streams ----------------------------------------------------------------------------

namespace data {

struct TDeflateWriter::TState {
    z_stream z{};
    uint8_t out[1 << 16];
};

// The destructor does not run when a constructor throws, so the state is freed here before
// raising.
TDeflateWriter::TDeflateWriter(platform::TStream& Out, int Level) : out_(Out), z_(new TState)
{
    if (deflateInit(&z_->z, Level) != Z_OK) {
        delete z_;
        throw std::bad_alloc();
    }
}

TDeflateWriter::~TDeflateWriter()
{
    deflateEnd(&z_->z);
    delete z_;
}

// Each round offers the whole 64 KiB buffer. With Z_FINISH it repeats until the stream ends.
// Otherwise it stops once all input is taken and the buffer was not filled; a full buffer may mean
// more output is pending.
void TDeflateWriter::Pump(int Flush)
{
    for (;;) {
        z_->z.next_out = z_->out;
        z_->z.avail_out = sizeof z_->out;
        const int rc = deflate(&z_->z, Flush);
        if (rc == Z_STREAM_ERROR)
            throw platform::EWriteError();
        const size_t have = sizeof z_->out - z_->z.avail_out;
        if (have)
            out_.WriteBuffer(z_->out, int64_t(have));
        if (Flush == Z_FINISH ? rc == Z_STREAM_END : (z_->z.avail_in == 0 && z_->z.avail_out != 0))
            return;
    }
}

void TDeflateWriter::Write(const void* Data, size_t Count)
{
    const uint8_t* p = static_cast<const uint8_t*>(Data);
    while (Count > 0) {
        // avail_in is a uInt, so larger writes are fed in chunks of 2^30 bytes.
        const uInt n = uInt(std::min<size_t>(Count, 1u << 30));
        z_->z.next_in = const_cast<Bytef*>(p);
        z_->z.avail_in = n;
        Pump(Z_NO_FLUSH);
        p += n;
        Count -= n;
    }
}

// The destructor does not call Finish, so a writer dropped without it leaves an unterminated zlib
// stream in Out.
void TDeflateWriter::Finish()
{
    if (finished_)
        return;
    z_->z.next_in = nullptr;
    z_->z.avail_in = 0;
    Pump(Z_FINISH);
    finished_ = true;
}

struct TInflateReader::TState {
    z_stream z{};
    uint8_t in[1 << 16];
};

TInflateReader::TInflateReader(platform::TStream& In) : in_(In), z_(new TState)
{
    compressed_ = In.Remaining();
    if (inflateInit(&z_->z) != Z_OK) {
        delete z_;
        throw std::bad_alloc();
    }
}

TInflateReader::~TInflateReader()
{
    inflateEnd(&z_->z);
    delete z_;
}

// Input is fetched only when none is buffered. A read of zero bytes means the compressed data
// ended before the zlib stream did.
void TInflateReader::Refill(const char* What)
{
    if (z_->z.avail_in != 0)
        return;
    const int64_t got = in_.Read(z_->in, sizeof z_->in);
    if (got <= 0)
        throw EDesignFileError(DamagedText(What));
    z_->z.next_in = z_->in;
    z_->z.avail_in = uInt(got);
}

void TInflateReader::Read(void* Data, size_t Count, const char* What)
{
    // next_out is set once; inflate advances it, so later rounds continue where the last one
    // stopped.
    z_->z.next_out = static_cast<Bytef*>(Data);
    while (Count > 0) {
        if (ended_)
            throw EDesignFileError(DamagedText(What));
        Refill(What);
        const uInt n = uInt(std::min<size_t>(Count, 1u << 30));
        z_->z.avail_out = n;
        const int rc = inflate(&z_->z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw EDesignFileError(DamagedText(What));
        const size_t done = n - z_->z.avail_out;
        Count -= done;
        if (rc == Z_STREAM_END)
            ended_ = true;
        // Z_BUF_ERROR with no output while input remains means no progress is possible. With no
        // input left, the next round refills instead.
        if (rc == Z_BUF_ERROR && done == 0 && z_->z.avail_in != 0)
            throw EDesignFileError(DamagedText(What));
    }
}

// Inflates into one spare byte. The stream ending with that byte unused is the only success. A
// produced byte means data beyond what was asked for, and trailer bytes that run out make Refill
// raise.
void TInflateReader::ExpectEnd(const char* What)
{
    uint8_t extra;
    while (!ended_) {
        Refill(What);
        z_->z.next_out = &extra;
        z_->z.avail_out = 1;
        const int rc = inflate(&z_->z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END && z_->z.avail_out == 1)
            ended_ = true;
        else if ((rc != Z_OK && rc != Z_BUF_ERROR) || z_->z.avail_out == 0 ||
                 (rc == Z_BUF_ERROR && z_->z.avail_in != 0))
            throw EDesignFileError(DamagedText(What));
    }
}

} // namespace data
