/*
 * Simulates the Spectrocam library in memory. Opening and Init succeed only on the configured
 * Port. Measurement requests answer with the XYZ or chromaticity of Spectrum under the current
 * illuminant selection, written at the offsets the driver reads. Scripted result queues can make
 * requests or StartControl fail. Press delivers a button press through the stored control block.
 */
#include "colour/SpectroCamSimulator.h"

#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences.h"

#include <algorithm>
#include <cstring>

namespace colour {

namespace {

int32_t Get32(const uint8_t* block, size_t offset)
{
    return static_cast<int32_t>(uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 |
                                uint32_t(block[offset + 2]) << 16 | uint32_t(block[offset + 3]) << 24);
}

void PutDouble(uint8_t* area, size_t offset, double v) { std::memcpy(area + offset, &v, sizeof v); }

} // namespace

TSimulatedSpectroCam::TSimulatedSpectroCam()
{
    // Starts from the default curve with every value 0.5.
    Spectrum.SetDefault();
    std::fill(Spectrum.values.begin(), Spectrum.values.end(), 0.5f);
}

int32_t TSimulatedSpectroCam::Open_Serial(const std::string& port)
{
    if (port != Port)
        return -1;
    open_ = true;
    return PortHandle;
}

void TSimulatedSpectroCam::Close_Serial(int32_t port)
{
    if (port == PortHandle) {
        open_ = false;
        initialised_ = false;
    }
}

int32_t TSimulatedSpectroCam::Init(void*, int32_t port, int32_t mode, int32_t& status)
{
    // Requires an open port, the handle that Open_Serial gave, and mode 55. Otherwise status is
    // the not-answering code, which makes Connect close the port.
    initialised_ = open_ && port == PortHandle && mode == SpectroCamInitMode;
    status = initialised_ ? 0 : SpectroCamStatusNotAnswering;
    return initialised_ ? 1 : 0;
}

int32_t TSimulatedSpectroCam::WhiteDlg(void*) { return initialised_ ? WhiteDialogResult : 0; }

int32_t TSimulatedSpectroCam::ExecuteRequest(int32_t code, void* block)
{
    if (!block || !initialised_)
        return 0;
    auto* bytes = static_cast<uint8_t*>(block);
    if (code == SpectroCamRequestInfo) {
        PutDouble(bytes, SpectroCamInfoFactorOffset, InfoFactor);
        return 1;
    }
    if (code != SpectroCamRequestMeasure)
        return 0;
    int32_t result = 1;
    // Each measurement request consumes one scripted result, or uses 1 when the queue is empty. A
    // 0 fails before anything is written, while info requests bypass the queue.
    if (!RequestResults.empty()) {
        result = RequestResults.front();
        RequestResults.pop_front();
    }
    if (result == 0)
        return 0;

    uint8_t* area = nullptr;
    std::memcpy(&area, bytes + SpectroCamResultAddressOffset, sizeof area);
    if (!area)
        return 0;
    float X = 0, Y = 0, Z = 0;
    SpectrumToXYZ(Spectrum, X, Y, Z);
    // The field at offset 4 selects the answer: XYZ requests carry 3, chromaticity 6 and
    // reflectance 0. Dark and integration search both carry 2 and differ at offset 56, where dark
    // has 8, so dark writes nothing.
    switch (Get32(bytes, 4)) {
    case 0: // reflectance
    case 3: // emission X, Y, Z
        PutDouble(area, SpectroCamXYZOffset, X);
        PutDouble(area, SpectroCamXYZOffset + 8, Y);
        PutDouble(area, SpectroCamXYZOffset + 16, Z);
        break;
    case 6: { // chromaticity
        const double sum = double(X) + double(Y) + double(Z);
        // A zero sum gives 0, 0 instead of dividing.
        PutDouble(area, SpectroCamChromaOffset, sum > 0 ? X / sum : 0.0);
        PutDouble(area, SpectroCamChromaOffset + 8, sum > 0 ? Y / sum : 0.0);
        break;
    }
    case 2:
        if (Get32(bytes, 56) != 8) // integration search: the time used, for NextIT
            std::memcpy(area, bytes + 40, 4);
        break;
    default:
        return 0;
    }
    return result;
}

int32_t TSimulatedSpectroCam::NextIT(const void* resultArea, double)
{
    if (!resultArea)
        return 0;
    const int32_t current = Get32(static_cast<const uint8_t*>(resultArea), 0);
    // Halves the distance to OptimalIntegrationTime, truncating toward zero, and lands on it once
    // the half step is 0. With an optimum of 1000 and current 4996 the sequence is 2998, 1999,
    // 1500, 1250 and onward to 1001, then 1000 twice, which ends the driver's search.
    const int32_t step = (OptimalIntegrationTime - current) / 2;
    return step == 0 ? OptimalIntegrationTime : current + step;
}

int32_t TSimulatedSpectroCam::mSec2MeasureCnt(int32_t ms, int32_t integrationTime)
{
    // Integration times are in microseconds.
    if (integrationTime <= 0 || ms <= 0)
        return 0;
    // The product is formed in 64 bits. For example, 2000 ms at 4996 gives 2,000,000 / 4996 = 400.
    return static_cast<int32_t>(int64_t(ms) * 1000 / integrationTime);
}

void TSimulatedSpectroCam::SetAsDarkLevel(const void* resultArea) { darkLevelSet_ = resultArea != nullptr; }

void TSimulatedSpectroCam::XYZ2Lab(double* lab, const double* xyz, const double* white)
{
    if (!lab || !xyz)
        return;
    // A null white means the current selection's white.
    float Xn = CurrentWhite[0], Yn = CurrentWhite[1], Zn = CurrentWhite[2];
    if (white) {
        Xn = static_cast<float>(white[0]);
        Yn = static_cast<float>(white[1]);
        Zn = static_cast<float>(white[2]);
    }
    float L = 0, a = 0, b = 0;
    XYZToLab(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]), Xn, Yn, Zn, L, a, b);
    lab[0] = L;
    lab[1] = a;
    lab[2] = b;
}

int32_t TSimulatedSpectroCam::StartControl(const TSpectrocamControlBlock& block)
{
    // Without scripted results, starting succeeds only when the simulator is initialised.
    int32_t result = initialised_ ? 1 : 0;
    if (!StartControlResults.empty()) {
        result = StartControlResults.front();
        StartControlResults.pop_front();
    }
    if (result == 0)
        return 0;
    std::lock_guard<std::mutex> lock(controlLock_);
    control_ = block;
    controlRunning_ = true;
    return result;
}

void TSimulatedSpectroCam::StopControl()
{
    std::lock_guard<std::mutex> lock(controlLock_);
    controlRunning_ = false;
}

int32_t TSimulatedSpectroCam::ControlRunning()
{
    std::lock_guard<std::mutex> lock(controlLock_);
    return controlRunning_ ? 1 : 0;
}

void TSimulatedSpectroCam::Exit()
{
    StopControl();
    open_ = false;
    initialised_ = false;
}

bool TSimulatedSpectroCam::Press()
{
    // Notifies under the lock, so that once StopControl has returned no
    // notification is in flight.
    std::lock_guard<std::mutex> lock(controlLock_);
    // Returns false when no control runs or no Notify is set. The message number sent is the value
    // the driver placed at offset 16.
    if (!controlRunning_ || !control_.Notify)
        return false;
    control_.Notify(control_.Context, static_cast<uint32_t>(control_.Fields[4]), SpectroCamTriggerWParam, 0);
    return true;
}

} // namespace colour
