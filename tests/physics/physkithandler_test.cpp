/*
 * Feeds small XML texts to the game's parser and inspects the shape records the handler fills. The
 * parser reaches the handler through an installed callback table, which routes the root element by
 * its id. Records collect in storage shared by all parses, so each test starts and ends with a
 * reset, and results are read after Parse returns.
 */
#include "physics/physkithandler_local.h"

#include <gtest/gtest.h>

#include <string>

#include "loading/xml/xmlgamecallbacks.h"

namespace {

using Xml::PhysKitShapeRecord;
namespace PhysKit = Xml::PhysKitHandler;

// The shapes' root element is matched by its id alone (0x73D7421D, the CRC-32 of the upper-cased
// name); this name has that CRC-32.
constexpr const char* kRoot = "PHYSKIT_C3RS22I";

// The parser's table as the game installs it, cut to this handler.
const Xml::GameCallback kTable[] = {{0x73D7421D, &PhysKit::ElementStart, &PhysKit::ElementEnd}, {0, nullptr, nullptr}};

class PhysKitHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callbacks have to be in place before a parse, or the root element would not reach the
    // handler.
    Xml::SetGameCallbacks(kTable);
    PhysKit::ResetPhysKitShapeData();
  }
  void TearDown() override {
    // Leaves neither records nor callbacks behind for tests outside this fixture.
    PhysKit::ResetPhysKitShapeData();
    Xml::SetGameCallbacks(nullptr);
  }
  static bool Parse(const std::string& text) {
    Xml::GameParser parser;
    // The whole text is passed as one final buffer, so an unclosed element counts as an error.
    return parser.ParseBuffer(text.c_str(), static_cast<int>(text.size()), Xml::PARSE_FINAL);
  }
};

// Mixed-case element names show that case does not matter. Negative sizes are stored as their
// absolute values, so width -2 becomes 2, while the plane's W keeps its sign.
TEST_F(PhysKitHandlerTest, ReadsShapesWithTheirFields) {
  ASSERT_TRUE(
      Parse("<PHYSKIT_C3RS22I>"
            "<box><WIDTH VALUE='-2'/><HEIGHT VALUE='3'/><length VALUE='-4.5'/><tag VALUE='door'/>"
            "<Quat X='0' Y='0' Z='0' W='1'/><Vector X='1' Y='2' Z='3'/></box>"
            "<Sphere><radius VALUE='-0.5'/><Quat X='0' Y='0' Z='0' W='0'/></Sphere>"
            "<ConvexHull><vertices><vertex X='1' Y='2' Z='3'/><vertex X='4' Y='5' Z='6'/></vertices>"
            "<planes><Plane X='0' Y='0' Z='1' W='-2'/></planes></ConvexHull>"
            "<Capsule><radius VALUE='0.25'/><Quat X='0' Y='3' Z='0' W='4'/></Capsule>"
            "</PHYSKIT_C3RS22I>"));
  ASSERT_EQ(PhysKit::GetNumberOfShapes(), 4u);
  const PhysKitShapeRecord* r = PhysKit::GetPhysKitShapeData();
  EXPECT_EQ(r[0].m_uType, PhysKit::kBox);
  EXPECT_FLOAT_EQ(r[0].m_fWidth, 2.0f);
  EXPECT_FLOAT_EQ(r[0].m_fHeight, 3.0f);
  EXPECT_FLOAT_EQ(r[0].m_fLength, 4.5f);
  EXPECT_NE(r[0].m_uTag, 0u);
  EXPECT_FLOAT_EQ(r[0].m_aRotation[3], -1.0f);  // W = 1 is stored negated
  EXPECT_FLOAT_EQ(r[0].m_aRotation[0], 0.0f);
  EXPECT_FLOAT_EQ(r[0].m_aTranslation[2], 3.0f);
  EXPECT_EQ(r[1].m_uType, PhysKit::kSphere);
  EXPECT_FLOAT_EQ(r[1].m_fRadius, 0.5f);
  for (float q : r[1].m_aRotation) EXPECT_EQ(q, 0.0f);  // a zero quaternion stays zero
  EXPECT_EQ(r[2].m_uType, PhysKit::kConvexHull);
  ASSERT_EQ(r[2].m_nVertices, 2);
  EXPECT_FLOAT_EQ(r[2].m_aVertices[1][2], 6.0f);
  EXPECT_FLOAT_EQ(r[2].m_aVertices[1][3], 0.0f);
  ASSERT_EQ(r[2].m_nPlanes, 1);
  EXPECT_FLOAT_EQ(r[2].m_aPlanes[0][3], -2.0f);
  EXPECT_EQ(r[3].m_uType, PhysKit::kCapsule);
  // The quaternion (0, 3, 0, 4) has length 5 and is normalised to 0.6 and 0.8, with W then
  // negated.
  EXPECT_NEAR(r[3].m_aRotation[1], 0.6f, 1e-6f);
  EXPECT_NEAR(r[3].m_aRotation[3], -0.8f, 1e-6f);
}

TEST_F(PhysKitHandlerTest, TagIsTheCrcOfTheUpperCasedText) {
  ASSERT_TRUE(Parse("<PHYSKIT_C3RS22I><box><tag VALUE='door'/></box><box><tag VALUE='DOOR'/></box></PHYSKIT_C3RS22I>"));
  const PhysKitShapeRecord* r = PhysKit::GetPhysKitShapeData();
  EXPECT_EQ(r[0].m_uTag, r[1].m_uTag);
  EXPECT_NE(r[0].m_uTag, 0u);
}

// Sphere number n has radius n, so radius 16 in the last record shows that the first sixteen were
// kept in order. The surplus shape is skipped without failing the parse.
TEST_F(PhysKitHandlerTest, SeventeenthShapeIsNotRead) {
  std::string text = "<PHYSKIT_C3RS22I>";
  for (int i = 0; i < 17; ++i) text += "<Sphere><radius VALUE='" + std::to_string(i + 1) + "'/></Sphere>";
  text += "</PHYSKIT_C3RS22I>";
  ASSERT_TRUE(Parse(text));
  EXPECT_EQ(PhysKit::GetNumberOfShapes(), 16u);
  EXPECT_FLOAT_EQ(PhysKit::GetPhysKitShapeData()[15].m_fRadius, 16.0f);
}

// Each vertex and plane carries its index, so the value 127 in slot 127 proves that the first 128
// stay and later ones do not overwrite them.
TEST_F(PhysKitHandlerTest, VerticesBeyondTheRecordsRoomAreIgnored) {
  std::string text = "<PHYSKIT_C3RS22I><ConvexHull><vertices>";
  for (int i = 0; i < 130; ++i) text += "<vertex X='" + std::to_string(i) + "' Y='0' Z='0'/>";
  text += "</vertices><planes>";
  for (int i = 0; i < 129; ++i) text += "<Plane X='0' Y='0' Z='1' W='" + std::to_string(i) + "'/>";
  text += "</planes></ConvexHull><Sphere><radius VALUE='1'/></Sphere></PHYSKIT_C3RS22I>";
  ASSERT_TRUE(Parse(text));
  ASSERT_EQ(PhysKit::GetNumberOfShapes(), 2u);
  const PhysKitShapeRecord* r = PhysKit::GetPhysKitShapeData();
  EXPECT_EQ(r[0].m_nVertices, 128);
  EXPECT_FLOAT_EQ(r[0].m_aVertices[127][0], 127.0f);
  EXPECT_EQ(r[0].m_nPlanes, 128);
  EXPECT_FLOAT_EQ(r[0].m_aPlanes[127][3], 127.0f);
  // The next record is untouched by the extras.
  EXPECT_EQ(r[1].m_uType, PhysKit::kSphere);
  EXPECT_EQ(r[1].m_nVertices, 0);
  EXPECT_FLOAT_EQ(r[1].m_fRadius, 1.0f);
}

// A stray vertex lands in the record the next shape will use, so the hull ends up with two. The
// reset must therefore clear the record's contents as well as the number of shapes.
TEST_F(PhysKitHandlerTest, VerticesOutsideAShapeGoToTheNextShape) {
  ASSERT_TRUE(
      Parse("<PHYSKIT_C3RS22I><vertex X='1' Y='1' Z='1'/><ConvexHull><vertex X='2' Y='2' "
            "Z='2'/></ConvexHull></PHYSKIT_C3RS22I>"));
  ASSERT_EQ(PhysKit::GetNumberOfShapes(), 1u);
  EXPECT_EQ(PhysKit::GetPhysKitShapeData()[0].m_nVertices, 2);
  PhysKit::ResetPhysKitShapeData();
  EXPECT_EQ(PhysKit::GetNumberOfShapes(), 0u);
  EXPECT_EQ(PhysKit::GetPhysKitShapeData()[0].m_nVertices, 0);
}

}  // namespace
