/*
 * The global DM pointer starts null, and TDM's constructor and destructor are defaulted.
 */
#include "data/DM.h"

TDM* DM = nullptr;

TDM::TDM() = default;
TDM::~TDM() = default;
