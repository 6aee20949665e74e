// A movie drawn through the platform layer's table by the software processor: its archive read
// from the disc, its one shape (a rendering unit of the archive's model file, a quad of the mesh
// colour member, which the processor's over-bright doubles) placed twice by the timeline, under
// the runtime's matrices: 16 x 16 at (6, 8), and scaled to 32 x 24 at (30, 14).
#include <gtest/gtest.h>

#include <cstring>

#include "gfxlib/globalmatrices.h"
#include "graphics.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace {

using vyxaux_test::GraphicsTest;
using vyxaux_test::Quad;
using vyxaux_test::UnitsFile;

class MovieGolden : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    // The runtime's vertex matrix puts shapes at z = 1: the view takes them half way into the
    // frame's depth.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1.5f, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
  }
  void TearDown() override {
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    GraphicsTest::TearDown();
  }
  float m_savedView[4][4];
};

TEST_F(MovieGolden, OneShapePlacedTwice) {
  constexpr uint8_t kOrange[4] = {240, 140, 20, 255};
  tools::VyxMovieImage movie;
  std::string error;
  ASSERT_TRUE(
      tools::BuildVyxMovieText("movie\n"
                               "shape 1 bounds=0,0,16,16\n"
                               "frame\n"
                               "place depth=1 char=1 matrix=1,0,0,1,6,8\n"
                               "place depth=2 char=1 matrix=2,0,0,1.5,30,14\n",
                               movie, &error))
      << error;
  tools::VyxArchiveDef def;
  def.name = "shapes";
  def.image = movie.image;
  def.constants = movie.constants;
  def.geometry = UnitsFile({{"1", {}, Quad(0, 0, 16, 16, 0, kOrange)}});
  vyxaux_test::WriteFile(m_disc.Root() / "ui" / "shapes.big", tools::BuildVyxArchive(def));
  Mount();
  StartRuntime();
  LoadMovie("ui/shapes", "_level0");
  ASSERT_TRUE(Shown(0));

  tools::gxframe::ResetFrame({20, 30, 60, 255}, 64, 48);
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  VyxRender();
  tools::ExpectGolden("movie_one_shape_placed_twice", tools::gxframe::FramePicture());
}

}  // namespace
