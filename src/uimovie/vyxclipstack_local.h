#pragma once
// The clip-transform stack of VyxMath: one 16,384-byte block of entries, each a 4 x 4 matrix
// (row by row), four colour multipliers and four colour additions. VyxRender pushes one unit
// entry around the root list; the display lists pass none down.

namespace VyxMath {

struct ClipTransform_t {
  float matrix[4][4];
  float multiply[4];
  float add[4];
};

inline constexpr unsigned kClipStackBytes = 16384;
inline constexpr int kClipStackEntries = int(kClipStackBytes / sizeof(ClipTransform_t));  // 170

// Takes the block (the size asked for does not change it) and makes its first entry the top, a
// unit entry.
void ClipStackInit(unsigned size);
// The top entry becomes the identity matrix with multipliers 1 and additions 0.
void ClipStackMakeUnit();
// The top advances one entry and becomes a unit entry; false, with the top left where it is and
// one debug print, when the block has no further entry.
bool ClipStackPushUnit();
// The top moves back one entry (never below the first).
void ClipStackPop();
// Frees the block (slot 1).
void ClipStackShutdown();

// The top entry, or null while there is no block.
const ClipTransform_t* ClipStackTop();
// Entries from the first to the top; 0 while there is no block.
int ClipStackDepth();

}  // namespace VyxMath
