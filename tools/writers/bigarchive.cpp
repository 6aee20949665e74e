/*
 * Lays out an archive before writing it. The directory's size is worked out first, since it
 * decides where the first file can start; then each file gets its offset and is checked against
 * the field widths, and only then are bytes written. Input that fails a check gives an empty
 * result.
 */
#include "writers/bigarchive.h"

#include "writers/bytewriter.h"

namespace tools {

namespace {

// Must match byte for byte what WriteBigArchive writes ahead of the files. One file named "a.txt"
// in a BIGF archive without a trailer takes 16 + 8 + 5 + 1 = 30 bytes.
size_t DirectoryBytes(const std::vector<BigFile>& files, const BigArchiveOptions& o, int offsetWidth, int sizeWidth) {
  size_t n = o.kind == BigKind::Compact ? 6 : 16;
  for (const BigFile& f : files) n += size_t(offsetWidth + sizeWidth) + f.name.size() + 1;
  if (o.trailer) n += 8;
  return n;
}

// Widths of 8 and up return early because shifting a 64-bit value by 64 or more bits is undefined.
bool Fits(uint64_t v, int width) { return width >= 8 || v < (uint64_t(1) << (8 * width)); }

// Big-endian value in `width` bytes (leading zero bytes for widths over 4).
void PutWide(ByteWriter& w, uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) w.U8(i >= 4 ? 0 : uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WriteBigArchive(const std::vector<BigFile>& files, const BigArchiveOptions& o) {
  int offsetWidth = 4;
  int sizeWidth = 4;
  if (o.kind == BigKind::Compact) offsetWidth = sizeWidth = 3;
  if (o.kind == BigKind::Width) {
    if (o.width < 1 || o.width > 9) return {};
    offsetWidth = o.width;
    sizeWidth = o.width < 4 ? o.width : 4;
  }
  if (o.alignment == 0 || (o.trailer && (o.trailer->version < 0 || o.trailer->version > 999))) return {};
  const size_t header = DirectoryBytes(files, o, offsetWidth, sizeWidth);
  if (o.kind == BigKind::Compact && (header - 4 > 0xFFFF || files.size() > 0xFFFF)) return {};

  // Place the files first so the directory can be written in one pass.
  std::vector<uint64_t> offsets;
  uint64_t at = header;
  for (const BigFile& f : files) {
    // Rounds up to the next multiple: 30 with an alignment of 16 becomes 32. An alignment of 0,
    // which would divide by zero, was turned away above.
    at = (at + o.alignment - 1) / o.alignment * o.alignment;
    if (!Fits(at, offsetWidth) || !Fits(f.bytes.size(), sizeWidth) || at > UINT32_MAX) return {};
    offsets.push_back(at);
    at += f.bytes.size();
  }

  ByteWriter w;
  switch (o.kind) {
    case BigKind::Compact:
      w.U8(0xC0).U8(0xFB).BE(uint16_t(header - 4)).BE(uint16_t(files.size()));
      break;
    case BigKind::BigF:
      w.Text("BIGF").BE(uint32_t(at)).BE(uint32_t(files.size())).BE(uint32_t(header));
      break;
    case BigKind::Width:
      w.Text("BIG").U8(uint8_t('0' + o.width)).BE(uint32_t(at)).BE(uint32_t(files.size())).BE(uint32_t(header));
      break;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    PutWide(w, uint32_t(offsets[i]), offsetWidth);
    PutWide(w, uint32_t(files[i].bytes.size()), sizeWidth);
    w.Text(files[i].name, true);
  }
  if (o.trailer) {
    const int v = o.trailer->version;
    w.U8(uint8_t(o.trailer->letter))
        .U8(uint8_t('0' + v / 100))
        .U8(uint8_t('0' + v / 10 % 10))
        .U8(uint8_t('0' + v % 10));
    w.BE(o.trailer->value);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Pads up to the offset already in the directory; the subtraction relies on the bytes so far
    // never passing it.
    w.Fill(size_t(offsets[i]) - w.Size());
    w.Bytes(files[i].bytes);
  }
  return w.Take();
}

}  // namespace tools
