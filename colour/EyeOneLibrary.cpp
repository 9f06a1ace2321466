/*
 * Binds the exported functions of an Eye-One vendor library and exposes them through
 * IEyeOneLibrary. LoadEyeOneLibrary opens the library through TVendorLibrary, which requires every
 * name in EyeOneSymbols, then keeps eight pointers picked by their index in that table; each
 * interface method calls one pointer straight through and returns its result unchanged.
 */
#include "colour/EyeOneLibrary.h"

#include "colour/VendorLibrary.h"

#include <iterator>

namespace colour {

// The order matters: Load picks symbols by index (0 to 3, 5, 6, 8 and 11), so inserting or
// reordering names binds the wrong functions.
const char* const EyeOneSymbols[12] = {
    "I1_IsConnected",    "I1_KeyPressed",     "I1_Calibrate",    "I1_TriggerMeasurement",
    "I1_GetNumberOfAvailableSamples", "I1_SetOption", "I1_GetOption", "I1_SetSubstrate",
    "I1_GetTriStimulus", "I1_GetDensity",     "I1_GetDensities", "I1_GetSpectrum",
};

namespace {

class TLoadedEyeOne : public IEyeOneLibrary {
public:
    bool Load(const std::string& path, std::string& error)
    {
        if (!lib_.Open(path, EyeOneSymbols, std::size(EyeOneSymbols), error))
            return false;
        // The pointers copied below stay valid only while the library is mapped, which KeepLoaded
        // ensures beyond this object's life.
        lib_.KeepLoaded();
        isConnected_ = reinterpret_cast<TI1_Call>(lib_.Symbol(0));
        keyPressed_ = reinterpret_cast<TI1_Call>(lib_.Symbol(1));
        calibrate_ = reinterpret_cast<TI1_Call>(lib_.Symbol(2));
        trigger_ = reinterpret_cast<TI1_Call>(lib_.Symbol(3));
        setOption_ = reinterpret_cast<TI1_SetOption>(lib_.Symbol(5));
        getOption_ = reinterpret_cast<TI1_GetOption>(lib_.Symbol(6));
        getTriStimulus_ = reinterpret_cast<TI1_GetValues>(lib_.Symbol(8));
        getSpectrum_ = reinterpret_cast<TI1_GetValues>(lib_.Symbol(11));
        return true;
    }

    int32_t IsConnected() override { return isConnected_(); }
    int32_t KeyPressed() override { return keyPressed_(); }
    int32_t Calibrate() override { return calibrate_(); }
    int32_t TriggerMeasurement() override { return trigger_(); }
    int32_t SetOption(const std::string& key, const std::string& value) override
    {
        return setOption_(key.c_str(), value.c_str());
    }
    std::string GetOption(const std::string& key) override
    {
        const char* v = getOption_(key.c_str());
        // The text belongs to the library and is copied at once; a null result becomes an empty
        // string.
        return v ? std::string(v) : std::string();
    }
    int32_t GetTriStimulus(float* values, int32_t index) override { return getTriStimulus_(values, index); }
    int32_t GetSpectrum(float* values, int32_t index) override { return getSpectrum_(values, index); }

private:
    TVendorLibrary lib_;
    TI1_Call isConnected_ = nullptr;
    TI1_Call keyPressed_ = nullptr;
    TI1_Call calibrate_ = nullptr;
    TI1_Call trigger_ = nullptr;
    TI1_SetOption setOption_ = nullptr;
    TI1_GetOption getOption_ = nullptr;
    TI1_GetValues getTriStimulus_ = nullptr;
    TI1_GetValues getSpectrum_ = nullptr;
};

} // namespace

std::shared_ptr<IEyeOneLibrary> LoadEyeOneLibrary(const std::string& path, std::string& error)
{
    auto lib = std::make_shared<TLoadedEyeOne>();
    // On failure Load has left its message in error, and no object is returned.
    if (!lib->Load(path, error))
        return nullptr;
    return lib;
}

} // namespace colour
