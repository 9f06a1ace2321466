/*
 * Turns an item of the instrument group into a driver, connects it on first use and frees it. The
 * settings are read again on each creation, and ConnectSpectro keeps the driver it made in the
 * caller's pointer, so later calls reuse it.
 */
#include "colourtools/SpectroDrivers.h"

#include "colour/EyeOne.h"
#include "colour/SpectroCam.h"
#include "data/Instruments.h"

namespace colourtools {

std::shared_ptr<colour::TBaseSpectro> CreateSpectroDriver(int Item, void* Owner, std::string& Error)
{
    Error.clear();
    const data::TInstrumentConfigs configs = data::MakeInstrumentConfigs();
    std::shared_ptr<colour::TBaseSpectro> driver;
    switch (Item) {
    case siEyeOne:
        driver = colour::TEyeOne::Create(configs.EyeOne, Error);
        break;
    case siSpectroCam:
        driver = colour::TSpectroCam::Create(configs.SpectroCam, Owner, Error);
        break;
    // The DataColor and any unknown item give no driver and leave Error empty.
    default:
        return nullptr;
    }
    if (driver)
        driver->Owner = Owner;
    return driver;
}

bool ConnectSpectro(std::shared_ptr<colour::TBaseSpectro>& Spectro, int Item, void* Owner, std::string& Error)
{
    Error.clear();
    // An existing driver is reused as it is, whatever Item says.
    if (!Spectro)
        Spectro = CreateSpectroDriver(Item, Owner, Error);
    if (!Spectro)
        return false;
    return Spectro->Connect();
}

void FreeSpectroDriver(std::shared_ptr<colour::TBaseSpectro>& Spectro)
{
    if (Spectro && Spectro->Looping)
        Spectro->StopLoop();
    Spectro.reset();
}

std::string WithReason(const std::string& Text, const std::string& Reason)
{
    // Text "Cannot connect" with Reason "timeout" gives "Cannot connect\ntimeout".
    return Reason.empty() ? Text : Text + "\n" + Reason;
}

} // namespace colourtools
