/*
 * Reduces a captured picture and then either stores it as the golden PNG or checks it against the
 * stored one. The check runs from cheap to costly: something was captured, the golden can be read,
 * the sizes agree, and only then the pixels. Each failed step reports through GoogleTest and
 * returns false, so a test carries on after a mismatch. No state is kept between calls; the
 * environment is read anew each time.
 */
#include "testing/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gx/output/png.h"
#include "platform/vi/vi_host.h"

namespace tools {

Picture Shrink(const Picture& picture, u32 factor) {
  if (factor <= 1) return picture;
  Picture out;
  out.width = picture.width / factor;
  out.height = picture.height / factor;
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  const u32 area = factor * factor;
  for (u32 y = 0; y < out.height; ++y) {
    for (u32 x = 0; x < out.width; ++x) {
      for (u32 k = 0; k < 4; ++k) {
        u32 sum = 0;
        for (u32 dy = 0; dy < factor; ++dy)
          for (u32 dx = 0; dx < factor; ++dx)
            sum += picture.rgba[((static_cast<size_t>(y) * factor + dy) * picture.width + x * factor + dx) * 4 + k];
        // Adding half the area rounds to nearest: at factor 2 a sum of 10 gives (10 + 2) / 4 = 3,
        // where plain division would give 2.
        out.rgba[(static_cast<size_t>(y) * out.width + x) * 4 + k] = static_cast<u8>((sum + area / 2) / area);
      }
    }
  }
  return out;
}

Picture ShownPicture() {
  Picture p;
  if (!VIHostReadShownYuv422(&p.rgba, &p.width, &p.height)) return Picture{};
  return p;
}

namespace {

bool UpdateMode() {
  const char* update = std::getenv("QRV_UPDATE_GOLDEN");
  return update != nullptr && std::strcmp(update, "1") == 0;
}

// Differing channels shown bright on black, so small errors are visible.
Picture Difference(const Picture& a, const Picture& b) {
  Picture d{a.width, a.height, std::vector<u8>(a.rgba.size(), 0)};
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) {
      int diff = std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k]));
      // A difference of 3 shows as 24; from 32 upwards the channel is clamped to 255.
      d.rgba[i + k] = static_cast<u8>(std::min(255, diff * 8));
    }
    // Opaque, so the picture stays visible; a mismatch in alpha alone therefore leaves the
    // difference picture black.
    d.rgba[i + 3] = 255;
  }
  return d;
}

}  // namespace

bool CompareGolden(const std::string& dir, const std::string& name, const Picture& captured,
                   const GoldenOptions& options) {
  const Picture actual = Shrink(captured, options.shrink);
  const std::string path = dir + "/" + name + ".png";
  // A capture smaller than the shrink factor also ends here, because its width or height divides
  // down to 0.
  if (actual.width == 0 || actual.height == 0 || actual.rgba.size() != size_t{actual.width} * actual.height * 4) {
    ADD_FAILURE() << name << ": nothing was captured";
    return false;
  }
  // Comes before the read, so a golden that does not exist yet can be created. It is stored at the
  // shrunk size, so changing a test's shrink option needs a new golden.
  if (UpdateMode()) {
    bool written = GXPngWrite(path.c_str(), actual.rgba.data(), actual.width, actual.height);
    EXPECT_TRUE(written) << "cannot write " << path;
    return written;
  }
  Picture expected;
  if (!GXPngRead(path.c_str(), &expected.rgba, &expected.width, &expected.height)) {
    ADD_FAILURE() << "cannot read " << path << " (QRV_UPDATE_GOLDEN=1 writes it)";
    return false;
  }
  // The loop below uses one index for both pictures, which holds only when their sizes are equal.
  if (expected.width != actual.width || expected.height != actual.height) {
    ADD_FAILURE() << name << ": the golden is " << expected.width << "x" << expected.height << ", the picture "
                  << actual.width << "x" << actual.height;
    return false;
  }
  u32 differing = 0;
  int worst = 0;
  for (size_t i = 0; i < actual.rgba.size(); i += 4) {
    int pixelWorst = 0;
    for (size_t k = 0; k < 4; ++k)
      pixelWorst = std::max(pixelWorst, std::abs(int(actual.rgba[i + k]) - int(expected.rgba[i + k])));
    worst = std::max(worst, pixelWorst);
    // A pixel counts once, by its worst channel, alpha included: with tolerance 2, differences of
    // 1, 3, 5 and 0 add one.
    if (pixelWorst > options.tolerance) ++differing;
  }
  if (differing <= options.allowedPixels) return true;
  const std::string files[3] = {name + ".actual.png", name + ".expected.png", name + ".diff.png"};
  const Picture* pictures[2] = {&actual, &expected};
  for (int i = 0; i < 2; ++i) GXPngWrite(files[i].c_str(), pictures[i]->rgba.data(), actual.width, actual.height);
  const Picture diff = Difference(actual, expected);
  GXPngWrite(files[2].c_str(), diff.rgba.data(), diff.width, diff.height);
  ADD_FAILURE() << name << ": " << differing << " pixels differ by more than " << options.tolerance << " (worst "
                << worst << ", " << options.allowedPixels << " allowed); pictures written as " << files[0] << ", "
                << files[1] << " and " << files[2] << " in the test's directory";
  return false;
}

}  // namespace tools
