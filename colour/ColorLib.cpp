/*
 * Implements one library colour: coordinate setters, a deep copy, and its stream record, read by
 * version and written as version 4. The setters and SetColor drop or recheck the curve and stamp
 * CurrentIlluminant and CurrentObserver, so the curve and the stamped conditions stay tied to the
 * values. Loading reads the whole record into locals, reads any curve and replaces the values with
 * the curve's own L*a*b*, then commits every field together.
 */
#include "colour/ColorLib.h"

#include "colour/CMProfile_curves.h"
#include "colour/CMProfile_deltae.h"
#include "colour/CMProfile_colorimetry.h"
#include "platform/Cp1252.h"
#include "platform/Extended.h"
#include "platform/Stream.h"

namespace colour {

using platform::EReadError;
using platform::TStream;

namespace {

// L*a*b* of a curve under the current illuminant and observer.
void CurveLab(const TSpectralCurve& curve, float& L, float& a, float& b)
{
    SpectrumToLab(curve, L, a, b);
}

// A TSpectralCurveSingle is copied as one; any other kind, byte curves included, becomes a
// TSpectralCurveByte holding the converted values.
std::unique_ptr<TSpectralCurve> CopyCurve(const TSpectralCurve& source)
{
    std::unique_ptr<TSpectralCurve> c;
    if (dynamic_cast<const TSpectralCurveSingle*>(&source))
        c = std::make_unique<TSpectralCurveSingle>();
    else
        c = std::make_unique<TSpectralCurveByte>();
    c->Assign(source);
    return c;
}

std::string ReadText(TStream& s)
{
    const int32_t n = s.ReadI32();
    // Both length checks run before the string is allocated, so a bad length cannot allocate more
    // than the stream still holds.
    if (n < 0) throw EReadError("Colour record with a negative text length");
    if (n > s.Remaining()) throw EReadError("Colour record cut short");
    std::string ansi(static_cast<size_t>(n), '\0');
    if (n > 0) s.ReadBuffer(ansi.data(), n);
    return platform::AnsiToUtf8(ansi);
}

void WriteText(TStream& s, const std::string& utf8)
{
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    // The length written is the ANSI byte count after conversion, not the UTF-8 size.
    s.WriteI32(static_cast<int32_t>(ansi.size()));
    if (!ansi.empty()) s.WriteBuffer(ansi.data(), static_cast<int64_t>(ansi.size()));
}

std::string ReadShortName(TStream& s)
{
    uint8_t field[21];
    // The 21-byte field is read whole whatever the length byte says, so the next field starts
    // after it; a length of 5 uses bytes 1 to 5 and ignores the other 15.
    s.ReadBuffer(field, sizeof field);
    if (field[0] > 20) throw EReadError("Colour record with a name longer than 20 characters");
    return platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(field + 1), field[0]));
}

} // namespace

void TColorLib::SetL(long double Value)
{
    L = Value;
    // The curve no longer matches the changed value, so it is dropped.
    Curve.reset();
    Illuminant = CurrentIlluminant;
    Observer = CurrentObserver;
}

void TColorLib::SetA(long double Value)
{
    A = Value;
    Curve.reset();
    Illuminant = CurrentIlluminant;
    Observer = CurrentObserver;
}

void TColorLib::SetB(long double Value)
{
    B = Value;
    Curve.reset();
    Illuminant = CurrentIlluminant;
    Observer = CurrentObserver;
}

void TColorLib::SetColor(const TSpectralCurve* ACurve, const std::string& AName, long double AL,
                         long double AA, long double AB)
{
    L = AL;
    A = AA;
    B = AB;
    Name = AName;
    Curve.reset();
    if (ACurve && ACurve->count > 0) {
        float cl, ca, cb;
        CurveLab(*ACurve, cl, ca, cb);
        const float de = DeltaE2000(cl, ca, cb, static_cast<double>(AL), static_cast<double>(AA),
                                    static_cast<double>(AB), 1, 1, 1);
        if (de < 0.1f) {
            // The kept copy is always single precision, even when the given curve holds bytes.
            auto copy = std::make_unique<TSpectralCurveSingle>();
            copy->Assign(*ACurve);
            Curve = std::move(copy);
        }
    }
    Illuminant = CurrentIlluminant;
    Observer = CurrentObserver;
}

void TColorLib::Assign(const TColorLib& Source)
{
    if (&Source == this) return;
    // The curve is deep-copied, so the two colours never share one.
    Curve = Source.Curve ? CopyCurve(*Source.Curve) : nullptr;
    Name = Source.Name;
    L = Source.L;
    A = Source.A;
    B = Source.B;
    Extra1 = Source.Extra1;
    Extra2 = Source.Extra2;
    Extra3 = Source.Extra3;
    Observer = Source.Observer;
    Illuminant = Source.Illuminant;
}

void TColorLib::LoadFromStream(TStream& Stream, int32_t Version)
{
    // Read into locals and take them only once the whole record has arrived.
    std::string name = Name, e1 = Extra1, e2 = Extra2, e3 = Extra3;
    long double l = L, a = A, b = B;
    std::unique_ptr<TSpectralCurve> curve;
    // Defaults for records before version 4, which carry no illuminant or observer.
    uint8_t illuminant = 2;
    int32_t observer = 2;

    if (Version == 1) {
        name = ReadShortName(Stream);
        // Version 1 stores whole numbers; the Int32 values widen to long double.
        l = Stream.ReadI32();
        a = Stream.ReadI32();
        b = Stream.ReadI32();
    } else if (Version == 2 || Version == 3) {
        name = Version == 2 ? ReadShortName(Stream) : ReadText(Stream);
        l = platform::ReadExtended(Stream);
        a = platform::ReadExtended(Stream);
        b = platform::ReadExtended(Stream);
    } else if (Version >= 4) {
        name = ReadText(Stream);
        e1 = ReadText(Stream);
        e2 = ReadText(Stream);
        e3 = ReadText(Stream);
        l = platform::ReadExtended(Stream);
        a = platform::ReadExtended(Stream);
        b = platform::ReadExtended(Stream);
        // Flag byte: a curve follows when it is non-zero; the kind byte after it picks byte values
        // when non-zero and single precision when zero.
        if (Stream.ReadU8() != 0) {
            if (Stream.ReadU8() != 0) {
                auto c = std::make_unique<TSpectralCurveByte>();
                c->LoadFromStream(Stream);
                curve = std::move(c);
            } else {
                auto c = std::make_unique<TSpectralCurveSingle>();
                c->LoadFromStream(Stream);
                curve = std::move(c);
            }
            // The values are those of the curve under the current selection.
            float cl, ca, cb;
            CurveLab(*curve, cl, ca, cb);
            l = cl;
            a = ca;
            b = cb;
        }
        illuminant = Stream.ReadU8();
        observer = Stream.ReadI32();
    }

    // No member changes above this point, so an EReadError thrown earlier leaves the colour
    // untouched; a version of 0 or below reaches here with no reads.
    Name = std::move(name);
    Extra1 = std::move(e1);
    Extra2 = std::move(e2);
    Extra3 = std::move(e3);
    L = l;
    A = a;
    B = b;
    Curve = std::move(curve);
    Illuminant = illuminant;
    Observer = observer;
}

void TColorLib::SaveToStream(TStream& Stream) const
{
    WriteText(Stream, Name);
    WriteText(Stream, Extra1);
    WriteText(Stream, Extra2);
    WriteText(Stream, Extra3);
    platform::WriteExtended(Stream, L);
    platform::WriteExtended(Stream, A);
    platform::WriteExtended(Stream, B);
    if (Curve) {
        Stream.WriteU8(1);
        // Kind byte 1 for a byte curve and 0 for single precision, the values LoadFromStream tells
        // apart.
        if (auto* byteCurve = dynamic_cast<const TSpectralCurveByte*>(Curve.get())) {
            Stream.WriteU8(1);
            byteCurve->SaveToStream(Stream);
        } else if (auto* single = dynamic_cast<const TSpectralCurveSingle*>(Curve.get())) {
            Stream.WriteU8(0);
            single->SaveToStream(Stream);
        } else {
            // Any other kind is stored with single-precision values.
            TSpectralCurveSingle copy;
            copy.Assign(*Curve);
            Stream.WriteU8(0);
            copy.SaveToStream(Stream);
        }
    } else {
        Stream.WriteU8(0);
    }
    Stream.WriteU8(Illuminant);
    Stream.WriteI32(Observer);
}

} // namespace colour
