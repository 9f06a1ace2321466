#include "simulation/Interlacing.h"

namespace simulation {

void CrossYarns(imaging::TBitmap32&, const imaging::TDibImage&, const imaging::TDibImage&, const imaging::TDibImage&,
                const imaging::TDibImage&) {}
void HideCoveredWeftOver(const imaging::TDibImage&, imaging::TDibImage&, const imaging::TDibImage&,
                         imaging::TDibImage&) {}
void MergeWeftOver(imaging::TDibImage&, const imaging::TDibImage&, imaging::TDibImage&, const imaging::TDibImage&) {}
void FloatRelief(imaging::TBitmap32&) {}
bool WeftFloatsAt(int32_t, int32_t) { return false; }
bool WarpFloatsAt(int32_t, int32_t) { return false; }
bool WarpRunRightOf(int32_t, int32_t) { return false; }
bool WarpRunLeftOf(int32_t, int32_t) { return false; }
void ShapeWarpFloatEnds(imaging::TDibImage&) {}
void DrawWeftFloatStart(const imaging::TDibImage&, const imaging::TRect&, imaging::TDibImage&, imaging::TDibImage&,
                        int32_t, uint8_t, const imaging::TRect&) {}
void DrawWeftFloatEnd(const imaging::TDibImage&, const imaging::TRect&, imaging::TDibImage&, imaging::TDibImage&,
                      int32_t, uint8_t, const imaging::TRect&) {}

} // namespace simulation
