#pragma once
// The sharing of equal objects of the animation data's classes, used when blocks are prepared:
// each class keeps the objects its Substitution has returned, for the program's life.

#include <vector>

namespace Dornal::Character {

// The first object seen before that equals this one by the class's operator==, else this one,
// which is kept for later comparisons.
template <class T>
T* Substitute(T* object) {
  static std::vector<T*> s_seen;
  for (T* seen : s_seen)
    if (*seen == *object) return seen;
  s_seen.push_back(object);
  return object;
}

}  // namespace Dornal::Character
