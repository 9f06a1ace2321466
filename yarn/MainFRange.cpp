// The yarn range and the colour adjustment of the main window: one yarn file
// per ticked library colour, and the yarn's colours corrected against a print.

#include "yarn/MainF.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/LabChart.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/ProgressDialog.h"
#include "yarn/libF.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace yarn {

// A replaceable hook. ActAdjustColorExecute does nothing while it is empty, and a false return
// counts as a declined dialog, so no correction is applied.
std::function<bool(colour::TLabCorrection&)> AskColorCorrection = AskColorCorrectionDialog;

namespace {

// Looks an id up in the "Main" message table; every status, progress and error text of the range
// comes through here.
std::string MainText(const char* id) { return resources::MessageText("Main", id); }

// Every pixel of a 32-bit Lab picture, each byte held within 0..255.
void CorrectPicture(imaging::TDibImage* Picture, const colour::TLabCorrection& Correction)
{
    // Only a 32-bit picture is touched, because each scan line is handed on as packed 32-bit
    // pixels; a null, empty or other-depth picture keeps its pixels.
    if (!Picture || !Picture->HasImage() || Picture->GetBitCount() != 32)
        return;
    const int32_t w = Picture->GetWidth(), h = Picture->GetHeight();
    // The picture is corrected one row at a time, each through its own ScanLine pointer and w
    // pixels long.
    for (int32_t y = 0; y < h; ++y)
        colour::TCMProfile::CorrectLabPixelsClamped(reinterpret_cast<uint32_t*>(Picture->ScanLine(y)), w,
                                                    Correction);
}

} // namespace

// Returns how many ticked colours were handled, or 0 when refused or cancelled. It is refused
// while busy, simulating, already ranging, or when there is no save command.
int TFrmMain::ActCreateGammeExecute()
{
    if (Busy() || simulating_ || ranging_ || !SaveYarnFileCommand)
        return 0;
    // The prefix the library form starts from; a name emptied in the form cancels the range like a
    // rejected dialog.
    RangeYarnName = "Test ";
    TLibraryForm form(this);
    form.FormCreate();
    if (LibraryFormExec(form) != QDialog::Accepted || RangeYarnName.empty())
        return 0;
    QCoreApplication::processEvents();
    // Each yarn is woven into the fabric the designer chooses once, here.
    if (NoWeaveDefined)
        ActDobbyWizardExecute();
    YarnContrast = YarnEditors.ContrastEdit;
    // Only indices present in both lists are visited: with 10 library colours and 8 ticks, indices
    // 0..7.
    const int count = int(std::min<size_t>(data::ColorLibrary.size(), RangeSelection.size()));
    TProgressDialog spb;
    spb.MinProgress = 0;
    // Progress runs over library indices, not ticked colours; an empty library gives 0..0 instead
    // of 0..-1.
    spb.MaxProgress = std::max(0, int(data::ColorLibrary.size()) - 1);
    spb.Execute(this);
    // Other commands stay off while the range runs; a close waits for its end.
    BeginLongWork();
    ranging_ = true;
    // The destructor runs on every way out, exceptions included. It drops the range flag and the
    // long-work state. A close asked for during the range runs from a zero-delay timer, after this
    // call has returned.
    struct TEnd {
        TFrmMain& w;
        ~TEnd()
        {
            w.ranging_ = false;
            w.EndLongWork();
            if (w.closeAfterWork_) {
                w.closeAfterWork_ = false;
                QTimer::singleShot(0, &w, [&w = w] { w.close(); });
            }
        }
    } end{*this};
    const std::string folder = YarnDialogFolder();
    int made = 0;
    bool stopped = false;
    for (int i = 0; i < count && !stopped; ++i) {
        // Unticked entries and empty library slots are passed over and are not counted in made.
        if (!RangeSelection[size_t(i)] || !data::ColorLibrary[size_t(i)])
            continue;
        ++made;
        const colour::TColorLib& colourOfRange = *data::ColorLibrary[size_t(i)];
        const std::array<uint8_t, 3> lab = LibraryLabBytes(colourOfRange);
        // The yarn's first colour slot becomes the library colour's Lab bytes, fully opaque (alpha
        // 255), at the current contrast.
        YarnColors[0] = MakeYarnColorSlot(LabPixel(lab[0], lab[1], lab[2], 255), YarnContrast);
        FillColorGrid();
        YarnModified = true;
        // Shows, for example, "3 of 12": made so far against RangeColorCount.
        StatusText->setText(QString::number(made) + QString::fromStdString(MainText("RANGE_COUNT_OF")) +
                            QString::number(RangeColorCount));
        try {
            SimulateNow();
        } catch (const std::exception&) {
            // The simulation has said why; the yarn is saved all the same.
        }
        // Lets the progress dialog's Cancel, and a close request, be seen before the next colour.
        QCoreApplication::processEvents();
        // An empty name means no file is written, so the failure message below falls back to the
        // colour's own name.
        const std::string name =
            RangeYarnFileName(folder, RangeYarnName, colourOfRange.Name, RangeNamePosition);
        bool saved = false;
        if (!name.empty()) {
            try {
                saved = SaveYarnTo(name);
            } catch (const std::exception&) {
                saved = false;
            }
        }
        if (!saved)
            DisplayMessage(MainText("RANGE_CANNOT_SAVE") + (name.empty() ? colourOfRange.Name : name));
        spb.UpdateProgress(i,
                           MainText("RANGE_CREATING") + std::to_string(i + 1) + MainText("RANGE_COUNT_OF") +
                               std::to_string(data::ColorLibrary.size()),
                           MainText("RANGE_YARN") + name);
        // Checked only after the save, so the colour in hand is always finished before the loop
        // stops.
        stopped = spb.Cancelled() || closeAfterWork_;
    }
    // Only a complete run clears every tick. A cancelled range keeps the whole selection, the
    // colours already made included.
    if (!stopped) {
        std::fill(RangeSelection.begin(), RangeSelection.end(), false);
        spb.UpdateProgress(spb.MaxProgress, MainText("RANGE_DONE"),
                           std::to_string(made) + MainText("RANGE_CONVERTED"));
    }
    // made is counted before the save, so it includes colours whose file could not be written.
    return made;
}

void TFrmMain::ApplyColorCorrection(const colour::TLabCorrection& Correction)
{
    // The number of used colour slots, held within 0..MainWindowSlotCount.
    const int used = std::clamp(EditorColorCount(), 0, MainWindowSlotCount);
    YarnContrast = YarnEditors.ContrastEdit;
    if (YarnType >= 0 && YarnType <= 3) {
        for (int i = 0; i < used; ++i) {
            const uint32_t base = colour::TCMProfile::CorrectLabPixelClamped(YarnColors[size_t(i)].Base, Correction);
            // The corrected colour keeps its low 24 bits and is forced opaque: 0x12ABCDEF becomes
            // 0xFFABCDEF.
            YarnColors[size_t(i)] = MakeYarnColorSlot((base & 0x00FFFFFFu) | 0xFF000000u, YarnContrast);
        }
        FillColorGrid();
    } else if (YarnType == ykJaspe) {
        // Each component picture is corrected in turn; an empty slot is skipped by CorrectPicture.
        for (int i = 0; i < used; ++i)
            CorrectPicture(ComponentYarnImages[size_t(i)].get(), Correction);
    } else if (YarnType >= 5 && YarnType <= 7) {
        // Both the wizard's picture and the current picture are corrected, so they stay in step.
        CorrectPicture(WizardYarnPicture.get(), Correction);
        CorrectPicture(CurrentYarnPicture.get(), Correction);
    } else {
        return; // a slub yarn keeps its colours
    }
    // Reached only by the branches that changed something; the slub branch returns first and
    // leaves the yarn unmodified.
    YarnModified = true;
}

void TFrmMain::ActAdjustColorExecute()
{
    // Runs only while saving is possible, and never during a simulation or other long work.
    if (Busy() || simulating_ || !AskColorCorrection || !ActSave->isEnabled())
        return;
    colour::TLabCorrection correction;
    if (!AskColorCorrection(correction))
        return;
    ApplyColorCorrection(correction);
    // Re-simulates at once so the view shows the corrected colours.
    ActSimulExecute();
}

} // namespace yarn
