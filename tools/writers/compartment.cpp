// Compartment images, collision data and the streaming description.
#include "writers/compartment.h"

#include <cstdio>

#include "corelib/byteorder.h"
#include "writers/bytewriter.h"

namespace tools {

namespace {

constexpr size_t kCompartmentHeaderSize = 84;
// This and the other k...Offset constants are places in the header. WriteCompartmentImage fills
// the header with zeros, so a part that is not written leaves its slot 0.
constexpr size_t kShapeBlobOffset = 8;
constexpr size_t kAnimShapesOffset = 20;
constexpr size_t kModelsOffset = 44;
constexpr size_t kInstancesOffset = 52;
constexpr size_t kMaterialAnimsOffset = 60;
constexpr size_t kInstanceDefSize = 96;
constexpr size_t kPrimerOffset = 68;
constexpr size_t kTreeOffset = 76;
constexpr size_t kMaterialAnimSize = 72;
constexpr size_t kBlobAlignment = 128;

// Appends a node and what it reaches; returns its offset.
size_t WriteNode(ByteWriter& w, const CptImageDesc& desc, int number, std::vector<size_t>& at) {
  // Goes depth first: the node is written, then each child's whole subtree, whose offset is
  // patched back into the node. The child numbers must form a tree; a cycle would never end, and a
  // node reached twice would be written twice.
  const CptNodeDesc& n = desc.nodes[size_t(number)];
  w.Align(4);
  const size_t start = w.Size();
  at[size_t(number)] = start;
  w.BE<int32_t>(n.leaf ? desc.leafClassId : desc.branchClassId);
  w.BE<uint32_t>(n.leaf ? 1 : 0).BE<uint32_t>(n.flags);
  for (float f : n.halfExtents) w.BE<float>(f);
  for (float f : n.axes) w.BE<float>(f);
  for (float f : n.centre) w.BE<float>(f);
  if (n.leaf) {
    const size_t listsSlot = w.Size();
    w.BE<uint32_t>(0);
    // A leaf without lists keeps 0 in its slot.
    if (n.lists.empty()) return start;
    const size_t lists = w.Size();
    w.PatchBE<uint32_t>(listsSlot, uint32_t(lists));
    w.BE<uint32_t>(uint32_t(n.lists.size()));
    // Offsets are reserved first because the lists differ in length. After the count, the offset
    // of list m lies at lists + 4 + 4 * m, and each geometry in a list takes five words, 20 bytes.
    for (size_t m = 0; m < n.lists.size(); ++m) w.BE<uint32_t>(0);
    for (size_t m = 0; m < n.lists.size(); ++m) {
      w.PatchBE<uint32_t>(lists + 4 + 4 * m, uint32_t(w.Size()));
      w.BE<uint32_t>(uint32_t(n.lists[m].size()));
      for (const CptGeomDesc& g : n.lists[m])
        w.BE<uint32_t>(g.geomIndex).BE<uint32_t>(0).BE<uint32_t>(g.flags).BE<uint32_t>(0).BE<uint32_t>(0);
    }
    return start;
  }
  const size_t slots = w.Size();
  w.BE<uint32_t>(0).BE<uint32_t>(0);
  for (int c = 0; c < 2; ++c) {
    // A negative child number means no child, and its slot stays 0.
    if (n.children[size_t(c)] < 0) continue;
    // The recursive call grows the buffer and may move it, so positions are kept as offsets, never
    // as pointers.
    const size_t child = WriteNode(w, desc, n.children[size_t(c)], at);
    w.PatchBE<uint32_t>(slots + 4 * size_t(c), uint32_t(child));
  }
  return start;
}

// A blob table and its blobs, each 128-aligned; returns the table's offset.
size_t WriteBlobTable(ByteWriter& w, const std::vector<std::vector<uint8_t>>& blobs) {
  w.Align(4);
  const size_t table = w.Size();
  // A count, then 8 bytes per blob: for blob 0 the offset is at table + 4 and the size at table +
  // 8.
  w.BE<uint32_t>(uint32_t(blobs.size())).Fill(blobs.size() * 8);
  for (size_t i = 0; i < blobs.size(); ++i) {
    w.Align(kBlobAlignment);
    w.PatchBE<uint32_t>(table + 4 + 8 * i, uint32_t(w.Size()));
    w.PatchBE<uint32_t>(table + 8 + 8 * i, uint32_t(blobs[i].size()));
    w.Bytes(blobs[i]);
    // Padding after the blob too keeps whatever is written next out of its last 128-byte unit. The
    // recorded size leaves the padding out.
    w.Align(kBlobAlignment);
  }
  return table;
}

void WriteAnimShapes(ByteWriter& w, const CptImageDesc& desc) {
  if (desc.animShapes.empty()) return;
  // The table is written while the arguments are evaluated, so PatchBE takes its pointer only
  // after the buffer has stopped growing.
  w.PatchBE<uint32_t>(kAnimShapesOffset, uint32_t(WriteBlobTable(w, desc.animShapes)));
}

void WriteModelBlobs(ByteWriter& w, const CptImageDesc& desc) {
  if (desc.modelBlobs.empty()) return;
  w.PatchBE<uint32_t>(kModelsOffset, uint32_t(WriteBlobTable(w, desc.modelBlobs)));
}

void WriteMaterialAnims(ByteWriter& w, const CptImageDesc& desc) {
  if (desc.materialAnims.empty()) return;
  w.Align(4);
  const size_t table = w.Size();
  w.PatchBE<uint32_t>(kMaterialAnimsOffset, uint32_t(table));
  w.BE<uint32_t>(uint32_t(desc.materialAnims.size())).Fill(desc.materialAnims.size() * 4);
  for (size_t i = 0; i < desc.materialAnims.size(); ++i) {
    const CptMaterialAnimDesc& a = desc.materialAnims[i];
    w.PatchBE<uint32_t>(table + 4 + 4 * i, uint32_t(w.Size()));
    // A copy, so that the model, geometry and number can be filled in without changing the
    // description.
    MaterialAnimRecordDesc record = a.anim;
    record.geometryTable = int32_t(a.model);
    record.firstGeometry = int32_t(a.firstGeometry);
    record.animNumber = a.number;
    // A description may give only a number of keys; that many default keys are then written.
    // Explicit keys win over the number.
    if (record.keys.empty()) record.keys.resize(a.keys);
    const std::vector<uint8_t> bytes = WriteMaterialAnimRecord(record);
    w.Bytes(bytes);
    // The reader takes every record for one key's worth at least.
    if (bytes.size() < kMaterialAnimSize) w.Fill(kMaterialAnimSize - bytes.size());
  }
}

// The table of record pointers, the records (a blob table pointer, the matrix count, the
// matrices), then each record's blob table and blobs, in the order the reader walks them.
void WriteInstances(ByteWriter& w, const CptImageDesc& desc) {
  if (desc.instances.empty()) return;
  w.Align(4);
  const size_t table = w.Size();
  w.PatchBE<uint32_t>(kInstancesOffset, uint32_t(table));
  w.BE<uint32_t>(uint32_t(desc.instances.size())).Fill(desc.instances.size() * 4);
  std::vector<size_t> records;
  for (size_t i = 0; i < desc.instances.size(); ++i) {
    const CptInstanceDesc& d = desc.instances[i];
    // Kept for the second pass: the blob tables come after all the records, and each one's offset
    // is then patched into the first word of its record.
    records.push_back(w.Size());
    w.PatchBE<uint32_t>(table + 4 + 4 * i, uint32_t(w.Size()));
    w.BE<uint32_t>(0).BE<uint32_t>(d.matrices);
    // Each matrix is an identity: of the 16 values, numbers 0, 5, 10 and 15 are 1.
    for (uint32_t m = 0; m < d.matrices; ++m)
      for (int k = 0; k < 16; ++k) w.BE<float>(k % 5 == 0 ? 1.0f : 0.0f);
    // Pads short records to 96 bytes: one matrix makes 8 + 64 = 72 and gets 24 more, two make 136
    // and get none.
    if (8 + 64 * size_t(d.matrices) < kInstanceDefSize) w.Fill(kInstanceDefSize - 8 - 64 * size_t(d.matrices));
  }
  for (size_t i = 0; i < desc.instances.size(); ++i)
    w.PatchBE<uint32_t>(records[i], uint32_t(WriteBlobTable(w, desc.instances[i].blobs)));
}

// Count at 4, end value at 8, pairs from 16; the table spans 12 + 20 x count bytes.
void WritePrimers(ByteWriter& w, const CptImageDesc& desc) {
  // At most two, because the header has slots at 68 and 72 and the next one, 76, belongs to the
  // tree. Further primers are ignored.
  for (size_t m = 0; m < desc.primers.size() && m < 2; ++m) {
    const CptPrimerDesc& p = desc.primers[m];
    w.Align(4);
    const size_t start = w.Size();
    w.PatchBE<uint32_t>(kPrimerOffset + 4 * m, uint32_t(start));
    w.BE<uint32_t>(0).BE<uint32_t>(uint32_t(p.pairs.size())).BE<uint32_t>(p.end).BE<uint32_t>(0);
    for (const auto& pair : p.pairs) w.BE<uint32_t>(pair[0]).BE<uint32_t>(pair[1]);
    // The words written take 16 + 8 x count bytes, less than the span once there is a pair: one
    // pair makes 24 of 32, so 8 zero bytes follow. With no pairs, 16 already exceeds 12.
    const size_t span = 12 + 20 * p.pairs.size();
    if (w.Size() - start < span) w.Fill(span - (w.Size() - start));
  }
}

// A big-endian word of a written image, taken as an offset.
size_t WordAt(const std::vector<uint8_t>& image, size_t at) { return corelib::LoadBE<uint32_t>(image.data() + at); }

}  // namespace

// The image must hold model blobs and `i` must be in range; nothing is checked here.
size_t CptModelBlobOffset(const std::vector<uint8_t>& image, size_t i) {
  return WordAt(image, WordAt(image, kModelsOffset) + 4 + 8 * i);
}

size_t CptInstanceBlobOffset(const std::vector<uint8_t>& image, size_t i) {
  // Read from the inside out: the header slot leads to the pointer table, its entry i to the
  // record, the record's first word to the blob table, and the word after the count there is the
  // first blob's offset.
  return WordAt(image, WordAt(image, WordAt(image, WordAt(image, kInstancesOffset) + 4 + 4 * i)) + 4);
}

std::vector<uint8_t> WriteCompartmentImage(const CptImageDesc& desc) {
  // In the order the in-place reader walks the image: what lies below the part being read is
  // taken as read already.
  ByteWriter w;
  w.Fill(kCompartmentHeaderSize);
  if (!desc.shapeBlob.empty()) {
    w.Align(kBlobAlignment);
    w.PatchBE<uint32_t>(kShapeBlobOffset, uint32_t(w.Size()));
    // The size goes into the word right after the offset, at 12, and does not count the padding.
    w.PatchBE<uint32_t>(kShapeBlobOffset + 4, uint32_t(desc.shapeBlob.size()));
    w.Bytes(desc.shapeBlob);
    w.Align(kBlobAlignment);
  }
  WriteAnimShapes(w, desc);
  WriteModelBlobs(w, desc);
  WriteMaterialAnims(w, desc);
  WriteInstances(w, desc);
  WritePrimers(w, desc);
  if (!desc.nodes.empty()) {
    std::vector<size_t> at(desc.nodes.size());
    // Node 0 is the root; nodes that it does not reach are not written.
    w.PatchBE<uint32_t>(kTreeOffset, uint32_t(WriteNode(w, desc, 0, at)));
  }
  w.Align(128);
  if (w.Size() < desc.padTo) w.Fill(desc.padTo - w.Size());
  // Patched last, so that the stored total includes the alignment and the padding up to padTo.
  // padTo only enlarges the image, never cuts it.
  w.PatchBE<uint32_t>(4, uint32_t(w.Size()));
  return w.Take();
}

std::vector<uint8_t> WriteCollisionData(const CdbDesc& desc) {
  ByteWriter w;
  w.Fill(44);
  // Aligns, then stores the current position in a header slot; call it just before writing the
  // array. An empty array still gets an offset: with an empty description every slot filled this
  // way holds 44.
  auto place = [&](size_t slot) {
    w.Align(4);
    w.PatchBE<uint32_t>(slot, uint32_t(w.Size()));
  };
  w.PatchBE<int32_t>(8, int32_t(desc.vertices.size()));
  place(12);
  for (const auto& v : desc.vertices) w.BE<float>(v[0]).BE<float>(v[1]).BE<float>(v[2]);
  w.PatchBE<int32_t>(16, int32_t(desc.triangles.size()));
  place(20);
  for (const auto& t : desc.triangles)
    w.BE<uint16_t>(t.index[0]).BE<uint16_t>(t.index[1]).BE<uint16_t>(t.index[2]).BE<uint16_t>(t.surface);
  // The header holds no count for these indices, unlike the vertices, triangles and materials.
  place(24);
  for (uint32_t m : desc.materialIndices) w.BE<uint32_t>(m);
  w.PatchBE<int32_t>(28, int32_t(desc.materials.size()));
  place(32);
  for (const auto& m : desc.materials)
    for (uint32_t word : m) w.BE<uint32_t>(word);
  // A size in bytes, where the other counts are numbers of elements.
  w.PatchBE<uint32_t>(36, uint32_t(desc.mopp.size()));
  place(40);
  w.Bytes(desc.mopp);
  return w.Take();
}

std::string WriteCompStreamDataXml(const CompStreamDataDesc& s) {
  std::string out = "<CompStreamData>\n  <General>\n";
  // snprintf cuts a line at 511 characters, so names must be short enough to fit. They are
  // inserted as they stand and must not contain characters that XML reserves.
  char line[512];
  std::snprintf(line, sizeof line, "    <BaseDetail Cpt=\"%s\" Rtc=\"%s\"/>\n", s.baseCpt.c_str(), s.baseRtc.c_str());
  out += line;
  // %g keeps six significant digits: 1234567 comes out as 1.23457e+06.
  std::snprintf(line, sizeof line, "    <LODInfo ViewFadeStart=\"%g\" ViewFadeEnd=\"%g\"/>\n", double(s.viewFadeStart),
                double(s.viewFadeEnd));
  out += line;
  std::snprintf(line, sizeof line, "    <CellInfo CellSize=\"%g\" NumX=\"%d\" NumY=\"%d\"/>\n", double(s.cellSize),
                s.numX, s.numY);
  out += line;
  std::snprintf(line, sizeof line, "    <BoundingBox MinX=\"%g\" MinY=\"%g\" MaxX=\"%g\" MaxY=\"%g\"/>\n",
                double(s.minX), double(s.minY), double(s.maxX), double(s.maxY));
  out += line;
  out += "  </General>\n";
  // A negative count means the real number of cells; any other value is written as given, even
  // when it differs from the list below.
  std::snprintf(line, sizeof line, "  <cells Count=\"%d\">\n", s.count < 0 ? int(s.cells.size()) : s.count);
  out += line;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    std::string attrs;
    // An empty name leaves its attribute out. A cell with neither name is still written, with its
    // index alone.
    if (!s.cells[i].cpt.empty()) attrs += " Cpt=\"" + s.cells[i].cpt + "\"";
    if (!s.cells[i].rtc.empty()) attrs += " Rtc=\"" + s.cells[i].rtc + "\"";
    std::snprintf(line, sizeof line, "    <Cell I=\"%zu\"%s/>\n", i, attrs.c_str());
    out += line;
  }
  out += "  </cells>\n</CompStreamData>\n";
  return out;
}

}  // namespace tools
