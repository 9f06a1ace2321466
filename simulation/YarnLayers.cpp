#include "simulation/YarnLayers.h"

namespace simulation {

void DrawWeftLayer(int32_t, int32_t, int64_t, int32_t, int32_t, bool) {}
void DrawWarpLayer(int32_t, int32_t, int64_t, int32_t, int32_t, bool) {}
void ShapeWarpFloats(int32_t, int32_t, int64_t, int32_t, int32_t) {}
void ShapeWeftFloats(int32_t, int32_t, int64_t, int32_t, int32_t) {}
void DrawYarnLayersThreaded(int32_t, int32_t, int64_t, bool, int32_t, int32_t) {}
void ShapeFloatsThreaded(int32_t, int32_t, int64_t, int32_t, int32_t) {}

} // namespace simulation
