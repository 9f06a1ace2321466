/*
 * Loads the drivers from real shared libraries through TSpectroCam::Create and TEyeOne::Create,
 * with the library paths supplied by build macros. The failure cases check the error text for a
 * missing configuration, an unloadable file and a library lacking a required function. The success
 * cases then reach into the loaded library with dlopen and dlsym to read and clear its call log,
 * so the driver's calls can be compared as one semicolon-separated string.
 */
#include "colour/EyeOne.h"
#include "colour/SpectroCam.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using namespace colour;

namespace {

// A function of a stand-in vendor library, looked up in the copy the loader opened.
template <typename F>
F FakeFunction(const char* path, const char* name)
{
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so this finds the copy
    // the driver opened instead of loading another.
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr) << path;
    if (!h)
        return nullptr;
    return reinterpret_cast<F>(dlsym(h, name)); // the handle keeps the library loaded
}

TEST(SpectroLoader, CreateFailsCleanly)
{
    struct Case { std::string path; std::string expected; };
    const Case cases[] = {
        {"", "No instrument library is configured."},
        {"/nonexistent/libspectro.so", "cannot be loaded"},
        {SPECTRO_VENDOR_SPECTROCAM_PARTIAL_PATH, "has no function Spectrocam_Exit"},
    };
    for (const auto& c : cases) {
        TSpectroCamConfig config;
        config.LibraryPath = c.path;
        std::string error;
        // Create returns null and fills error on each failure; the path is streamed to name the
        // failing case.
        EXPECT_EQ(TSpectroCam::Create(config, nullptr, error), nullptr) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    const Case eyeCases[] = {
        {"", "No instrument library is configured."},
        {"/nonexistent/libi1.so", "cannot be loaded"},
        {SPECTRO_VENDOR_EYEONE_PARTIAL_PATH, "has no function I1_GetSpectrum"},
    };
    for (const auto& c : eyeCases) {
        TEyeOneConfig config;
        config.LibraryPath = c.path;
        std::string error;
        EXPECT_EQ(TEyeOne::Create(config, error), nullptr) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(SpectroLoader, SpectroCamPortsAreMappedToDevicePaths)
{
    TSpectroCamConfig config;
    config.LibraryPath = SPECTRO_VENDOR_SPECTROCAM_PATH;
    // The log shows Connect opening COM1's device first and then COM2's before Init.
    config.SerialPorts = {{"COM1", "/dev/fake-other"}, {"COM2", "/dev/fake-spectrocam"}};
    std::string error;
    auto cam = TSpectroCam::Create(config, nullptr, error);
    ASSERT_NE(cam, nullptr) << error;
    auto log = FakeFunction<const char* (*)()>(SPECTRO_VENDOR_SPECTROCAM_PATH, "SpectroFake_Log");
    auto clear = FakeFunction<void (*)()>(SPECTRO_VENDOR_SPECTROCAM_PATH, "SpectroFake_ClearLog");
    ASSERT_TRUE(log && clear);
    // The log is cleared after Create so only Connect's calls are compared.
    clear();
    EXPECT_TRUE(cam->Connect());
    EXPECT_EQ(std::string(log()), "Open_Serial(/dev/fake-other);Open_Serial(/dev/fake-spectrocam);Init(5,55);");
    clear();
    float L, a, b;
    EXPECT_FALSE(cam->MeasureLab(L, a, b)); // the stand-in rejects every request
    // The log is read after reset because destroying the driver adds StopControl and Exit.
    cam.reset();
    EXPECT_EQ(std::string(log()), "ExecuteRequest(17);StopControl;Exit;");

    // Both checks fit COMn mapping to /dev/ttyUSB with n - 1.
    EXPECT_EQ(DefaultSerialPortMap().at("COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(DefaultSerialPortMap().at("COM10"), "/dev/ttyUSB9");
}

TEST(SpectroLoader, EyeOneLibraryIsBoundAndItsDeviceTypeChecked)
{
    TEyeOneConfig config;
    config.LibraryPath = SPECTRO_VENDOR_EYEONE_PATH;
    std::string error;
    auto eye = TEyeOne::Create(config, error);
    ASSERT_NE(eye, nullptr) << error;
    ASSERT_TRUE(eye->Connect());
    EXPECT_EQ(eye->SerialNumber, "77");
    TSpectralCurveSingle curve;
    ASSERT_TRUE(eye->MeasureSpectrum(curve));
    EXPECT_EQ(curve.values[0], 0.5f);
    float L, a, b;
    ASSERT_TRUE(eye->MeasureLab(L, a, b));
    EXPECT_EQ(b, 3.0f);
    auto log = FakeFunction<const char* (*)()>(SPECTRO_VENDOR_EYEONE_PATH, "EyeOneFake_Log");
    ASSERT_TRUE(log);
    // One string holds the whole session: the device-type check from Create, Connect's two calls,
    // then the option sequences of MeasureSpectrum and MeasureLab.
    EXPECT_EQ(std::string(log()),
              "GetOption(DeviceType);DeviceType=EyeOne;IsConnected;GetOption(SerialNumber);"
              "Colorimetric.Illumination=D65;MeasurementMode=SingleReflectance;Trigger;GetSpectrum;"
              "Colorimetric.Illumination=D65;MeasurementMode=SingleReflectance;Trigger;"
              "ColorSpaceDescription.Type=CIELab;GetTriStimulus;");

    auto setType = FakeFunction<void (*)(const char*)>(SPECTRO_VENDOR_EYEONE_PATH, "EyeOneFake_SetDeviceType");
    ASSERT_TRUE(setType);
    // The library stays loaded for the rest of the process, so the type is set back to EyeOne
    // afterwards.
    setType("EyeTwo");
    error.clear();
    EXPECT_EQ(TEyeOne::Create(config, error), nullptr);
    EXPECT_NE(error.find("not an Eye-One"), std::string::npos) << error;
    setType("EyeOne");
}

} // namespace
