// The global functions of scripts and the interpreter's services that are not actions: the URL
// text codec, variable loading, the command bridge, clip paths and clip duplication.
#include "uimovie/vyxglobalfunctions_local.h"

#include <cstring>
#include <string>

#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxactionoperands_local.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxoperatoractions_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"

namespace {

constexpr char kFSCommand[] = "FSCommand:";
constexpr size_t kFSCommandLength = sizeof kFSCommand - 1;
// A timer keeps at most this many extra arguments; further ones are ignored.
constexpr int kMaxTimerArguments = 6;
// Clip trees are shallow; the bound keeps a damaged parent chain from looping.
constexpr int kMaxPathDepth = 256;

VyxValue* Argument(int i, int argc) { return i < argc ? gVyxActionInterpreter.Top(i) : gpUndefinedValue; }

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool IsText(const VyxValue* v) {
  return v && (v->getVtblIndex() == kVyxTypeString || v->getVtblIndex() == kVyxTypeStringObject);
}

bool IsFunction(const VyxValue* v) {
  return IsDefinedOfType(v, kVyxTypeNativeFunction) || IsDefinedOfType(v, kVyxTypeScriptFunction);
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

bool IsAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

VyxValue* NewStringOf(const QelStringC& text) {
  VyxString* made = VyxString::Create();
  made->m_string = text;
  return made;
}

// The unescaped text of [begin, end).
QelStringC Unescaped(const char* begin, const char* end) {
  QelStringC text(std::string(begin, end).c_str());
  _unEscape(text);
  return text;
}

}  // namespace

char _escape2Char(char high, char low) {
  int value = 0;
  for (char c : {high, low}) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return char(value);
}

void _escape(QelStringC& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size_t(text.GetLength()) * 3);
  for (const char* p = text.c_str(); *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsAlphanumeric(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  text.InitFromBuffer(out.c_str());
}

void _unEscape(QelStringC& text) {
  std::string out;
  const char* p = text.c_str();
  const char* end = p + text.GetLength();
  while (p < end) {
    if (*p == '+') {
      out += ' ';
      ++p;
    } else if (*p == '%' && end - p >= 3) {
      // Nothing past the text's end is read: a '%' without two characters after it is copied.
      if (const char c = _escape2Char(p[1], p[2])) out += c;
      p += 3;
    } else {
      out += *p++;
    }
  }
  text.InitFromBuffer(out.c_str());
}

VyxValue* _concatAsStrings(VyxValue* a, VyxValue* b) {
  QelStringC text = TextOf(b);
  text += TextOf(a);
  return NewStringOf(text);
}

const char* urlDecode(const char* p, QelStringC& name, QelStringC& value) {
  name.Clear();
  value.Clear();
  if (!p) return nullptr;
  const char* end = p;
  const char* equals = nullptr;
  for (; *end && *end != '&'; ++end) {
    if (*end == '=') equals = end;
  }
  if (!equals) return nullptr;
  name = Unescaped(p, equals);
  value = Unescaped(equals + 1, end);
  return *end ? end + 1 : end;
}

bool loadVariables(VyxValue* target, VyxValue* scope, const QelStringC* url) {
  char* reply = nullptr;
  if (url) {
    if (gVyxFuncs.loadVariables) reply = gVyxFuncs.loadVariables(url->c_str());
  } else if (gVyxFuncs.loadVariablesNULL) {
    reply = gVyxFuncs.loadVariablesNULL();
  }
  if (!reply) return false;
  QelStringC name, value;
  for (const char* p = reply; (p = urlDecode(p, name, value));) {
    if (name.GetLength() == 0) continue;
    gVyxActionInterpreter.setVariable(target, scope, &name, NewStringOf(value), 1, 1, 0);
  }
  if (gVyxFuncs.memFree) gVyxFuncs.memFree(reply);
  return true;
}

int isFSCommand(const char* url) { return url && std::strncmp(url, kFSCommand, kFSCommandLength) == 0 ? 1 : 0; }

int doFSCommand(const char* url, const char* arguments) {
  if (gVyxFuncs.fsCommand) gVyxFuncs.fsCommand(url + kFSCommandLength, arguments ? arguments : "");
  return 1;
}

namespace {

void AppendPath(VyxCIH* instance, QelStringC& out, NameStringType type, int depth) {
  VyxCIH* parent = instance->getParent();
  if (!parent || depth >= kMaxPathDepth) {
    if (type == kNameSlashPath && instance->getDepth() == 0) return;
    QelStringC level;
    level.Format("_level%d", instance->getDepth());
    out += level;
    return;
  }
  AppendPath(parent, out, type, depth + 1);
  if (instance->getName().GetLength() == 0) {
    QelStringC generated;
    generated.Format("instance%d", instance->getDepth());
    instance->setName(generated.c_str());
    if (VyxNativeHash* members = parent->GetNativeHashVirtual()) members->Set(&instance->getName(), instance);
  }
  out += type == kNameSlashPath ? "/" : ".";
  out += instance->getName();
}

}  // namespace

void _getNameString(VyxCIH* instance, QelStringC& out, NameStringType type) {
  if (instance) AppendPath(instance, out, type, 0);
}

void VyxActionInterpreter::getName(VyxCIH* instance, QelStringC& out) {
  out.Clear();
  _getNameString(instance, out, kNameDotPath);
}

void VyxActionInterpreter::getName2(VyxCIH* instance, QelStringC& out) {
  out.Clear();
  _getNameString(instance, out, kNameSlashPath);
  if (out.GetLength() == 0) out = "/";
}

void VyxActionInterpreter::_doCloneSprite(VyxCIH* target, VyxValue* scope, VyxValue* source, VyxValue* newName,
                                          int depth, VyxValue* initObject) {
  VyxValue* resolved = nullptr;
  valueToObject(target, scope, source, &resolved);
  const QelStringC name = TextOf(newName);
  VyxCIH* original = VyxCIH::FromValue(resolved);
  VyxCIH* parent = original ? original->getParent() : nullptr;
  VyxDisplayList* list = parent ? parent->getDisplayList() : nullptr;
  if (!list || original->isUndefined()) return;
  const uint32_t type = original->getVtblIndex();
  VyxCharacterInst* instance = original->getInstance();
  const bool timeline = type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie;
  const void* clipActions =
      timeline && instance ? static_cast<VyxCharacterSpriteInstBase*>(instance)->m_clipActions : nullptr;
  const float ratio =
      type == kVyxTypeCIHMorph && instance ? static_cast<VyxCharacterMorphInst*>(instance)->m_ratio : 0.0f;
  const VyxCXForm cxform = original->getCXForm();
  const VyxMatrix matrix = original->getMatrix();
  original->AddRef();
  list->placeObject(nullptr, depth, original->getCharacter(), name.c_str(), parent, true, -1, &cxform, &matrix,
                    clipActions, ratio, initObject);
  auto* source_sprite =
      timeline && original->getInstance() ? static_cast<VyxCharacterSpriteInstBase*>(original->getInstance()) : nullptr;
  if (source_sprite && source_sprite->m_scriptCreated && list->getState()) {
    VyxCIH* found = nullptr;
    VyxCIH* previous = nullptr;
    list->getState()->findInst(depth, &name, &previous, &found);
    const uint32_t foundType = found ? found->getVtblIndex() : 0;
    if (found && found != original && found->getInstance() &&
        (foundType == kVyxTypeCIHSprite || foundType == kVyxTypeCIHMovie)) {
      // Each copy owns a record of its own, so that each frees only its own.
      auto* copy = static_cast<VyxCharacterSpriteInstBase*>(found->getInstance());
      copy->CopyScriptCreatedFrom(*source_sprite);
      found->setCharacter(copy->getCharacter());
    }
  }
  original->Release();
  if (gpPool) gpPool->_tickNewInsts();
}

// --- the global functions

VyxValue* VyxActionInterpreter::cbCallMethod_setInterval(VyxValue*, int argc) {
  VyxValue* first = Argument(0, argc);
  if (first->isUndefined() || !gpPool) return VyxInteger::Create(0);
  VyxValue* function = first;
  VyxValue* object = nullptr;
  int intervalAt = 1;
  if (!IsFunction(first)) {
    object = first;
    const QelStringC method = TextOf(Argument(1, argc));
    VyxValue* found = first->findChild(&method);
    function = found ? found : gpUndefinedValue;
    intervalAt = 2;
  }
  const float interval = Argument(intervalAt, argc)->toFloat();
  VyxValue* extras[kMaxTimerArguments] = {};
  int count = 0;
  for (int i = intervalAt + 1; i < argc && count < kMaxTimerArguments; ++i) extras[count++] = Argument(i, argc);
  const int id = gpPool->addIntervalTimer(function, interval, object, extras, count);
  return VyxInteger::Create(id < 0 ? gpPool->TimerCount() : id);
}

VyxValue* VyxActionInterpreter::cbCallMethod_clearInterval(VyxValue*, int argc) {
  VyxValue* id = Argument(0, argc);
  // The scheduler ignores ids outside its table and timers not in use.
  if (!id->isUndefined() && gpPool) gpPool->freeIntervalTimer(id->toInteger());
  return gpUndefinedValue;
}

VyxValue* VyxActionInterpreter::cbCallMethod_isNaN(VyxValue*, int argc) {
  if (argc < 1) return VyxBoolean::Create(1);
  VyxValue* v = Argument(0, argc);
  if (IsDefinedOfType(v, kVyxTypeInteger) || IsDefinedOfType(v, kVyxTypeFloat)) return VyxBoolean::Create(0);
  if (IsText(v)) return VyxBoolean::Create(!VyxIsNumericText(TextOf(v).c_str()));
  if (v->isUndefined()) return VyxBoolean::Create(VyxGetSwfVersion() == 7);
  return VyxBoolean::Create(1);
}

namespace {

// A new string: the text argument transformed, or the empty text for no text argument.
VyxValue* TransformedText(int argc, void (*transform)(QelStringC&)) {
  VyxValue* v = Argument(0, argc);
  QelStringC text;
  if (IsText(v) && !v->isUndefined()) {
    text = TextOf(v);
    transform(text);
  }
  return NewStringOf(text);
}

}  // namespace

VyxValue* VyxActionInterpreter::cbCallMethod_escape(VyxValue*, int argc) { return TransformedText(argc, _escape); }

VyxValue* VyxActionInterpreter::cbCallMethod_unescape(VyxValue*, int argc) { return TransformedText(argc, _unEscape); }

VyxValue* VyxActionInterpreter::cbCallMethod_boolean(VyxValue*, int argc) {
  if (argc < 1) return gpUndefinedValue;
  VyxValue* v = Argument(0, argc);
  if (v->isUndefined()) return VyxBoolean::Create(0);
  const uint32_t type = v->getVtblIndex();
  if ((type >= kVyxTypeCIHShape && type <= kVyxTypeCIHBare) || type == kVyxTypeObject) return VyxBoolean::Create(1);
  if (type == kVyxTypeBoolean) return VyxBoolean::Create(v->toInteger() != 0);
  if (type == kVyxTypeInteger || type == kVyxTypeFloat) return VyxBoolean::Create(v->toFloat() != 0.0f);
  if (IsText(v)) {
    const QelStringC text = TextOf(v);
    return VyxBoolean::Create(VyxIsNumericText(text.c_str()) && v->toFloat() != 0.0f);
  }
  return VyxBoolean::Create(0);
}

VyxValue* VyxActionInterpreter::cbCallMethod_ASSetPropFlags(VyxValue*, int) { return gpUndefinedValue; }
