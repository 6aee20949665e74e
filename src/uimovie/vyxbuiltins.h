#pragma once
// The script world that exists before any movie runs: the undefined and extern values, the
// built-in singletons, the eleven built-in constructors with their prototypes, the global
// function objects and Object.registerClass; and the URL encoding of an object's variables.

#include "uimovie/qelstring.h"
#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxtransforms.h"

class VyxValue;
class VyxNativeFunction;

extern VyxValue* gpExternValue;
extern VyxValue* gpGlobalMathObject;
extern VyxValue* gpGlobalKeyObject;
extern VyxValue* gpGlobalExtensionObject;
extern VyxValue* gpGlobalStageObject;
extern VyxValue* gpGlobalStringObject;

extern VyxValue* gpObjectPrototype;
extern VyxValue* gpGlobalObjectPrototype;
extern VyxValue* gpGlobalMovieclipPrototype;

// Not members of _global: the interpreter finds them by name.
extern VyxNativeFunction* gpCBsetInterval;
extern VyxNativeFunction* gpCBclearInterval;
extern VyxNativeFunction* gpCBisNaN;
extern VyxNativeFunction* gpCBunescape;
extern VyxNativeFunction* gpCBescape;
extern VyxNativeFunction* gpCBboolean;
extern VyxNativeFunction* gpASSetPropFlags;
extern VyxNativeFunction* gpObjRegistrationFunc;

extern VyxMatrix gIdentityMatrix;
extern VyxCXForm gIdentityCXForm;

// Called once by the runtime's start-up after the collector, the string pool and the release
// vector exist.
void VyxValueInitialize();
void _constructBuiltInObjects();
// Destroys the registration table and drops the runtime's hold on the singletons and global
// functions, which the collector's CleanAll (run next) destroys.
void VyxValueShutdown(int unused);
// The undefined and extern values; after the collector's CleanAll.
void VyxValueShutdownRemaining();

// The routine of the eleven constructors: objects are made by the interpreter's object creation.
VyxValue* _constructorObject(VyxValue* self, int argCount);
// Object.registerClass(name, class): false for another argument count, a name that is not text
// or an undefined class; else the class is stored under the name (any letter case) and true.
VyxValue* _gObjRegistrationFunc(VyxValue* self, int argCount);

// Whether findChild resolves the name as a global name (this, _root, _levelN, Key ...) before
// any member table.
bool VyxIsGlobalName(const char* name, unsigned length);

// "name=text" pairs of the value's members in slot order, joined by "&", without escaping;
// __proto__ and prototype are left out.
QelStringC urlEncode(VyxValue* v);
// The same for members whose names begin with "_", without __proto__, _type and native functions.
QelStringC urlEncodeCustomRender(VyxValue* v);
