// Holds only what the handler table and the load-time resolution of action streams need so far.
#pragma once
// The action interpreter's handler table and the two load-time passes over action streams:
// resolveStream turns every image offset of a stored stream into an address and every
// constant-table index of its item lists into a script value; unresolveStream restores the
// stored form. Resolved words are 32-bit pointer slots (Ptr32) in host order; stored words are
// big-endian.
//
// The image is arena memory below 4 GiB. Both passes first walk the whole stream checking every
// operand, pointer, text, size, block end, branch target and constant index against the image
// (and the constant file), and write nothing unless all of it holds: a bad stream is refused
// whole and left as it was.

#include <array>
#include <cstdint>

class VyxValue;

// A movie's constant file as loaded: the word at 0x1c is the offset of its 8-byte entries
// {type, value} from the file's start.
struct VyxConstFile {
  const unsigned char* data = nullptr;
  uint32_t size = 0;
};

class VyxActionInterpreter {
 public:
  struct LocalContextT;
  using Handler = void (*)(VyxActionInterpreter*, LocalContextT*);

  static constexpr int kCodeCount = 185;
  // Indexed by code byte; null where a code has no handler yet (the handlers come with the
  // interpreter's Parts) or none at all.
  static const std::array<Handler, kCodeCount> sGlobalTable;

  // True when `code` names an action of the stream format (one that has a handler).
  static bool IsActionCode(uint8_t code);

  // Resolves the stored stream at `stream` inside the image [imageBase, imageBase + imageSize);
  // `*counter` grows by one per list item. False (nothing written, counter unchanged) for a
  // malformed stream or a value that does not fit a 32-bit slot.
  static bool resolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                            const VyxConstFile* constFile, int* counter);
  // Restores the stored form; each list word gets `*counter`, which grows by one per item.
  static bool unresolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize, int* counter);
  // The walk both share; a null constant file selects unresolving.
  static bool _parseStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                           const VyxConstFile* constFile, int* counter);
};
