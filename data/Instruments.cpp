/*
 * Builds the spectrophotometer configurations from the settings variables and hands out one shared
 * simulated instrument of each kind. When InstrumentsSimulated is set, both configurations get the
 * simulators, and window captions gain " (simulation)".
 */
#include "data/Instruments.h"

#include "colour/EyeOneSimulator.h"
#include "colour/SpectroCamSimulator.h"
#include "data/Settings.h"

namespace data {

std::shared_ptr<colour::TSimulatedEyeOne> SimulatedEyeOne()
{
    // A function-local static, so the instrument is created on first call and every later call
    // returns the same shared object.
    static const auto instrument = std::make_shared<colour::TSimulatedEyeOne>();
    return instrument;
}

std::shared_ptr<colour::TSimulatedSpectroCam> SimulatedSpectroCam()
{
    static const auto instrument = std::make_shared<colour::TSimulatedSpectroCam>();
    return instrument;
}

TInstrumentConfigs MakeInstrumentConfigs()
{
    TInstrumentConfigs c;
    c.EyeOne.LibraryPath = EyeOneLibraryPath;
    c.SpectroCam.LibraryPath = SpectroCamLibraryPath;
    c.SpectroCam.SerialPorts = InstrumentSerialPorts;
    // The library paths and serial ports are copied in either case; simulation only adds the flag
    // and the shared simulator.
    if (InstrumentsSimulated) {
        c.EyeOne.Simulated = true;
        c.EyeOne.Simulator = SimulatedEyeOne();
        c.SpectroCam.Simulated = true;
        c.SpectroCam.Simulator = SimulatedSpectroCam();
    }
    return c;
}

std::string InstrumentCaption(const std::string& Name)
{
    return InstrumentsSimulated ? Name + " (simulation)" : Name;
}

} // namespace data
