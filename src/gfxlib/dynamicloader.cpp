// Holds only what the asset loader and the compartments call so far.
#include "gfxlib/dynamicloader.h"

#include <cstdio>
#include <cstring>

namespace QelGL {

SymbolPool DynamicLoader::gSymbolPool;
ConstructorPool DynamicLoader::gConsPool;
RuntimeAllocConstructorPool DynamicLoader::gRuntimeAllocConsPool;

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

void DynamicLoader::RegisterVar(const char* name, void* data) { gSymbolPool.AddSymbol(name, data); }

void DynamicLoader::UnRegisterVar(const char* name) { gSymbolPool.RemoveSymbol(name); }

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
    bool found = false;
    gSymbolPool.Search(name, found);
    // An image already registered by another set keeps that registration.
    if (!found) gSymbolPool.AddSymbol(name, SHAPE_image(imageSet, i));
  }
}

void DynamicLoader::UnRegisterShapes(const void* imageSet) {
  for (int i = 0; imageSet && i < SHAPE_count(imageSet); ++i) {
    char name[80];
    ShapeSymbolName(imageSet, i, name);
    bool found = false;
    if (gSymbolPool.Search(name, found) == SHAPE_image(imageSet, i) && found) gSymbolPool.RemoveSymbol(name);
  }
}

void* DynamicLoader::GetRegisteredVar(const char* name, bool& found) { return gSymbolPool.Search(name, found); }

}  // namespace QelGL

void SHAPE_name(const void* /*imageSet*/, int /*index*/, char* name) {
  if (name) name[0] = 0;
}

int SHAPE_count(const void* /*imageSet*/) { return 0; }

void* SHAPE_image(const void* /*imageSet*/, int /*index*/) { return nullptr; }
