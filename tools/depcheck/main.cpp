// depcheck [--named-reasons] <source root>
// Prints one line per finding of the dependency check; exit status 1 when there is any.

#include <cstdio>
#include <cstring>

#include "depcheck.h"

int main(int argc, char** argv) {
  depcheck::Options options;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--named-reasons") == 0) {
    options.namedReasons = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: depcheck [--named-reasons] <source root>\n");
    return 2;
  }
  const depcheck::Result result = depcheck::Check(argv[arg], options);
  for (const std::string& finding : result.findings) std::printf("depcheck: %s\n", finding.c_str());
  if (!result.findings.empty()) {
    std::printf("depcheck: %zu finding(s); the rules are in docs/dependencies.md\n", result.findings.size());
    return 1;
  }
  std::printf("depcheck: %s\n", result.summary.c_str());
  return 0;
}
