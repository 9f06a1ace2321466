#pragma once
// One named colour of a colour library: CIELAB values, optionally the
// reflectance curve they were measured from, the illuminant and observer under
// which they hold, a name and three further texts; and its stream record.
//
// Record versions (little-endian; Extended = 10-byte x87 format; text = Int32
// length and that many ANSI bytes; short name = length byte 0..20 and 20 bytes):
//   1: short name, L* a* b* as Int32        2: short name, L* a* b* Extended
//   3: text name, L* a* b* Extended
//   4 and later: name, three further texts, L* a* b* Extended, curve flag byte,
//      with a curve its kind byte (non-zero = byte values) and the curve's own
//      stream form, then the illuminant byte and the observer Int32.
//   0 and below carry nothing.

#include "colour/CMProfile_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform { class TStream; }

namespace colour {

class TColorLib {
public:
    long double L = 0;
    long double A = 0;
    long double B = 0;
    // Reflectance curve (a TSpectralCurveSingle or a TSpectralCurveByte), or none.
    std::unique_ptr<TSpectralCurve> Curve;
    uint8_t Illuminant = 0;  // illuminant index (2 = D65)
    int32_t Observer = 0;    // 2 or 10 degrees
    std::string Name;        // UTF-8 here, ANSI in the record
    std::string Extra1, Extra2, Extra3;

    TColorLib() = default;
    virtual ~TColorLib() = default;
    TColorLib(const TColorLib&) = delete;
    TColorLib& operator=(const TColorLib&) = delete;

    // Set one coordinate: drops the curve and stamps the current illuminant and
    // observer.
    void SetL(long double Value);
    void SetA(long double Value);
    void SetB(long double Value);

    // Stores the values and the name; keeps a single-precision copy of the
    // curve only when the curve has samples and its own L*a*b* under the
    // current illuminant and observer lie within CIEDE2000 0.1 of the values.
    // The given curve stays the caller's.
    void SetColor(const TSpectralCurve* ACurve, const std::string& AName, long double AL,
                  long double AA, long double AB);

    // Full copy: curve of the same kind, texts, values, illuminant, observer.
    void Assign(const TColorLib& Source);

    // Reads one record of the given version; fields the version does not carry
    // keep their values, the curve is dropped and the illuminant and observer
    // become 2 unless the record gives them. A record cut short, a text length
    // that is negative or larger than the stream holds, a short name longer
    // than 20 or a malformed curve raise platform::EReadError, and the colour
    // stays as it was.
    virtual void LoadFromStream(platform::TStream& Stream, int32_t Version);
    // Writes one record of version 4.
    virtual void SaveToStream(platform::TStream& Stream) const;
};

// A colour library: the list owns its colours.
using TColorLibList = std::vector<std::unique_ptr<TColorLib>>;

// Most colours a library file may hold: far above any real colour library, and
// a bound on what a crafted file can make the reader allocate.
constexpr int32_t MaxColorLibColors = 200000;

} // namespace colour
