/*
 * Keeps two stores of strings: a numbered table of constants, and hash buckets whose chains of
 * interned VyxStrings run through m_pNext. An interned string has two counts: the pool holds one
 * reference to it, while the number of pool users is kept in its GC root field. Initialize must
 * run before GetFromPool or RemoveFromPool, because the bucket is chosen modulo the pool size.
 * GetFromPool and RemoveFromPool then raise and lower the user count, and Teardown releases
 * whatever is left, whatever its count. The free list that ClearTemporaryPool empties is linked
 * through m_pNext too, so a string can be on one of the two lists only.
 */
#include "uimovie/stringpool.h"

#include <cstring>

#include "uimovie/vyx.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"

QelStringC StringPool::saConstant[StringPool::kConstantCount];
VyxString** StringPool::spPool = nullptr;
int StringPool::spPoolSize = 0;
VyxString* StringPool::spFirstFree = nullptr;

namespace {

struct ConstantString {
  int number;
  const char* text;
};

// Ends with a null text.
constexpr ConstantString sStrings[] = {
    {0, "__proto__"},
    {1, "_alpha"},
    {2, "_currentframe"},
    {3, "_down"},
    {4, "_droptarget"},
    {5, "_focusrect"},
    {6, "_framesloaded"},
    {7, "_global"},
    {8, "_height"},
    {9, "_highquality"},
    {10, "_left"},
    {11, "_name"},
    {12, "_quality"},
    {13, "_right"},
    {14, "_rotation"},
    {15, "_soundbuftime"},
    {16, "_target"},
    {17, "_totalframes"},
    {18, "_type"},
    {19, "_up"},
    {20, "_url"},
    {21, "_visible"},
    {22, "_width"},
    {23, "_x"},
    {24, "_xmouse"},
    {25, "_xscale"},
    {26, "_y"},
    {27, "_ymouse"},
    {28, "_yscale"},
    {29, "aa"},
    {30, "ab"},
    {31, "abs"},
    {32, "acos"},
    {33, "Array"},
    {34, "asin"},
    {35, "atan"},
    {36, "atan2"},
    {37, "ba"},
    {38, "bb"},
    {39, "boolean"},
    {40, "ceil"},
    {41, "center"},
    {42, "charAt"},
    {43, "charCodeAt"},
    {44, "Color"},
    {45, "concat"},
    {46, "contentType"},
    {47, "controller"},
    {48, "cos"},
    {49, "Date"},
    {50, "Error"},
    {51, "exp"},
    {52, "false"},
    {53, "floor"},
    {54, "fromCharCode"},
    {55, "function"},
    {56, "fXAxisValue"},
    {57, "fYAxisValue"},
    {58, "ga"},
    {59, "gb"},
    {60, "getBytesLoaded"},
    {61, "getBytesTotal"},
    {62, "getDate"},
    {63, "getDay"},
    {64, "getFullYear"},
    {65, "getHours"},
    {66, "getMilliseconds"},
    {67, "getMinutes"},
    {68, "getMonth"},
    {69, "getRGB"},
    {70, "getSeconds"},
    {71, "getTime"},
    {72, "getTimezoneOffset"},
    {73, "getTransform"},
    {74, "getUTCDate"},
    {75, "getUTCDay"},
    {76, "getUTCFullYear"},
    {77, "getUTCHours"},
    {78, "getUTCMilliseconds"},
    {79, "getUTCMinutes"},
    {80, "getUTCMonth"},
    {81, "getUTCSeconds"},
    {82, "getYear"},
    {83, "indexOf"},
    {84, "join"},
    {85, "lastIndexOf"},
    {86, "left"},
    {87, "length"},
    {88, "load"},
    {89, "loaded"},
    {90, "LoadVars"},
    {91, "log"},
    {92, "max"},
    {93, "min"},
    {94, "movieclip"},
    {95, "NodeName"},
    {96, "NodeValue"},
    {97, "none"},
    {98, "null"},
    {99, "number"},
    {100, "object"},
    {101, "onData"},
    {102, "onDragOut"},
    {103, "onDragOver"},
    {104, "onEnterFrame"},
    {105, "onKeyDown"},
    {106, "onKeyUp"},
    {107, "onLoad"},
    {108, "onMouseDown"},
    {109, "onMouseMove"},
    {110, "onMouseUp"},
    {111, "onMouseWheel"},
    {112, "onPress"},
    {113, "onRelease"},
    {114, "onReleaseOutside"},
    {115, "onRollOut"},
    {116, "onRollOver"},
    {117, "onUnload"},
    {118, "pop"},
    {119, "pow"},
    {120, "prototype"},
    {121, "push"},
    {122, "ra"},
    {123, "random"},
    {124, "rb"},
    {125, "reverse"},
    {126, "right"},
    {127, "round"},
    {128, "send"},
    {129, "sendAndLoad"},
    {130, "setDate"},
    {131, "setFullYear"},
    {132, "setHours"},
    {133, "setMilliseconds"},
    {134, "setMinutes"},
    {135, "setMonth"},
    {136, "setRGB"},
    {137, "setSeconds"},
    {138, "setTime"},
    {139, "setTransform"},
    {140, "setUTCDate"},
    {141, "setUTCFullYear"},
    {142, "setUTCHours"},
    {143, "setUTCMilliseconds"},
    {144, "setUTCMinutes"},
    {145, "setUTCMonth"},
    {146, "setUTCSeconds"},
    {147, "setYear"},
    {148, "shift"},
    {149, "sin"},
    {150, "slice"},
    {151, "sort"},
    {152, "sortOn"},
    {153, "Sound"},
    {154, "splice"},
    {155, "split"},
    {156, "sqrt"},
    {157, "string"},
    {158, "substr"},
    {159, "substring"},
    {160, "super"},
    {161, "tan"},
    {162, "target"},
    {163, "TextFormat"},
    {164, "this"},
    {165, "toLowerCase"},
    {166, "toString"},
    {167, "toUpperCase"},
    {168, "true"},
    {169, "undefined"},
    {170, "undefKey"},
    {171, "unshift"},
    {172, "UTC"},
    {173, "xMax"},
    {174, "xMin"},
    {175, "XML"},
    {176, "yMax"},
    {177, "yMin"},
    {-1, nullptr},
};
// The extra row is the null terminator: 178 constants make 179 rows. This checks the number of
// rows only; each row's own number decides its slot.
static_assert(sizeof sStrings / sizeof sStrings[0] == StringPool::kConstantCount + 1);

// Returns the bucket by reference so that callers can replace the chain's head in place. With 1024
// buckets a hash of 2050 lands in bucket 2. The pool size must not be 0, so this is usable only
// between Initialize and Teardown.
VyxString*& BucketOf(uint32_t hash) { return StringPool::spPool[hash % uint32_t(StringPool::spPoolSize)]; }

// Without memory for the buckets the pool still works, slowly, as one chain held here.
VyxString* sFallbackBucket = nullptr;

}  // namespace

void StringPool::Initialize(int buckets) {
  for (const ConstantString* c = sStrings; c->text; ++c) {
    if (c->number >= 0 && c->number < kConstantCount) saConstant[c->number].InitFromBuffer(c->text);
  }
  // A count of zero or less becomes 1, which keeps the modulo in BucketOf defined.
  spPoolSize = buckets < 1 ? 1 : buckets;
  const size_t bytes = sizeof(VyxString*) * size_t(spPoolSize);
  spPool = static_cast<VyxString**>(gVyxFuncs.memAlloc(unsigned(bytes)));
  if (!spPool) {
    // Printed before the size is changed, so the message shows the number of buckets asked for.
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("StringPool: no memory for %d buckets, using one\n", spPoolSize);
    sFallbackBucket = nullptr;
    spPool = &sFallbackBucket;
    // The size must match the single fallback bucket: any hash modulo 1 is 0, the only slot there
    // is.
    spPoolSize = 1;
    return;
  }
  std::memset(static_cast<void*>(spPool), 0, bytes);
}

// Looks the text up in its bucket's chain and makes a string only when none matches, so equal
// texts share one value. Null is interned as the empty text. Each call is to be paired with one
// RemoveFromPool.
VyxString* StringPool::GetFromPool(const char* text) {
  if (!text) text = "";
  const uint32_t hash = QelStringC::HashOf(text);
  VyxString*& head = BucketOf(hash);
  for (VyxString* s = head; s; s = s->m_pNext) {
    // The hash is compared first, so texts are compared only when their hashes agree.
    if (s->m_string.GetHashValue() == hash && s->m_string.Equal(text)) {
      const unsigned users = s->getGCRoot();
      // The count stops at 255: the step from 254 makes the string pinned, and from then on
      // neither this method nor RemoveFromPool changes it.
      if (users != kPinned) s->setGCRoot(users + 1);
      return s;
    }
  }
  VyxString* made = VyxString::Create();
  made->m_string.InitFromBuffer(text);
  // The stored hash must be in place before the string is chained: later lookups compare it, and
  // RemoveFromPool finds the bucket from it.
  made->m_string.CalculateHashValue();
  made->m_pNext = head;
  head = made;
  // This reference belongs to the pool itself, however many users there are; RemoveFromPool or
  // Teardown gives it back.
  made->AddRef();
  made->setGCRoot(made->getGCRoot() + 1);
  return made;
}

void StringPool::RemoveFromPool(VyxString* s) {
  const unsigned users = s->getGCRoot();
  // 0: not an interned string; nothing of the pool's to drop.
  if (users == kPinned || users == 0) return;
  s->setGCRoot(users - 1);
  if (users != 1) return;
  // Walks the addresses of the links rather than the strings, so the chain's head and a string
  // further down are unlinked in the same way.
  for (VyxString** link = &BucketOf(s->m_string.GetHashValue()); *link; link = &(*link)->m_pNext) {
    if (*link == s) {
      *link = s->m_pNext;
      // Cleared before the release, so the string does not carry a link into the bucket's chain
      // once it has left the pool.
      s->m_pNext = nullptr;
      s->Release();
      return;
    }
  }
}

void StringPool::ClearTemporaryPool() {
  while (spFirstFree) {
    VyxString* dead = spFirstFree;
    // The next link is read before the string is deleted, since it lives inside the string.
    spFirstFree = dead->m_pNext;
    dead->DestroyGCPointers();
    delete dead;
  }
}

// Empties the pool regardless of user counts, so pinned strings go as well. Afterwards the pool
// has no buckets, and interning needs a new Initialize.
void StringPool::Teardown() {
  for (int b = 0; b < spPoolSize; ++b) {
    if (!spPool[b]) continue;
    while (VyxString* s = spPool[b]) {
      spPool[b] = s->m_pNext;
      s->m_pNext = nullptr;
      s->setGCRoot(0);  // no pool users remain
      s->Release();
    }
    // Draining after each bucket that held strings keeps the releases of a whole pool from piling
    // up in the release vector.
    if (gpValuesToRelease) gpValuesToRelease->ReleaseValues();
  }
  // The fallback bucket is a static variable and did not come from memAlloc, so it must not be
  // handed to memFree.
  if (spPool != &sFallbackBucket) gVyxFuncs.memFree(spPool);
  spPool = nullptr;
  spPoolSize = 0;
  for (QelStringC& constant : saConstant) constant.Clear();
}
