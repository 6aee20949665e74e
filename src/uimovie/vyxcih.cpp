// Holds only what the interpreter and its tests call so far.
#include "uimovie/vyxcih.h"

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxobject.h"

namespace {

bool HasMemberTable(uint32_t type) { return type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie; }

}  // namespace

VyxCIH::VyxCIH(VyxVirtualFunctionTable_Indices type, VyxCIH* parent, const char* name)
    : VyxValueGC(type, CIH_ONLY), m_name(name), m_parent(parent) {
  setGCRoot(1);
  if (m_parent) m_parent->AddRef();
  if (HasMemberTable(type)) {
    m_members = new VyxNativeHash(8);
    if (gpGlobalMovieclipPrototype) m_members->Set(&StringPool::saConstant[kVyxStrProto], gpGlobalMovieclipPrototype);
  }
}

VyxCIH::~VyxCIH() { delete m_members; }

VyxCIH* VyxCIH::FromValue(VyxValue* v) {
  if (!v) return nullptr;
  const uint32_t type = v->getVtblIndex();
  return type >= kVyxTypeCIHShape && type <= kVyxTypeCIHBare ? static_cast<VyxCIH*>(v) : nullptr;
}

void VyxCIH::Release() {
  if (getRemovalState() == kZombie && getRefCount() == 1) return;
  VyxValueGC::Release();
}

void VyxCIH::setHasClass(int hasClass) {
  m_holderFlags = hasClass ? (m_holderFlags | kHasClassBit) : (m_holderFlags & ~kHasClassBit);
}

void VyxCIH::setRemovalState(int state) {
  m_holderFlags = uint16_t((m_holderFlags & ~kRemovalMask) | ((state & 3) << kRemovalShift));
}

void VyxCIH::DestroyGCPointers() {
  if (m_members) m_members->DestroyGCPointers();
  VyxCIH* parent = m_parent;
  m_parent = nullptr;
  if (parent) parent->Release();
}

void VyxCIH::RegisterReferences() {
  VyxGC::MarkValue(m_parent);
  if (m_members) m_members->RegisterReferences(this);
}

VyxCIH* VyxCIH::getRootAnimation() {
  // Parent links form a tree; the bound keeps a damaged one from looping.
  VyxCIH* holder = this;
  for (int depth = 0; holder && depth < kVyxMaxProtoChain; ++depth, holder = holder->m_parent) {
    const uint32_t type = holder->getVtblIndex();
    if (!holder->isUndefined() && (type == kVyxTypeCIHMovie || type == kVyxTypeCIHBare)) return holder;
  }
  return nullptr;
}

void VyxCIH::updateObjectMethods(const QelStringC*, int) {}
