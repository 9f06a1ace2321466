/*
 * Stores spectral curves either as floats or as bytes scaled by 255, with shared templates for
 * lookup, resizing and stream I/O. Each class method passes its own value vector plus a converter
 * to those templates. ValueAt returns the stored value on grid points and clamps outside
 * start..end. Between grid points it interpolates across the values, treated as evenly spread over
 * the range. A curve is stored as Int32 start, end, step and count, followed by the values as raw
 * bytes or F32. Assign converts between the two kinds.
 */
#include "colour/CMProfile_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace colour {

namespace {

// For example, 255 gives 1.0 and 128 gives about 0.502.
inline float ByteToUnit(uint8_t b) { return static_cast<float>(static_cast<long double>(b) / 255.0L); }
// The identity, so float curves can share ValueAtImpl with byte curves.
inline float SingleToUnit(float v) { return v; }

// The low 8 bits of the value rounded half to even. llrint is defined for any
// input (an unrepresentable value gives an unspecified result, never a trap).
inline uint8_t LowByteOfRound(long double x) { return static_cast<uint8_t>(std::llrint(x) & 0xFF); }

// Number of values ValueAt may read: the count, never more than the array.
template <typename V> int64_t Usable(const TSpectralCurve& c, const std::vector<V>& values)
{
    // For example, a count of 40 with 36 stored values gives 36, and a negative count gives 0.
    return std::min<int64_t>(std::max<int32_t>(c.count, 0), static_cast<int64_t>(values.size()));
}

// The shared four cases of ValueAt. Interp receives the lower index and the
// fraction f and returns the interpolated value.
template <typename V, typename Conv, typename Interp>
float ValueAtImpl(const TSpectralCurve& c, const std::vector<V>& values, int32_t lambda, Conv conv, Interp interp)
{
    const int64_t n = Usable(c, values);
    if (n <= 0)
        return 0.0f;
    // Wavelengths outside the range clamp to the first or last usable value.
    if (lambda < c.start)
        return conv(values[0]);
    if (lambda > c.end)
        return conv(values[n - 1]);
    const int64_t d = static_cast<int64_t>(lambda) - c.start; // 0 <= d <= end - start
    // A wavelength on the grid reads its value directly: start 380, step 10 and lambda 400 give
    // index 2.
    if (c.step != 0 && d % c.step == 0) {
        const int64_t idx = d / c.step;
        if (idx >= 0 && idx < n)
            return conv(values[idx]);
    }
    // Off-grid positions are spread across n - 1 intervals over the span, not by step. For
    // example, 380..730 with n = 36 and lambda 405 gives t = 25/350, p = 2.5, i = 2 and f = 0.5.
    const int64_t span = static_cast<int64_t>(c.end) - c.start;
    // When start equals end there is no span to divide by, so the first value is returned.
    if (span <= 0)
        return conv(values[0]);
    const float t = static_cast<float>(static_cast<long double>(d) / static_cast<long double>(span));
    const float p = static_cast<float>(static_cast<long double>(n - 1) * t);
    const int64_t i = static_cast<int64_t>(p); // 0 <= p <= n - 1
    // At p = n - 1 there is no next value to interpolate toward, so the last value is returned
    // directly.
    if (i >= n - 1)
        return conv(values[n - 1]);
    const float f = static_cast<float>(p - static_cast<float>(i));
    return interp(i, f);
}

template <typename V> void ResizeValues(TSpectralCurve& c, std::vector<V>& values, int32_t n)
{
    if (n < 0)
        n = 0;
    // New entries are 0, and existing entries below n keep their values.
    values.resize(static_cast<size_t>(n), V(0));
    c.count = n;
}

template <typename V> void SaveCurve(const TSpectralCurve& c, const std::vector<V>& values, platform::TStream& s)
{
    // Writes the usable count rather than c.count, so the header matches the number of values that
    // follow.
    const int64_t n = Usable(c, values);
    s.WriteI32(c.start);
    s.WriteI32(c.end);
    s.WriteI32(c.step);
    s.WriteI32(static_cast<int32_t>(n));
    if constexpr (sizeof(V) == 1) {
        s.WriteBuffer(values.data(), n);
    } else {
        for (int64_t i = 0; i < n; ++i)
            s.WriteF32(values[i]);
    }
}

// Reads the whole curve into locals first, so that a refused stream leaves the
// curve unchanged.
template <typename V> void LoadCurve(TSpectralCurve& c, std::vector<V>& values, platform::TStream& s)
{
    const int32_t start = s.ReadI32();
    const int32_t end = s.ReadI32();
    const int32_t step = s.ReadI32();
    const int32_t count = s.ReadI32();
    // A negative or oversized count is refused before allocation; for example, a count of 10^9
    // floats needs 4 GB of data.
    if (count < 0)
        throw platform::EReadError("Spectral curve: negative count");
    const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(V));
    if (bytes > s.Remaining())
        throw platform::EReadError("Spectral curve: count larger than the data");
    std::vector<V> tmp(static_cast<size_t>(count));
    if constexpr (sizeof(V) == 1) {
        s.ReadBuffer(tmp.data(), count);
    } else {
        for (int32_t i = 0; i < count; ++i)
            tmp[i] = s.ReadF32();
    }
    // Fields are assigned only after every read has succeeded.
    c.start = start;
    c.end = end;
    c.step = step;
    c.count = count;
    values = std::move(tmp);
}

} // namespace

// ---------------------------------------------------------------- Single

void TSpectralCurveSingle::SetCount(int32_t n) { ResizeValues(*this, values, n); }

void TSpectralCurveSingle::SetValue(int32_t i, float v)
{
    // An index outside the array is ignored.
    if (i >= 0 && static_cast<size_t>(i) < values.size())
        values[i] = v;
}

float TSpectralCurveSingle::ValueAt(int32_t lambda) const
{
    return ValueAtImpl(*this, values, lambda, SingleToUnit, [this](int64_t i, float f) {
        const long double a = values[i];
        const long double b = values[i + 1];
        return static_cast<float>(a + (b - a) * f);
    });
}

void TSpectralCurveSingle::Assign(const TSpectralCurve& source)
{
    if (&source == this)
        return;
    start = source.start;
    end = source.end;
    step = source.step;
    // SetCount keeps this curve's earlier values, so entries beyond the source's array keep them,
    // or 0 if new. A source of another curve type copies no values at all.
    SetCount(source.count);
    if (auto* s = dynamic_cast<const TSpectralCurveSingle*>(&source)) {
        const size_t n = std::min(values.size(), s->values.size());
        std::copy_n(s->values.begin(), n, values.begin());
    } else if (auto* b = dynamic_cast<const TSpectralCurveByte*>(&source)) {
        const size_t n = std::min(values.size(), b->values.size());
        for (size_t i = 0; i < n; ++i)
            values[i] = ByteToUnit(b->values[i]);
    }
}

void TSpectralCurveSingle::SetDefault()
{
    // 380..730 in steps of 10 is 36 points, each set to a reflectance of 1.
    start = 380;
    end = 730;
    step = 10;
    SetCount(36);
    std::fill(values.begin(), values.end(), 1.0f);
}

void TSpectralCurveSingle::SaveToStream(platform::TStream& stream) const { SaveCurve(*this, values, stream); }
void TSpectralCurveSingle::LoadFromStream(platform::TStream& stream) { LoadCurve(*this, values, stream); }

// ---------------------------------------------------------------- Byte

void TSpectralCurveByte::SetCount(int32_t n) { ResizeValues(*this, values, n); }

void TSpectralCurveByte::SetValue(int32_t i, float v)
{
    if (i >= 0 && static_cast<size_t>(i) < values.size()) {
        // The product is rounded half to even, and values outside 0..1 wrap. For example, 0.5
        // gives 127.5, which stores 128, and 2.0 gives 510, which stores 254.
        const float product = v * 255.0f; // rounded to a float first
        values[i] = LowByteOfRound(product);
    }
}

float TSpectralCurveByte::ValueAt(int32_t lambda) const
{
    return ValueAtImpl(*this, values, lambda, ByteToUnit, [this](int64_t i, float f) {
        const int a = values[i];
        const int diff = static_cast<int>(values[i + 1]) - a;
        // Interpolated in byte units, then scaled to 0..1.
        return static_cast<float>((a + diff * static_cast<long double>(f)) / 255.0L);
    });
}

void TSpectralCurveByte::Assign(const TSpectralCurve& source)
{
    if (&source == this)
        return;
    start = source.start;
    end = source.end;
    step = source.step;
    SetCount(source.count);
    if (auto* s = dynamic_cast<const TSpectralCurveSingle*>(&source)) {
        const size_t n = std::min(values.size(), s->values.size());
        for (size_t i = 0; i < n; ++i)
            values[i] = LowByteOfRound(static_cast<long double>(s->values[i]) * 255.0L);
    } else if (auto* b = dynamic_cast<const TSpectralCurveByte*>(&source)) {
        const size_t n = std::min(values.size(), b->values.size());
        std::copy_n(b->values.begin(), n, values.begin());
    }
}

void TSpectralCurveByte::SetDefault()
{
    start = 380;
    end = 730;
    step = 10;
    SetCount(36);
    // 255 reads back as a reflectance of 1.0.
    std::fill(values.begin(), values.end(), uint8_t(255));
}

void TSpectralCurveByte::SaveToStream(platform::TStream& stream) const { SaveCurve(*this, values, stream); }
void TSpectralCurveByte::LoadFromStream(platform::TStream& stream) { LoadCurve(*this, values, stream); }

} // namespace colour
