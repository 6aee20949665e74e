// Holds only what the gag actions need so far.
#include "userinterface/hudmanager.h"

#include <map>

namespace {
std::map<int, HudObject*> s_objects;
}  // namespace

void HudManager::AddObject(int key, HudObject& object) { s_objects[key] = &object; }
void HudManager::RemoveObject(int key) { s_objects.erase(key); }

HudObject* HudManager::GetObject(int key) {
  auto it = s_objects.find(key);
  return it == s_objects.end() ? nullptr : it->second;
}
