#pragma once
// Texts of a movie image: each distinct text is stored once, NUL-terminated, after everything
// that refers to it. A reference is written as a placeholder word and patched to the text's
// offset from the image start when the pool is flushed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/bytewriter.h"

namespace tools {

class VyxTextPool {
 public:
  // Writes a 32-bit big-endian reference at the writer's end: 0 for no text, else a placeholder
  // patched by Flush.
  void Ref(ByteWriter& w, const std::optional<std::string>& text);
  // Writes every referenced text once (in order of first reference) and patches the references.
  void Flush(ByteWriter& w);

 private:
  struct Site {
    size_t at;
    size_t text;
  };
  std::vector<std::string> m_texts;
  std::vector<Site> m_sites;
};

}  // namespace tools
