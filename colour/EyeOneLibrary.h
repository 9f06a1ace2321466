#pragma once
// The Eye-One vendor library as the driver sees it: the C interface a vendor
// library exports, the C++ interface the driver calls, and the loader that
// opens a vendor library with dlopen.
//
// Options are zero-terminated 8-bit texts. I1_GetOption returns a text owned
// by the library, read at once. I1_GetTriStimulus fills three floats,
// I1_GetSpectrum 36 floats (380 to 730 nm by 10 nm). Integer results are 0 on
// success; I1_KeyPressed returns 4 when the button was not pressed.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
typedef int32_t (*TI1_Call)(void);
typedef int32_t (*TI1_SetOption)(const char* key, const char* value);
typedef const char* (*TI1_GetOption)(const char* key);
typedef int32_t (*TI1_GetValues)(float* values, int32_t index);
}

namespace colour {

constexpr int32_t EyeOneNoKeyPressed = 4;
constexpr int EyeOneSpectrumSamples = 36;

// The functions the driver calls, named after the exported ones.
class IEyeOneLibrary {
public:
    virtual ~IEyeOneLibrary() = default;
    virtual int32_t IsConnected() = 0;
    virtual int32_t KeyPressed() = 0;
    virtual int32_t Calibrate() = 0;
    virtual int32_t TriggerMeasurement() = 0;
    virtual int32_t SetOption(const std::string& key, const std::string& value) = 0;
    virtual std::string GetOption(const std::string& key) = 0;
    virtual int32_t GetTriStimulus(float* values, int32_t index) = 0;
    virtual int32_t GetSpectrum(float* values, int32_t index) = 0;
};

// The names the loader binds (the driver calls eight of them).
extern const char* const EyeOneSymbols[12];

// Opens the vendor library at path with dlopen and binds every function.
// Null with a message in error when the path is empty, the library does not
// load, or a function is missing. A loaded library stays loaded for the rest
// of the process.
std::shared_ptr<IEyeOneLibrary> LoadEyeOneLibrary(const std::string& path, std::string& error);

} // namespace colour
