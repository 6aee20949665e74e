// Attribute queries by the CRC of the upper-cased name, over expat's name/value pairs.
#include <gtest/gtest.h>

#include <string>

#include "corelib/crc32.h"
#include "loading/xml/xmlparser_local.h"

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

// Every query, asked for a name the element lacks, answers false and leaves its output as it was.
TEST(XmlAttributes, AbsentNamesLeaveTheOutputAlone) {
  ParseWith(R"(<E A="1" Other="2.5"/>)", [](const char** a) {
    const unsigned absent = Crc("B");
    int i = 7;
    EXPECT_FALSE(Parser::AttQueryInt32(a, absent, i));
    EXPECT_EQ(i, 7);
    unsigned u = 8;
    EXPECT_FALSE(Parser::AttQueryUint32(a, absent, u));
    EXPECT_EQ(u, 8u);
    float f = 9.5f;
    EXPECT_FALSE(Parser::AttQueryFloat32(a, absent, f));
    EXPECT_EQ(f, 9.5f);
    EXPECT_FALSE(Parser::AttQueryFabs32(a, absent, f));
    EXPECT_EQ(f, 9.5f);
    for (bool keep : {false, true}) {
      bool b = keep;
      EXPECT_FALSE(Parser::AttQueryBool(a, absent, b));
      EXPECT_EQ(b, keep);
    }
    const char* s = "keep";
    EXPECT_FALSE(Parser::AttQueryString(a, absent, s));
    EXPECT_STREQ(s, "keep");
    EXPECT_FALSE(Parser::AttQueryString(a, "B", s));
    EXPECT_STREQ(s, "keep");
    unsigned crc = 0xC0FFEE;
    EXPECT_FALSE(Parser::AttQueryCrc32CaseIns(a, absent, crc));
    EXPECT_FALSE(Parser::AttQueryCrc32CaseIns(a, "B", crc));
    EXPECT_FALSE(Parser::AttQueryCrc32CaseSen(a, absent, crc));
    EXPECT_EQ(crc, 0xC0FFEEu);
    // The case-sensitive name id of a present attribute is no upper-cased one: not found either.
    EXPECT_FALSE(Parser::AttQueryCrc32CaseSen(a, Qel::CRC32::CalcString("Other"), crc));
    EXPECT_EQ(crc, 0xC0FFEEu);
  });
  // An element without attributes answers every query the same way.
  ParseWith("<E/>", [](const char** a) {
    int i = 3;
    EXPECT_FALSE(Parser::AttQueryInt32(a, Crc("A"), i));
    EXPECT_EQ(i, 3);
  });
}

// A CRC value is taken from the text exactly as written, and the case-insensitive form of it
// from the upper-cased text: values differing only in case differ in the first and not the second.
TEST(XmlAttributes, CrcValuesKeepOrFoldTheCaseOfTheText) {
  ParseWith(R"(<E Low="tank" High="TANK"/>)", [](const char** a) {
    unsigned low = 0, high = 0;
    EXPECT_TRUE(Parser::AttQueryCrc32CaseSen(a, Crc("low"), low));
    EXPECT_TRUE(Parser::AttQueryCrc32CaseSen(a, Crc("high"), high));
    EXPECT_EQ(low, Qel::CRC32::CalcString("tank"));
    EXPECT_NE(low, high);
    EXPECT_TRUE(Parser::AttQueryCrc32CaseIns(a, Crc("low"), low));
    EXPECT_TRUE(Parser::AttQueryCrc32CaseIns(a, Crc("high"), high));
    EXPECT_EQ(low, high);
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
