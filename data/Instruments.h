#pragma once
// The spectrophotometers of the colour tools as the settings ("Vexo.ini",
// section "Instruments") describe them: the driver configurations, and the
// simulated instruments that stand in when "Simulated" is "True".

#include "colour/EyeOne.h"
#include "colour/SpectroCam.h"

#include <memory>
#include <string>

namespace colour {
class TSimulatedEyeOne;
class TSimulatedSpectroCam;
} // namespace colour

namespace data {

struct TInstrumentConfigs {
    colour::TEyeOneConfig EyeOne;
    colour::TSpectroCamConfig SpectroCam;
};

// The configurations from the settings variables: the library paths and the
// serial ports, or with InstrumentsSimulated the process's simulated
// instruments.
TInstrumentConfigs MakeInstrumentConfigs();

// The simulated instruments, one of each per process, so that every window
// measures the same sample (tests script them).
std::shared_ptr<colour::TSimulatedEyeOne> SimulatedEyeOne();
std::shared_ptr<colour::TSimulatedSpectroCam> SimulatedSpectroCam();

// An instrument's name as the windows show it: with " (simulation)" after it
// while the instruments are simulated.
std::string InstrumentCaption(const std::string& Name);

} // namespace data
