#pragma once
// The Eye-One driver, through its vendor library (IEyeOneLibrary: a loaded
// vendor library or the simulated instrument). The button is polled once per
// pass of a measuring loop.

#include "colour/BaseSpectro.h"
#include "colour/EyeOneLibrary.h"

#include <memory>
#include <string>

namespace colour {

class TSimulatedEyeOne;

// What the driver is made from: a vendor library path, or the simulated
// instrument when Simulated is set.
struct TEyeOneConfig {
    std::string LibraryPath;
    bool Simulated = false;
    // The simulated instrument to use; a default one when null.
    std::shared_ptr<TSimulatedEyeOne> Simulator;
};

class TEyeOne : public TBaseSpectro {
public:
    // Success is false (with a message in error when given) when library is
    // null or the instrument is not an Eye-One; such a driver is only freed.
    TEyeOne(std::shared_ptr<IEyeOneLibrary> library, bool& success, std::string* error = nullptr);
    ~TEyeOne() override;

    // The driver on the configured library; null with a message in error
    // when the library cannot be used or the device is not an Eye-One.
    static std::shared_ptr<TEyeOne> Create(const TEyeOneConfig& config, std::string& error);

    bool Connected = false;
    std::string SerialNumber;
    double WhiteXYZ[3] = {0, 0, 0};
    // The illumination named to the instrument for reflectance.
    std::string Illuminant = "D65";

    bool Connect() override;
    bool CalibrateWhite() override;
    bool Prepare() override;
    bool CalibrateEmission() override;
    bool MeasureChromaticity(float& x, float& y) override;
    bool MeasureEmissionXYZ(float& X, float& Y, float& Z) override;
    bool MeasureEmissionSpectrum(TSpectralCurveSingle& curve) override;
    bool MeasureReferenceWhite() override;
    bool MeasureEmissionLab(float& L, float& a, float& b) override;
    bool MeasureLab(float& L, float& a, float& b) override;
    // One reflectance spectrum, 380 to 730 nm by 10 nm, 36 samples.
    bool MeasureSpectrum(TSpectralCurveSingle& curve);
    bool IsAvailable() override;
    void StartLabLoop(ISpectroApplication* app, TLabMeasureEvent callback) override;
    void StartSpectrumLoop(ISpectroApplication* app, TSpectrumMeasureEvent callback) override;
    void StopLoop() override;

private:
    void SetEmissionOptions(const char* colourSpace);
    // Triggers, then reads three values; true only when both succeed.
    bool TriggerAndReadTriStimulus(float* v);
    // Triggers, then reads the 36 samples (380 to 730 nm by 10 nm) into curve;
    // true only when both succeed.
    bool TriggerAndReadSpectrum(TSpectralCurveSingle& curve);

    std::shared_ptr<IEyeOneLibrary> lib_;
};

} // namespace colour
