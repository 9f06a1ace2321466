// A stand-in Eye-One vendor library for the loader tests: its device type can
// be set through EyeOneFake_SetDeviceType; every call is logged.

#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Each logged call appends its text and a ';'. EyeOneFake_Log reads the log back, and nothing here
// clears it.
std::string g_log;
std::string g_deviceType = "EyeOne";
// Holds the last I1_GetOption answer, so the returned pointer stays valid until the next call.
std::string g_answer;
void Log(const std::string& s) { g_log += s + ";"; }
} // namespace

extern "C" {

const char* EyeOneFake_Log() { return g_log.c_str(); }
void EyeOneFake_SetDeviceType(const char* type) { g_deviceType = type; }

int32_t I1_IsConnected(void) { Log("IsConnected"); return 0; }
int32_t I1_KeyPressed(void) { Log("KeyPressed"); return 4; }
int32_t I1_Calibrate(void) { Log("Calibrate"); return 0; }
int32_t I1_TriggerMeasurement(void) { Log("Trigger"); return 0; }
int32_t I1_GetNumberOfAvailableSamples(void) { return 0; }
int32_t I1_SetOption(const char* key, const char* value)
{
    Log(std::string(key) + "=" + value);
    return 0;
}
const char* I1_GetOption(const char* key)
{
    Log(std::string("GetOption(") + key + ")");
    // DeviceType answers the value set through EyeOneFake_SetDeviceType, SerialNumber answers
    // "77", and any other key answers an empty string.
    g_answer = std::strcmp(key, "DeviceType") == 0 ? g_deviceType : std::strcmp(key, "SerialNumber") == 0 ? "77" : "";
    return g_answer.c_str();
}
int32_t I1_SetSubstrate(void) { return 0; }
// Writes 1, 2 and 3 into the first three floats and ignores the count argument, so v needs room
// for at least three.
int32_t I1_GetTriStimulus(float* v, int32_t)
{
    Log("GetTriStimulus");
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    return 0;
}
int32_t I1_GetDensity(void) { return 0; }
int32_t I1_GetDensities(void) { return 0; }
#ifndef EYEONE_FAKE_WITHOUT_SPECTRUM
// Fills 36 floats with 0.5 whatever the count argument says.
int32_t I1_GetSpectrum(float* v, int32_t)
{
    Log("GetSpectrum");
    for (int i = 0; i < 36; ++i)
        v[i] = 0.5f;
    return 0;
}
#endif
}
