#pragma once
// Profiles for the gamut viewer's tests.

#include "IdentityGrid.h"
#include "colour/profilefile_writer.h"

#include <QCoreApplication>

#include <memory>
#include <string>

namespace gamuttest {

// RGB (R, G, B) gives the Lab bytes (R, G, B): L* = R / 2.55, a* = G - 128,
// b* = B - 128. Its solid is a box.
inline std::unique_ptr<colour::TCMProfile> IdentityProfile(uint8_t DeviceKind = 0, const char* Name = "Identity")
{
    auto p = std::make_unique<colour::TCMProfile>();
    p->RGBToLabInterp = testsupport::IdentityGrid();
    p->LabToRGBInterp = testsupport::IdentityGrid();
    p->DeviceKind = DeviceKind;
    p->Name = Name;
    p->SelectConverters();
    return p;
}

// The same as a file: the full kind, or the reduced one (tables only).
inline void WriteIdentityProfile(const std::string& FileName, bool Reduced, const char* Name = "Identity file")
{
    profilewriter::TProfileContent c;
    c.name = Name;
    c.deviceKind = 0;
    c.descriptionFlag = Reduced ? 1 : 0; // a reduced file carries no description
    for (profilewriter::TGrid* g : {&c.labToRGBGrid, &c.rgbToLabGrid})
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k) {
                    float* v = g->Node(i, j, k);
                    v[0] = float(i * 255);
                    v[1] = float(j * 255);
                    v[2] = float(k * 255);
                }
    profilewriter::WriteProfileFile(FileName, c, Reduced);
}

// The profiles the build makes into build/<kind>/system (the test programs are
// in build/<kind>/tests).
inline std::string ShippedProfile(const std::string& Name)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/../system/" + Name;
}

} // namespace gamuttest
