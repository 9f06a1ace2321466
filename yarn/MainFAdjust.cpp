// The colour adjustment dialog behind the main window's colour adjustment.
#include "colourtools/ADjustF.h"
#include "yarn/MainF.h"

namespace yarn {

bool AskColorCorrectionDialog(colour::TLabCorrection& Correction)
{
    colourtools::TADjustForm form(FrmMain);
    if (colourtools::ADjustFormExec(form) != QDialog::Accepted)
        return false;
    Correction = colourtools::ColorCorrection;
    return true;
}

} // namespace yarn
