#include "object/gamevar.h"

#include <cstring>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace {

CGameVar* s_pGameVarHeap = nullptr;
// The free variables in order; the first is handed out next.
CGameVar** s_pGameVarPool = nullptr;
int s_freeHead = 0;
int s_freeCount = 0;

}  // namespace

int Gamevar_bModuleInitialized = 0;
CGameVarNamespace* CGameVarNamespace::s_pGlobalNamespace = nullptr;

CGameVarNamespace::CGameVarNamespace(bool flag) : m_flag(flag) {}

CGameVarNamespace::~CGameVarNamespace() {
  // A destroyed namespace must not stay findable by its name.
  auto it = s_Namespaces.find(m_nameId);
  if (it != s_Namespaces.end() && it->second == this) s_Namespaces.erase(it);
}

int CGameVarNamespace::InitModule() {
  Gamevar_bModuleInitialized = 0;
  if (!s_pGameVarHeap) s_pGameVarHeap = new CGameVar[kStoreSize];
  if (!s_pGameVarPool) s_pGameVarPool = new CGameVar*[kStoreSize];
  ResetModule();
  if (!s_pGlobalNamespace) s_pGlobalNamespace = new CGameVarNamespace(false);
  s_pGlobalNamespace->Init("<global>");
  Gamevar_bModuleInitialized = 1;
  return 1;
}

int CGameVarNamespace::ResetModule() {
  s_freeHead = 0;
  s_freeCount = 0;
  if (s_pGameVarHeap && s_pGameVarPool) {
    for (int i = 0; i < kStoreSize; ++i) s_pGameVarPool[i] = &s_pGameVarHeap[i];
    s_freeCount = kStoreSize;
  }
  for (auto& [id, space] : s_Namespaces) space->m_variables.clear();
  // "<global>" has left the name map at the first restart; its variables go back to the store at
  // every restart, so it must forget them every time or two ids would come to share one.
  if (s_pGlobalNamespace) s_pGlobalNamespace->m_variables.clear();
  s_Namespaces.clear();
  return 1;
}

int CGameVarNamespace::ShutdownModule() {
  ResetModule();
  // Other namespaces outlive the store: an empty map and no free variable keep them harmless.
  delete[] s_pGameVarHeap;
  s_pGameVarHeap = nullptr;
  delete[] s_pGameVarPool;
  s_pGameVarPool = nullptr;
  s_freeCount = 0;
  delete s_pGlobalNamespace;
  s_pGlobalNamespace = nullptr;
  Gamevar_bModuleInitialized = 0;
  return 1;
}

int CGameVarNamespace::Init(const char* name) {
  if (!name) name = "";
  m_nameId = int32_t(Qel::CRC32::CalcString(name));
  if (s_Namespaces.count(m_nameId)) {
    SysPrintMsg("Error: Game var %s is already in the namespace.\n", name);
    return 0;
  }
  m_name = name;
  s_Namespaces[m_nameId] = this;
  return 1;
}

CGameVar* CGameVarNamespace::Alloc(CGameVar::eType type, int id) {
  if (s_freeCount <= 0) return nullptr;
  CGameVar* var = s_pGameVarPool[s_freeHead++];
  --s_freeCount;
  var->m_nameId = id;
  var->m_type = type;
  return var;
}

CGameVar* CGameVarNamespace::Create(CGameVar::eType type, int id) {
  CGameVar* var = Alloc(type, id);
  if (var) m_variables[id] = var;
  return var;
}

CGameVar* CGameVarNamespace::FindByCRC(int id, CGameVar::eType type) const {
  auto it = m_variables.find(id);
  if (it == m_variables.end()) return nullptr;
  CGameVar* var = it->second;
  return (type == CGameVar::kTypeNone || var->m_type == type) ? var : nullptr;
}

CGameVar* CGameVarNamespace::FindOrCreate(CGameVar::eType type, int id) {
  if (CGameVar* var = FindByCRC(id, CGameVar::kTypeNone)) return var;
  return Create(type, id);
}

int CGameVarNamespace::SetInt(int value, int id) {
  CGameVar* var = FindOrCreate(CGameVar::kTypeInt, id);
  if (!var) return 0;
  var->m_value.i = value;
  return 1;
}

int CGameVarNamespace::SetFloat(float value, int id) {
  CGameVar* var = FindOrCreate(CGameVar::kTypeFloat, id);
  if (!var) return 0;
  var->m_value.f = value;
  return 1;
}
