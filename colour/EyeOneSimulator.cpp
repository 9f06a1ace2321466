#include "colour/EyeOneSimulator.h"

#include "colour/CMProfile_colorimetry.h"

#include <algorithm>

namespace colour {

namespace {

// Each scripted value is used once; an empty queue gives the default.
int32_t Next(std::deque<int32_t>& script, int32_t otherwise)
{
    if (script.empty())
        return otherwise;
    const int32_t v = script.front();
    script.pop_front();
    return v;
}

} // namespace

TSimulatedEyeOne::TSimulatedEyeOne()
{
    Spectrum.SetDefault();
    // Whatever range SetDefault sets up, every value becomes 0.5.
    std::fill(Spectrum.values.begin(), Spectrum.values.end(), 0.5f);
}

int32_t TSimulatedEyeOne::IsConnected() { return Attached ? 0 : 1; }

int32_t TSimulatedEyeOne::KeyPressed() { return Next(KeyPresses, EyeOneNoKeyPressed); }

// A detached device fails with 1 and leaves CalibrateResults untouched.
int32_t TSimulatedEyeOne::Calibrate() { return Attached ? Next(CalibrateResults, 0) : 1; }

int32_t TSimulatedEyeOne::TriggerMeasurement()
{
    // Any failing trigger clears sampled_, so it also discards the previous sample. Triggers
    // counts only results of 0.
    const int32_t r = Attached ? Next(TriggerResults, 0) : 1;
    sampled_ = r == 0;
    if (sampled_)
        ++Triggers;
    return r;
}

int32_t TSimulatedEyeOne::SetOption(const std::string& key, const std::string& value)
{
    Options[key] = value;
    return 0;
}

std::string TSimulatedEyeOne::GetOption(const std::string& key)
{
    if (key == "DeviceType")
        return DeviceType;
    if (key == "SerialNumber")
        return SerialNumber;
    auto it = Options.find(key);
    return it == Options.end() ? std::string() : it->second;
}

int32_t TSimulatedEyeOne::GetTriStimulus(float* values, int32_t index)
{
    // Only index 0 is answered. On failure the function returns 17 without writing to the buffer.
    if (!values || index != 0 || !sampled_)
        return NoSample;
    const std::string space = GetOption("ColorSpaceDescription.Type");
    if (space == "CIELab") {
        SpectrumToLab(Spectrum, values[0], values[1], values[2]);
        return 0;
    }
    float X = 0, Y = 0, Z = 0;
    SpectrumToXYZ(Spectrum, X, Y, Z);
    if (space == "CIExyY") {
        // A zero sum gives chromaticity 0, 0. For example, X 0.2, Y 0.3, Z 0.5 gives 0.2, 0.3,
        // 0.3.
        const float sum = X + Y + Z;
        values[0] = sum > 0 ? X / sum : 0;
        values[1] = sum > 0 ? Y / sum : 0;
        values[2] = Y;
    } else {
        values[0] = X;
        values[1] = Y;
        values[2] = Z;
    }
    return 0;
}

int32_t TSimulatedEyeOne::GetSpectrum(float* values, int32_t index)
{
    if (!values || index != 0 || !sampled_)
        return NoSample;
    // The buffer must hold EyeOneSpectrumSamples floats, taken at 380 nm and then every 10 nm.
    for (int i = 0; i < EyeOneSpectrumSamples; ++i)
        values[i] = Spectrum.ValueAt(380 + 10 * i);
    return 0;
}

} // namespace colour
