// A resource stream from arbitrary bytes read through the smart-object handlers, which link
// whatever definitions it carries; the level's definitions are deleted after each input.
#include <cstddef>
#include <cstdint>

#include "fuzz_seeds.h"
#include "fuzz_stream.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "smart_object/definitionhandler.h"
#include "writers/resourcestream.h"
#include "writers/smartobjectstream.h"

using Velmora::ResourceManager;

// Seeds: a crate whose states, LODs, transitions and thresholds link into one definition.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::SmartObjectSetDesc set;
  set.thresholds = {{"t75", 75, "Dented"}, {"t25", 25, "Broken"}};
  set.lods = {{"lod.closed", "crate.rmesh", "", {}}, {"lod.skin", "", "crate.skin", {"crate_a.gsh"}}};
  // Entries refer to each other by name: the second string here is a state's name, and the states
  // below list these transitions by their first.
  set.transitions = {{"tr.open", "crate.open", "Open", {"PlaySound creak", "DestroySelf"}},
                     {"tr.close", "crate.closed", "Close", {}}};
  tools::SobStateDesc closed;
  closed.name = "crate.closed";
  closed.lods = {"lod.closed"};
  closed.transitions = {"tr.open"};
  closed.collision = true;
  closed.team = "Neutral";
  tools::SobStateDesc open;
  open.name = "crate.open";
  open.initial = true;
  open.lods = {"lod.skin"};
  open.transitions = {"tr.close"};
  open.collisionGroups = {"a", "b"};
  set.states = {closed, open};
  tools::SobDefinitionDesc crate;
  crate.name = "Crate";
  // These must match the names of the states above, or the seed would have nothing to link.
  crate.states = {"crate.closed", "crate.open"};
  crate.thresholds = {"t75", "t25"};
  crate.hitPoints = 200;
  crate.fadeOut = 64;
  set.definitions = {crate};
  fuzzseeds::Write(folder, "crate", tools::WriteResourceStream(tools::SmartObjectResources(set)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so it is built once, before the first stream is read, and keeps its definitions from
  // one call to the next until they are deleted.
  static SmartObject::DefinitionHandler s_handler;
  fuzzseeds::ReadAndTerminateStream(data, size);
  if (s_handler.GetNumberOfDefinitions() > 0) fuzzseeds::PassedFirstCheck();
  for (int32_t i = 0; i < s_handler.GetNumberOfDefinitions(); ++i) {
    const SmartObject::Definition* def = s_handler.GetDefinitionAt(i);
    // The state is dereferenced without a null test, so an index below the count that has no
    // linked state crashes here and is reported.
    for (int j = 0; j < def->GetNumberOfStates(); ++j) (void)def->GetState(j)->GetLSMState();
  }
  // Comes after the walk, since the definitions it visits are gone afterwards. Without it,
  // leftovers from this input would be counted for the next one, even if that stream carried none.
  s_handler.DeleteDefinitions();
  return 0;
}
