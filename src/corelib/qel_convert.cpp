#include "corelib/qel_convert.h"

#include <cstdlib>

namespace Qel {

float AsciiToFloat(const char* text) {
  if (!text) return 0.0f;
  return static_cast<float>(std::atof(text));
}

}  // namespace Qel
