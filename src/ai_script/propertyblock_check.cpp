// Checks of the stored property block and prop tree. Each check walks the whole block and
// records the pointer slots to convert; it refuses a block where any offset, count, length or
// string index leaves the block, where a slot would be converted twice, or where a slot
// overlaps bytes that readers take as counts, lengths or texts (converting it would change
// them under the reader).

#include <cstring>
#include <map>

#include "ai_script/flexprop.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertyblock_local.h"
#include "corelib/bytereader.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace propblock {

namespace {

enum : uint8_t { kUseSlot = 1, kUseData = 2 };

class Checker {
 public:
  Checker(std::span<const uint8_t> block, Plan& plan, const char* what)
      : m_block(block), m_plan(plan), m_use(block.size(), 0), m_what(what) {}

  size_t Size() const { return m_block.size(); }
  bool Inside(uint64_t offset, uint64_t length) const { return corelib::RangeInside(Size(), offset, length); }
  uint32_t LE32(uint32_t at) const { return corelib::LoadLE<uint32_t>(m_block.data() + at); }
  uint32_t BE32(uint32_t at) const { return corelib::LoadBE<uint32_t>(m_block.data() + at); }
  uint16_t LE16(uint32_t at) const { return corelib::LoadLE<uint16_t>(m_block.data() + at); }
  uint16_t BE16(uint32_t at) const { return corelib::LoadBE<uint16_t>(m_block.data() + at); }
  const uint8_t* Bytes() const { return m_block.data(); }

  bool Fail(const char* fault, uint32_t at) {
    SysPrintMsg("%s: %s (at 0x%x)\n", m_what, fault, at);
    return false;
  }

  // Bytes that readers interpret (counts, lengths, descriptors, texts).
  bool Data(uint64_t offset, uint64_t length, const char* what) {
    if (!Inside(offset, length)) return Fail(what, uint32_t(offset));
    for (uint64_t i = offset; i < offset + length; ++i) {
      if (m_use[i] & kUseSlot) return Fail("pointer slot overlaps other data", uint32_t(i));
      m_use[i] |= kUseData;
    }
    return true;
  }
  // A pointer slot converted to `target`.
  bool Slot(uint32_t offset, uint32_t target, const char* what) {
    if (!Inside(offset, 4)) return Fail(what, offset);
    for (uint32_t i = offset; i < offset + 4; ++i) {
      if (m_use[i]) return Fail("pointer slot overlaps other data", i);
      m_use[i] = kUseSlot;
    }
    m_plan.patches.push_back({offset, target});
    return true;
  }
  // The node count of a volume that cannot be used, written as 0 when the block is converted.
  void LeaveOutVolume(uint32_t countOffset) { m_plan.emptyVolumes.push_back(countOffset); }
  // A slot holding an offset: 0 stays null, anything else must point inside the block with
  // room for `length` bytes.
  bool OffsetSlot(uint32_t slot, uint32_t offset, uint64_t length, const char* what) {
    if (offset != 0 && !Inside(offset, length)) return Fail(what, slot);
    return Slot(slot, offset ? offset : kNoTarget, what);
  }

 private:
  std::span<const uint8_t> m_block;
  Plan& m_plan;
  std::vector<uint8_t> m_use;
  const char* m_what;
};

// Property block

struct Strings {
  uint32_t area = 0;
  uint32_t count = 0;
  std::vector<uint32_t> texts;  // block offset of each entry's text
};

bool CheckStrings(Checker& c, uint32_t areaOffset, Strings& strings) {
  if (areaOffset == 0) return true;  // no strings: every index but 0 is refused later
  if (!c.Data(areaOffset, 4, "string table outside the block")) return false;
  uint32_t count = c.LE32(areaOffset);
  if (!c.Inside(areaOffset + 4ull, uint64_t(count) * 4)) return c.Fail("string table count too large", areaOffset);
  strings.area = areaOffset;
  strings.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = areaOffset + 4 + 4 * i;
    uint64_t text = uint64_t(areaOffset) + c.LE32(slot);
    if (text >= c.Size()) return c.Fail("string outside the block", slot);
    const void* end = std::memchr(c.Bytes() + text, 0, c.Size() - size_t(text));
    if (!end) return c.Fail("string runs off the block", slot);
    if (!c.Slot(slot, uint32_t(text), "string slot")) return false;
    size_t length = static_cast<const uint8_t*>(end) - (c.Bytes() + text) + 1;
    if (!c.Data(text, length, "string text")) return false;
    strings.texts.push_back(uint32_t(text));
  }
  return true;
}

// A string index as stored: 0 is no text; anything else must name an entry.
bool StringIndex(Checker& c, const Strings& strings, uint32_t at, uint32_t& textOffset) {
  uint32_t index = c.LE32(at);
  if (index == 0) {
    textOffset = 0;
    return true;
  }
  if (index >= strings.count) return c.Fail("string index outside the table", at);
  textOffset = strings.texts[index];
  return true;
}

uint32_t NameCrc(const Checker& c, uint32_t textOffset) {
  return textOffset ? Qel::CRC32::CalcString(reinterpret_cast<const char*>(c.Bytes() + textOffset)) : 0;
}

struct ClassInfo {
  uint32_t offset;
  uint32_t parentCrc;  // 0: none
  bool hasParent;
};

bool CheckClasses(Checker& c, const BPDHeader& h, const Strings& strings, std::map<uint32_t, ClassInfo>& classes) {
  int32_t count = h.numClassFormats;
  if (count < 0) return c.Fail("negative class count", 68);
  uint32_t at = corelib::LoadLE<uint32_t>(&h.classFormats);
  if (count > 0 && at == 0) return c.Fail("classes without a table", 64);
  std::vector<std::pair<uint32_t, uint32_t>> parentSlots;  // slot, parent text
  for (int32_t i = 0; i < count; ++i) {
    if (!c.Inside(at, 16)) return c.Fail("class format outside the block", at);
    uint32_t length = c.LE32(at + 4);
    int32_t numFields = int32_t(c.LE32(at + 12));
    if (numFields < 0 || length < 16 + 12ull * uint32_t(numFields) || !c.Inside(at, length))
      return c.Fail("class format length or field count", at);
    uint32_t nameText, parentText;
    if (!StringIndex(c, strings, at, nameText) || !StringIndex(c, strings, at + 8, parentText)) return false;
    if (!c.Slot(at, nameText ? nameText : kNoTarget, "class name slot")) return false;
    if (!c.Data(at + 4, 4, "class length") || !c.Data(at + 12, 4 + 12ull * uint32_t(numFields), "class fields"))
      return false;
    parentSlots.push_back({at + 8, parentText});
    uint32_t crc = NameCrc(c, nameText);
    classes[crc] = ClassInfo{at, parentText ? NameCrc(c, parentText) : 0, parentText != 0};
    at += length;
  }
  // Parents resolve against the final table, so a later class of the same name is the one used.
  for (auto [slot, parentText] : parentSlots) {
    uint32_t target = kNoTarget;
    if (parentText) {
      auto it = classes.find(NameCrc(c, parentText));
      if (it != classes.end()) target = it->second.offset;
    }
    if (!c.Slot(slot, target, "class parent slot")) return false;
  }
  // A parent chain that loops would never end a field lookup.
  for (auto& [crc, info] : classes) {
    const ClassInfo* cls = &info;
    size_t steps = 0;
    while (cls->hasParent) {
      auto it = classes.find(cls->parentCrc);
      if (it == classes.end()) break;
      cls = &it->second;
      if (++steps > classes.size()) return c.Fail("class parents form a loop", info.offset);
    }
  }
  return true;
}

bool CheckList(Checker& c, uint32_t slot, uint32_t value) {
  if (value == 0xffffffffu) return c.Slot(slot, kEmptyList, "list slot");
  if (!c.Inside(value, 4)) return c.Fail("list outside the block", slot);
  int32_t count = int32_t(c.LE32(value));
  if (count < 0 || !c.Inside(value + 4ull, uint64_t(uint32_t(count)) * 4)) return c.Fail("list count", slot);
  if (!c.Data(value, 4 + 4ull * uint32_t(count), "list")) return false;
  return c.Slot(slot, value, "list slot");
}

bool CheckRecords(Checker& c, const BPDHeader& h, const Strings& strings,
                  const std::map<uint32_t, ClassInfo>& classes) {
  int32_t count = h.numProperties;
  if (count < 0) return c.Fail("negative property count", 76);
  uint32_t at = corelib::LoadLE<uint32_t>(&h.properties);
  if (count > 0 && at == 0) return c.Fail("properties without a table", 72);
  for (int32_t i = 0; i < count; ++i) {
    if (!c.Inside(at, FlexPropFormat::kFieldDataOffset)) return c.Fail("property record outside the block", at);
    uint32_t length = c.LE32(at + 8);
    if (length < FlexPropFormat::kFieldDataOffset || !c.Inside(at, length)) return c.Fail("property record length", at);
    uint32_t nameText, classText;
    if (!StringIndex(c, strings, at, nameText) || !StringIndex(c, strings, at + 4, classText)) return false;
    if (!c.Slot(at, nameText ? nameText : kNoTarget, "record name slot")) return false;
    if (!c.Data(at + 8, 4, "record length")) return false;
    const ClassInfo* cls = nullptr;
    if (classText) {
      auto it = classes.find(NameCrc(c, classText));
      if (it != classes.end()) cls = &it->second;
    }
    if (!c.Slot(at + 4, cls ? cls->offset : kNoTarget, "record class slot")) return false;

    // Field words of every descriptor of the class chain must lie in the record; list words
    // are converted once each.
    uint32_t fieldBytes = length - FlexPropFormat::kFieldDataOffset;
    std::vector<uint32_t> listWords;
    {
      const ClassInfo* walk = cls;
      while (walk) {
        int32_t numFields = int32_t(c.LE32(walk->offset + 12));
        for (int32_t f = 0; f < numFields; ++f) {
          uint32_t d = walk->offset + 16 + 12 * uint32_t(f);
          uint32_t type = c.LE32(d + 4), dataOffset = c.LE32(d + 8);
          if (dataOffset > fieldBytes || fieldBytes - dataOffset < 4) return c.Fail("field outside its record", at);
          if (type != kFlexTypeList && type != kFlexTypeList2) continue;
          uint32_t word = at + FlexPropFormat::kFieldDataOffset + dataOffset;
          bool seen = false;
          for (uint32_t w : listWords) seen = seen || w == word;
          if (seen) continue;
          listWords.push_back(word);
          if (!CheckList(c, word, c.LE32(word))) return false;
        }
        const ClassInfo* next = nullptr;
        if (walk->hasParent) {
          auto it = classes.find(walk->parentCrc);
          if (it != classes.end()) next = &it->second;
        }
        walk = next;
      }
    }
    at += length;
  }
  return true;
}

bool CheckTextures(Checker& c, const BPDHeader& h) {
  int32_t count = h.numTextures;
  if (count == 0) return c.Data(32, 4, "texture table slot");  // left unresolved
  uint32_t table = corelib::LoadLE<uint32_t>(&h.textures);
  if (count < 0 || table == 0 || !c.Inside(table, 4ull * uint32_t(count))) return c.Fail("texture table", 32);
  if (!c.Slot(32, table, "texture table slot")) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t slot = table + 4 * uint32_t(i);
    if (!c.OffsetSlot(slot, c.LE32(slot), 1, "texture outside the block")) return false;
  }
  return true;
}

// The search and interpolation of a volume need a root among its nodes, triangle corners among
// its nodes and a tree that reaches each node at most once (no cycle, depth below the node
// count). Null when the volume is usable, else what is wrong with it.
const char* VolumeFault(const Checker& c, uint32_t rec, uint32_t nodes, uint32_t numNodes) {
  if (c.LE16(rec + 6) >= numNodes) return "root outside its nodes";
  for (uint32_t n = 0; n < numNodes; ++n) {
    uint32_t node = nodes + 160 * n;
    uint32_t triangles = c.LE32(node + 132), corners = 3 * c.LE32(node + 136);
    for (uint32_t k = 0; triangles != 0 && k < corners; ++k)
      if (c.Bytes()[triangles + k] >= numNodes) return "triangle corner outside its nodes";
  }
  std::vector<bool> reached(numNodes, false);
  std::vector<uint32_t> pending{c.LE16(rec + 6)};
  while (!pending.empty()) {
    uint32_t n = pending.back();
    pending.pop_back();
    if (reached[n]) return "tree reaches a node twice";
    reached[n] = true;
    for (uint32_t k = 0; k < 2; ++k) {
      uint32_t child = c.LE32(nodes + 160 * n + 144 + 4 * k);
      if (child != 0) pending.push_back((child - nodes) / 160);
    }
  }
  return nullptr;
}

bool CheckLightVolumes(Checker& c, const BPDHeader& h) {
  uint32_t table = corelib::LoadLE<uint32_t>(&h.lightVolumes);
  int32_t count = h.numLightVolumes;
  if (table == 0) return c.Slot(56, kNoTarget, "irradiance slot");
  if (count < 0 || !c.Inside(table, 16ull * uint32_t(count))) return c.Fail("irradiance volume table", 56);
  if (!c.Slot(56, table, "irradiance slot")) return false;
  int32_t withoutNodes = 0;
  for (int32_t v = 0; v < count; ++v) {
    uint32_t rec = table + 16 * uint32_t(v);
    uint32_t numNodes = c.LE16(rec + 4);
    if (!c.Data(rec + 4, 4, "irradiance node count")) return false;
    if (numNodes == 0) {
      if (!c.Data(rec, 4, "irradiance node slot")) return false;  // left unresolved
      ++withoutNodes;
      continue;
    }
    uint32_t nodes = c.LE32(rec);
    uint64_t bytes = 160ull * numNodes;
    if (nodes == 0 || !c.Inside(nodes, bytes)) return c.Fail("irradiance nodes outside the block", rec);
    if (!c.Slot(rec, nodes, "irradiance node slot")) return false;
    for (uint32_t n = 0; n < numNodes; ++n) {
      uint32_t node = nodes + 160 * n;
      uint32_t triangles = c.LE32(node + 132);
      if (!c.Data(node + 136, 4, "triangle count")) return false;
      uint64_t corners = 3ull * c.LE32(node + 136);
      if (!c.OffsetSlot(node + 132, triangles, corners, "irradiance triangles")) return false;
      // Corner indices are read after conversion: no slot may lie over them.
      if (triangles != 0 && corners != 0 && !c.Data(triangles, corners, "irradiance triangles")) return false;
      for (uint32_t k = 0; k < 2; ++k) {
        uint32_t child = c.LE32(node + 144 + 4 * k);
        // A child is another node of the same volume.
        if (child != 0 && (child < nodes || child - nodes >= bytes || (child - nodes) % 160 != 0))
          return c.Fail("irradiance child is not a node of its volume", node);
        if (!c.OffsetSlot(node + 144 + 4 * k, child, 160, "irradiance child")) return false;
      }
    }
    // A volume the renderer cannot search is left out on its own; the rest of the block stays.
    if (const char* fault = VolumeFault(c, rec, nodes, numNodes)) {
      SysPrintMsg("property block: irradiance volume %d: %s; left out\n", int(v), fault);
      c.LeaveOutVolume(rec + 4);
    }
  }
  if (withoutNodes > 0)
    SysPrintMsg("property block: %d irradiance volumes without nodes left out\n", int(withoutNodes));
  return true;
}

}  // namespace

bool CheckPropertyBlock(std::span<const uint8_t> block, Plan& plan) {
  plan = Plan{};
  Checker c(block, plan, "property block");
  if (!c.Inside(0, sizeof(BPDHeader))) return c.Fail("shorter than its header", 0);
  // Header words other than the pointer slots (16, 32, 40, 56, 64, 72, 84) are counts and values.
  for (uint32_t at = 0; at < sizeof(BPDHeader); at += 4) {
    bool slot = at == 16 || at == 32 || at == 40 || at == 56 || at == 64 || at == 72 || at == 84;
    if (!slot && !c.Data(at, 4, "header")) return false;
  }
  const auto* h = reinterpret_cast<const BPDHeader*>(block.data());
  auto raw = [&](uint32_t at) { return c.LE32(at); };
  if (!c.OffsetSlot(16, raw(16), 1, "poly-path table") || !c.OffsetSlot(40, raw(40), 1, "raw property data"))
    return false;
  if (!CheckTextures(c, *h) || !CheckLightVolumes(c, *h)) return false;

  Strings strings;
  uint32_t area = raw(84);
  if (!CheckStrings(c, area, strings) || !c.OffsetSlot(84, area, 4, "string table")) return false;
  plan.stringArea = area;

  std::map<uint32_t, ClassInfo> classes;
  if (!CheckClasses(c, *h, strings, classes) || !CheckRecords(c, *h, strings, classes)) return false;
  uint32_t classTable = raw(64), recordTable = raw(72);
  return c.OffsetSlot(64, classTable, 1, "class table") && c.OffsetSlot(72, recordTable, 1, "property table");
}

// Prop tree

bool CheckPropTree(std::span<const uint8_t> block, Plan& plan) {
  plan = Plan{};
  Checker c(block, plan, "prop tree");
  if (!c.Inside(kPropTreeRootOffset, 4)) return c.Fail("shorter than its header", 0);
  uint32_t root = c.BE32(kPropTreeRootOffset);
  if (root == 0 || !c.Inside(root, sizeof(_PropBSPNode))) return c.Fail("root node outside the block", 36);
  if (!c.Slot(kPropTreeRootOffset, root, "root slot")) return false;

  // Depth-first with an explicit stack; an item reached twice (a loop or a shared subtree) is
  // refused by the overlap check, since its slots would be converted twice.
  struct Item {
    uint32_t offset;
    bool leaf;
  };
  std::vector<Item> stack{{root, false}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    uint32_t at = item.offset;
    if (!item.leaf) {
      if (!c.Data(at, 4, "node split") || !c.Data(at + 12, 4, "node flags")) return false;
      Item children[2];
      for (int k = 0; k < 2; ++k) {
        uint32_t child = c.BE32(at + 4 + 4 * k);
        bool leaf = c.Bytes()[at + 12 + k] != 0;
        size_t need = leaf ? sizeof(_PropBSPLeaf) : sizeof(_PropBSPNode);
        if (child == 0 || !c.Inside(child, need)) return c.Fail("child outside the block", at);
        if (!c.Slot(at + 4 + 4 * k, child, "child slot")) return false;
        children[k] = {child, leaf};
      }
      stack.push_back(children[1]);
      stack.push_back(children[0]);
      continue;
    }
    if (!c.Data(at, 36, "leaf counts and bounds")) return false;
    // Lists at 36 (path information, records of unknown size), 40, 44 and 48, with their counts.
    const struct {
      uint32_t slot;
      uint32_t count;
      uint32_t elementSize;
    } lists[] = {{36, c.BE16(at + 8), 0}, {40, c.BE32(at), 2}, {44, c.BE16(at + 4), 2}, {48, c.BE16(at + 6), 2}};
    for (const auto& list : lists) {
      uint32_t slot = at + list.slot;
      if (list.count == 0) {
        if (!c.Slot(slot, kSelf, "leaf list slot")) return false;
        continue;
      }
      uint32_t offset = c.BE32(slot);
      uint64_t bytes = list.elementSize ? uint64_t(list.count) * list.elementSize : 1;
      if (offset == 0 || !c.Inside(offset, bytes)) return c.Fail("leaf list outside the block", slot);
      if (list.elementSize && !c.Data(offset, bytes, "leaf list")) return false;
      if (!c.Slot(slot, offset, "leaf list slot")) return false;
    }
    if (!c.OffsetSlot(at + 52, c.BE32(at + 52), 1, "leaf list 52")) return false;
  }
  return true;
}

void ApplyPlan(uint8_t* block, const Plan& plan) {
  for (uint32_t count : plan.emptyVolumes) corelib::StoreLE<uint16_t>(block + count, 0);
  for (const Patch& p : plan.patches) {
    auto* slot = reinterpret_cast<Ptr32<const void>*>(block + p.slot);
    switch (p.target) {
      case kNoTarget:
        slot->setRaw(0);
        break;
      case kEmptyList:
        slot->Set(&g_EmptyFlexPropList);
        break;
      case kSelf:
        slot->Set(slot);
        break;
      default:
        slot->Set(block + p.target);
        break;
    }
  }
}

}  // namespace propblock
