/*
 * Checks how instrument settings are read from an ini file into the data module's shared globals,
 * and what is derived from them. Each test reads a file (a missing one, or one written into a
 * temporary folder), then checks the globals (simulation flag, library paths, serial port map,
 * conversion pass phrase) and the configurations that MakeInstrumentConfigs builds from those
 * globals. The order matters: configurations and captions reflect only the most recent read. A
 * fixture resets the settings after every test, so values read by one test never reach the next.
 */
#include "colour/CMProfile.h"
#include "colour/EyeOneSimulator.h"
#include "colour/SpectroCamSimulator.h"
#include "data/Instruments.h"
#include "data/Settings.h"
#include "platform/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The settings are process-wide globals, so each test must start from and return to the defaults;
// TearDown does the returning.
class InstrumentSettings : public ::testing::Test {
protected:
    void TearDown() override { data::ResetSettings(); }
};

TEST_F(InstrumentSettings, DefaultsAndConfigs)
{
    testsupport::TempDir dir;
    // A file that does not exist is read as an empty one, so every value stays at its default and
    // no error is expected.
    data::ReadInstrumentSettings(platform::TIniFile(dir.File("missing.ini")));
    EXPECT_FALSE(data::InstrumentsSimulated);
    EXPECT_EQ(data::EyeOneLibraryPath, "");
    EXPECT_EQ(data::SpectroCamLibraryPath, "");
    EXPECT_EQ(data::InstrumentSerialPorts, colour::DefaultSerialPortMap());
    EXPECT_EQ(colour::ConversionFilePassPhrase(), "KTW8590");
    const data::TInstrumentConfigs c = data::MakeInstrumentConfigs();
    EXPECT_FALSE(c.EyeOne.Simulated);
    EXPECT_FALSE(c.SpectroCam.Simulated);
    EXPECT_EQ(data::InstrumentCaption("Eye One"), "Eye One");
}

TEST_F(InstrumentSettings, ReadFromTheSectionAndSimulated)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("Vexo.ini");
    testsupport::WriteFile(file, [] {
        // COM1 is absent from this file, yet it still maps to its default below, so the ports read
        // from the file are merged over the default map rather than replacing it.
        const std::string t = "[Instruments]\nSimulated=True\nEyeOne Library=/opt/i1/libi1.so\n"
                              "Spectrocam Library=/opt/sc/libsc.so\nCOM3=/dev/ttyS2\nCOM10=/dev/ttyACM0\n"
                              "DataColor Pass Phrase=secret phrase\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }());
    data::ReadVexoIni(file, dir.Path());
    EXPECT_TRUE(data::InstrumentsSimulated);
    EXPECT_EQ(data::EyeOneLibraryPath, "/opt/i1/libi1.so");
    EXPECT_EQ(data::SpectroCamLibraryPath, "/opt/sc/libsc.so");
    EXPECT_EQ(data::InstrumentSerialPorts.at("COM3"), "/dev/ttyS2");
    EXPECT_EQ(data::InstrumentSerialPorts.at("COM10"), "/dev/ttyACM0");
    EXPECT_EQ(data::InstrumentSerialPorts.at("COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(colour::ConversionFilePassPhrase(), "secret phrase");
    const data::TInstrumentConfigs c = data::MakeInstrumentConfigs();
    EXPECT_TRUE(c.EyeOne.Simulated);
    EXPECT_EQ(c.EyeOne.Simulator, data::SimulatedEyeOne());
    EXPECT_TRUE(c.SpectroCam.Simulated);
    EXPECT_EQ(c.SpectroCam.Simulator, data::SimulatedSpectroCam());
    EXPECT_EQ(c.SpectroCam.SerialPorts.at("COM3"), "/dev/ttyS2");
    // The caption gains the simulation suffix only while simulation is on; with it off, as in the
    // first test, the name comes back unchanged.
    EXPECT_EQ(data::InstrumentCaption("Spectrocam"), "Spectrocam (simulation)");
    // "Simulated" is a flag: anything but "True" is off.
    testsupport::WriteFile(file, [] {
        const std::string t = "[Instruments]\nSimulated=true\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }());
    // Reading again without a pass phrase key brings back the default, so nothing is carried over
    // from the previous read.
    data::ReadVexoIni(file, dir.Path());
    EXPECT_FALSE(data::InstrumentsSimulated);
    EXPECT_EQ(colour::ConversionFilePassPhrase(), "KTW8590");
}

} // namespace
