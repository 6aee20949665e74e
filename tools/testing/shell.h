#pragma once
// Running a shell command from a test (an independent meter such as sox): its standard output and
// error together; empty when the command cannot be started.

#include <cstdio>
#include <string>

namespace tools {

inline std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace tools
