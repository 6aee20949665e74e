#pragma once
// An object's broadcast groups, as its trigger lists them.

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"

// The empty list when the object has no trigger.
inline const FlexPropList* GroupsOf(const BSObject& object) {
  return object.m_pTrigger ? object.m_pTrigger->GetList(kBroadcastGroupsKey) : &g_EmptyFlexPropList;
}
