/*
 * Reads animated cursor files (a RIFF "ACON" form) and single cursor or icon images from memory,
 * then turns them into the program's animated screen cursors. LoadAnimatedCursor finds a
 * resource's bytes. ReadAnimatedCursor walks its chunks, checks the "anih" header, builds the
 * display steps and decodes each "icon" chunk through ReadCursorImage, which picks one directory
 * image and decodes it as PNG or as an icon bitmap. MakeAnimatedCursor then makes pixmaps and
 * millisecond durations. Each failure throws EAnimatedCursorError; a frame's message is prefixed
 * with its index and a resource's with its name.
 */
#include "imaging/AnimatedCursor.h"

#include "platform/LittleEndian.h"
#include "resources/Resources.h"

#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <string>

namespace imaging {

namespace {

// Each validation failure leaves through this exception; no function here returns a partial
// result.
[[noreturn]] void Fail(const std::string& message) { throw EAnimatedCursorError(message); }

using platform::PeekI32;
using platform::PeekU16;
using platform::PeekU32;

// Reads the most significant byte first, as the PNG header stores its width and height; the Peek
// helpers serve the other fields.
uint32_t BE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Makes a chunk id printable for messages: each byte outside 32..126 becomes '?', so the id
// "ab\0c" reads as "ab?c" in quotes.
std::string Quoted(const uint8_t* id)
{
    std::string s = "\"";
    for (int i = 0; i < 4; ++i)
        s += (id[i] >= 32 && id[i] < 127) ? char(id[i]) : '?';
    return s + "\"";
}

struct TSpan {
    const uint8_t* p = nullptr;
    size_t n = 0;
};

// Walks the chunks of [p, p + n): calls f(id, data span) for each. A chunk
// whose length runs past the end is an error; fewer than 8 bytes left over
// (a stray pad byte) are ignored.
template <class F> void ForEachChunk(const uint8_t* p, size_t n, const char* where, F f)
{
    size_t off = 0;
    // Working with the bytes left (n - off) rather than off + 8 keeps the test free of overflow;
    // off never passes n while the loop runs.
    while (n - off >= 8) {
        const uint8_t* id = p + off;
        const uint32_t len = PeekU32(p + off + 4);
        // The comparison subtracts from the remainder, so a huge len cannot wrap around and slip
        // through.
        if (len > n - off - 8)
            Fail("the chunk " + Quoted(id) + " " + where + " is longer than the file holds (" +
                 std::to_string(len) + " bytes, " + std::to_string(n - off - 8) + " left)");
        f(id, TSpan{p + off + 8, len});
        // Odd lengths are followed by one pad byte: a 5-byte chunk advances off by 8 + 5 + 1 = 14.
        off += 8 + size_t(len) + (len & 1);
        // A pad byte missing at the very end stops the walk instead of being an error.
        if (off > n)
            break;
    }
}

QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull())
        Fail("out of memory for a " + std::to_string(w) + " x " + std::to_string(h) + " image");
    return img;
}

// The IHDR id sits at offset 12, after the 8-byte signature and the chunk's 4-byte length; width
// and height follow at 16 and 20.
QImage DecodePng(const uint8_t* p, size_t n)
{
    if (n < 24 || !Is(p + 12, "IHDR"))
        Fail("the PNG image has no header");
    const uint32_t w = BE32(p + 16), h = BE32(p + 20);
    if (w < 1 || h < 1 || w > uint32_t(kMaxCursorSide) || h > uint32_t(kMaxCursorSide))
        Fail("the PNG image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels (at most " +
             std::to_string(kMaxCursorSide) + " a side)");
    QImage img;
    // loadFromData takes an int length, so the size passed is capped at 2^30 bytes.
    if (!img.loadFromData(p, int(std::min<size_t>(n, size_t(1) << 30)), "PNG") || img.isNull())
        Fail("the PNG image cannot be decoded");
    // The decoded size must equal the header's, which was already checked against kMaxCursorSide.
    if (uint32_t(img.width()) != w || uint32_t(img.height()) != h)
        Fail("the PNG image does not match its header");
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        Fail("the PNG image cannot be converted");
    return img;
}

// A device-independent bitmap as icons store it: the info header with twice
// the height, the colour table, the colour (XOR) rows, then the 1-bit
// transparency (AND) rows; both bottom-up.
QImage DecodeDib(const uint8_t* p, size_t n)
{
    // The stored height covers both the colour and the mask rows, so h is half of it; an odd
    // stored height loses its last row.
    if (n < 40)
        Fail("the bitmap header is truncated");
    const uint32_t headerSize = PeekU32(p);
    if (headerSize < 40 || headerSize > n)
        Fail("the bitmap header size " + std::to_string(headerSize) + " is not valid");
    const int32_t width = PeekI32(p + 4), height2 = PeekI32(p + 8);
    const uint16_t bpp = PeekU16(p + 14);
    const uint32_t compression = PeekU32(p + 16), clrUsed = PeekU32(p + 32);
    if (width < 1 || width > kMaxCursorSide || height2 < 2 || height2 / 2 > kMaxCursorSide)
        Fail("the bitmap is " + std::to_string(width) + " x " + std::to_string(height2) +
             " (doubled height) pixels; at most " + std::to_string(kMaxCursorSide) + " a side");
    const int w = width, h = height2 / 2;
    if (compression != 0)
        Fail("compressed bitmaps (method " + std::to_string(compression) + ") are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        Fail(std::to_string(bpp) + " bits per pixel are not supported");

    // Colour table: only paletted images use it; others may carry one for
    // palette devices, which is skipped.
    size_t entries = clrUsed;
    if (bpp <= 8) {
        // A count of 0 means the full table, e.g. 16 entries at 4 bits per pixel.
        if (entries == 0)
            entries = size_t(1) << bpp;
        if (entries > (size_t(1) << bpp))
            Fail("the colour table has " + std::to_string(clrUsed) + " entries for " + std::to_string(bpp) +
                 " bits per pixel");
    } else if (entries > 256) {
        Fail("the colour table has " + std::to_string(clrUsed) + " entries");
    }
    const size_t tableAt = headerSize;
    // tableAt is at most n because headerSize was checked against n, so this subtraction cannot
    // wrap.
    if (entries * 4 > n - tableAt)
        Fail("the colour table is truncated");
    const size_t xorAt = tableAt + entries * 4;
    // Rows are padded to whole 32-bit words: 33 pixels at 4 bits need 132 bits, so 5 words, 20
    // bytes; the 1-bit mask of the same width takes 2 words, 8 bytes.
    const size_t xorStride = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t andStride = ((size_t(w) + 31) / 32) * 4;
    const size_t xorBytes = xorStride * size_t(h), andBytes = andStride * size_t(h);
    if (xorBytes > n - xorAt)
        Fail("the pixel rows are truncated");
    const size_t andAt = xorAt + xorBytes;
    // A missing mask is only an error when the alpha channel cannot stand in for it (checked
    // below).
    const bool haveMask = andBytes <= n - andAt;

    bool useAlpha = false;
    // A 32-bit image uses its alpha bytes only when at least one is non-zero; all-zero alpha means
    // the mask decides transparency.
    if (bpp == 32) {
        for (size_t y = 0; y < size_t(h) && !useAlpha; ++y)
            for (size_t x = 0; x < size_t(w); ++x)
                if (p[xorAt + y * xorStride + x * 4 + 3] != 0) {
                    useAlpha = true;
                    break;
                }
    }
    if (!useAlpha && !haveMask)
        Fail("the transparency mask is truncated");

    QImage img = NewImage(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up: picture row 0 comes from stored row h - 1.
        const uint8_t* src = p + xorAt + size_t(h - 1 - y) * xorStride;
        const uint8_t* mask = haveMask ? p + andAt + size_t(h - 1 - y) * andStride : nullptr;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 255;
            if (bpp <= 8) {
                const size_t bit = size_t(x) * bpp;
                // Pixels are packed from the high bits down: at 4 bits, x = 3 gives bit 12, byte
                // 1, shift 8 - 4 - 4 = 0, so the low nibble. An index past the table leaves the
                // pixel black.
                const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < entries) {
                    const uint8_t* e = p + tableAt + index * 4;
                    b = e[0];
                    g = e[1];
                    r = e[2];
                }
            } else {
                // Direct colour is stored blue, green, red, then alpha at 32 bits.
                const uint8_t* s = src + size_t(x) * (bpp / 8);
                b = s[0];
                g = s[1];
                r = s[2];
                if (useAlpha)
                    a = s[3];
            }
            // A set mask bit over a black pixel is transparent; over a colour
            // it would invert the screen, which a picture cannot hold: it is
            // shown transparent too.
            if (!useAlpha && (mask[x / 8] & (0x80 >> (x % 8))))
                r = g = b = a = 0;
            dst[x] = qRgba(int(r), int(g), int(b), int(a));
        }
    }
    return img;
}

} // namespace

TAniFrame ReadCursorImage(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 6)
        Fail("the cursor image is too short");
    // Type 1 is an icon file and type 2 a cursor file; the directory of 16-byte entries follows
    // the 6-byte header.
    const uint16_t reserved = PeekU16(p), type = PeekU16(p + 2), count = PeekU16(p + 4);
    if (reserved != 0 || (type != 1 && type != 2))
        Fail("the frame is not a cursor or icon file");
    if (count == 0)
        Fail("the cursor file holds no image");
    if (size_t(count) * 16 > size - 6)
        Fail("the cursor directory is truncated");

    // The image nearest the default cursor size: 32 x 32 when there is one,
    // else the largest.
    int best = -1, bestArea = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = p + 6 + 16 * i;
        // A size byte of 0 stands for 256 pixels.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        if (w == 32 && h == 32) {
            best = i;
            break;
        }
        // On equal areas the first entry wins; since every area is at least 1, best is always set
        // once count is at least 1.
        if (w * h > bestArea) {
            best = i;
            bestArea = w * h;
        }
    }
    const uint8_t* e = p + 6 + 16 * best;
    const uint32_t bytes = PeekU32(e + 8), offset = PeekU32(e + 12);
    // offset is checked before it is subtracted from size, so neither test can wrap.
    if (offset > size || bytes > size - offset || bytes == 0)
        Fail("the cursor image lies outside its file");
    const uint8_t* img = p + offset;

    TAniFrame frame;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Data starting with the PNG signature goes to the PNG decoder, anything else is read as an
    // icon bitmap.
    if (bytes >= 8 && std::memcmp(img, kPng, 8) == 0)
        frame.Image = DecodePng(img, bytes);
    else
        frame.Image = DecodeDib(img, bytes);
    const int w = frame.Image.width(), h = frame.Image.height();
    // Only cursor files carry a hot spot (entry bytes 4 and 6), clamped into the image; an icon's
    // is its centre, (16, 16) for 32 x 32.
    if (type == 2)
        frame.HotSpot = QPoint(std::min<int>(PeekU16(e + 4), w - 1), std::min<int>(PeekU16(e + 6), h - 1));
    else
        frame.HotSpot = QPoint(w / 2, h / 2);
    return frame;
}

TAniCursor ReadAnimatedCursor(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 12 || !Is(p, "RIFF") || !Is(p + 8, "ACON"))
        Fail("not an animated cursor file (no RIFF \"ACON\" header)");
    // The RIFF size counts from byte 8 and includes the 4-byte "ACON" form type, hence the chunks
    // span riffSize - 4 bytes from offset 12; bytes after the RIFF chunk are ignored.
    const uint32_t riffSize = PeekU32(p + 4);
    if (riffSize < 4 || riffSize > size - 8)
        Fail("the file is truncated (its RIFF chunk claims " + std::to_string(riffSize) + " bytes, " +
             std::to_string(size - 8) + " are there)");

    TSpan anih, rate, seq, fram;
    bool haveAnih = false, haveRate = false, haveSeq = false, haveFram = false;
    ForEachChunk(p + 12, riffSize - 4, "of the file", [&](const uint8_t* id, TSpan s) {
        // Each of the four chunks may appear once; a second copy is an error rather than
        // overriding the first.
        auto once = [&](bool& seen, TSpan& where) {
            if (seen)
                Fail("the file holds more than one " + Quoted(id) + " chunk");
            seen = true;
            where = s;
        };
        if (Is(id, "anih"))
            once(haveAnih, anih);
        else if (Is(id, "rate"))
            once(haveRate, rate);
        else if (Is(id, "seq "))
            once(haveSeq, seq);
        else if (Is(id, "LIST") && s.n >= 4 && Is(s.p, "fram"))
            once(haveFram, fram);
        // Anything else ("LIST" "INFO": title and author) is of no use here.
    });

    if (!haveAnih)
        Fail("the \"anih\" header is missing");
    if (anih.n < 36)
        Fail("the \"anih\" header is too short (" + std::to_string(anih.n) + " bytes)");
    // Frame count, step count, default rate and flags lie at offsets 4, 8, 28 and 32 of the
    // header; flag bit 1 must be set, and bit 2 marks a "seq " chunk.
    const uint32_t frameCount = PeekU32(anih.p + 4), stepCount = PeekU32(anih.p + 8);
    const uint32_t dispRate = PeekU32(anih.p + 28), flags = PeekU32(anih.p + 32);
    if ((flags & 1) == 0)
        Fail("frames stored as raw bitmaps are not supported");
    if (frameCount == 0)
        Fail("the file announces no frames");
    if (frameCount > uint32_t(kMaxAniFrames))
        Fail("the file announces " + std::to_string(frameCount) + " frames (at most " +
             std::to_string(kMaxAniFrames) + ")");
    if (!haveFram)
        Fail("the frame list is missing");

    std::vector<TSpan> icons;
    // fram holds at least the 4-byte "fram" type, checked when it was found; only "icon" chunks
    // count, and any beyond frameCount are dropped.
    ForEachChunk(fram.p + 4, fram.n - 4, "in the frame list", [&](const uint8_t* id, TSpan s) {
        if (Is(id, "icon") && icons.size() < frameCount)
            icons.push_back(s);
    });
    if (icons.size() < frameCount)
        Fail("the frame list holds " + std::to_string(icons.size()) + " frames, the header announces " +
             std::to_string(frameCount));

    // The order of display: the sequence when the header says there is one,
    // else every frame once.
    TAniCursor ani;
    ani.DefaultJiffies = dispRate;
    const bool sequenced = (flags & 2) != 0;
    const uint32_t steps = sequenced ? stepCount : frameCount;
    if (sequenced) {
        if (steps == 0)
            Fail("the sequence has no steps");
        if (steps > uint32_t(kMaxAniSteps))
            Fail("the sequence has " + std::to_string(steps) + " steps (at most " +
                 std::to_string(kMaxAniSteps) + ")");
        if (!haveSeq)
            Fail("the \"seq \" chunk is missing");
        if (seq.n / 4 < steps)
            Fail("the \"seq \" chunk is shorter than its " + std::to_string(steps) + " steps");
    }
    // "rate" holds one duration per step, so it is checked against steps, not against the frame
    // count.
    if (haveRate && rate.n / 4 < steps)
        Fail("the \"rate\" chunk is shorter than its " + std::to_string(steps) + " steps");
    ani.Steps.reserve(steps);
    for (uint32_t i = 0; i < steps; ++i) {
        // Without a sequence, step i shows frame i.
        const uint32_t frame = sequenced ? PeekU32(seq.p + 4 * i) : i;
        if (frame >= frameCount)
            Fail("step " + std::to_string(i) + " shows frame " + std::to_string(frame) + " of " +
                 std::to_string(frameCount));
        ani.Steps.push_back(TAniStep{int(frame), haveRate ? PeekU32(rate.p + 4 * i) : dispRate});
    }

    ani.Frames.reserve(frameCount);
    for (uint32_t i = 0; i < frameCount; ++i) {
        // Frame errors are rethrown with the frame's index so the message says which one failed.
        try {
            ani.Frames.push_back(ReadCursorImage(icons[i].p, icons[i].n));
        } catch (const EAnimatedCursorError& e) {
            Fail("frame " + std::to_string(i) + ": " + e.what());
        }
    }
    return ani;
}

int JiffiesToMilliseconds(uint32_t jiffies)
{
    // A jiffy is 1/60 second; the value is kept between 1 and 36000 (ten minutes), so 0 becomes 17
    // ms and the product stays within 32 bits.
    const uint32_t j = std::clamp<uint32_t>(jiffies, 1, 60 * 60 * 10);
    // Adding 30 rounds to the nearest millisecond: 10 jiffies give (10000 + 30) / 60 = 167.
    return int((j * 1000 + 30) / 60);
}

std::shared_ptr<const resources::TAnimatedCursor> MakeAnimatedCursor(const TAniCursor& ani)
{
    auto cursor = std::make_shared<resources::TAnimatedCursor>();
    cursor->Frames.reserve(ani.Frames.size());
    for (const auto& f : ani.Frames)
        cursor->Frames.emplace_back(QPixmap::fromImage(f.Image), f.HotSpot.x(), f.HotSpot.y());
    cursor->Steps.reserve(ani.Steps.size());
    for (const auto& s : ani.Steps)
        cursor->Steps.push_back({s.Frame, JiffiesToMilliseconds(s.Jiffies)});
    return cursor;
}

std::shared_ptr<const resources::TAnimatedCursor> LoadAnimatedCursor(std::string_view Name)
{
    std::string_view bytes;
    // Animated cursors are looked up among the resources of type "ANICURSOR".
    if (!resources::FindResource("ANICURSOR", Name, bytes))
        Fail("The animated cursor \"" + std::string(Name) + "\" is not among the program's resources");
    try {
        return MakeAnimatedCursor(ReadAnimatedCursor(bytes.data(), bytes.size()));
    } catch (const EAnimatedCursorError& e) {
        Fail("The animated cursor \"" + std::string(Name) + "\" cannot be read: " + e.what());
    }
}

void InstallAnimatedCursors()
{
    static const struct {
        int Id;
        const char* Name;
    } kTable[] = {{901, "MACOSXBUSY"}, {-11, "BGBUSY"},       {902, "WORKINBG"},
                  {903, "BUSY"},       {904, "BUSYSWIRL"},    {905, "SWIRL"},
                  {906, "WORKINBGAQUA"}, {907, "MACNEW"},     {908, "MACBUSYNEW"}};
    // A cursor that fails to load throws and leaves the later entries of the table uninstalled.
    for (const auto& c : kTable)
        resources::SetAnimatedScreenCursor(c.Id, LoadAnimatedCursor(c.Name));
    // The database wait shows the very same cursor as 906.
    resources::SetAnimatedScreenCursor(-17, resources::AnimatedScreenCursor(906));
}

} // namespace imaging
