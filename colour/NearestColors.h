#pragma once
// The nearest colours of a list of L*a*b* values to one colour by CIEDE2000.
// Colours whose lightness alone already puts them beyond the colours kept so
// far are passed over without computing their full difference; the result is
// the same as ranking every colour.

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"

#include <vector>

namespace colour {

// The least CIEDE2000 (kL = 1) two colours of lightness L1 and L2 can be
// apart, whatever their a* and b*: |L2 - L1| / SL.
double DeltaE2000LightnessBound(double L1, double L2);

// As TCMProfile::FindNearestColors, over Colors; a colour whose L is not a
// number ranks last and never passes a threshold.
void FindNearestLab(const TCMProfile& Profile, const std::vector<TLabPoint>& Colors, bool UseThreshold, float L,
                    float a, float b, float Threshold, int32_t& Count, TTabInteger& Indices, bool ReproducibleOnly);

} // namespace colour
