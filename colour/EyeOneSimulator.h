#pragma once
// A simulated Eye-One: deterministic, scriptable, in place of the vendor
// library, for tests and demonstration.
//
// Its sample is Spectrum. A successful I1_TriggerMeasurement takes a sample;
// I1_GetSpectrum then gives the sample at 380 to 730 nm by 10 nm, and
// I1_GetTriStimulus its values in the colour space of the option
// "ColorSpaceDescription.Type": "CIELab" (SpectrumToLab under the current
// illuminant and observer), "CIExyY" (x, y, Y) or otherwise X, Y, Z
// (SpectrumToXYZ). Without a sample both fail and leave the buffer as it was.
// Script queues give the results of the next calls.

#include "colour/CMProfile_curves.h"
#include "colour/EyeOneLibrary.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace colour {

class TSimulatedEyeOne : public IEyeOneLibrary {
public:
    // A sample of 0.5 at every wavelength from 380 to 730 nm.
    TSimulatedEyeOne();

    TSpectralCurveSingle Spectrum;
    std::string DeviceType = "EyeOne";
    std::string SerialNumber = "SIM-0001";
    bool Attached = true; // I1_IsConnected gives 0

    // The button: next I1_KeyPressed results (4, no press, when empty).
    std::deque<int32_t> KeyPresses;
    // Next I1_TriggerMeasurement and I1_Calibrate results (0 when empty).
    std::deque<int32_t> TriggerResults;
    std::deque<int32_t> CalibrateResults;

    // Options set through I1_SetOption.
    std::map<std::string, std::string> Options;
    int Triggers = 0; // successful triggers so far

    int32_t IsConnected() override;
    int32_t KeyPressed() override;
    int32_t Calibrate() override;
    int32_t TriggerMeasurement() override;
    int32_t SetOption(const std::string& key, const std::string& value) override;
    std::string GetOption(const std::string& key) override;
    int32_t GetTriStimulus(float* values, int32_t index) override;
    int32_t GetSpectrum(float* values, int32_t index) override;

private:
    static constexpr int32_t NoSample = 17;
    bool sampled_ = false;
};

} // namespace colour
