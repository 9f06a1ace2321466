#pragma once
// The Spectrocam vendor library as the driver sees it: the request, control
// and result block layouts, the C interface a vendor library exports, the
// C++ interface the driver calls, and the loader that opens a vendor library
// with dlopen.
//
// Request blocks (Spectrocam_ExecuteRequest(17, block)): 88 bytes of 32-bit
// little-endian fields; the field at offset 80 holds the address of the result
// area (at least SpectroCamResultAreaSize bytes, filled by the library). The
// address is pointer-wide: it takes offsets 80 to 87 on a 64-bit system.
//
// Control block (Spectrocam_StartControl): 32-bit fields at offsets 4 = 1,
// 8 = 1, 16 = 1049 (the trigger message number), 20 = 10000, the float 0.3
// at 56; the window that receives the trigger message travels in two
// pointer-wide fields after the 64 bytes of 32-bit fields (Notify, Context),
// and the 32-bit field at 12 that once held it stays 0. On a button press the
// library calls Notify(Context, message, 21261, 0), from any thread, until
// StopControl returns: no notification may be in flight after it.
//
// Serial ports: the driver asks for "COM1" to "COM10"; the loader maps each
// name to a device path of its configuration before it reaches the library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

extern "C" {
typedef void (*TSpectrocamNotify)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct TSpectrocamControlBlock {
    int32_t Fields[16];        // bytes 0 to 63, 32-bit fields
    TSpectrocamNotify Notify;  // the trigger receiver
    void* Context;
};

// The vendor library's exported functions.
typedef int32_t (*TSpectrocam_Open_Serial)(const char* devicePath);
typedef void (*TSpectrocam_Close_Serial)(int32_t port);
typedef int32_t (*TSpectrocam_Init)(void* owner, int32_t port, int32_t mode, int32_t* status);
typedef int32_t (*TSpectrocam_WhiteDlg)(void* owner);
typedef int32_t (*TSpectrocam_ExecuteRequest)(int32_t code, void* block);
typedef int32_t (*TSpectrocam_NextIT)(const void* resultArea, double target);
typedef int32_t (*TSpectrocam_mSec2MeasureCnt)(int32_t ms, int32_t integrationTime);
typedef void (*TSpectrocam_SetAsDarkLevel)(const void* resultArea);
typedef void (*TSpectrocam_XYZ2Lab)(double* lab, const double* xyz, const double* white);
typedef int32_t (*TSpectrocam_StartControl)(const TSpectrocamControlBlock* block);
typedef void (*TSpectrocam_StopControl)(void);
typedef int32_t (*TSpectrocam_ControlRunning)(void);
typedef void (*TSpectrocam_Exit)(void);
}

namespace colour {

constexpr size_t SpectroCamRequestSize = 88;
constexpr size_t SpectroCamResultAreaSize = 2672;
constexpr size_t SpectroCamInfoSize = 608;
constexpr size_t SpectroCamResultAddressOffset = 80;
constexpr size_t SpectroCamInfoFactorOffset = 512;
constexpr size_t SpectroCamXYZOffset = 868;     // X, Y, Z doubles
constexpr size_t SpectroCamChromaOffset = 892;  // x, y doubles
constexpr int32_t SpectroCamRequestMeasure = 17;
constexpr int32_t SpectroCamRequestInfo = 40;
constexpr int32_t SpectroCamInitMode = 55;
constexpr int32_t SpectroCamStatusNotAnswering = -257;
constexpr uint32_t SpectroCamTriggerMessage = 1049;
constexpr uintptr_t SpectroCamTriggerWParam = 21261;

// One call of the library per operation, named after the exported functions.
class ISpectroCamLibrary {
public:
    virtual ~ISpectroCamLibrary() = default;
    // port is "COM1" to "COM10"; -1 when it cannot be opened.
    virtual int32_t Open_Serial(const std::string& port) = 0;
    virtual void Close_Serial(int32_t port) = 0;
    virtual int32_t Init(void* owner, int32_t port, int32_t mode, int32_t& status) = 0;
    virtual int32_t WhiteDlg(void* owner) = 0;
    virtual int32_t ExecuteRequest(int32_t code, void* block) = 0;
    virtual int32_t NextIT(const void* resultArea, double target) = 0;
    virtual int32_t mSec2MeasureCnt(int32_t ms, int32_t integrationTime) = 0;
    virtual void SetAsDarkLevel(const void* resultArea) = 0;
    virtual void XYZ2Lab(double* lab, const double* xyz, const double* white) = 0;
    virtual int32_t StartControl(const TSpectrocamControlBlock& block) = 0;
    virtual void StopControl() = 0;
    virtual int32_t ControlRunning() = 0;
    virtual void Exit() = 0;
};

// The serial ports of a Spectrocam library: "COM1" -> "/dev/ttyUSB0", ...
using TSerialPortMap = std::map<std::string, std::string>;
// COMn -> /dev/ttyUSB(n-1) for n = 1 to 10.
TSerialPortMap DefaultSerialPortMap();

// The names the loader binds, in the order above.
extern const char* const SpectroCamSymbols[13];

// Opens the vendor library at path with dlopen and binds every function.
// Null with a message in error when the path is empty, the library does not
// load, or a function is missing. A loaded library stays loaded for the rest
// of the process.
std::shared_ptr<ISpectroCamLibrary> LoadSpectroCamLibrary(const std::string& path, const TSerialPortMap& ports,
                                                          std::string& error);

} // namespace colour
