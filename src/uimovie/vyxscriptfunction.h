#pragma once
// Script functions: the values the define-function actions make over their records in the movie
// image (forms 1 and 2) and the byte-code blocks that run a clip's load and unload actions
// through the ordinary call path; the frame stack that holds one call's locals; and the register
// block that all running code shares, cut into nested frames.
//
// A function keeps its holder (the clip it runs against), that clip's root movie (counted in the
// root's zombie count, so a removed movie stays while its functions live) and the frame stack of
// the call that defined it, so nested functions keep their outer locals.
//
// The register block has a fixed number of slots; a frame that reaches past its end reads
// undefined there and ignores writes.

#include <cstdint>

#include "corelib/memimage.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxvaluewithhash_local.h"

class VyxCIH;
struct VyxCharacter;
struct VyxInitParmsT;

// A constant pool as define records and byte-code blocks keep it: the count and entry array of a
// resolved item list (the layout of the DefineDictionary operand).
struct VyxConstantPool {
  be<uint32_t> count;
  Ptr32<const unsigned char> entries;
};
static_assert(sizeof(VyxConstantPool) == 8);

// The records that follow the define-function codes in a resolved stream; the body follows the
// record. The pool words hold the pool in force where the define action last ran.
struct VyxAction_DefineFunction {
  Ptr32<const char> name;
  be<uint32_t> paramCount;
  Ptr32<const Ptr32<const char>> params;
  be<uint32_t> bodySize;
  VyxConstantPool pool;
};
static_assert(sizeof(VyxAction_DefineFunction) == 24);

struct VyxFunction2Param {
  be<uint32_t> reg;  // 0: the parameter is a named local
  Ptr32<const char> name;
};

struct VyxAction_DefineFunction2 {
  Ptr32<const char> name;
  be<uint32_t> paramCount;
  be<uint16_t> registerCount;
  be<uint16_t> flags;
  Ptr32<const VyxFunction2Param> params;
  be<uint32_t> bodySize;
  VyxConstantPool pool;
};
static_assert(sizeof(VyxAction_DefineFunction2) == 28);

// Preload flags of the second form.
enum VyxFunction2Flags : uint16_t {
  kPreloadThis = 0x0001,
  kPreloadArguments = 0x0004,
  kPreloadSuper = 0x0010,
  kPreloadRoot = 0x0040,
  kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

// One call's local variables, linked to the frame stack of the call that defined the function.
class VyxFrameStack final : public VyxValueWithHash {
 public:
  VyxFrameStack(int capacity, VyxFrameStack* parent);

  void DestroyGCPointers() override;
  void RegisterReferences() override;

  VyxFrameStack* GetParent() const { return m_parent; }
  // The value of `name` in this frame stack or, failing that, along its parent links; null when
  // none holds it.
  VyxValue* LookupInChain(const QelStringC* name);
  // The frame stack that holds `name`, from this one along the parent links; null when none.
  VyxFrameStack* FindHolding(const QelStringC* name);

 private:
  VyxFrameStack* m_parent;
};

// What one call saves: the caller's frame stack and, for the second form, its register frame.
struct _VyxScriptFunctionState {
  VyxFrameStack* frameStack = nullptr;
  int frameBase = 0;
};

class VyxScriptFunctionBase : public VyxObject {
 public:
  // A new function defined while `outer` runs (null at timeline level) in `holder`'s context.
  VyxScriptFunctionBase(VyxScriptFunctionBase* outer, VyxCharacter* character, VyxCIH* holder, bool prototypeWanted);
  // A copy bound to another holder: shares the source's scope and its prototype and __proto__ links.
  VyxScriptFunctionBase(VyxScriptFunctionBase& source, VyxCharacter* character, VyxCIH* holder);

  void PreDestroy() override { m_character = nullptr; }
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // A copy bound to `holder`; null for a byte-code block.
  virtual VyxScriptFunctionBase* Duplicate(VyxCharacter* character, VyxCIH* holder) = 0;
  virtual const char* GetName() const = 0;
  virtual int GetNumArguments() const = 0;
  virtual const unsigned char* GetByteCodeBase() const = 0;
  // -1: the body runs up to its End.
  virtual int GetByteCodeSize() const = 0;
  virtual void GetConstantPool(uint32_t* count, const unsigned char** entries) const = 0;
  virtual void SetupBeforeExecution(_VyxScriptFunctionState* state, VyxValue* thisValue);
  // Binds argument `index`; indexes past the parameters are ignored.
  virtual void SetArgument(VyxValue* value, int index) = 0;
  virtual void CleanupAfterExecution(_VyxScriptFunctionState* state);
  virtual void CreatingNestedFunction();

  VyxCIH* GetHolder() const { return m_holder; }
  // A call on the super value of a clip runs the body against the calling stream's holder: the
  // caller swaps it in for the call and back afterwards (the reference stays with the original).
  VyxCIH* SwapHolder(VyxCIH* holder) {
    VyxCIH* old = m_holder;
    m_holder = holder;
    return old;
  }
  VyxCIH* GetRoot() const { return m_root; }
  // A copy made to run as a key listener's handler keeps `root` (the source's holder) alive in
  // place of the root it computed: that one loses its reference and zombie count, `root` gains
  // both.
  void ReplaceRoot(VyxCIH* root);
  VyxFrameStack* GetScope() const { return m_scope; }
  VyxCharacter* GetCharacter() const { return m_character; }
  uint16_t GetLastLocalSize() const { return m_lastLocalSize; }

  // Makes the running call's frame stack (when it has none yet).
  void CreateFrameStack();

  static void InitializeStaticData(const VyxInitParmsT& parms);
  static void ShutdownStaticData();
  // Starts a new, empty register frame after the current one's used slots; returns the old base.
  static int PushStaticData();
  // Empties the current frame and makes `saved` the base again.
  static void PopStaticData(int saved);
  // Slot n of the current frame (no reference added); undefined outside the block.
  static VyxValue* GetRegisterValue(uint32_t n);
  // Stores with a reference; a slot outside the block is not written.
  static void SetRegisterValue(uint32_t n, VyxValue* value);

  static int snRegisterBlockSize;
  static VyxValue** spRegBlockBase;
  // Slot index of the current frame's first register, and the slots it uses.
  static int snRegBlockCurrentFrameBase;
  static int snRegBlockCurrentFrameCount;
  // The running call's frame stack, or null while that call has not needed one.
  static VyxFrameStack* spFrameStack;

 protected:
  // Sets a named local of the running call, making its frame stack first when needed.
  void SetLocal(const char* name, VyxValue* value);
  static void GetRecordPool(const VyxConstantPool& pool, uint32_t* count, const unsigned char** entries);

 private:
  void TakeRoot();

  VyxCharacter* m_character;
  VyxCIH* m_holder;
  VyxCIH* m_root = nullptr;
  VyxFrameStack* m_scope = nullptr;
  uint16_t m_lastLocalSize = 0;
};

class VyxScriptFunction1 final : public VyxScriptFunctionBase {
 public:
  VyxScriptFunction1(VyxScriptFunctionBase* outer, const VyxAction_DefineFunction* record, VyxCharacter* character,
                     VyxCIH* holder);
  VyxScriptFunction1(VyxScriptFunction1& source, VyxCharacter* character, VyxCIH* holder);

  VyxScriptFunctionBase* Duplicate(VyxCharacter* character, VyxCIH* holder) override;
  const char* GetName() const override;
  int GetNumArguments() const override;
  const unsigned char* GetByteCodeBase() const override;
  int GetByteCodeSize() const override;
  void GetConstantPool(uint32_t* count, const unsigned char** entries) const override;
  void SetArgument(VyxValue* value, int index) override;

 private:
  const VyxAction_DefineFunction* m_record;
};

class VyxScriptFunction2 final : public VyxScriptFunctionBase {
 public:
  VyxScriptFunction2(VyxScriptFunctionBase* outer, const VyxAction_DefineFunction2* record, VyxCharacter* character,
                     VyxCIH* holder);
  VyxScriptFunction2(VyxScriptFunction2& source, VyxCharacter* character, VyxCIH* holder);

  VyxScriptFunctionBase* Duplicate(VyxCharacter* character, VyxCIH* holder) override;
  const char* GetName() const override;
  int GetNumArguments() const override;
  const unsigned char* GetByteCodeBase() const override;
  int GetByteCodeSize() const override;
  void GetConstantPool(uint32_t* count, const unsigned char** entries) const override;
  // Starts the call's own register frame and preloads it by the record's flags.
  void SetupBeforeExecution(_VyxScriptFunctionState* state, VyxValue* thisValue) override;
  void SetArgument(VyxValue* value, int index) override;
  void CleanupAfterExecution(_VyxScriptFunctionState* state) override;

 private:
  void Preload(VyxValue* thisValue);

  const VyxAction_DefineFunction2* m_record;
};

class VyxScriptFunctionByteCodeBlock final : public VyxScriptFunctionBase {
 public:
  VyxScriptFunctionByteCodeBlock(const unsigned char* bytecode, int size, uint32_t poolCount,
                                 const unsigned char* poolEntries, const char* name, VyxCharacter* character,
                                 VyxCIH* holder, VyxScriptFunctionBase* outer);

  VyxScriptFunctionBase* Duplicate(VyxCharacter*, VyxCIH*) override { return nullptr; }
  const char* GetName() const override { return m_name ? m_name : ""; }
  int GetNumArguments() const override { return 0; }
  const unsigned char* GetByteCodeBase() const override { return m_bytecode; }
  int GetByteCodeSize() const override { return m_size; }
  void GetConstantPool(uint32_t* count, const unsigned char** entries) const override;
  void SetArgument(VyxValue*, int) override {}

 private:
  const unsigned char* m_bytecode;
  int32_t m_size;
  const char* m_name;
  uint32_t m_poolCount;
  const unsigned char* m_poolEntries;
};
