// Holds only what the interpreter, the linker and their tests call so far.
#include "uimovie/vyxcih.h"

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxlinker.h"
#include "uimovie/vyxobject.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxvaluevector.h"

namespace {

bool HasMemberTable(uint32_t type) { return type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie; }

}  // namespace

VyxCIH::VyxCIH(VyxVirtualFunctionTable_Indices type, VyxCIH* parent, const char* name)
    : VyxValueGC(type, CIH_ONLY), m_name(name), m_parent(parent) {
  setGCRoot(1);
  if (m_parent) m_parent->AddRef();
  setType(type);
}

VyxCIH::~VyxCIH() {
  // A pending load into this holder must not outlive it.
  if (gpLinker) gpLinker->CancelLoad(this);
  DestroyInstance();
  delete m_members;
}

void VyxCIH::setType(VyxVirtualFunctionTable_Indices type) {
  setVtblIndex(type);
  if (!HasMemberTable(type) || m_members) return;
  m_members = new VyxNativeHash(8);
  if (gpGlobalMovieclipPrototype) m_members->Set(&StringPool::saConstant[kVyxStrProto], gpGlobalMovieclipPrototype);
}

void VyxCIH::setParent(VyxCIH* parent) {
  if (parent) parent->AddRef();
  VyxCIH* old = m_parent;
  m_parent = parent;
  if (old) old->Release();
}

void VyxCIH::setInstance(VyxCharacterInst* instance) {
  DestroyInstance();
  m_instance = instance;
  m_character = instance ? instance->getCharacter() : nullptr;
}

void VyxCIH::DestroyInstance() {
  VyxCharacterInst* instance = m_instance;
  if (!instance) return;
  setGCRoot(0);
  m_instance = nullptr;
  m_character = nullptr;
  instance->PreDestroy();
  instance->DestroyGCPointers();
  delete instance;
}

bool VyxCIH::BecomesZombie() {
  const bool level0 = VyxLevelHolder(0) == this;
  if (gVyxActionInterpreter.m_shuttingDown || isUndefined() || getVtblIndex() != kVyxTypeCIHMovie || !m_zombieCount ||
      level0) {
    return false;
  }
  if (!gpZombieVector || gpZombieVector->IsFull()) {
    setRemovalState(kRemoved);
    return false;
  }
  // The child display list is cleared with the display lists.
  if (m_members) m_members->ClearData();
  if (gpValuesToRelease && gpValuesToRelease->GetCount() > 0) gpValuesToRelease->ReleaseValues();
  if (!m_zombieCount) return false;
  setHasClass(0);
  SetReleaseAtEnd();
  gpZombieVector->PushValue(this);
  setRemovalState(kZombie);
  VyxPartialGarbageCollection();
  return true;
}

void VyxCIH::ClearCIH(bool) {
  if (getRemovalState() == kZombie || isUndefined()) return;
  // The scheduler's sets, interval timers and unload events come with the scheduler and the
  // display lists.
  if (m_instance && BecomesZombie()) return;
  DestroyInstance();
  setHasClass(0);
}

void VyxCIH::tick() {
  // The frame controls and the queued frame actions come with the display lists.
  const uint32_t type = getVtblIndex();
  if (isUndefined() || (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie)) return;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(m_instance);
  if (sprite) sprite->setCurrentFrame(sprite->getCurrentFrame() + 1);
}

void VyxCIH::decZombieCount() {
  if (!m_zombieCount) return;
  if (--m_zombieCount == 0) VyxUpdateZombieVector(false);
}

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
