#pragma once
// A simulated Spectrocam: deterministic, scriptable, in place of the vendor
// library, for tests and demonstration.
//
// It answers on one port (Port, "COM3" unless set); every other port does
// not open. Its sample is Spectrum: reflectance and emission requests return
// the sample's X, Y, Z under the current illuminant and observer
// (SpectrumToXYZ), chromaticity requests its x, y. The integration-time
// search moves halfway towards OptimalIntegrationTime at each step and ends
// on it. Press() stands for the instrument's button; script queues give
// the results of the next calls.

#include "colour/CMProfile_curves.h"
#include "colour/SpectroCamLibrary.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace colour {

class TSimulatedSpectroCam : public ISpectroCamLibrary {
public:
    // A sample of 0.5 at every wavelength from 380 to 730 nm.
    TSimulatedSpectroCam();

    std::string Port = "COM3";
    TSpectralCurveSingle Spectrum;
    double InfoFactor = 2.0;               // written at offset 512 of the information block
    int32_t OptimalIntegrationTime = 2500; // where the search ends
    int32_t WhiteDialogResult = 1;         // what WhiteDlg returns

    // Results of the next measurement requests (code 17), first in first out;
    // a request with no scripted result succeeds (1). A scripted 0 leaves the
    // result area untouched.
    std::deque<int32_t> RequestResults;
    // Result of the next StartControl calls (1 when none scripted).
    std::deque<int32_t> StartControlResults;

    // The button: notifies the control block's receiver while control runs.
    // Callable from any thread. False when control is not running.
    bool Press();

    bool DarkLevelSet() const { return darkLevelSet_; }
    bool IsOpen() const { return open_; }

    int32_t Open_Serial(const std::string& port) override;
    void Close_Serial(int32_t port) override;
    int32_t Init(void* owner, int32_t port, int32_t mode, int32_t& status) override;
    int32_t WhiteDlg(void* owner) override;
    int32_t ExecuteRequest(int32_t code, void* block) override;
    int32_t NextIT(const void* resultArea, double target) override;
    int32_t mSec2MeasureCnt(int32_t ms, int32_t integrationTime) override;
    void SetAsDarkLevel(const void* resultArea) override;
    // white null: the current reference white.
    void XYZ2Lab(double* lab, const double* xyz, const double* white) override;
    int32_t StartControl(const TSpectrocamControlBlock& block) override;
    void StopControl() override;
    int32_t ControlRunning() override;
    void Exit() override;

private:
    static constexpr int32_t PortHandle = 7;
    bool open_ = false;
    bool initialised_ = false;
    bool darkLevelSet_ = false;
    std::mutex controlLock_;
    bool controlRunning_ = false;
    TSpectrocamControlBlock control_{};
};

} // namespace colour
