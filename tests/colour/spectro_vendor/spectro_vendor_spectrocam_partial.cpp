// The stand-in Spectrocam vendor library without Spectrocam_Exit.
#define SPECTRO_FAKE_WITHOUT_EXIT
#include "spectro_vendor_spectrocam.cpp"
