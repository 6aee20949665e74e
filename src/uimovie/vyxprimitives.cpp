/*
 * Clears the undefined value's defined bit, and turns extern member sets into text calls,
 * returning 1 even without a callback.
 */
#include "uimovie/vyxprimitives.h"

#include "uimovie/qelstring.h"
#include "uimovie/vyx.h"

VyxNone::VyxNone() : VyxValueNoGC(kVyxTypeUndefined) { setIsDefined(0); }

int VyxExtern::objectMemberSet(VyxValue* /*self*/, const QelStringC* name, VyxValue* value) {
  QelStringC text;
  value->toString(text);
  if (gVyxFuncs.setExternVariable) gVyxFuncs.setExternVariable(name->c_str(), text.c_str());
  return 1;
}
