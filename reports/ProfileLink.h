#pragma once
// Each installed printer can have its own colour profile: section "Profile
// link" of "Vexo.ini" links printer names to profile files. When the user
// changes the printer, TDM::LoadPrinterProfile (data/DM.h) replaces the
// printer profile by the one linked to the new printer.

#include <string>

namespace reports {

// "" unless ProfileLinks (read at start-up) holds a printer named exactly
// PrinterName; then the link of that printer as the settings file holds it now.
std::string GetProfileLink(const std::string& PrinterName);

// The printer profile linked to PrinterName, when it is not the one in use.
// Nothing without a link; a linked file that is missing or cannot be read
// keeps the profile in use, with a message. The new profile is opened before
// the one in use is released. ProcessEventsFirst: pending window events are
// processed before the replacement.
void LoadLinkedPrinterProfile(const std::string& PrinterName, bool ProcessEventsFirst);

} // namespace reports
