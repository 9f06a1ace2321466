// The stand-in Eye-One vendor library without I1_GetSpectrum.
#define EYEONE_FAKE_WITHOUT_SPECTRUM
#include "spectro_vendor_eyeone.cpp"
