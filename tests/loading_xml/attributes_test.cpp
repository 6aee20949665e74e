// Attribute queries by the CRC of the upper-cased name, over expat's name/value pairs.
#include <gtest/gtest.h>

#include <string>

#include "corelib/crc32.h"
#include "loading/xml/xmlparser.h"

namespace {

using Xml::Parser;

unsigned Crc(const char* name) { return Qel::CRC32::CalcIString(name); }

// Hands the attributes of the first element to a test function.
class FirstElement : public Xml::Handler {
 public:
  explicit FirstElement(void (*check)(const char** attributes)) : m_check(check) {}
  int ElementStart(const Xml::Parser&, unsigned, const char*, const char** attributes) override {
    if (!m_seen) m_check(attributes);
    m_seen = true;
    return 0;
  }
  int ElementEnd(const Xml::Parser&, unsigned, const char*) override { return 0; }
  bool m_seen = false;

 private:
  void (*m_check)(const char**);
};

void ParseWith(const std::string& xml, void (*check)(const char**)) {
  FirstElement handler(check);
  Xml::Parser parser;
  parser.SetHandler(&handler);
  ASSERT_TRUE(parser.Parse(xml.data(), int(xml.size()), Xml::PARSE_FINAL));
  ASSERT_TRUE(handler.m_seen);
}

TEST(XmlAttributes, QueriesConvertTheValue) {
  ParseWith(R"(<E Count="42" big="4294967295" Speed="1.5" Neg="-2.5" On="2" Off="0" Yes="yes" Name="Tank" />)",
            [](const char** a) {
              int i = 0;
              EXPECT_TRUE(Parser::AttQueryInt32(a, Crc("COUNT"), i));
              EXPECT_EQ(i, 42);
              unsigned u = 0;
              EXPECT_TRUE(Parser::AttQueryUint32(a, Crc("count"), u));
              EXPECT_EQ(u, 42u);
              float f = 0;
              EXPECT_TRUE(Parser::AttQueryFloat32(a, Crc("speed"), f));
              EXPECT_FLOAT_EQ(f, 1.5f);
              EXPECT_TRUE(Parser::AttQueryFabs32(a, Crc("neg"), f));
              EXPECT_FLOAT_EQ(f, 2.5f);
              struct {
                const char* name;
                bool expected;
              } bools[] = {{"on", true}, {"off", false}, {"yes", false}};
              for (const auto& c : bools) {
                bool b = !c.expected;
                EXPECT_TRUE(Parser::AttQueryBool(a, Crc(c.name), b)) << c.name;
                EXPECT_EQ(b, c.expected) << c.name;
              }
              const char* s = nullptr;
              EXPECT_TRUE(Parser::AttQueryString(a, Crc("NAME"), s));
              EXPECT_STREQ(s, "Tank");
              EXPECT_TRUE(Parser::AttQueryString(a, "nAmE", s));
              EXPECT_STREQ(s, "Tank");
              unsigned crc = 0;
              EXPECT_TRUE(Parser::AttQueryCrc32CaseIns(a, Crc("name"), crc));
              EXPECT_EQ(crc, Qel::CRC32::CalcIString("TANK"));
              EXPECT_TRUE(Parser::AttQueryCrc32CaseIns(a, "Name", crc));
              EXPECT_EQ(crc, Qel::CRC32::CalcIString("TANK"));
              EXPECT_TRUE(Parser::AttQueryCrc32CaseSen(a, Crc("name"), crc));
              EXPECT_EQ(crc, Qel::CRC32::CalcString("Tank"));
            });
}

TEST(XmlAttributes, AbsentNamesLeaveTheOutputAlone) {
  ParseWith(R"(<E A="1"/>)", [](const char** a) {
    int i = 7;
    EXPECT_FALSE(Parser::AttQueryInt32(a, Crc("B"), i));
    EXPECT_EQ(i, 7);
    const char* s = "keep";
    EXPECT_FALSE(Parser::AttQueryString(a, "B", s));
    EXPECT_STREQ(s, "keep");
  });
}

TEST(XmlAttributes, TheFirstOfTwoEqualNamesWins) {
  // Expat refuses a repeated name, but two spellings of one name are two attributes to it.
  ParseWith(R"(<E val="1" VAL="2"/>)", [](const char** a) {
    int i = 0;
    EXPECT_TRUE(Parser::AttQueryInt32(a, Crc("Val"), i));
    EXPECT_EQ(i, 1);
  });
}

}  // namespace
