// A stand-in Spectrocam vendor library for the loader tests: the instrument
// answers on "/dev/fake-spectrocam"; every call is logged.

#include "colour/SpectroCamLibrary.h"

#include <cstring>
#include <string>

namespace {
// Every fake call appends its text and a ';'. SpectroFake_Log reads the log, and
// SpectroFake_ClearLog empties it.
std::string g_log;
void Log(const std::string& s) { g_log += s + ";"; }
} // namespace

extern "C" {

const char* SpectroFake_Log() { return g_log.c_str(); }
void SpectroFake_ClearLog() { g_log.clear(); }

int32_t Spectrocam_Open_Serial(const char* path)
{
    Log(std::string("Open_Serial(") + path + ")");
    // Only "/dev/fake-spectrocam" opens, as port 5. Every other path gives -1.
    return std::strcmp(path, "/dev/fake-spectrocam") == 0 ? 5 : -1;
}
void Spectrocam_Close_Serial(int32_t port) { Log("Close_Serial(" + std::to_string(port) + ")"); }
// Always returns 1. The status is 0 only for port 5 and -257 for any other port, and the mode is
// logged.
int32_t Spectrocam_Init(void*, int32_t port, int32_t mode, int32_t* status)
{
    Log("Init(" + std::to_string(port) + "," + std::to_string(mode) + ")");
    *status = port == 5 ? 0 : -257;
    return 1;
}
int32_t Spectrocam_WhiteDlg(void*) { Log("WhiteDlg"); return 1; }
// Answers 0 for every code and leaves the request block untouched.
int32_t Spectrocam_ExecuteRequest(int32_t code, void*) { Log("ExecuteRequest(" + std::to_string(code) + ")"); return 0; }
int32_t Spectrocam_NextIT(const void*, double) { Log("NextIT"); return 0; }
int32_t Spectrocam_mSec2MeasureCnt(int32_t, int32_t) { Log("mSec2MeasureCnt"); return 1; }
void Spectrocam_SetAsDarkLevel(const void*) { Log("SetAsDarkLevel"); }
void Spectrocam_XYZ2Lab(double*, const double*, const double*) { Log("XYZ2Lab"); }
int32_t Spectrocam_StartControl(const TSpectrocamControlBlock*) { Log("StartControl"); return 0; }
void Spectrocam_StopControl(void) { Log("StopControl"); }
// Always reports 0.
int32_t Spectrocam_ControlRunning(void) { Log("ControlRunning"); return 0; }
#ifndef SPECTRO_FAKE_WITHOUT_EXIT
// Left out when SPECTRO_FAKE_WITHOUT_EXIT is defined, as the partial variant does.
void Spectrocam_Exit(void) { Log("Exit"); }
#endif
}
