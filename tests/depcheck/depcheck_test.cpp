// The dependency check on small trees: the include forms it follows (quoted, angle-bracketed, through
// a macro the file defines), local headers and who may include them, and edge reasons that must
// name the call.

#include "depcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testing/tempdisc.h"

namespace {

// Two game modules, `low` before `high`, with a local header of each kind in `low` and a module
// `low_sub` in a folder of `low`'s. Plain targets, so that a target may name a module it does not
// include yet.
class DepTree {
 public:
  DepTree() {
    m_tree.Make("depcheck");
    Write("cmake/qrv.cmake", "set(QRV_LINK_CYCLES)\n");
    Write("src/low/CMakeLists.txt", "add_library(low low.cpp)\n");
    Write("src/low/low.h", "#pragma once\n");
    Write("src/low/low_local.h", "#pragma once\n");
    Write("src/low/local/inner.h", "#pragma once\n");
    Write("src/low/sub/CMakeLists.txt", "add_library(low_sub sub.cpp)\ntarget_link_libraries(low_sub low)\n");
    Write("src/high/CMakeLists.txt", "add_library(high high.cpp)\ntarget_link_libraries(high low)\n");
    Write("src/high/high.h", "#pragma once\n");
    Dependencies("");
  }

  void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(m_tree.Write(path, text)) << path; }
  // The dependency file with the given upward-edge lines.
  void Dependencies(const std::string& edges) {
    Write("docs/dependencies.md", "## Layers\n\n- game: low low_sub high\n\n## Upward edges\n\n" + edges);
  }
  std::vector<std::string> Findings(bool namedReasons = false) const {
    depcheck::Options options;
    options.namedReasons = namedReasons;
    return depcheck::Check(m_tree.Root(), options).findings;
  }

 private:
  tools::TempDisc m_tree;
};

std::string DepJoined(const std::vector<std::string>& findings) {
  std::string text;
  for (const std::string& f : findings) text += f + "\n";
  return text;
}

struct DepIncludeCase {
  const char* lines;    // of src/low/low.cpp
  const char* finding;  // a part of the one finding expected; empty for none
};

TEST(DepcheckIncludes, EveryFormOfProjectIncludeIsAnEdgeAndAnUnresolvedMacroIsReported) {
  const DepIncludeCase cases[] = {
      {"#include \"high/high.h\"\n", "upward edge not listed in docs/dependencies.md: low -> high"},
      {"#include <high/high.h>\n", "upward edge not listed in docs/dependencies.md: low -> high"},
      {"  #  include   <high/high.h>  // spaced\n", "upward edge not listed in docs/dependencies.md: low -> high"},
      {"#define HIGH_H <high/high.h>\n#include HIGH_H\n",
       "upward edge not listed in docs/dependencies.md: low -> high"},
      {"#define HIGH_H \"high/high.h\"\n#include HIGH_H\n", "upward edge not listed"},
      {"#include SOME_LIBRARY_H\n", "cannot resolve the macro include SOME_LIBRARY_H (src/low/low.cpp)"},
      {"#define HIGH_H(x) <high/high.h>\n#include HIGH_H\n", "cannot resolve the macro include HIGH_H"},
      {"#include <vector>\n#include <gtest/gtest.h>\n#include \"generated.h\"\n", ""},
      {"#include <low/low.h>\n#include \"low.h\"\n", ""},
      {"#define LOW_H <low/low.h>\n#include LOW_H\n", ""},
  };
  for (const DepIncludeCase& c : cases) {
    DepTree tree;
    tree.Write("src/low/low.cpp", c.lines);
    const std::vector<std::string> findings = tree.Findings();
    if (*c.finding == '\0') {
      EXPECT_TRUE(findings.empty()) << c.lines << DepJoined(findings);
    } else {
      ASSERT_FALSE(findings.empty()) << c.lines;
      EXPECT_NE(findings[0].find(c.finding), std::string::npos) << c.lines << DepJoined(findings);
    }
  }
}

struct DepLocalCase {
  const char* file;     // the including file, from the tree's root
  const char* header;   // the header it includes, from src/
  const char* finding;  // a part of the finding expected; empty for none
};

TEST(DepcheckLocalHeaders, OnlyTheModuleItsSubModulesAndItsTestsIncludeALocalHeader) {
  const DepLocalCase cases[] = {
      {"src/high/high.cpp", "low/low_local.h",
       "high includes a local header of low: low/low_local.h (src/high/high.cpp)"},
      {"src/high/high.cpp", "low/local/inner.h", "high includes a local header of low: low/local/inner.h"},
      {"src/high/high.cpp", "low/low.h", ""},
      {"src/low/low.cpp", "low/low_local.h", ""},
      {"src/low/local/inner.cpp", "low/local/inner.h", ""},
      {"src/low/sub/sub.cpp", "low/low_local.h", ""},
      {"tests/low/low_test.cpp", "low/low_local.h", ""},
      {"tests/low/deeper/helper.h", "low/local/inner.h", ""},
      {"tests/low_files/files_test.cpp", "low/low_local.h", ""},
      {"tests/low/sub/sub_test.cpp", "low/low_local.h", ""},
      {"tests/high/high_test.cpp", "low/low_local.h", "tests of high include a local header of low: low/low_local.h"},
      {"tests/high_mp/mp_test.cpp", "low/local/inner.h", "tests of high include a local header of low"},
      {"tests/lowly/lowly_test.cpp", "low/low_local.h", "tests of no module include a local header of low"},
      {"tests/tool/tool_test.cpp", "low/low.h", ""},
  };
  for (const DepLocalCase& c : cases) {
    DepTree tree;
    tree.Write(c.file, std::string("#include \"") + c.header + "\"\n");
    const std::string findings = DepJoined(tree.Findings());
    if (*c.finding == '\0')
      EXPECT_EQ(findings, "") << c.file;
    else
      EXPECT_NE(findings.find(c.finding), std::string::npos) << c.file << "\n" << findings;
  }
}

TEST(DepcheckLocalHeaders, ATestsFolderFollowsTheModuleOfItsPathUnderSrc) {
  DepTree tree;
  tree.Write("tests/low/sub/CMakeLists.txt", "qrv_tests(NAME low_sub)\n");
  tree.Write("tests/low/sub/sub_test.cpp", "#include \"low/sub/sub_local.h\"\n");
  tree.Write("src/low/sub/sub_local.h", "#pragma once\n");
  tree.Write("tests/low/low_test.cpp", "#include \"low/sub/sub_local.h\"\n");
  // tests/low/sub is low_sub's; tests/low is low's, which may not reach into its sub-module.
  const std::vector<std::string> findings = tree.Findings();
  ASSERT_EQ(findings.size(), 1u) << DepJoined(findings);
  EXPECT_NE(findings[0].find("tests of low include a local header of low_sub"), std::string::npos);
}

struct DepReasonCase {
  const char* reason;
  bool named;  // passes the named-reason check
};

TEST(DepcheckReasons, WithNamedReasonsAnEdgeMustNameAFunctionOrTypeOtherThanAModule) {
  const DepReasonCase cases[] = {
      {"the low end asks the high end for its reply.", false},  // no backticks
      {"`low` asks `high` for its reply.", false},              // module names only
      {"`` asks the high end for its reply.", false},           // an empty name
      {"the low end asks `HIGH_reply` for its answer.", true},
      {"`low` asks the `CHighReply` for its answer.", true},
      {"the low end asks `HIGH_reply for its answer.", false},  // never closed
  };
  for (const DepReasonCase& c : cases) {
    DepTree tree;
    tree.Write("src/low/CMakeLists.txt", "add_library(low low.cpp)\ntarget_link_libraries(low high)\n");
    tree.Write("src/high/CMakeLists.txt", "add_library(high high.cpp)\n");
    tree.Write("src/low/low.cpp", "#include \"high/high.h\"\n");
    tree.Dependencies(std::string("- `low -> high`: ") + c.reason + "\n");
    EXPECT_EQ(DepJoined(tree.Findings()), "") << "without the option: " << c.reason;
    const std::vector<std::string> findings = tree.Findings(true);
    if (c.named) {
      EXPECT_TRUE(findings.empty()) << c.reason << DepJoined(findings);
    } else {
      ASSERT_EQ(findings.size(), 1u) << c.reason << DepJoined(findings);
      EXPECT_EQ(findings[0], "the reason of edge low -> high names no function or type (in backticks)");
    }
  }
}

}  // namespace

// A root with no source tree is a finding, not a crash of the walk.
TEST(DepcheckRoot, ARootWithoutASourceTreeIsReported) {
  tools::TempDisc empty;
  ASSERT_TRUE(empty.Make("depcheck_empty"));
  const std::vector<std::string> findings = depcheck::Check(empty.Root() / "missing", {}).findings;
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].find("no src/ folder"), std::string::npos);
}
