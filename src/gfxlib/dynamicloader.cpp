/*
 * Loads model files by editing their ELF images where they lie in the one or two blocks the caller
 * passes in, which are not freed here. ParseImage checks the sections, swaps headers, names and
 * symbols, and puts a record on the list at hashhead. Resolve then looks up undefined symbols,
 * patches the relocated words and, if nothing failed, constructs the typed symbols. Most problems
 * print a message and set a failure flag while the work goes on, so one load can report several.
 * Loaders share the symbol and constructor pools and count the links between files.
 */
#include "gfxlib/dynamicloader.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/loadedelf_local.h"
#include "gfxlib/services.h"

namespace QelGL {

// Shared by all loaders. A variable, shape or constructor has to be registered before the file
// that needs it is resolved, because the lookup happens once, inside Resolve.
SymbolPool DynamicLoader::gSymbolPool;
ConstructorPool DynamicLoader::gConsPool;
RuntimeAllocConstructorPool DynamicLoader::gRuntimeAllocConsPool;

// ParseImage pushes at the front and Release unlinks, so when two loaded files define the same
// name, a lookup from a third file reaches the newer one first.
QelGLInternal::LoadedElf* hashhead = nullptr;

namespace {

using corelib::LoadBE;
using corelib::LoadLE;
using corelib::StoreBE;
using QelGLInternal::LoadedElf;
using QelGLInternal::Section;

constexpr const char* kChainLabel = "QelGL::dynamic symbols";
constexpr const char* kDefinedLabel = "QelGL::dynamic symbols 2";
constexpr const char* kSectionsLabel = "QelGL::dynamic sections";
constexpr const char* kDestructorLabel = "QelGL::dynamic destructor list";
constexpr const char* kRuntimeLabel = "QelGL::dynamic runtime object";
constexpr const char* kLinksLabel = "QelGL::dynamic links";
// Sits just after a name's NUL to tell a type that belongs to this name from the next ordinary
// string in the table.
constexpr uint8_t kTypeMark = 0x7F;
constexpr size_t kMaxTypeName = 127;
constexpr int kMaxListedUnresolved = 32;

// Every loader alive, so that a file can tell those it linked to that it is gone.
DynamicLoader* s_liveLoaders = nullptr;

// The bytes 78 56 34 12 become 12 34 56 78. A second call on the same bytes turns them back, so a
// pass that swaps must not be run again over the same data.
template <typename T>
void SwapInPlace(uint8_t* p) {
  StoreBE<T>(p, LoadLE<T>(p));
}

// The index is not checked here; callers keep it within 0 .. symbolCount - 1.
uint8_t* SymbolAt(const LoadedElf* o, int i) { return o->symtab + uint32_t(i) * QelGLInternal::kSymbolSize; }
uint32_t SymbolName(const uint8_t* s) { return LoadBE<uint32_t>(s); }
uint32_t SymbolValue(const uint8_t* s) { return LoadBE<uint32_t>(s + 4); }
uint32_t SymbolSize(const uint8_t* s) { return LoadBE<uint32_t>(s + 8); }
// The low four bits hold the ELF symbol type; the high four hold the binding, which is masked off.
int SymbolKind(const uint8_t* s) { return s[12] & 0xF; }
uint8_t SymbolOther(const uint8_t* s) { return s[13]; }
uint16_t SymbolSection(const uint8_t* s) { return LoadBE<uint16_t>(s + 14); }

// Section index 0 means undefined in ELF, and an index at or past the section count has no record
// to take an address from. ResolveSymbol moves a linked symbol into section 1, so this also turns
// true for symbols found outside the file; the definedHere array keeps the answer from load time.
bool IsDefined(const LoadedElf* o, const uint8_t* s) {
  const uint16_t index = SymbolSection(s);
  return index > 0 && index < o->sectionCount;
}

// Names were checked to end inside the string table, and the typed-name rewrite keeps it so.
const char* PlainName(const LoadedElf* o, const uint8_t* s) {
  const uint32_t offset = SymbolName(s);
  return offset < o->strtabSize ? o->strtab + offset : "";
}

// The type behind the plain name's NUL and the 0x7F mark, or "".
const char* TypeName(const LoadedElf* o, const uint8_t* s) {
  const uint32_t offset = SymbolName(s);
  if (offset >= o->strtabSize) return "";
  // For the name "abc" at offset 10 the NUL is at 13, so the mark is expected at 14 and the type
  // starts at 15.
  const uint32_t mark = offset + uint32_t(strnlen(o->strtab + offset, o->strtabSize - offset)) + 1;
  if (mark + 1 >= o->strtabSize || uint8_t(o->strtab[mark]) != kTypeMark) return "";
  const char* type = o->strtab + mark + 1;
  // The type must end inside the table too, or a caller's strcmp would run past it.
  return std::memchr(type, 0, o->strtabSize - mark - 1) ? type : "";
}

// Addresses live in 32-bit words: section address plus value, with the words' wrap-around.
uint32_t SymbolAddress32(const LoadedElf* o, const uint8_t* s) {
  return o->sections[SymbolSection(s)].address + SymbolValue(s);
}

void* AsPointer(uint32_t address) { return reinterpret_cast<void*>(uintptr_t(address)); }

// Drops the upper half of a 64-bit pointer, which is why ResolveSymbol tests Ptr32Fits before it
// stores an address.
uint32_t AsWord(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// "__type:::name" becomes "name", NUL, 0x7F, "type", NUL, in the same bytes.
void RewriteTypedName(char* text, size_t length) {
  if (length < 2 || text[0] != '_' || text[1] != '_') return;
  const char* colons = std::strstr(text + 2, ":::");
  if (!colons) return;
  // In "__Model:::car", 13 characters long, the type takes 5 and the name 13 - 5 - 5 = 3, the last
  // 5 being the two underscores and three colons. The result, with its mark and both NULs, needs
  // 11 of the 14 bytes, so the rewrite always fits.
  const size_t typeLength = size_t(colons - (text + 2));
  if (typeLength > kMaxTypeName) {
    PrintMessage(0, "dlopen: type name of %s is longer than %d characters; the symbol has no type\n", text,
                 int(kMaxTypeName));
    return;
  }
  char type[kMaxTypeName + 1];
  // The type is saved first because moving the name to the front overwrites it.
  std::memcpy(type, text + 2, typeLength);
  type[typeLength] = 0;
  const size_t nameLength = length - typeLength - 5;
  // Source and target overlap when the name is longer than the type and the five separator
  // characters together, hence memmove.
  std::memmove(text, colons + 3, nameLength);
  text[nameLength] = 0;
  text[nameLength + 1] = char(kTypeMark);
  std::memcpy(text + nameLength + 2, type, typeLength + 1);
}

void RewriteTypedNames(char* strtab, uint32_t size) {
  for (uint32_t at = 0; at < size;) {
    const size_t length = strnlen(strtab + at, size - at);
    if (at + length == size) return;  // no NUL: not a string
    RewriteTypedName(strtab + at, length);
    // Steps by the length measured before the rewrite, which lands on the next original string and
    // skips the bytes left over behind the shortened one.
    at += uint32_t(length) + 1;
  }
}

struct SectionMessage {
  uint32_t type;
  // When set, an empty section of this type passes without a message.
  bool onlyWithData;
  const char* text;
};

const SectionMessage kRefusedSections[] = {
    {QelGLInternal::SHT_RELA, true, "dlopen: non empty SHT_RELA section seen. Not supported.\n"},
    {QelGLInternal::SHT_HASH, false, "dlopen: SHT_HASH section seen. Not supported.\n"},
    {QelGLInternal::SHT_DYNAMIC, false, "dlopen: SHT_HASH section seen. Not supported.\n"},
    {QelGLInternal::SHT_NOBITS, true, "dlopen: SHT_NOBITS section with data seen. Not supported.\n"},
    {QelGLInternal::SHT_SHLIB, false, "dlopen: SHT_SHLIB section seen. Not supported.\n"},
    {QelGLInternal::SHT_DYNSYM, false, "dlopen: SHT_DYNSYM section seen. Not supported.\n"},
};

constexpr uint32_t kPassedOverSections[] = {QelGLInternal::SHT_NULL,
                                            QelGLInternal::SHT_PROGBITS,
                                            QelGLInternal::SHT_SYMTAB,
                                            QelGLInternal::SHT_STRTAB,
                                            QelGLInternal::SHT_REL,
                                            0x70000005,
                                            0x70000006,
                                            0x7FFFF420,
                                            0x7FFFF421};

// Reports a section the loader does not use; false for a type it does not know at all.
bool ReportSectionType(const Section& s, uint32_t index) {
  for (uint32_t type : kPassedOverSections)
    if (s.type == type) return true;
  // A type from this table is only reported: the result is still true and the load goes on. Just a
  // type in neither table makes ParseImage fail the file.
  for (const SectionMessage& m : kRefusedSections) {
    if (s.type != m.type) continue;
    if (!m.onlyWithData || s.size != 0) PrintMessage(0, "%s", m.text);
    return true;
  }
  PrintMessage(0, "Unknown section type %d (section %d). Aborting dynamic loading.\n", int(s.type), int(index));
  return false;
}

const char kUnresolvedHeader[] =
    "ERROR: DynamicLoader::Resolve - Failed to resolve the following undefined\nrelocation symbol(s):\n\n";
const char kUnresolvedClosing[] =
    "\nPossible causes:\n    - You forgot to add the symbol to the global symbol pool before loading\n"
    "      this ELF.\n    - You forgot to provide an address if using an address callback function.\n"
    "    - You forgot to load another ELF that contains the symbol before loading\n      this ELF.\n"
    "    - If a missing symbol is a rendermethod, you may have forgotten to force\n      linkage.  The code does "
    "not explicitly reference rendermethods, so the\n      linker likes to optimize them out.\n"
    "    - There is a problem with the ELF file.\n";

// The unresolved names of one Resolve, each listed once, at most 32.
struct UnresolvedList {
  const char* listed[kMaxListedUnresolved];
  int count = 0;
  bool any = false;

  void Add(const char* name) {
    // The heading waits for the first unresolved name, so a file that links completely prints
    // nothing.
    if (!any) {
      PrintMessage(0, "\n------------------------------------\n");
      PrintMessage(0, "%s", kUnresolvedHeader);
    }
    any = true;
    // Comparing pointers is enough: the names point into one string table, so repeated relocations
    // against a symbol bring the same pointer.
    for (int i = 0; i < count; ++i)
      if (listed[i] == name) return;
    if (count == kMaxListedUnresolved) return;
    listed[count++] = name;
    PrintMessage(0, "   %s\n", name);
  }
  void Close() const {
    if (!any) return;
    PrintMessage(0, "%s", kUnresolvedClosing);
    PrintMessage(0, "------------------------------------\n\n");
  }
};

template <typename T>
T* Allocate(uint32_t count, const char* label) {
  return static_cast<T*>(QelGLInternal::QelGLMalloc(uint32_t(count * sizeof(T)), label));
}

template <typename T>
void Free(T* memory, uint32_t count) {
  // The allocator is given the size back, so the count has to be the one passed to Allocate. Null
  // is accepted, which lets cleanup paths free arrays that were never made.
  if (memory) QelGLInternal::QelGLFree(memory, uint32_t(count * sizeof(T)));
}

}  // namespace

void* dlsym(void* object, const char* name) {
  const auto* o = static_cast<const LoadedElf*>(object);
  if (!o || !name) return nullptr;
  // Walks the one chain that can hold the name. Chains are built front first, so among duplicate
  // definitions the highest symbol index wins; -1 ends the chain.
  for (int32_t j = o->buckets[QelGLInternal::ElfHash(name) & 0xFF]; j != -1; j = o->chain[j]) {
    if (j < 0 || j >= o->symbolCount) {
      PrintMessage(0, "dlsym: Internal error. Bad j value %d (chain size %d)!\n", int(j), int(o->symbolCount));
      return nullptr;
    }
    const uint8_t* s = SymbolAt(o, j);
    // The load-time flag is used instead of IsDefined because a linked symbol looks defined after
    // ResolveSymbol. Without it a file would offer other files symbols it had merely borrowed.
    if (o->definedHere[j] && std::strcmp(PlainName(o, s), name) == 0) return AsPointer(SymbolAddress32(o, s));
  }
  return nullptr;
}

// Delegates with defer set, so that linking happens once, in this body.
DynamicLoader::DynamicLoader(void* image, unsigned int size, SymbolResolver resolver)
    : DynamicLoader(image, size, nullptr, true, resolver) {
  Resolve();
}

DynamicLoader::DynamicLoader(void* first, unsigned int size, void* second, bool defer, SymbolResolver resolver,
                             unsigned int secondSize)
    : m_first(static_cast<uint8_t*>(first)),
      m_firstSize(size),
      m_second(static_cast<uint8_t*>(second)),
      m_secondSize(second ? secondSize : 0),
      m_callback(resolver) {
  // The loader joins the live list before parsing and stays on it even if the file is refused; the
  // destructor takes it off in both cases.
  m_nextLive = s_liveLoaders;
  s_liveLoaders = this;
  Initialize(resolver);
  if (!defer) Resolve();
  DoVersionCheck();
}

DynamicLoader::~DynamicLoader() {
  if (m_linkedBy > 0) {
    PrintMessage(0, "DynamicLoader: the file at %p goes while %d files still link to it\n", static_cast<void*>(m_first),
                 int(m_linkedBy));
    assert(!"a model file went while other files link to it");
  }
  // Following the address of each link lets the head and a middle entry be removed by the same
  // assignment.
  for (DynamicLoader** link = &s_liveLoaders; *link; link = &(*link)->m_nextLive) {
    if (*link == this) {
      *link = m_nextLive;
      break;
    }
  }
  ForgetLinks();
  Release();
  // Works from addresses stored outside the object record, so it can run after Release. Those
  // addresses point into the image blocks, which therefore have to outlive the loader, and a
  // destructor can no longer look up symbols through it.
  RunDestructors();
}

void DynamicLoader::Fail() { m_failed = true; }

void DynamicLoader::Initialize(SymbolResolver resolver) {
  // A second call does nothing once a record exists or the file has failed; the image is already
  // swapped and must not be swapped again.
  if (m_object || m_failed) return;
  if (!ParseImage(resolver)) Fail();
}

// Returns false only while there is no record to keep. Later problems call Fail but return true,
// because by then the record is on the hashhead list and Release has to take it down.
bool DynamicLoader::ParseImage(SymbolResolver resolver) {
  const QelGLInternal::ImageBlocks blocks{m_first, m_firstSize, m_second, m_secondSize};
  QelGLInternal::CheckedFile file{};
  if (!QelGLInternal::LocateSectionTable(blocks, file)) return false;
  Section* sections = Allocate<Section>(file.sectionCount + 1, kSectionsLabel);
  if (!sections) return false;
  if (!QelGLInternal::CheckSections(blocks, file, sections)) {
    Free(sections, file.sectionCount + 1);
    return false;
  }
  auto* o = Allocate<LoadedElf>(1, nullptr);
  if (!o) {
    Free(sections, file.sectionCount + 1);
    return false;
  }
  // Later steps count on the zeros: without a string table strtabSize stays 0 and names read as
  // "", without a symbol table symbolCount stays 0, and prev stays null at the head of the list.
  std::memset(static_cast<void*>(o), 0, sizeof *o);
  o->owner = this;
  o->elfHeader = m_first;
  o->sections = sections;
  o->sectionCount = file.sectionCount;
  o->sectionHeaders = file.sectionHeaders;

  // The file is accepted: from here on it is rewritten into stored order.
  m_first[QelGLInternal::kDataEncoding] = QelGLInternal::kSwappedEncoding;
  // These are the 16-bit fields of the ELF32 header; the next line takes the 32-bit ones. The
  // identification bytes before offset 16 are single bytes and need no swap.
  for (uint32_t at : {16u, 18u, 40u, 42u, 44u, 46u, 48u, 50u}) SwapInPlace<uint16_t>(m_first + at);
  for (uint32_t at : {20u, 24u, 28u, 32u, 36u}) SwapInPlace<uint32_t>(m_first + at);
  bool ok = true;
  for (uint32_t i = 0; i < file.sectionCount; ++i) {
    uint8_t* h = file.sectionHeaders + i * QelGLInternal::kSectionHeaderSize;
    for (uint32_t word = 0; word < 10; ++word) SwapInPlace<uint32_t>(h + word * 4);
    const Section& s = sections[i];
    // Once the header is swapped, its file offset is replaced by the section's address, and below
    // its link and info indices become addresses as well. Code that needs the indices, such as
    // Resolve, must take them from the Section records.
    StoreBE<uint32_t>(h + 16, s.address);
    if (s.type == QelGLInternal::SHT_SYMTAB || s.type == QelGLInternal::SHT_REL)
      StoreBE<uint32_t>(h + 24, sections[s.link].address);
    if (s.type == QelGLInternal::SHT_REL) StoreBE<uint32_t>(h + 28, sections[s.info].address);
    // The report comes first in the expression so that it still runs for the remaining sections
    // after one was unknown.
    ok = ReportSectionType(s, i) && ok;
  }
  if (file.stringTable >= 0) {
    const Section& strings = sections[file.stringTable];
    o->strtab = reinterpret_cast<const char*>(strings.data);
    o->strtabSize = strings.size;
    // Has to come before the symbol loop, which hashes the plain names; hashed earlier,
    // "__Model:::car" would never be found as "car".
    RewriteTypedNames(reinterpret_cast<char*>(strings.data), strings.size);
  }
  if (file.symbolTable >= 0) {
    o->symtab = sections[file.symbolTable].data;
    o->symbolCount = int32_t(sections[file.symbolTable].size / QelGLInternal::kSymbolSize);
  } else {
    PrintMessage(0, "dlopen: Failed to find a symbol table. Aborting\n");
    ok = false;
  }

  // Index 0 is a real symbol, so -1 marks an empty bucket.
  for (int32_t& head : o->buckets) head = -1;
  // The extra element keeps the request above zero bytes for a file without symbols.
  o->chain = Allocate<int32_t>(uint32_t(o->symbolCount) + 1, kChainLabel);
  o->definedHere = Allocate<int32_t>(uint32_t(o->symbolCount) + 1, kDefinedLabel);
  if (!o->chain || !o->definedHere) {
    Free(o->chain, uint32_t(o->symbolCount) + 1);
    Free(o->definedHere, uint32_t(o->symbolCount) + 1);
    o->chain = o->definedHere = nullptr;
    // With no symbols and all buckets at -1, lookups find nothing instead of reading the missing
    // arrays.
    o->symbolCount = 0;
    ok = false;
  }
  for (int32_t i = 0; o->chain && o->definedHere && i < o->symbolCount; ++i) {
    uint8_t* s = SymbolAt(o, i);
    // Name, value and size are words and the section index is a half word; bytes 12 and 13 stand
    // alone and keep their order.
    for (uint32_t at : {0u, 4u, 8u}) SwapInPlace<uint32_t>(s + at);
    SwapInPlace<uint16_t>(s + 14);
    const uint32_t bucket = QelGLInternal::ElfHash(PlainName(o, s)) & 0xFF;
    // The symbol goes in front of its bucket and its chain entry keeps the former head.
    o->chain[i] = o->buckets[bucket];
    o->buckets[bucket] = i;
    // Recorded now, since linking later rewrites the section index this test reads.
    o->definedHere[i] = IsDefined(o, s) ? 1 : 0;
  }
  o->callback = resolver;
  o->next = hashhead;
  if (hashhead) hashhead->prev = o;
  hashhead = o;
  m_object = o;
  if (!ok) Fail();
  return true;
}

// Counts a file once however many symbols are taken from it, so that ForgetLinks can undo it with
// one decrement.
void DynamicLoader::NoteLinkTo(DynamicLoader* other) {
  if (!other || other == this) return;
  for (int32_t i = 0; i < m_linksToCount; ++i)
    if (m_linksTo[i] == other) return;
  if (m_linksToCount == m_linksToCapacity) {
    // Capacity runs 4, 8, 16 and so on.
    const int32_t capacity = m_linksToCapacity ? m_linksToCapacity * 2 : 4;
    auto** grown = Allocate<DynamicLoader*>(uint32_t(capacity), kLinksLabel);
    if (!grown) return;
    for (int32_t i = 0; i < m_linksToCount; ++i) grown[i] = m_linksTo[i];
    Free(m_linksTo, uint32_t(m_linksToCapacity));
    m_linksTo = grown;
    m_linksToCapacity = capacity;
  }
  m_linksTo[m_linksToCount++] = other;
  ++other->m_linkedBy;
}

void DynamicLoader::ForgetLinks() {
  for (int32_t i = 0; i < m_linksToCount; ++i) {
    // The remembered pointer is compared with the live loaders before anything is read through it,
    // as the file it names may already be gone.
    for (DynamicLoader* live = s_liveLoaders; live; live = live->m_nextLive) {
      if (live == m_linksTo[i]) {
        --live->m_linkedBy;
        break;
      }
    }
  }
  Free(m_linksTo, uint32_t(m_linksToCapacity));
  m_linksTo = nullptr;
  m_linksToCount = m_linksToCapacity = 0;
}

// Handles names such as "RUNTIME_ALLOC::abc", passing "abc" to the constructor registered for the
// symbol's type. If linked stays false, this was not such a name or no constructor is known, and
// the symbol counts as unresolved. A constructor that makes nothing sets linked with a null
// result, because its failure has been reported here.
void* DynamicLoader::RuntimeAllocate(const char* name, const char* type, bool& linked) {
  const size_t prefix = std::strlen(gRuntimeAllocType);
  linked = false;
  if (std::strncmp(name, gRuntimeAllocType, prefix) != 0) return nullptr;
  const RuntimeAllocConstructor construct = gRuntimeAllocConsPool.FindConstructor(type);
  if (!construct) return nullptr;
  int argument = 0;
  bool needsDestroy = false;
  void* object = construct(name + prefix, this, argument, needsDestroy, name);
  linked = true;
  if (!object) {
    PrintMessage(0, "dlopen: the run-time constructor of %s made no object\n", name);
    Fail();
    return nullptr;
  }
  // An object that does not ask for destruction gets no record, and the loader leaves it alone.
  if (needsDestroy) {
    const RuntimeAllocDestructor destroy = gRuntimeAllocConsPool.FindDestructor(type);
    auto* record = Allocate<QelGLInternal::RuntimeObject>(1, kRuntimeLabel);
    if (!record) {
      // Without its record nothing would destroy the object with the loader: it goes now, and
      // the symbol is left without it.
      PrintMessage(0, "dlopen: no memory to keep the run-time object %s; it is destroyed\n", name);
      if (destroy) destroy(object, argument);
      Fail();
      return nullptr;
    }
    *record = {destroy, object, argument, m_runtimeObjects};
    // Records go in at the front, so RunDestructors meets the newest object first.
    m_runtimeObjects = record;
  }
  return object;
}

// Looks an undefined symbol up outside the file; on success records how in the symbol itself.
void* DynamicLoader::ResolveSymbol(int index, bool& linked) {
  LoadedElf* o = m_object;
  uint8_t* s = SymbolAt(o, index);
  const char* name = PlainName(o, s);
  void* address = nullptr;
  uint8_t kind = 0;
  // The first source that knows the name wins: other loaded files, then the caller's callback,
  // then the symbol pool, then run-time construction. The kind set by a hit switches off the
  // sources after it.
  for (LoadedElf* other = hashhead; other && !kind; other = other->next) {
    if (other == o || !(address = dlsym(other, name))) continue;
    kind = 2;
    NoteLinkTo(other->owner);
  }
  bool found = false;
  // The comma expression stores the address but tests found, so a callback or pool entry may
  // supply a null address and still count as a hit. From dlsym, null means not found.
  if (!kind && m_callback && (address = m_callback(name, found), found)) kind = 3;
  if (!kind && (address = gSymbolPool.Search(name, found), found)) kind = 4;
  if (!kind && (address = RuntimeAllocate(name, TypeName(o, s), found), found)) kind = 5;
  linked = kind != 0;
  if (!linked) return nullptr;
  if (!Ptr32Fits(address)) {
    PrintMessage(0, "dlopen: %s lies above 4 GiB, where the file's words cannot point\n", name);
    Fail();
    linked = false;
    return nullptr;
  }
  // Linked once: later relocations read the address from the symbol.
  StoreBE<uint16_t>(s + 14, 1);
  // Kinds 2 to 5 name the source that supplied the symbol; GetSymbol reads them to report it as
  // linked from outside.
  s[13] = kind;
  // The value is kept relative to section 1, so SymbolAddress32 gives the address back. With
  // section 1 at 0x2000 and a target at 0x1000 the value is 0xFFFFF000, and the 32-bit sum wraps
  // to 0x1000.
  StoreBE<uint32_t>(s + 4, AsWord(address) - o->sections[1].address);
  return address;
}

bool DynamicLoader::Resolve() {
  LoadedElf* o = m_object;
  // Patching adds to words in place and swaps the entries, so a second pass would spoil both. A
  // repeated call just returns the first result.
  if (!o || o->resolved) return !m_failed;
  UnresolvedList unresolved;
  for (uint32_t r = 0; r < o->sectionCount; ++r) {
    const Section& rel = o->sections[r];
    if (rel.type != QelGLInternal::SHT_REL || !rel.data) continue;
    // For a relocation section, info is the index of the section whose words get patched.
    const Section& target = o->sections[rel.info];
    for (uint32_t e = 0; e < rel.size / QelGLInternal::kRelocationSize; ++e) {
      uint8_t* entry = rel.data + e * QelGLInternal::kRelocationSize;
      SwapInPlace<uint32_t>(entry);
      SwapInPlace<uint32_t>(entry + 4);
      const uint32_t offset = LoadBE<uint32_t>(entry);
      const uint32_t info = LoadBE<uint32_t>(entry + 4);
      // The upper 24 bits are the symbol index and the low 8 the type: 0x00000502 is symbol 5,
      // type 2.
      const int symbolIndex = int(info >> 8);
      const uint32_t type = info & 0xFF;
      // The checks saw these words before the loader touched the file.
      if (symbolIndex >= o->symbolCount || uint64_t(offset) + 4 > target.size) {
        // The sum is taken in 64 bits; in 32 bits an offset of 0xFFFFFFFE plus 4 would wrap to 2
        // and pass. A bad entry fails the file but the loop goes on to the others.
        Fail();
        continue;
      }
      uint8_t* s = SymbolAt(o, symbolIndex);
      uint32_t S = 0;
      if (SymbolKind(s) > 3) {
        PrintMessage(0, "dlopen: Relocation to a symbol type I don't understand! (symbol %s type %d)\n",
                     PlainName(o, s), SymbolKind(s));
        Fail();
      } else if (IsDefined(o, s)) {
        // Symbols linked by an earlier relocation also come this way, so the outside lookup is not
        // repeated for them.
        S = SymbolAddress32(o, s);
      } else {
        bool linked = false;
        void* address = ResolveSymbol(symbolIndex, linked);
        if (linked) {
          S = AsWord(address);
        } else {
          // The file has failed by now; patching continues with the raw value so that the
          // remaining unresolved names can still be listed.
          S = SymbolValue(s);
          unresolved.Add(PlainName(o, s));
          Fail();
        }
      }
      uint8_t* word = target.data + offset;
      SwapInPlace<uint32_t>(word);
      // Entries of this section type carry no addend of their own, so the word's present contents
      // serve as the addend.
      const uint32_t value = LoadBE<uint32_t>(word);
      switch (type) {
        case 0:
        case 1:
        case 3:
          break;
        case 2:
          StoreBE<uint32_t>(word, value + S);
          break;
        case 4: {
          // The low 26 bits of a jump hold a word index, hence the shift by 2. For 0x0C000004 and
          // S = 0x00400000 the addend is 0x10, R is 0x00400010, and the word becomes 0x0C100004
          // with its top six bits kept.
          const uint32_t R = S + ((value << 2) & 0x0FFFFFFCu);
          const uint32_t next = target.address + offset + 4;
          if ((next & 0xFC000000u) != (R & 0xFC000000u)) {
            PrintMessage(0,
                         "dlopen: Result of patching jmp instruction is outside of range of possible jump. (%x vs. "
                         "%x) Aborting.\n",
                         next, R);
            Fail();
          }
          StoreBE<uint32_t>(word, (value & 0xFC000000u) | ((R >> 2) & 0x03FFFFFFu));
          break;
        }
        case 5:
          StoreBE<uint16_t>(word, uint16_t(LoadBE<uint16_t>(word) + (S >> 16)));
          break;
        case 6:
          StoreBE<uint16_t>(word, uint16_t(LoadBE<uint16_t>(word) + (S & 0xFFFF)));
          break;
        case 7:
        case 12:
          PrintMessage(0, "dlopen: Cannot deal with GP relative relocations. Aborting\n");
          Fail();
          break;
        case 8:
          PrintMessage(0, "dlopen: Cannot deal with MIPS_LITERAL relocation yet\n");
          Fail();
          break;
        case 9:
          PrintMessage(0, "dlopen: Cannot deal with MIPS_GOT16 relocation yet\n");
          Fail();
          break;
        default:
          PrintMessage(0, "dlopen: Cannot deal with relocation type %d yet\n", int(type));
          Fail();
          break;
      }
    }
  }
  unresolved.Close();
  // Set after a failed link too, which keeps a later call from patching again.
  o->resolved = true;
  m_resolved = true;
  // Nothing is constructed over a file that did not link.
  if (!m_failed) RunConstructors();
  return !m_failed;
}

void DynamicLoader::RunConstructors() {
  LoadedElf* o = m_object;
  // An existing destructor list means the constructors have run.
  if (!o || m_destructors) return;
  int32_t count = 0;
  // The first pass counts the objects and the second builds them, so the list is allocated at its
  // exact size. Both passes must skip the same symbols, or the second would write past the end of
  // it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < o->symbolCount; ++i) {
      const uint8_t* s = SymbolAt(o, i);
      // Symbols linked from elsewhere are left out; their objects are not this file's to construct
      // or destroy.
      if (!o->definedHere[i]) continue;
      const char* type = TypeName(o, s);
      const TypeConstructor construct = gConsPool.FindConstructor(type);
      if (!construct) continue;
      const Section& section = o->sections[SymbolSection(s)];
      // The 64-bit sum cannot wrap, so a huge value or size is caught rather than passing as a
      // small one.
      const bool inside = section.data && uint64_t(SymbolValue(s)) + SymbolSize(s) <= section.size;
      if (!inside) {
        if (pass == 0) PrintMessage(0, "dlopen: %s of type %s lies outside its section\n", PlainName(o, s), type);
        continue;
      }
      if (pass == 0) {
        ++count;
        continue;
      }
      void* address = section.data + SymbolValue(s);
      construct(address, this, PlainName(o, s));
      m_destructors[m_constructedCount++] = {gConsPool.FindDestructor(type), address};
    }
    if (pass == 0) {
      if (count == 0) return;
      m_destructors = Allocate<QelGLInternal::DestructorEntry>(uint32_t(count), kDestructorLabel);
      if (!m_destructors) return;
      m_destructorCapacity = count;
    }
  }
}

void DynamicLoader::RunDestructors() {
  // Runs backwards, so an object goes before those constructed ahead of it. Types without a
  // registered destructor are skipped.
  for (int32_t i = m_constructedCount - 1; i >= 0; --i) {
    if (m_destructors[i].destructor) m_destructors[i].destructor(m_destructors[i].address);
  }
  Free(m_destructors, uint32_t(m_destructorCapacity));
  m_destructors = nullptr;
  // Zeroed counts and a null list make a second call harmless.
  m_constructedCount = m_destructorCapacity = 0;
  while (QelGLInternal::RuntimeObject* record = m_runtimeObjects) {
    // The record leaves the list before its destructor is called.
    m_runtimeObjects = record->next;
    if (record->destructor) record->destructor(record->object, record->argument);
    Free(record, 1);
  }
}

void DynamicLoader::Release() {
  LoadedElf* o = m_object;
  if (!o) return;
  if (o->prev) o->prev->next = o->next;
  if (o->next) o->next->prev = o->prev;
  // The head needs its own step because it has no predecessor whose link could be changed.
  if (hashhead == o) hashhead = o->next;
  Free(o->chain, uint32_t(o->symbolCount) + 1);
  Free(o->definedHere, uint32_t(o->symbolCount) + 1);
  Free(o->sections, o->sectionCount + 1);
  // Goes last, since the counts for the other frees are read from it.
  Free(o, 1);
  // With the pointer cleared a second Release returns at once, GetCount gives 0 and GetAddr finds
  // nothing.
  m_object = nullptr;
  m_resolved = false;
}

int DynamicLoader::GetCount() const { return m_object ? m_object->symbolCount : 0; }

DynamicLoader::Symbol DynamicLoader::GetSymbol(int index) const {
  const LoadedElf* o = m_object;
  if (!o || index < 0 || index >= o->symbolCount) return {nullptr, "", nullptr, false};
  const uint8_t* s = SymbolAt(o, index);
  const bool defined = IsDefined(o, s);
  const uint8_t kind = SymbolOther(s);
  return {PlainName(o, s), TypeName(o, s), defined ? AsPointer(SymbolAddress32(o, s)) : nullptr,
          !(kind >= 2 && kind <= 5)};
}

bool DynamicLoader::GetNextSymbol(const char* type, int& index, Symbol& symbol) const {
  if (!type || index < 0) return false;
  const int count = GetCount();
  // Start with index 0 and pass the same variable back each time. At the end index equals the
  // count, so further calls keep returning false, and symbol is left as it was.
  for (; index < count; ++index) {
    Symbol s = GetSymbol(index);
    if (std::strcmp(s.type, type) == 0) {
      symbol = s;
      ++index;
      return true;
    }
  }
  return false;
}

bool DynamicLoader::GetNextAddr(const char* type, int& index, void*& address) const {
  Symbol symbol{};
  const bool found = GetNextSymbol(type, index, symbol);
  address = found ? symbol.address : nullptr;
  return found;
}

bool DynamicLoader::GetAddr(const char* type, const char* name, void*& address) const {
  address = nullptr;
  if (!type || !name) return false;
  const LoadedElf* o = m_object;
  if (!o) return false;
  for (int32_t i = o->buckets[QelGLInternal::ElfHash(name) & 0xFF]; i != -1; i = o->chain[i]) {
    if (i < 0 || i >= o->symbolCount) {
      PrintMessage(0, "DynamicLoader::GetAddr() -- INTERNAL ERROR: Bad i value %d (chain size %d)!\n", int(i),
                   int(o->symbolCount));
      break;
    }
    const uint8_t* s = SymbolAt(o, i);
    if (std::strcmp(PlainName(o, s), name) != 0 || std::strcmp(TypeName(o, s), type) != 0) continue;
    // Unlike dlsym, this accepts symbols linked from outside as well, because they pass IsDefined
    // once resolved.
    if (!IsDefined(o, s)) continue;
    address = AsPointer(SymbolAddress32(o, s));
    return true;
  }
  if (!m_callback) return false;
  bool found = false;
  // The callback receives the name alone, so the requested type has no say in what it returns.
  address = m_callback(name, found);
  if (!found) address = nullptr;
  return found;
}

void DynamicLoader::RegisterVar(const char* name, void* data) { gSymbolPool.AddSymbol(name, data); }

void DynamicLoader::UnRegisterVar(const char* name) { gSymbolPool.RemoveSymbol(name); }

void DynamicLoader::MakeShapeSymbol(const char* fourChars, char (&out)[kShapeSymbolSize]) {
  // Reads at most four characters, so the name needs no NUL. "AB  " is cut to "AB" and gives
  // "shape_AB"; the longest result is 6 + 4 characters and a NUL, which fills the 11 bytes.
  size_t n = strnlen(fourChars, 4);
  while (n > 0 && fourChars[n - 1] == ' ') --n;
  std::snprintf(out, sizeof out, "shape_%.*s", int(n), fourChars);
}

void DynamicLoader::ImageName(const void* archive, int index, char (&out)[5]) {
  std::memset(out, 0, sizeof out);
  const SHAPE* image = SHAPE_image(archive, index);
  const char* longName = image ? SHAPE_longname(image) : nullptr;
  // Looking at five characters is enough to tell a name that fits from a longer one.
  if (longName && strnlen(longName, 5) <= 4) {
    std::memcpy(out, longName, strnlen(longName, 4));
    return;
  }
  SHAPE_name(archive, index, out);
  // Guarantees the end for a name that fills all four characters, which the strnlen below and the
  // callers rely on.
  out[4] = 0;
  for (size_t n = strnlen(out, 4); n > 0 && out[n - 1] == ' '; --n) out[n - 1] = 0;
}

void DynamicLoader::RegisterShapes(const void* imageSet) {
  // A null set ends the loop before SHAPE_count is asked.
  for (int i = 0; imageSet && i < SHAPE_count(imageSet); ++i) {
    char fourChars[5];
    ImageName(imageSet, i, fourChars);
    char name[kShapeSymbolSize];
    MakeShapeSymbol(fourChars, name);
    bool found = false;
    // Only found matters here. When two images of one set share a name, the first keeps it.
    gSymbolPool.Search(name, found);
    // An image already registered by another set keeps that registration.
    if (!found) gSymbolPool.AddSymbol(name, SHAPE_image(imageSet, i));
  }
}

void DynamicLoader::UnRegisterShapes(const void* imageSet) {
  for (int i = 0; imageSet && i < SHAPE_count(imageSet); ++i) {
    char fourChars[5];
    ImageName(imageSet, i, fourChars);
    char name[kShapeSymbolSize];
    MakeShapeSymbol(fourChars, name);
    bool found = false;
    // The name is removed only if it leads to this very image, so another set's registration
    // survives. Testing found as well keeps a missing name from matching a null image.
    if (gSymbolPool.Search(name, found) == SHAPE_image(imageSet, i) && found) gSymbolPool.RemoveSymbol(name);
  }
}

void* DynamicLoader::GetRegisteredVar(const char* name, bool& found) { return gSymbolPool.Search(name, found); }

}  // namespace QelGL
