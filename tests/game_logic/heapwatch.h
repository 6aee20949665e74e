#pragma once
// A leak finder for tests over the console heap: while a HeapWatch lives it keeps every block
// of the heap allocated since it began and not yet freed, with the block's label and size. Only
// one watch at a time: it takes the heap's allocation and free observers and gives the earlier
// ones back when it goes. Pool blocks (256 bytes and less) are not seen.

#include <string>

class HeapWatch {
 public:
  HeapWatch();
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  // One line per label of the blocks still held, largest total first:
  // "<label>: <n> blocks, <bytes> bytes" (requested sizes); then one line for the blocks made
  // before the watch that it saw freed. Empty when nothing is held and nothing older was freed.
  std::string Held() const;
  // The bytes the heap's users hold now beyond what they held when the watch began: the sizes of
  // the blocks still held less those of the older blocks freed. Requested sizes, so where the
  // heap placed the blocks (and the padding that left) does not count.
  long HeldBytes() const;
};
