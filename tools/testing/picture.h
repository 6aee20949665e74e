#pragma once
// Golden pictures for tests: an RGBA capture (the frame buffer, or the display buffer the video
// interface shows), optionally box-filtered to half or quarter size, compared with
// tests/<suite>/golden/<name>.png at a per-channel tolerance and an allowed count of differing
// pixels. On a mismatch the actual, expected and difference pictures are written into the
// test's working directory (the build tree) and named in the failure. QRV_UPDATE_GOLDEN=1
// writes the golden instead; a new or changed golden is looked at by eye before it is committed.

#include <string>
#include <vector>

#include "platform/os/types.h"

namespace tools {

struct Picture {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgba;  // rows from the top
};

// The picture box-filtered by `factor` (1, 2 or 4) in each direction; a partial block at the
// right or bottom edge is dropped.
Picture Shrink(const Picture& picture, u32 factor);

// The display buffer shown since the last retrace, through the video interface's read-back;
// an empty picture when nothing is shown.
Picture ShownPicture();

struct GoldenOptions {
  int tolerance = 2;      // per channel, in 8-bit steps
  u32 allowedPixels = 0;  // pixels that may differ beyond the tolerance
  u32 shrink = 1;         // 1, 2 or 4: compare at that fraction of the size
};

// Compares `actual` with `<dir>/<name>.png` (see above). Failures are reported through
// GoogleTest; true when the picture matched or the golden was written.
bool CompareGolden(const std::string& dir, const std::string& name, const Picture& actual,
                   const GoldenOptions& options);

}  // namespace tools

#ifdef QRV_TEST_SOURCE_DIR
namespace tools {
// The golden of the calling suite: tests/<suite>/golden/<name>.png.
inline bool ExpectGolden(const std::string& name, const Picture& actual, const GoldenOptions& options = {}) {
  return CompareGolden(std::string(QRV_TEST_SOURCE_DIR) + "/golden", name, actual, options);
}
}  // namespace tools
#endif
