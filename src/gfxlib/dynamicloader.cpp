// Holds only what the asset loader and the compartments call so far.
#include "gfxlib/dynamicloader.h"

#include <cstdio>
#include <cstring>

namespace QelGL {

ConstructorPool DynamicLoader::gConsPool;
SymbolPool DynamicLoader::gSymbolPool;

int ConstructorPool::Find(const char* type) const {
  for (int i = 0; i < kTypes; ++i) {
    if (m_entries[i].type && type && std::strcmp(m_entries[i].type, type) == 0) return i;
  }
  return -1;
}

TypeConstructor ConstructorPool::FindConstructor(const char* type) const {
  const int i = Find(type);
  return i < 0 ? nullptr : m_entries[i].constructor;
}

TypeDestructor ConstructorPool::FindDestructor(const char* type) const {
  const int i = Find(type);
  return i < 0 ? nullptr : m_entries[i].destructor;
}

void ConstructorPool::AddType(const char* type, TypeConstructor constructor, TypeDestructor destructor) {
  int i = Find(type);
  for (int j = 0; i < 0 && j < kTypes; ++j) {
    if (!m_entries[j].type) i = j;
  }
  if (i >= 0) m_entries[i] = {type, constructor, destructor};
}

void ConstructorPool::RemoveType(const char* type) {
  const int i = Find(type);
  if (i >= 0) m_entries[i] = {};
}

void* SymbolPool::Search(const char* name, bool& found) const {
  for (int i = 0; name && i < m_count; ++i) {
    if (std::strcmp(m_entries[i].name, name) == 0) {
      found = true;
      return m_entries[i].address;
    }
  }
  found = false;
  return nullptr;
}

bool SymbolPool::Add(const char* name, void* address) {
  if (!name || std::strlen(name) >= sizeof(Entry::name)) return false;
  for (int i = 0; i < m_count; ++i) {
    if (std::strcmp(m_entries[i].name, name) == 0) {
      m_entries[i].address = address;
      return true;
    }
  }
  if (m_count == kSymbols) return false;
  std::strcpy(m_entries[m_count].name, name);
  m_entries[m_count].address = address;
  ++m_count;
  return true;
}

void SymbolPool::Remove(const char* name) {
  for (int i = 0; name && i < m_count; ++i) {
    if (std::strcmp(m_entries[i].name, name) == 0) {
      m_entries[i] = m_entries[--m_count];
      return;
    }
  }
}

DynamicLoader::DynamicLoader(void* image, unsigned int size, void* extra, bool defer, SymbolResolver resolver)
    : m_image(image), m_size(size), m_extra(extra), m_resolver(resolver) {
  if (!defer) Resolve();
}

DynamicLoader::~DynamicLoader() { Release(); }

// Model files are not linked yet: there is nothing to relocate or construct.
void DynamicLoader::Resolve() {}

void DynamicLoader::Release() { m_numSymbols = 0; }

void DynamicLoader::AddSymbol(const char* name, const char* type, void* address) {
  if (m_numSymbols == kMaxSymbols) return;
  m_symbols[m_numSymbols++] = {name, type, address, true};
}

void* DynamicLoader::GetAddr(const char* type, const char* name) const {
  for (int i = 0; type && name && i < m_numSymbols; ++i) {
    if (std::strcmp(m_symbols[i].type, type) == 0 && std::strcmp(m_symbols[i].name, name) == 0)
      return m_symbols[i].address;
  }
  return nullptr;
}

bool DynamicLoader::GetNextSymbol(const char* type, int& iterator, Symbol& symbol) const {
  for (; type && iterator >= 0 && iterator < m_numSymbols; ++iterator) {
    if (std::strcmp(m_symbols[iterator].type, type) == 0) {
      symbol = m_symbols[iterator++];
      return true;
    }
  }
  return false;
}

void DynamicLoader::RegisterVar(const char* name, void* data) { gSymbolPool.Add(name, data); }

void DynamicLoader::UnRegisterVar(const char* name) { gSymbolPool.Remove(name); }

namespace {

// "shape_" and the name of image i of the set.
void ShapeSymbolName(const void* imageSet, int i, char (&out)[80]) {
  char name[64] = {};
  SHAPE_name(imageSet, i, name);
  std::snprintf(out, sizeof out, "shape_%s", name);
}

}  // namespace

void DynamicLoader::RegisterShapes(const void* imageSet) {
  for (int i = 0; imageSet && i < SHAPE_count(imageSet); ++i) {
    char name[80];
    ShapeSymbolName(imageSet, i, name);
    gSymbolPool.Add(name, SHAPE_image(imageSet, i));
  }
}

void DynamicLoader::UnRegisterShapes(const void* imageSet) {
  for (int i = 0; imageSet && i < SHAPE_count(imageSet); ++i) {
    char name[80];
    ShapeSymbolName(imageSet, i, name);
    gSymbolPool.Remove(name);
  }
}

void* DynamicLoader::GetRegisteredVar(const char* name, bool& found) { return gSymbolPool.Search(name, found); }

}  // namespace QelGL

void SHAPE_name(const void* /*imageSet*/, int /*index*/, char* name) {
  if (name) name[0] = 0;
}

int SHAPE_count(const void* /*imageSet*/) { return 0; }

void* SHAPE_image(const void* /*imageSet*/, int /*index*/) { return nullptr; }
