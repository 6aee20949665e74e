#pragma once
// Game variables: named values the level's variable objects set, kept in namespaces found by
// the CRC-32 of their names. All namespaces share one store of 64 variables, made per level.

#include <cstdint>
#include <map>
#include <string>

class CGameVar {
 public:
  enum eType : int32_t { kTypeNone = -1, kTypeInt = 0, kTypeFloat = 2 };

  int32_t m_nameId = 0;
  eType m_type = kTypeNone;
  // Read as an integer or a float according to the type; booleans are integers 0 or 1.
  union {
    int32_t i;
    float f;
  } m_value{0};
};

class CGameVarNamespace {
 public:
  static constexpr int kStoreSize = 64;

  explicit CGameVarNamespace(bool flag);
  // Leaves the register when it is there.
  ~CGameVarNamespace();
  CGameVarNamespace(const CGameVarNamespace&) = delete;
  CGameVarNamespace& operator=(const CGameVarNamespace&) = delete;

  // Makes the store and "<global>"; always 1.
  static int InitModule();
  // Frees every variable and forgets every namespace (none is destroyed; "<global>" stays
  // reachable through s_pGlobalNamespace); always 1.
  static int ResetModule();
  // Resets, then destroys the store and "<global>"; always 1.
  static int ShutdownModule();

  // Names and registers the namespace: 1, or 0 (debug print) when a namespace of that name is
  // registered already.
  int Init(const char* name);
  // A free variable of the store with its id and type, or null when all 64 are taken.
  static CGameVar* Alloc(CGameVar::eType type, int id);
  // Alloc, entered under `id` (replacing an entry of that id); null when the store is full.
  CGameVar* Create(CGameVar::eType type, int id);
  // The variable of that id when its type is `type` (or `type` is kTypeNone), else null.
  CGameVar* FindByCRC(int id, CGameVar::eType type) const;
  // Stores the value in the variable of that id, made as an integer (float) variable when new.
  // An existing variable keeps its type and takes the value's bits. 0 when a new variable was
  // needed and the store is full (nothing changes).
  int SetInt(int value, int id);
  int SetFloat(float value, int id);

  int32_t GetNameId() const { return m_nameId; }
  const char* GetName() const { return m_name.c_str(); }

  static CGameVarNamespace* s_pGlobalNamespace;
  static std::map<int32_t, CGameVarNamespace*> s_Namespaces;

 private:
  CGameVar* FindOrCreate(CGameVar::eType type, int id);

  int32_t m_nameId = 0;
  std::string m_name;
  std::map<int32_t, CGameVar*> m_variables;
  uint8_t m_byte = 0;
  bool m_flag;
};

extern int Gamevar_bModuleInitialized;
