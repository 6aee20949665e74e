// Shapes, phantoms and properties: lists with transformed children, shape ray casts, mesh
// subparts that are refused, and phantoms that rays see.
#include "physkit_fixture.h"
#include "platform/physkit/hkconvexverticesshape.h"

namespace physkit_test {
namespace {

using Shapes = PhysWorld;

// Two boxes side by side in a list: child 0 at x = -2, child 1 at x = +2.
hkListShape* makeTwoBoxList(hkTransformShape** second) {
  // Both children share one box, so only their transforms tell them apart. The caller owns the
  // single reference on the returned list; second is a borrowed pointer that stays usable as long
  // as the list keeps that child alive.
  auto* box = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
  hkTransform left, right;
  left.setIdentity();
  left.setTranslation(hkVector4(-2, 0, 0));
  right.setIdentity();
  right.setTranslation(hkVector4(2, 0, 0));
  auto* a = new hkTransformShape(box, left);
  auto* b = new hkTransformShape(box, right);
  const hkShape* children[] = {a, b};
  auto* list = new hkListShape(children, 2);
  // Only child 1 is given filter info, so reading 42 back shows the value is kept per key.
  list->setCollisionFilterInfo(1, 42);
  // The creation references are given up once each parent holds its child: the list keeps a and b,
  // and they keep the box.
  box->removeReference();
  a->removeReference();
  b->removeReference();
  *second = b;
  return list;
}

TEST_F(Shapes, ListChildrenAreNamedByKeyAndFollowTheirTransforms) {
  hkTransformShape* second = nullptr;
  hkListShape* list = makeTwoBoxList(&second);
  EXPECT_EQ(list->getType(), HK_SHAPE_LIST);
  EXPECT_EQ(second->getType(), HK_SHAPE_TRANSFORM);
  EXPECT_EQ(list->getCollisionFilterInfo(1), 42u);
  // Key 7 is past the two children: the filter info reads 0 and the child null.
  EXPECT_EQ(list->getCollisionFilterInfo(7), 0u);
  EXPECT_EQ(list->getChildShape(7), nullptr);

  // Shape casts, in the list's own frame.
  hkShapeRayCastInput input;
  // The ray is 10 long and meets the top face of child 1 at z = 0.5, so the fraction is (5 - 0.5)
  // / 10 = 0.45.
  input.m_from.set(2, 0, 5);
  input.m_to.set(2, 0, -5);
  hkShapeRayCastOutput out;
  ASSERT_TRUE(list->castRay(input, out));
  EXPECT_EQ(out.m_shapeKey, 1u);
  EXPECT_NEAR(out.m_hitFraction, 0.45f, 1e-3);
  EXPECT_NEAR(out.m_normal(2), 1.0f, 1e-3);
  // A nearer limit than the hit: no hit, output unchanged.
  hkShapeRayCastOutput limited;
  // The fraction passed in acts as the cast's limit. The box is hit at 0.45, beyond 0.4, so the
  // cast fails.
  limited.m_hitFraction = 0.4f;
  EXPECT_FALSE(list->castRay(input, limited));
  EXPECT_EQ(limited.m_hitFraction, 0.4f);

  // Moving child 1 up by 3 moves its hit with it, in the body too.
  int node = 0;
  // The address of node is stored on the body as its owner property, which the ray hit below reads
  // back.
  hkRigidBody* body = addFixedBody(m_world, list, &node, nullptr);
  hkTransform raised;
  raised.setIdentity();
  raised.setTranslation(hkVector4(2, 0, 3));
  second->setTransform(raised);
  // The child was moved behind the body's back, so the body has to be refreshed before the world
  // ray can be relied on to find it at its new height.
  m_world->updateCollisionFilterOnEntity(body);  // refreshes its broad-phase box too
  hkWorldRayCastOutput hit = castClosest(hkVector4(2, 0, 10), hkVector4(2, 0, -10));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_shapeKey, 1u);
  EXPECT_NEAR(hit.m_hitFraction, (10.0f - 3.5f) / 20.0f, 1e-3);
  EXPECT_EQ(propertyOf(hit, kOwnerProperty), &node);
  list->removeReference();
}

TEST_F(Shapes, ConvexShapesAnswerRaysAndBoxes) {
  // The ray runs 20 units down from z = 10. The sphere's top is at z = 2, so it is hit after 8
  // units, at 0.4.
  auto* sphere = new hkSphereShape(2.0f);
  auto* capsule = new hkCapsuleShape(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 0.5f);
  hkShapeRayCastInput down;
  down.m_from.set(0, 0, 10);
  down.m_to.set(0, 0, -10);
  hkShapeRayCastOutput out;
  ASSERT_TRUE(sphere->castRay(down, out));
  EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-3);
  // A convex shape on its own has no children, so the key stays invalid.
  EXPECT_EQ(out.m_shapeKey, HK_INVALID_SHAPE_KEY);
  // Without the reset, the sphere's 0.4 would stay as the limit and the capsule's hit at 0.425
  // would be refused.
  out.reset();
  ASSERT_TRUE(capsule->castRay(down, out));
  EXPECT_NEAR(out.m_hitFraction, (10.0f - 1.5f) / 20.0f, 1e-3);

  hkAabb box;
  hkTransform t;
  t.setIdentity();
  t.setTranslation(hkVector4(1, 2, 3));
  // With the capsule's centre at (1, 2, 3), the least x is 1 - 0.5 = 0.5 and the greatest z is 3 +
  // 1 + 0.5 = 4.5. The checks allow 0.05 of slack, outwards only.
  capsule->getAabb(t, 0.0f, box);
  // The box encloses the capsule, a little loosely.
  EXPECT_LE(box.m_min(0), 0.5f);
  EXPECT_GE(box.m_min(0), 0.45f);
  EXPECT_GE(box.m_max(2), 4.5f);
  EXPECT_LE(box.m_max(2), 4.55f);
  // The tolerance widens the box on each side: least y is 2 - 2 - 0.25 = -0.25, greatest z is 3 +
  // 2 + 0.25 = 5.25.
  sphere->getAabb(t, 0.25f, box);
  EXPECT_NEAR(box.m_min(1), -0.25f, 1e-3);
  EXPECT_NEAR(box.m_max(2), 5.25f, 1e-3);
  sphere->removeReference();
  capsule->removeReference();
}

TEST_F(Shapes, ConvexHullPlanesAndCasts) {
  // A unit cube's corners plus a point inside, as stored hulls list them (16-byte stride).
  std::vector<hkVector4> corners;
  // Bits 0, 1 and 2 of i choose the signs of x, y and z; i = 5 gives (1, -1, 1).
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
  // The inner point must add no plane, or the offset check below would fail.
  corners.emplace_back(0.2f, 0.1f, 0.0f);
  hkStridedVertices vertices;
  vertices.m_vertices = &corners[0](0);
  vertices.m_numVertices = int(corners.size());
  vertices.m_striding = sizeof(hkVector4);
  hkArray<hkVector4> planes;
  hkGeometryUtil::computePlanesFromVertices(vertices, planes);
  // Each face may come as one plane or as two triangles; all are the cube's sides.
  ASSERT_GE(planes.getSize(), 6);
  ASSERT_LE(planes.getSize(), 12);
  for (const hkVector4& p : planes) {
    EXPECT_NEAR(p.length3(), 1.0f, 1e-4);
    EXPECT_NEAR(p(3), -1.0f, 1e-4);  // every side 1 from the centre, normals outwards
    // For a unit normal this sum is 1 only along an axis; a normal slanting equally to all three
    // would give about 1.73.
    EXPECT_NEAR(std::fabs(p(0)) + std::fabs(p(1)) + std::fabs(p(2)), 1.0f, 1e-4);
  }

  auto* hull = new hkConvexVerticesShape(vertices, planes, 0.0f);
  EXPECT_EQ(hull->getType(), HK_SHAPE_CONVEX_VERTICES);
  EXPECT_EQ(hull->getPlaneEquations().getSize(), planes.getSize());
  hkShapeRayCastInput down;
  // The top face is at z = 1, so the hit comes after 4 of the 10 units.
  down.m_from.set(0.5f, 0.5f, 5);
  down.m_to.set(0.5f, 0.5f, -5);
  hkShapeRayCastOutput out;
  ASSERT_TRUE(hull->castRay(down, out));
  EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-3);
  EXPECT_NEAR(out.m_normal(2), 1.0f, 1e-3);
  // Without a convex radius the box is the hull's own.
  hkAabb box;
  hull->getAabb(hkTransform::getIdentity(), 0.0f, box);
  EXPECT_NEAR(box.m_max(0), 1.0f, 1e-5);
  EXPECT_NEAR(box.m_min(2), -1.0f, 1e-5);
  hull->removeReference();

  // Flat or too few vertices make no planes.
  vertices.m_numVertices = 3;
  // The array still holds the cube's planes here, so finding it empty shows that a failed call
  // also clears earlier results.
  hkGeometryUtil::computePlanesFromVertices(vertices, planes);
  EXPECT_TRUE(planes.isEmpty());
}

// One way to spoil a good subpart. The function may change the description itself or the grid
// arrays it refers to; the name labels the failing case in the test output.
struct BadSubpart {
  const char* m_what;
  void (*m_spoil)(hkMeshShape::Subpart&, GridMesh&);
};

TEST_F(Shapes, MeshRefusesBadSubparts) {
  const BadSubpart cases[] = {
      {"no triangles", [](hkMeshShape::Subpart& p, GridMesh&) { p.m_numTriangles = 0; }},
      {"no vertices", [](hkMeshShape::Subpart& p, GridMesh&) { p.m_numVertices = 0; }},
      {"null vertices", [](hkMeshShape::Subpart& p, GridMesh&) { p.m_vertexBase = nullptr; }},
      {"short stride", [](hkMeshShape::Subpart& p, GridMesh&) { p.m_indexStriding = 4; }},
      {"index past the vertices", [](hkMeshShape::Subpart&, GridMesh& g) { g.m_triangles[1].m_v[2] = 9; }},
      {"vertex not finite", [](hkMeshShape::Subpart&, GridMesh& g) { g.m_vertices[4] = INFINITY; }},
      {"materials without data", [](hkMeshShape::Subpart& p, GridMesh&) { p.m_materialBase = nullptr; }},
  };
  for (const BadSubpart& c : cases) {
    SCOPED_TRACE(c.m_what);
    // A fresh grid for each case keeps one case's damage out of the next.
    GridMesh grid(1, 1.0f, 0.0f);  // 4 vertices, 2 triangles
    hkMeshShape::Subpart part = grid.subpart();
    // The subpart is taken before the grid is spoiled, so the cases that edit the grid work only
    // because the subpart refers to the grid's arrays and addSubpart reads them when called. Index
    // 9, for one, is past the grid's 4 vertices.
    c.m_spoil(part, grid);
    auto* mesh = new hkMeshShape(0.01f);
    EXPECT_FALSE(mesh->addSubpart(part));
    // A refused subpart leaves nothing behind in the mesh, not even its good triangles.
    EXPECT_EQ(mesh->getNumChildShapes(), 0);
    // An empty mesh is a valid shape that nothing hits.
    int node = 0;
    addFixedBody(m_world, mesh, &node, nullptr);
    EXPECT_FALSE(castClosest(hkVector4(0.2f, 0.1f, 5), hkVector4(0.2f, 0.1f, -5)).hasHit());
    mesh->removeReference();
  }
}

TEST_F(Shapes, MeshKeysCountAcrossSubpartsAndBadMaterialsFallBack) {
  GridMesh low(1, 1.0f, 0.0f, {7u});
  GridMesh high(1, 1.0f, 2.0f, {8u});
  // The grid has a single material, so index 5 on its second triangle is out of range. The subpart
  // is still accepted.
  high.m_materialIndices[1] = 5;  // no such material
  auto* mesh = new hkMeshShape(0.01f);
  ASSERT_TRUE(mesh->addSubpart(low.subpart()));
  ASSERT_TRUE(mesh->addSubpart(high.subpart()));
  EXPECT_EQ(mesh->getNumSubparts(), 2);
  EXPECT_EQ(mesh->getNumChildShapes(), 4);
  // Keys run on from one subpart to the next: 0 and 1 are the low grid's, 2 and 3 the high one's.
  // Key 3 has the bad material and key 4 is past the end, and both read 0.
  EXPECT_EQ(mesh->getCollisionFilterInfo(0), 7u);
  EXPECT_EQ(mesh->getCollisionFilterInfo(2), 8u);
  EXPECT_EQ(mesh->getCollisionFilterInfo(3), 0u);
  EXPECT_EQ(mesh->getCollisionFilterInfo(4), 0u);

  int node = 0;
  addFixedBody(m_world, mesh, &node, nullptr);
  // Once in use, the mesh takes no more subparts.
  EXPECT_FALSE(mesh->addSubpart(low.subpart()));
  // The high grid at z = 2 is met first, after 3 of 10 units; the low one would give 0.5.
  hkWorldRayCastOutput hit = castClosest(hkVector4(0.5f, -0.5f, 5), hkVector4(0.5f, -0.5f, -5));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_shapeKey, 2u);  // the first triangle of the second subpart
  EXPECT_NEAR(hit.m_hitFraction, 0.3f, 1e-4);
  mesh->removeReference();
}

TEST_F(Shapes, PhantomIsSeenByRaysButPushesNothing) {
  auto* sphere = new hkSphereShape(1.0f);
  hkTransform at;
  at.setIdentity();
  auto* phantom = new hkSimpleShapePhantom(sphere, at, 16);
  sphere->removeReference();
  int owner = 0;
  phantom->addProperty(kOwnerProperty, hkPropertyValue(&owner));
  ASSERT_EQ(m_world->addPhantom(phantom), phantom);
  EXPECT_EQ(phantom->getType(), HK_PHANTOM_SIMPLE_SHAPE);
  EXPECT_EQ(m_world->getNumPhantoms(), 1);

  // The phantom is already in the world, so this must also move what world rays test against. The
  // sphere now spans z = 3 to 5, and the ray from z = 10 hits it after 5 of 20 units.
  phantom->setPosition(hkVector4(0, 0, 4));
  hkAabb box;
  phantom->calcAabb(box);
  EXPECT_NEAR(box.m_min(2), 3.0f, 1e-3);
  hkWorldRayCastOutput hit = castClosest(hkVector4(0, 0, 10), hkVector4(0, 0, -10));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_NEAR(hit.m_hitFraction, 0.25f, 1e-3);
  EXPECT_EQ(propertyOf(hit, kOwnerProperty), &owner);
  // The hit's root collidable resolves to its phantom, and asking it for a rigid body gives null,
  // so callers can tell the two apart.
  EXPECT_EQ(hkGetPhantom(hit.m_rootCollidable), phantom);
  EXPECT_EQ(hkGetRigidBody(hit.m_rootCollidable), nullptr);

  // A body falls straight through it.
  hkRigidBody* box1 = addBox(m_world, hkVector4(0, 0, 7));
  // In 1.5 s of free fall the box drops about 11 units, from z = 7 to about -4. Resting on the
  // sphere would have held it near 5.5.
  step(90);
  EXPECT_LT(box1->getPosition()(2), -3.0f);
  EXPECT_NEAR(box1->getPosition()(0), 0.0f, 1e-4);

  EXPECT_TRUE(m_world->removePhantom(phantom));
  // The ray ends at z = 0, above the fallen box, so only a phantom left behind could be hit.
  EXPECT_FALSE(castClosest(hkVector4(0, 0, 10), hkVector4(0, 0, 0)).hasHit());
  phantom->removeReference();
}

TEST_F(Shapes, AabbPhantomKeepsItsBoxAndStopsNothing) {
  hkAabb box;
  box.m_min.set(1, 2, 3);
  box.m_max.set(-1, 4, 5);  // x given the wrong way round
  auto* phantom = new hkAabbPhantom(box, 20);
  ASSERT_EQ(m_world->addPhantom(phantom), phantom);
  EXPECT_EQ(phantom->getType(), HK_PHANTOM_AABB);
  hkAabb out;
  phantom->calcAabb(out);
  // The swapped x limits come back in order, as -1 and 1.
  EXPECT_EQ(out.m_min(0), -1.0f);
  EXPECT_EQ(out.m_max(0), 1.0f);
  EXPECT_EQ(out.m_max(2), 5.0f);
  EXPECT_EQ(phantom->getCollidable()->getCollisionFilterInfo(), 20u);
  // The ray passes right through the box, yet unlike the sphere phantom this one gives no hit.
  EXPECT_FALSE(castClosest(hkVector4(0, 3, 10), hkVector4(0, 3, -10)).hasHit());
  box.m_min.set(10, 10, 10);
  box.m_max.set(11, 11, 11);
  phantom->setAabb(box);
  EXPECT_EQ(phantom->getAabb().m_min(1), 10.0f);
  EXPECT_TRUE(m_world->removePhantom(phantom));
  phantom->removeReference();
}

TEST_F(Shapes, PropertiesAddReplaceAndRemove) {
  auto* sphere = new hkSphereShape(1.0f);
  // The phantom is never added to a world; properties work without one.
  auto* phantom = new hkSimpleShapePhantom(sphere, hkTransform::getIdentity());
  sphere->removeReference();
  int a = 0, b = 0;
  phantom->addProperty(1, hkPropertyValue(&a));
  phantom->addProperty(2, hkPropertyValue(7u));
  // Adding under a key already in use replaces its value, so key 1 now gives b.
  phantom->addProperty(1, hkPropertyValue(&b));
  EXPECT_EQ(phantom->getProperty(1).getPtr(), &b);
  EXPECT_EQ(phantom->getProperty(2).getInt(), 7u);
  EXPECT_EQ(phantom->removeProperty(2).getInt(), 7u);
  EXPECT_FALSE(phantom->hasProperty(2));
  // Removing hands back the old value; a key that is already gone gives an empty one, read as 0.
  EXPECT_EQ(phantom->removeProperty(2).getInt(), 0u);
  EXPECT_EQ(phantom->getProperty(3).getPtr(), nullptr);
  EXPECT_TRUE(phantom->hasProperty(1));
  phantom->removeReference();
}

}  // namespace
}  // namespace physkit_test
