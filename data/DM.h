#pragma once
// The application data module TDM and its one instance DM.
//
// The class is declared here once. Each area of the data side adds its members
// in its own section below and defines them in its own source file (in data/,
// or in the folder of the subsystem that owns the area), so that the areas can
// grow without touching each other. Unit-level state of the data side lives in
// the headers of each area, not here.

#include <cstdint>
#include <string>

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // ---- start-up and shut-down, folders, language dispatch -------------


    // ---- settings file "Vexo.ini" -------------------------------------------


    // ---- messages, progress and utilities -----------------------------------


    // ---- database tables ----------------------------------------------------


    // ---- LAB chart, report languages, colour-library list, palettes ---------


    // ---- yarn tables and yarn pictures --------------------------------------


    // ---- yarn stream reader -------------------------------------------------


    // ---- effect settings ----------------------------------------------------


    // ---- fabric model (simulation/) -------------------------------------------


    // ---- simulation driver (simulation/) -------------------------------------


    // ---- printing and reports (reports/) ---------------------------------------


    // ---- colour tools (colourtools/) --------------------------------------------

};

// The data module, created by the program entry after the main window.
extern TDM* DM;
