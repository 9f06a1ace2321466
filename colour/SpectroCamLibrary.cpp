/*
 * Loads a Spectrocam vendor library and wraps its thirteen exported functions behind
 * ISpectroCamLibrary, each method forwarding to one bound function pointer. Serial port names from
 * the driver are translated through a port map before reaching the library.
 */
#include "colour/SpectroCamLibrary.h"

#include "colour/VendorLibrary.h"

#include <iterator>
#include <string>
#include <type_traits>

namespace colour {

// Each name's index is the index that bind uses in Load, so this order must match the bind calls.
const char* const SpectroCamSymbols[13] = {
    "Spectrocam_Open_Serial",   "Spectrocam_Close_Serial",   "Spectrocam_Init",
    "Spectrocam_WhiteDlg",      "Spectrocam_ExecuteRequest", "Spectrocam_NextIT",
    "Spectrocam_mSec2MeasureCnt", "Spectrocam_SetAsDarkLevel", "Spectrocam_XYZ2Lab",
    "Spectrocam_StartControl",  "Spectrocam_StopControl",    "Spectrocam_ControlRunning",
    "Spectrocam_Exit",
};

// For example, COM1 maps to /dev/ttyUSB0 and COM10 maps to /dev/ttyUSB9.
TSerialPortMap DefaultSerialPortMap()
{
    TSerialPortMap m;
    for (int n = 1; n <= 10; ++n)
        m["COM" + std::to_string(n)] = "/dev/ttyUSB" + std::to_string(n - 1);
    return m;
}

namespace {

class TLoadedSpectroCam : public ISpectroCamLibrary {
public:
    TLoadedSpectroCam(const TSerialPortMap& ports) : ports_(ports) {}

    bool Load(const std::string& path, std::string& error)
    {
        if (!lib_.Open(path, SpectroCamSymbols, std::size(SpectroCamSymbols), error))
            return false;
        lib_.KeepLoaded(); // its control may still be winding down on another thread
        // Reached only after Open succeeded. Each symbol is cast to the exact pointer type of the
        // member it is stored in, taken through decltype, so the member's typedef alone fixes the
        // calling signature.
        auto bind = [this](size_t i, auto& fn) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib_.Symbol(i)); };
        bind(0, open_);
        bind(1, close_);
        bind(2, init_);
        bind(3, whiteDlg_);
        bind(4, execute_);
        bind(5, nextIT_);
        bind(6, measureCnt_);
        bind(7, darkLevel_);
        bind(8, xyz2Lab_);
        bind(9, startControl_);
        bind(10, stopControl_);
        bind(11, controlRunning_);
        bind(12, exit_);
        return true;
    }

    // A name absent from the map, or mapped to an empty path, gives -1 without calling the
    // library.
    int32_t Open_Serial(const std::string& port) override
    {
        auto it = ports_.find(port);
        if (it == ports_.end() || it->second.empty())
            return -1;
        return open_(it->second.c_str());
    }
    void Close_Serial(int32_t port) override { close_(port); }
    int32_t Init(void* owner, int32_t port, int32_t mode, int32_t& status) override
    {
        // status goes by address, so the library writes the caller's variable directly.
        return init_(owner, port, mode, &status);
    }
    int32_t WhiteDlg(void* owner) override { return whiteDlg_(owner); }
    int32_t ExecuteRequest(int32_t code, void* block) override { return execute_(code, block); }
    int32_t NextIT(const void* resultArea, double target) override { return nextIT_(resultArea, target); }
    int32_t mSec2MeasureCnt(int32_t ms, int32_t integrationTime) override { return measureCnt_(ms, integrationTime); }
    void SetAsDarkLevel(const void* resultArea) override { darkLevel_(resultArea); }
    void XYZ2Lab(double* lab, const double* xyz, const double* white) override { xyz2Lab_(lab, xyz, white); }
    // The library receives the address of the caller's block, whose C layout is 64 bytes of fields
    // followed by Notify and Context.
    int32_t StartControl(const TSpectrocamControlBlock& block) override { return startControl_(&block); }
    void StopControl() override { stopControl_(); }
    int32_t ControlRunning() override { return controlRunning_(); }
    void Exit() override { exit_(); }

private:
    TVendorLibrary lib_;
    TSerialPortMap ports_;
    TSpectrocam_Open_Serial open_ = nullptr;
    TSpectrocam_Close_Serial close_ = nullptr;
    TSpectrocam_Init init_ = nullptr;
    TSpectrocam_WhiteDlg whiteDlg_ = nullptr;
    TSpectrocam_ExecuteRequest execute_ = nullptr;
    TSpectrocam_NextIT nextIT_ = nullptr;
    TSpectrocam_mSec2MeasureCnt measureCnt_ = nullptr;
    TSpectrocam_SetAsDarkLevel darkLevel_ = nullptr;
    TSpectrocam_XYZ2Lab xyz2Lab_ = nullptr;
    TSpectrocam_StartControl startControl_ = nullptr;
    TSpectrocam_StopControl stopControl_ = nullptr;
    TSpectrocam_ControlRunning controlRunning_ = nullptr;
    TSpectrocam_Exit exit_ = nullptr;
};

} // namespace

std::shared_ptr<ISpectroCamLibrary> LoadSpectroCamLibrary(const std::string& path, const TSerialPortMap& ports,
                                                          std::string& error)
{
    // On failure the object is released, and error keeps whatever Load left there.
    auto lib = std::make_shared<TLoadedSpectroCam>(ports);
    if (!lib->Load(path, error))
        return nullptr;
    return lib;
}

} // namespace colour
