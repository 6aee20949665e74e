#pragma once
// Helpers the world and member geometry writers share (writers only).

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "writers/modelfile.h"

namespace tools {

// The whitespace-separated words of `text`.
inline std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A model field of `count` entries that owns `bytes`.
inline ModelFieldDesc OwnField(uint32_t count, std::vector<uint8_t> bytes) {
  ModelFieldDesc f;
  f.count = count;
  f.data = std::move(bytes);
  return f;
}

}  // namespace tools
