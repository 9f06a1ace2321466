#pragma once
// The Spectrocam driver: the instrument on a serial port, driven through its
// vendor library (ISpectroCamLibrary: a loaded vendor library or the
// simulated instrument).
//
// Button presses reach the driver as the library's trigger notification,
// queued to the GUI thread and handled by HandleMessage while a Lab loop
// runs with an application.

#include "colour/BaseSpectro.h"
#include "colour/SpectroCamLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace colour {

class TSimulatedSpectroCam;

// What the driver is made from: a vendor library path (with its serial
// ports), or the simulated instrument when Simulated is set.
struct TSpectroCamConfig {
    std::string LibraryPath;
    TSerialPortMap SerialPorts = DefaultSerialPortMap();
    bool Simulated = false;
    // The simulated instrument to use; a default one when null.
    std::shared_ptr<TSimulatedSpectroCam> Simulator;
};

class TSpectroCam : public TBaseSpectro {
public:
    TSpectroCam(std::shared_ptr<ISpectroCamLibrary> library, void* owner);
    ~TSpectroCam() override;

    // The driver on the configured library; null with a message in error
    // when the library cannot be used.
    static std::shared_ptr<TSpectroCam> Create(const TSpectroCamConfig& config, void* owner, std::string& error);

    double WhiteXYZ[3] = {0, 0, 0};
    float InfoFactor = 0;
    int32_t IntegrationTime = 4996;
    bool Triggered = false;
    int32_t MinMeasureTime = 2;
    // Most requests of one integration-time search.
    int MaxIntegrationSteps = 100;
    // Waits ms milliseconds (the pause of MeasureEmissionLab); a sleep unless
    // replaced.
    std::function<void(int ms)> Wait;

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
    bool IsAvailable() override;
    void StartLabLoop(ISpectroApplication* app, TLabMeasureEvent callback) override;
    // Not offered by this instrument: raises EAbstractError.
    void StartSpectrumLoop(ISpectroApplication* app, TSpectrumMeasureEvent callback) override;
    void StopLoop() override;

    // The trigger message of the library: a wParam of 21261 marks a press,
    // whatever the message number. Handled is left as it is.
    void HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);

    // Request blocks as the driver sends them (result address at offset 80).
    enum class TRequest { XYZ, Chromaticity, Reflectance, Dark, IntegrationSearch };
    static void FillRequest(uint8_t* block, TRequest kind, int32_t count, int32_t integrationTime, void* resultArea);

private:
    struct TTriggerRelay;

    int32_t Count(int32_t ms);
    int32_t MeasureCountFor(TRequest kind);
    // Sends one request of kind; the result area is cleared first.
    int32_t Execute(TRequest kind, int32_t count, int32_t integrationTime);
    bool MeasureXYZ(double* xyz);
    double ResultDouble(size_t offset) const;
    void StopControlIfRunning();

    std::shared_ptr<ISpectroCamLibrary> lib_;
    std::vector<uint8_t> result_;
    std::shared_ptr<TTriggerRelay> relay_;
};

} // namespace colour
