#pragma once
// Connects the colour tools to the rest of the program: the main window's
// quit question reads the colour library's modified flag, and the picker's
// library and gradient reports print through the report engine.

namespace yarn {

// Installs the hooks; the program entry calls it once, before any window.
void InstallColourToolHooks();
// Empties what the colour tools keep for the whole run (the hue-range result).
void ReleaseColourToolData();

} // namespace yarn
