#pragma once
// A test with the shipped screen and printer profiles as the data module's
// profiles, put back afterwards; skipped when the build has not made them.
// A fixture's own SetUp calls this one first and returns when IsSkipped().

#include "colour/CMProfile.h"
#include "data/DataModule.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pickertest {

inline std::string ShippedProfile(const char* Name)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/../system/" + Name;
}

class ShippedProfiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::filesystem::exists(ShippedProfile("OldDisplay.cmp")))
            return;
        display_ = colour::TCMProfile::OpenProfileFile(ShippedProfile("OldDisplay.cmp")).release();
        printer_ = colour::TCMProfile::OpenProfileFile(ShippedProfile("OldPrinter.cmp")).release();
    }
    static void TearDownTestSuite()
    {
        delete display_;
        delete printer_;
        display_ = printer_ = nullptr;
    }
    void SetUp() override
    {
        if (!display_ || !printer_)
            GTEST_SKIP() << "shipped profiles not made";
        savedDisplay_ = data::DisplayProfile;
        savedPrinter_ = data::PrinterProfile;
        data::DisplayProfile = display_;
        data::PrinterProfile = printer_;
    }
    void TearDown() override
    {
        if (!display_ || !printer_)
            return;
        data::DisplayProfile = savedDisplay_;
        data::PrinterProfile = savedPrinter_;
    }
    // False when the test was skipped: a fixture's TearDown has nothing to undo.
    static bool ProfilesInstalled() { return display_ && printer_; }

    static inline colour::TCMProfile* display_ = nullptr;
    static inline colour::TCMProfile* printer_ = nullptr;

private:
    colour::TCMProfile* savedDisplay_ = nullptr;
    colour::TCMProfile* savedPrinter_ = nullptr;
};

} // namespace pickertest
