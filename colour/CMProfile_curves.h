#pragma once
// The two concrete spectral curves: 32-bit float values, or one byte per value
// (0 to 255 for 0 to 1).
//
// Stream format (little-endian, no header): start, end, step, count as 32-bit
// signed integers, then count values (4-byte floats or single bytes). The
// reader refuses a negative count, a count larger than the bytes that remain,
// and a stream that ends early (platform::EReadError); the curve is left as it
// was when it refuses.

#include "colour/CMProfile_types.h"
#include "platform/Stream.h"

#include <cstdint>
#include <vector>

namespace colour {

class TSpectralCurveSingle : public TSpectralCurve {
public:
    TSpectralCurveSingle() = default;

    std::vector<float> values;

    void SetCount(int32_t n) override;
    void SetValue(int32_t i, float v) override;
    float ValueAt(int32_t lambda) const override;
    void Assign(const TSpectralCurve& source) override;
    void SetDefault() override;

    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);
};

class TSpectralCurveByte : public TSpectralCurve {
public:
    TSpectralCurveByte() = default;

    std::vector<uint8_t> values;

    void SetCount(int32_t n) override;
    // Stores the low 8 bits of round(v * 255), the product taken as a float and
    // rounded half to even (no clamping: v is expected within 0 to 1).
    void SetValue(int32_t i, float v) override;
    float ValueAt(int32_t lambda) const override;
    void Assign(const TSpectralCurve& source) override;
    void SetDefault() override;

    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);
};

} // namespace colour
