#pragma once
// Seeds of a fuzz target: each target's LLVMFuzzerInitialize writes a few inputs made by our
// writers into the folder that QRV_FUZZ_WRITE_SEEDS names (nothing without it). libFuzzer then
// starts from them, and the replay program of the normal build runs every one through the
// target's entry point.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzseeds {

// The folder to write seeds into, or null.
inline const char* Folder() { return std::getenv("QRV_FUZZ_WRITE_SEEDS"); }

inline void Write(const char* folder, const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline void Write(const char* folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  Write(folder, name, bytes.data(), bytes.size());
}

inline void Write(const char* folder, const std::string& name, std::string_view text) {
  Write(folder, name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A seed whose first bytes select what the target does with the rest.
inline std::vector<uint8_t> Prefixed(std::vector<uint8_t> prefix, const std::vector<uint8_t>& bytes) {
  prefix.insert(prefix.end(), bytes.begin(), bytes.end());
  return prefix;
}

// A target whose set-up failed would return at once for every input and test nothing: it stops
// at once instead, so its replay fails loudly.
inline void RequireSetUp(bool ready, const char* target) {
  if (ready) return;
  std::fprintf(stderr, "%s: the fuzz target's set-up failed\n", target);
  std::abort();
}

// Whether an input went past the reader's first check. A target that marks it (PassedFirstCheck)
// has its replay fail unless one of its seeds gets there: seeds refused at the door cover nothing.
inline bool& FirstCheckPassed() {
  static bool s_passed = false;
  return s_passed;
}
inline void PassedFirstCheck() { FirstCheckPassed() = true; }

}  // namespace fuzzseeds

// Defined (as true) by a target that calls fuzzseeds::PassedFirstCheck past its reader's first
// check; the replay then demands that a seed reaches it.
extern "C" bool QrvFuzzMarksFirstCheck();
