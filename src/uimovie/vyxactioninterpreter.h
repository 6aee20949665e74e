#pragma once
// The action interpreter's handler table and the two load-time passes over action streams:
// resolveStream turns every image offset of a stored stream into an address and every
// constant-table index of its item lists into a script value; unresolveStream restores the
// stored form. Resolved words are 32-bit pointer slots (Ptr32) in host order; stored words are
// big-endian.
//
// The image is arena memory below 4 GiB. Both passes first walk the whole stream checking every
// operand, pointer, text, size, block end, branch target and constant index against the image
// (and the constant file), and write nothing unless all of it holds: a bad stream is refused
// whole and left as it was.

#include <array>
#include <cstdint>
#include <vector>

#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue_local.h"

class VyxValue;
class VyxCIH;
class VyxScriptFunctionBase;
struct VyxInitParmsT;

// The parameter block of PrepareForExecution and CleanupAfterExecution; neither reads it.
struct VyxActionSetup {};

// A movie's constant file as loaded: the word at 0x1c is the offset of its 8-byte entries
// {type, value} from the file's start.
struct VyxConstFile {
  const unsigned char* data = nullptr;
  uint32_t size = 0;
};

class VyxActionInterpreter {
 public:
  // One per running stream, on the caller's stack.
  struct LocalContextT {
    const unsigned char* position = nullptr;  // next code byte
    VyxCIH* holder = nullptr;
    VyxValue* currentTarget = nullptr;       // holds a reference when set
    const unsigned char* withEnd = nullptr;  // where the With target is dropped
    VyxValue* super = nullptr;               // no reference
    int returnFlag = 0;
  };
  // A fixed array of value pointers; every entry holds one reference.
  struct ValueStack {
    int count = 0;
    int capacity = 0;
    VyxValue** items = nullptr;
  };

  // Nested runStream and native calls beyond this run nothing: script recursion must not exhaust
  // the host stack.
  static constexpr int kMaxStreamDepth = 128;

  VyxActionInterpreter() = default;
  ~VyxActionInterpreter();
  VyxActionInterpreter(const VyxActionInterpreter&) = delete;
  VyxActionInterpreter& operator=(const VyxActionInterpreter&) = delete;

  // Allocates the four stacks through callback slot 0; false (nothing held) when one is refused.
  bool initialize(const VyxInitParmsT& parms);
  void shutdown();

  // Runs actions from `stream` until End, a return, a pending exception or, for a bounded stream
  // (`length` >= 0: a function body or block of that many bytes), its end; a bounded stream
  // leaves exactly one value above its base. Returns the position where it stopped.
  const unsigned char* runStream(const unsigned char* stream, VyxCIH* holder, int length);

  // Calls a native or script function with the top `argc` operand-stack values as its arguments
  // (the first on top) and leaves one result in their place: undefined for a value that is not a
  // function, a function whose holder is gone, a call past the nesting limit or a refused this
  // push. A body of unbounded length (a byte-code block) leaves nothing. A call that throws
  // leaves nothing either.
  void callFunction(VyxValue* thisValue, VyxValue* function, int argc);

  // Name resolution. `target` is the running stream's holder, `scope` its current target (may be
  // null). getVariable never returns null (undefined when nothing is found); setVariable returns
  // 1 when the value was stored, 0 when there is no object to store it in; `assign` 0 is a local
  // definition. A null value removes the member.
  VyxValue* getVariable(VyxValue* target, VyxValue* scope, const QelStringC* name, int passOn, int searchLocals,
                        int noPath);
  int setVariable(VyxValue* target, VyxValue* scope, const QelStringC* name, VyxValue* value, int assign,
                  int searchLocals, int noPath);
  // The object a target path names (one with a member table), or null.
  static VyxValue* getObject(VyxValue* target, VyxValue* scope, const QelStringC* path);
  // Splits a name into the object that holds it and the member name; a '.' segment that names
  // nothing ends the walk with a null object and an empty member. 1 for an absolute path ('/'
  // first), else 0.
  static int getContext(VyxValue* target, VyxValue* scope, const QelStringC* name, VyxValue** object,
                        QelStringC& member);
  // The object that member and target actions act on; `*object` is left alone when the value
  // names none.
  static void valueToObject(VyxValue* target, VyxValue* scope, VyxValue* value, VyxValue** object);
  // 1 when `value` is an instance of the constructor or class `type`.
  static int isObjectOfType(VyxValue* value, VyxValue* type);

  // Brackets every start of script execution from outside the interpreter: the first starts a
  // register frame and returns the word the second needs; the second reports and drops an
  // exception that no script caught and ends the frame.
  int PrepareForExecution(VyxActionSetup* setup);
  void CleanupAfterExecution(int saved, VyxActionSetup* setup);

  // Operand stack. A push beyond the capacity is refused with one warning per outermost stream;
  // reads below the running stream's base give the undefined value and pops stop there.
  bool Push(VyxValue* value) {
    if (!value || m_valueStack.count >= m_valueStack.capacity) return PushRefusedOrNull(value);
    Count(value);
    m_valueStack.items[m_valueStack.count++] = value;
    return true;
  }
  VyxValue* Top(int depth = 0) const {
    const int index = m_valueStack.count - 1 - depth;
    if (depth < 0 || index < m_stackBase) return gpUndefinedValue;
    return m_valueStack.items[index];
  }
  void Pop() {
    if (m_valueStack.count <= m_stackBase) return;
    Uncount(m_valueStack.items[--m_valueStack.count]);
  }
  void DrainIfStackEmpty() const;
  int StackCount() const { return m_valueStack.count; }
  int StackBase() const { return m_stackBase; }
  VyxValue*& StackItem(int index) { return m_valueStack.items[index]; }
  // The statement end: drains the release vector when it holds values.
  static void Drain();

  // The current constant pool: `entries` is a resolved item list, `count` 32-bit value slots.
  // Entries outside it read as the undefined value.
  void SetConstantPool(uint32_t count, const unsigned char* entries) {
    m_poolCount = count;
    m_pool = entries;
  }
  VyxValue* PoolEntry(uint32_t index) const;
  uint32_t PoolCount() const { return m_poolCount; }
  const unsigned char* PoolEntries() const { return m_pool; }

  // The script function whose body runs, null at timeline level.
  VyxScriptFunctionBase* CurrentFunction() const { return m_currentFunction; }

  int StackCapacity() const { return m_valueStack.capacity; }

  // The this stack and the constructor stack; a push beyond the capacity is refused with a
  // warning. Each entry holds one reference.
  bool PushThis(VyxValue* value);
  void PopThis();
  bool PushConstructor(VyxValue* value);
  void PopConstructor();
  VyxValue* ConstructorTop() const {
    return m_constructorStack.count ? m_constructorStack.items[m_constructorStack.count - 1] : nullptr;
  }
  const ValueStack& ConstructorStack() const { return m_constructorStack; }

  // Makes an object of the class `className` names (the constructor found by name from `target`
  // and `scope`) and, when `callConstructor` is set, runs the constructor with the top `argc`
  // values as its arguments (removing them). Null, with the arguments removed, when the name
  // names no constructor that can create. The object comes with one reference of its own.
  VyxValue* _createObject(VyxValue* target, VyxValue* scope, const QelStringC* className, int argc,
                          bool callConstructor);
  // Replaces the top value (an object, or a text naming one) by the end mark and the names of
  // its members and of those along its __proto__ chain.
  void _doEnumerate(VyxValue* target, VyxValue* scope);

  // The global functions' routines; each reads its arguments from the operand stack, the first
  // on top, without popping them.
  // setInterval(function, interval, args...) or setInterval(object, methodName, interval,
  // args...): the timer's id; 0 for an undefined first argument, the table size when every timer
  // is taken. Arguments past the sixth extra one are ignored.
  static VyxValue* cbCallMethod_setInterval(VyxValue* thisValue, int argc);
  // clearInterval(id): ids outside the timer table and a missing id do nothing.
  static VyxValue* cbCallMethod_clearInterval(VyxValue* thisValue, int argc);
  static VyxValue* cbCallMethod_isNaN(VyxValue* thisValue, int argc);
  static VyxValue* cbCallMethod_escape(VyxValue* thisValue, int argc);
  static VyxValue* cbCallMethod_unescape(VyxValue* thisValue, int argc);
  static VyxValue* cbCallMethod_boolean(VyxValue* thisValue, int argc);
  static VyxValue* cbCallMethod_ASSetPropFlags(VyxValue* thisValue, int argc);

  // The dot path ('_level0.menu.button') and the slash path ('/menu/button', '/' for level 0's
  // root) of a clip; an unnamed clip on the way is named "instance<depth>" for good.
  static void getName(VyxCIH* instance, QelStringC& out);
  static void getName2(VyxCIH* instance, QelStringC& out);
  // Duplicates the clip `source` names as `newName` at the stored `depth` on its parent's
  // display list; nothing without a source or a parent.
  void _doCloneSprite(VyxCIH* target, VyxValue* scope, VyxValue* source, VyxValue* newName, int depth,
                      VyxValue* initObject);

  const ValueStack& ThisStack() const { return m_thisStack; }
  int Depth() const { return m_depth; }
  VyxValue* PendingException() const { return m_pendingException; }
  // Holds one reference on the value; null clears the exception.
  void SetPendingException(VyxValue* value);

  uint32_t m_inputWord = 0;
  int m_shuttingDown = 0;

  using Handler = void (*)(VyxActionInterpreter*, LocalContextT*);

  static constexpr int kCodeCount = 185;
  // Indexed by code byte; null where a code is no action of the stream format.
  static const std::array<Handler, kCodeCount> sGlobalTable;

  // True when `code` names an action of the stream format (one that has a handler).
  static bool IsActionCode(uint8_t code);

  // Resolves the stored stream at `stream` inside the image [imageBase, imageBase + imageSize);
  // `*counter` grows by one per list item. False (nothing written, counter unchanged) for a
  // malformed stream or a value that does not fit a 32-bit slot.
  static bool resolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                            const VyxConstFile* constFile, int* counter);
  // Checks the stored stream at `stream` as resolveStream does, writing nothing; true when it
  // would resolve. The image offsets of the words resolving would rewrite are appended to
  // `rewritten`, and the offset just past the stream's code stored in `end`, when given.
  static bool checkStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                          const VyxConstFile* constFile, std::vector<uint32_t>* rewritten, uint32_t* end);
  // Restores the stored form; each list word gets `*counter`, which grows by one per item.
  static bool unresolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize, int* counter);
  // The walk both share; a null constant file selects unresolving.
  static bool _parseStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                           const VyxConstFile* constFile, int* counter);

 private:
  static void Count(VyxValue* value) { value->AddRefFast(); }
  static void Uncount(VyxValue* value) { value->ReleaseFast(); }
  // Push of a null value (the undefined value goes instead) or beyond the capacity.
  bool PushRefusedOrNull(VyxValue* value);
  bool AllocateStack(ValueStack& stack, int capacity);
  void FreeStack(ValueStack& stack);
  void TrimToBase(bool bounded);
  void Warn(const char* line, bool& warned);
  bool EnterNested();
  void CallNative(VyxValue* thisValue, VyxValue* function, int argc);
  void CallScript(VyxValue* thisValue, VyxScriptFunctionBase* function, int argc);
  // Releases and pops `argc` arguments (stopping at the base) and pushes the result.
  void ReplaceArguments(int argc, VyxValue* result);
  // The value of `member` in the running call's frame stacks, or null.
  VyxValue* LookupLocal(const QelStringC* member) const;

  ValueStack m_valueStack;
  ValueStack m_constructorStack;
  ValueStack m_thirdStack;
  ValueStack m_thisStack;
  uint32_t m_poolCount = 0;
  const unsigned char* m_pool = nullptr;
  VyxValue* m_pendingException = nullptr;
  VyxScriptFunctionBase* m_currentFunction = nullptr;
  int m_stackBase = 0;
  int m_depth = 0;
  // One warning per stack and outermost stream.
  bool m_valueOverflowWarned = false;
  bool m_thisOverflowWarned = false;
  bool m_constructorOverflowWarned = false;
  bool m_depthWarned = false;
};

extern VyxActionInterpreter gVyxActionInterpreter;

// Argument `index` of a native call with `argCount` arguments (the operand stack's top entries, the
// first on top); the undefined value past the count, so a routine never reads a caller's value.
VyxValue* VyxNativeArgument(int index, int argCount);

// Tells a clip that one of its members changed, so that it can update its event-method bindings;
// other objects are ignored.
void _updateObjectMethods(VyxValue* object, const QelStringC* name, int removing);
