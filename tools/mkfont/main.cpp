// mkfont OUT.cpp: writes the built-in font file as the definition of FONTstandfile.
#include <cstdio>
#include <vector>

#include "writers/standardfont.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkfont OUT.cpp\n");
    return 2;
  }
  const std::vector<uint8_t> file = tools::StandardFontFile();
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "mkfont: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "// Made by tools/mkfont from the standard font's glyph sheet (tools/writers/standardfont.cpp).\n");
  std::fprintf(out, "#include \"gfxlib/fontlib.h\"\n\n");
  std::fprintf(out, "alignas(32) unsigned char FONTstandfile[%zu] = {", file.size());
  // Sixteen bytes to a line: where i is a multiple of 16 the prefix is a line break and indent,
  // elsewhere a space.
  for (size_t i = 0; i < file.size(); ++i) std::fprintf(out, "%s0x%02X,", i % 16 ? " " : "\n    ", file[i]);
  std::fprintf(out, "\n};\n");
  // Read before fclose, after which the stream can't be used. fclose flushes what is still
  // buffered and can fail by itself, so both results count.
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "mkfont: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
