#pragma once
// What every geometry command checks before it takes memory for a new
// picture, and the one exception class the geometry commands throw. A
// command that throws leaves its picture exactly as it was.

#include "codecs/model/Exceptions.h"

#include <cstdint>
#include <string>

namespace lumara {

class EGeometryError : public Exception {
  public:
    explicit EGeometryError(const std::string& message) : Exception(message) {}
};

// Refuses a new picture of width x height at depth with EGeometryError when a
// side is below 1, when it has more pixels than the loader accepts
// (ImgMaxImagePixels) or when a row does not fit. Sizes are 64-bit so that a
// product never wraps.
void CheckOutputSize(int64_t width, int64_t height, int depth);

// Threads a pass over `work` pixels may use (the imaging library's choice).
int GeometryThreads(int64_t work);

} // namespace lumara
