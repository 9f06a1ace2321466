#pragma once
// The instrument choice shared by the colour picker's measuring tab and the
// colour adjustment: which driver an item of the instrument group makes, and
// the connection on first use. The drivers come from the settings
// (data::MakeInstrumentConfigs).

#include "colour/BaseSpectro.h"

#include <memory>
#include <string>

namespace colourtools {

// Items of the instrument groups.
enum TSpectroItem { siEyeOne = 0, siSpectroCam = 1, siDataColor = 2 };

// The driver of Item: TEyeOne::Create for the Eye One, TSpectroCam::Create
// with Owner for the Spectrocam, none for the DataColor (which the program
// does not drive). Null with the reason in Error when the driver cannot be
// made.
std::shared_ptr<colour::TBaseSpectro> CreateSpectroDriver(int Item, void* Owner, std::string& Error);

// Makes the driver when there is none, then connects it; true when a driver
// exists and its Connect succeeds. Error gets the reason of a failure.
bool ConnectSpectro(std::shared_ptr<colour::TBaseSpectro>& Spectro, int Item, void* Owner, std::string& Error);

// Frees a driver: a running measuring loop is stopped first.
void FreeSpectroDriver(std::shared_ptr<colour::TBaseSpectro>& Spectro);

// Message Text with a failure's reason on a line of its own (Text alone when
// there is no reason).
std::string WithReason(const std::string& Text, const std::string& Reason);

} // namespace colourtools
