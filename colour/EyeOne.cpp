/*
 * Drives an Eye-One instrument through an IEyeOneLibrary, either a loaded vendor library or a
 * simulated instrument chosen by Create. The constructor accepts only a library that reports the
 * device type "EyeOne"; Connect must then succeed before most measurements, which return false
 * while Connected is false. Each measurement sets the library's mode and illumination options,
 * triggers, then reads; Lab from emission also needs a white from MeasureReferenceWhite. The two
 * loops poll the button once per pass and call back on a press until Looping is cleared by
 * StopLoop, the callback or the destructor.
 */
#include "colour/EyeOne.h"

#include "colour/EyeOneSimulator.h"

#include <lcms2.h>

namespace colour {

TEyeOne::TEyeOne(std::shared_ptr<IEyeOneLibrary> library, bool& success, std::string* error)
    : lib_(std::move(library))
{
    Illuminant = "D65";
    success = true;
    if (!lib_) {
        success = false;
        // An error message already set is kept; a message is written only into an empty one.
        if (error && error->empty())
            *error = "The Eye-One library is not available.";
        return;
    }
    const std::string type = lib_->GetOption("DeviceType");
    if (type != "EyeOne") {
        success = false;
        if (error)
            *error = "The instrument is not an Eye-One (device type \"" + type + "\").";
        return;
    }
    lib_->SetOption("DeviceType", "EyeOne");
    SerialNumber.clear();
    Connected = false;
}

// Clearing Looping makes a running loop end at its next check.
TEyeOne::~TEyeOne() { Looping = false; }

std::shared_ptr<TEyeOne> TEyeOne::Create(const TEyeOneConfig& config, std::string& error)
{
    std::shared_ptr<IEyeOneLibrary> lib;
    // A Simulator given in the config is used itself and stays shared; otherwise a fresh simulated
    // instrument is made.
    if (config.Simulated)
        lib = config.Simulator ? config.Simulator : std::make_shared<TSimulatedEyeOne>();
    else
        lib = LoadEyeOneLibrary(config.LibraryPath, error);
    if (!lib)
        return nullptr;
    bool success = false;
    auto driver = std::make_shared<TEyeOne>(std::move(lib), success, &error);
    if (!success)
        return nullptr;
    return driver;
}

void TEyeOne::SetEmissionOptions(const char* colourSpace)
{
    lib_->SetOption("MeasurementMode", "SingleEmission");
    lib_->SetOption("Colorimetric.Illumination", "Emission");
    lib_->SetOption("ColorSpaceDescription.Type", colourSpace);
}

bool TEyeOne::TriggerAndReadTriStimulus(float* v)
{
    const int32_t triggered = lib_->TriggerMeasurement();
    // The read runs even when the trigger failed; only both results together decide success.
    const int32_t read = lib_->GetTriStimulus(v, 0);
    return triggered == 0 && read == 0;
}

bool TEyeOne::TriggerAndReadSpectrum(TSpectralCurveSingle& curve)
{
    const int32_t triggered = lib_->TriggerMeasurement();
    // SetDefault fixes the grid, and its 1.0 values are then overwritten. v starts zeroed, so any
    // sample the library does not write comes out as 0.
    curve.SetDefault(); // the instrument's grid: 380 to 730 nm by 10 nm
    float v[EyeOneSpectrumSamples] = {};
    const int32_t read = lib_->GetSpectrum(v, 0);
    for (int i = 0; i < EyeOneSpectrumSamples; ++i)
        curve.SetValue(i, v[i]);
    return triggered == 0 && read == 0;
}

bool TEyeOne::Connect()
{
    if (!lib_)
        return false;
    // The library returns 0 when an instrument is connected; the serial number is read even when
    // it is not.
    Connected = lib_->IsConnected() == 0;
    SerialNumber = lib_->GetOption("SerialNumber");
    return Connected;
}

bool TEyeOne::CalibrateWhite()
{
    if (!Connected)
        return false;
    lib_->SetOption("MeasurementMode", "SingleReflectance");
    lib_->SetOption("Colorimetric.Illumination", Illuminant);
    return lib_->Calibrate() == 0;
}

bool TEyeOne::Prepare() { return true; }

bool TEyeOne::CalibrateEmission()
{
    if (!Connected)
        return false;
    SetEmissionOptions("CIEXYZ");
    return lib_->Calibrate() == 0;
}

bool TEyeOne::MeasureChromaticity(float& x, float& y)
{
    if (!lib_)
        return false;
    // The xyY read fills three values; Y is dropped and only x and y are returned.
    SetEmissionOptions("CIExyY");
    float v[3] = {0, 0, 0};
    const bool ok = TriggerAndReadTriStimulus(v);
    x = v[0];
    y = v[1];
    return ok;
}

bool TEyeOne::MeasureEmissionXYZ(float& X, float& Y, float& Z)
{
    if (!Connected)
        return false;
    SetEmissionOptions("CIEXYZ");
    float v[3] = {0, 0, 0};
    const bool ok = TriggerAndReadTriStimulus(v);
    X = v[0];
    Y = v[1];
    Z = v[2];
    return ok;
}

bool TEyeOne::MeasureEmissionSpectrum(TSpectralCurveSingle& curve)
{
    if (!Connected)
        return false;
    lib_->SetOption("MeasurementMode", "SingleEmission");
    lib_->SetOption("Colorimetric.Illumination", "Emission");
    return TriggerAndReadSpectrum(curve);
}

bool TEyeOne::MeasureReferenceWhite()
{
    if (!Connected)
        return false;
    SetEmissionOptions("CIEXYZ");
    float v[3] = {0, 0, 0};
    if (!TriggerAndReadTriStimulus(v))
        return false; // the white measured before stays
    for (int i = 0; i < 3; ++i)
        WhiteXYZ[i] = v[i];
    return true;
}

bool TEyeOne::MeasureEmissionLab(float& L, float& a, float& b)
{
    if (!Connected)
        return false;
    // Lab needs a measured white (MeasureReferenceWhite first).
    if (!(WhiteXYZ[0] > 0 && WhiteXYZ[1] > 0 && WhiteXYZ[2] > 0))
        return false;
    SetEmissionOptions("CIEXYZ");
    float v[3] = {0, 0, 0};
    const bool ok = TriggerAndReadTriStimulus(v);
    const cmsCIEXYZ white = {WhiteXYZ[0], WhiteXYZ[1], WhiteXYZ[2]};
    const cmsCIEXYZ xyz = {v[0], v[1], v[2]};
    cmsCIELab lab;
    // The measured white is the reference white of the conversion, so a reading equal to it gives
    // L* = 100 and a* = b* = 0. Lab is computed and returned even when the trigger or the read
    // failed.
    cmsXYZ2Lab(&white, &lab, &xyz);
    L = static_cast<float>(lab.L);
    a = static_cast<float>(lab.a);
    b = static_cast<float>(lab.b);
    return ok;
}

bool TEyeOne::MeasureLab(float& L, float& a, float& b)
{
    if (!Connected)
        return false;
    lib_->SetOption("Colorimetric.Illumination", Illuminant);
    lib_->SetOption("MeasurementMode", "SingleReflectance");
    // The colour space is set after the trigger and before the read.
    const int32_t triggered = lib_->TriggerMeasurement();
    lib_->SetOption("ColorSpaceDescription.Type", "CIELab");
    float v[3] = {0, 0, 0};
    const int32_t read = lib_->GetTriStimulus(v, 0);
    L = v[0];
    a = v[1];
    b = v[2];
    return triggered == 0 && read == 0;
}

bool TEyeOne::MeasureSpectrum(TSpectralCurveSingle& curve)
{
    if (!Connected)
        return false;
    lib_->SetOption("Colorimetric.Illumination", Illuminant);
    lib_->SetOption("MeasurementMode", "SingleReflectance");
    return TriggerAndReadSpectrum(curve);
}

bool TEyeOne::IsAvailable() { return true; }

void TEyeOne::StartLabLoop(ISpectroApplication* app, TLabMeasureEvent callback)
{
    if (!callback || Looping || !lib_)
        return;
    TLoopKeeper keeper(*this); // first: the driver outlives everything below
    OnLab = std::move(callback);
    Looping = true;
    while (Looping && keeper.OwnerAlive()) {
        if (lib_->KeyPressed() != EyeOneNoKeyPressed && OnLab) {
            float L = 0, a = 0, b = 0;
            if (MeasureLab(L, a, b)) {
                TLabMeasureEvent onLab = OnLab; // the callback may replace OnLab
                onLab(L, a, b);
            }
        }
        // A StopLoop called from inside the callback ends the loop here, before another wait.
        if (!Looping)
            break;
        WaitPass(app);
    }
    // Cleared on every way out, including the owner going away, so another loop can start later.
    Looping = false;
}

void TEyeOne::StartSpectrumLoop(ISpectroApplication* app, TSpectrumMeasureEvent callback)
{
    // Returns at once without a callback, without a library, or while a loop already runs, so
    // loops never nest.
    if (!callback || Looping || !lib_)
        return;
    TLoopKeeper keeper(*this);
    Looping = true;
    // The callback receives this same curve by reference, so what it refers to is overwritten at
    // the next press.
    TSpectralCurveSingle curve; // the loop's own curve, handed out at every press
    while (Looping && keeper.OwnerAlive()) {
        if (lib_->KeyPressed() != EyeOneNoKeyPressed) {
            if (MeasureSpectrum(curve))
                callback(curve);
        }
        if (!Looping)
            break;
        WaitPass(app);
    }
    Looping = false;
}

// Only clears the flag; a running loop ends at its next check.
void TEyeOne::StopLoop() { Looping = false; }

} // namespace colour
