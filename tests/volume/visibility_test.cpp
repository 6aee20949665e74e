// Visibility of the volumes against the view frustum a draw context carries.
#include <gtest/gtest.h>

#include "display/drawcontext.h"
#include "testing/draw_context.h"
#include "volume/volume.h"

namespace {

enum : uint32_t {
  kNear = 1u << CVolFrustum::PLANE_NEAR,
  kLeft = 1u << CVolFrustum::PLANE_LEFT,
  kRight = 1u << CVolFrustum::PLANE_RIGHT,
  kTop = 1u << CVolFrustum::PLANE_TOP,
  kBottom = 1u << CVolFrustum::PLANE_BOTTOM,
};

// A view from the origin along +y, 90 degrees wide and high, from 1 to 100.
class VisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CVolFrustum view;
    view.Set(2.0f, 2.0f, 1.0f, 100.0f);
    CMatrix identity;
    identity.GetSlot(0);
    view.Transform(identity);
    m_context.SetFrustumPlanes(view.m_Planes);
  }
  tools::TestDrawContext m_context;
};

TEST_F(VisibilityTest, SphereSetsTheClipFlagsOfThePlanesItReachesBeyond) {
  struct Case {
    CVector3 centre;
    float radius;
    bool visible;
    uint32_t clip;
  };
  const Case cases[] = {
      {{0, 10, 0}, 1.0f, true, 0},                                          // wholly inside
      {{0, 1.5f, 0}, 1.2f, true, kNear | kLeft | kRight | kTop | kBottom},  // across the near plane and the sides
      {{9.5f, 10, 0}, 1.0f, true, kRight},                                  // across the right plane only
      {{0, -5, 0}, 1.0f, false, kNear | kLeft | kRight | kTop | kBottom},   // behind the eye
      {{30, 10, 0}, 1.0f, false, kRight},                                   // beyond the right plane
      {{0, 10, -30}, 1.0f, false, kBottom},                                 // below the view
  };
  for (const Case& k : cases) {
    m_context.SetClipFlags(0xffffffffu);
    const CVolSphere sphere(k.centre, k.radius);
    EXPECT_EQ(sphere.TestVisibility(m_context), k.visible) << k.centre.x << " " << k.centre.y << " " << k.centre.z;
    EXPECT_EQ(m_context.GetClipFlags(), k.clip) << k.centre.x << " " << k.centre.y << " " << k.centre.z;
    EXPECT_EQ(m_context.IsSphereInView(k.centre, k.radius), k.visible);
  }
}

TEST_F(VisibilityTest, BoxClearsTheClipFlags) {
  struct Case {
    CVector3 centre;
    CVector3 half;
    bool visible;
  };
  const Case cases[] = {
      {{0, 10, 0}, {1, 1, 1}, true},    // inside
      {{0, 1, 0}, {1, 1, 1}, true},     // across the near plane
      {{0, -5, 0}, {1, 1, 1}, false},   // behind the eye
      {{15, 10, 0}, {1, 1, 1}, false},  // beyond the right plane
      {{15, 10, 0}, {6, 1, 1}, true},   // long enough to reach into view
      {{0, 150, 0}, {1, 1, 1}, false},  // beyond the far plane
  };
  for (const Case& k : cases) {
    m_context.SetClipFlags(0xffffffffu);
    CVolBox box;
    box.m_vCentre = k.centre;
    box.m_vExtents = k.half;
    EXPECT_EQ(box.TestVisibility(m_context), k.visible) << k.centre.x << " " << k.centre.y;
    EXPECT_EQ(m_context.GetClipFlags(), 0u);
  }
}

TEST_F(VisibilityTest, RotatedBoxUsesItsOwnAxes) {
  // A thin box beyond the right plane, turned so that it reaches back into the view.
  CVolBox box;
  box.m_vCentre = CVector3(15, 10, 0);
  box.m_vExtents = CVector3(8, 0.1f, 0.1f);
  EXPECT_TRUE(box.TestVisibility(m_context));
  box.m_vAxis[0] = CVector3(0, 0, 1);
  box.m_vAxis[2] = CVector3(1, 0, 0);
  EXPECT_FALSE(box.TestVisibility(m_context));
}

TEST_F(VisibilityTest, FrustumIsSeenThroughItsBoundingSphere) {
  CVolFrustum cone;
  cone.Set(0.5f, 0.5f, 0.1f, 4.0f);
  CMatrix at;
  at.BuildTrans(CVector3(0, 20, 0));
  cone.Transform(at);
  EXPECT_TRUE(cone.TestVisibility(m_context));
  at.BuildTrans(CVector3(0, -20, 0));
  cone.Transform(at);
  EXPECT_FALSE(cone.TestVisibility(m_context));
}

TEST(VolumeVisibilityTest, WithoutAFrustumEverythingIsInView) {
  tools::TestDrawContext context;
  EXPECT_TRUE(CVolSphere(CVector3(1e6f, -1e6f, 3), 1.0f).TestVisibility(context));
  CVolBox box;
  box.m_vCentre = CVector3(-1e6f, 0, 0);
  EXPECT_TRUE(box.TestVisibility(context));
}

TEST(VolumeVisibilityTest, SphereStoresItsProjectedRectangle) {
  tools::TestDrawContext context;
  float x0, y0, x1, y1;
  // Identity view and projection: the rectangle is the sphere's square in x and y.
  CVolSphere(CVector3(1, 2, 3), 0.5f).TestVisibility(context);
  context.GetProjectedRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x0, 0.5f);
  EXPECT_FLOAT_EQ(y0, 1.5f);
  EXPECT_FLOAT_EQ(x1, 1.5f);
  EXPECT_FLOAT_EQ(y1, 2.5f);

  // The view moves the centre; a projection with w = z divides by the depth.
  CMatrix view;
  view.BuildTrans(CVector3(-1, 0, 0));
  CMatrix projection;
  projection.GetSlot(0);
  projection.m[2][3] = 1.0f;
  projection.m[3][3] = 0.0f;
  context.SetViewMatrix(view);
  context.SetProjectionMatrix(projection);
  CVolSphere(CVector3(3, 4, 2), 1.0f).TestVisibility(context);
  context.GetProjectedRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x0, 0.5f);
  EXPECT_FLOAT_EQ(y0, 1.5f);
  EXPECT_FLOAT_EQ(x1, 1.5f);
  EXPECT_FLOAT_EQ(y1, 2.5f);

  // A centre on the eye plane (w = 0) is left undivided instead of blowing up.
  CVolSphere(CVector3(1, 0, 0), 1.0f).TestVisibility(context);
  context.GetProjectedRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x0, -1.0f);
  EXPECT_FLOAT_EQ(x1, 1.0f);
}

}  // namespace
