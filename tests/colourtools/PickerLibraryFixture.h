/*
 * Sets up the picker's library tab tests. After the shipped-profiles base has installed the
 * display and printer profiles, SetUp points the settings folder at a temporary directory and
 * switches to French. It then fills the global colour library with three colours and saves them to
 * start.clr. Open builds a fresh picker form, registers it as CPickerForm and returns its library
 * tab. TearDown destroys the form and puts the globals back.
 */
#pragma once
// The picker over a small colour library (Rouge, Bleu nuit, Vert) with the
// shipped screen and printer profiles and scripted dialogs: the fixture of
// the library tab's tests and of the colour finders' tests.

#include "colour/CMProfile.h"
#include "colour/CMProfile_curves.h"
#include "colour/ColorLib.h"
#include "colourtools/ColorLibEdit.h"
#include "colourtools/cpicker.h"
#include "colourtools/cpickerHueRange.h"
#include "colourtools/cpickerLibrary.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include "ShippedProfilesFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pickertest {

using namespace colourtools;

// The French text of a message id from the colours table, to compare with what the UI shows.
inline std::string Fr(const char* Id) { return resources::MessageText(ColorsMessageTable, Id, resources::lgFrench); }

// With WithCurve, the colour also gets a default spectral curve and "kept" in Extra2.
inline std::unique_ptr<colour::TColorLib> Color(const std::string& Name, long double L, long double A, long double B,
                                         bool WithCurve = false)
{
    auto c = std::make_unique<colour::TColorLib>();
    c->Name = Name;
    c->L = L;
    c->A = A;
    c->B = B;
    if (WithCurve) {
        auto curve = std::make_unique<colour::TSpectralCurveSingle>();
        curve->SetDefault();
        c->Curve = std::move(curve);
        c->Extra2 = "kept";
    }
    return c;
}

inline std::vector<std::string> LibraryNames()
{
    std::vector<std::string> out;
    for (const auto& c : data::ColorLibrary)
        out.push_back(c->Name);
    return out;
}

inline std::vector<std::string> ListNames(const QListWidget* List)
{
    std::vector<std::string> out;
    for (int i = 0; i < List->count(); ++i)
        out.push_back(List->item(i)->text().toStdString());
    return out;
}

class Library : public ShippedProfiles {
protected:
    void SetUp() override
    {
        ShippedProfiles::SetUp();
        // A skipped test installed nothing, so SetUp leaves every global as it was.
        if (IsSkipped())
            return;
        // TearDown puts the saved folder back.
        savedFolder_ = data::SettingsFolder;
        data::SettingsFolder = dir.Path() + "/";
        resources::SetActiveLanguage(resources::lgFrench);
        ColorLibraryModified = false;
        data::ColorLibrary.clear();
        data::ColorLibrary.push_back(Color("Rouge", 45, 60, 40));
        data::ColorLibrary.push_back(Color("Bleu nuit", 25, 10, -40, true));
        data::ColorLibrary.push_back(Color("Vert", 60, -40, 30, true));
        // The library file lives in the temporary directory, which belongs to this fixture.
        data::ColorLibraryFile = dir.File("start.clr");
        colour::SaveColorLibList(data::ColorLibrary, data::ColorLibraryFile);
    }
    void TearDown() override
    {
        // When the base skipped the test, SetUp changed nothing, so there is nothing to undo.
        if (!ProfilesInstalled())
            return;
        // The form is destroyed before the profiles and globals it was built over are put back.
        form.reset();
        ShippedProfiles::TearDown();
        data::SettingsFolder = savedFolder_;
        data::ColorLibrary.clear();
        data::ColorLibraryFile.clear();
        ColorRangeList.clear();
        ColorLibraryModified = false;
        PrintColorLibrary = nullptr;
        PrintColorGradient = nullptr;
    }
    TLibraryTab& Open()
    {
        // Each form starts from the same picker Lab values.
        yarn::PickerLab = {128, 128, 128};
        form = std::make_unique<TCPickerForm>();
        CPickerForm = form.get();
        return *form->Library;
    }
    // Ticks the row and then refreshes the tab's record of whether any colour is checked.
    void Check(TLibraryTab& t, int Row)
    {
        t.ColorList->item(Row)->setCheckState(Qt::Checked);
        t.UpdateHasCheckedColors();
    }

    testsupport::TempDir dir;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TCPickerForm> form;

private:
    std::string savedFolder_;
};

} // namespace pickertest
