#pragma once
// VyxRenderingContext: the current matrix and colour transform while a movie is drawn, with a
// stack of each. Appending composes with the current one and hands the result to the game
// (slots 30 and 31). Every push during drawing is matched by a pop, so both stacks are empty
// between frames.
//
// The stacks hold kStackDepth entries: a push past them is refused (the caller then draws
// nothing of what is nested there) and reported once per frame through slot 5.

#include <cstddef>

#include "uimovie/vyxtransforms.h"

// What a draw does with the stencil of masks (slots 20 and 32).
enum VyxMaskRenderOperation : int {
  kVyxMaskRelease = -1,  // a mask's area is given back
  kVyxMaskNone = 0,      // ordinary drawing
  kVyxMaskWrite = 1,     // the shape writes a mask
};

class VyxRenderingContext {
 public:
  static constexpr int kStackDepth = 16;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  VyxRenderingContext();

  // False, with nothing saved, when the stack is full.
  bool pushColourTransform();
  void popColourTransform();
  // Multipliers multiply; additions are summed, not scaled.
  void appendColourTransform(const VyxCXForm* cxform);
  // False, with nothing saved, when the stack is full.
  bool pushVertexMatrix();
  void popVertexMatrix();
  void appendVertexMatrix(const VyxMatrix* matrix);
  // The identity while the matrix stack is empty, else the current matrix.
  void getVertexMatrix(VyxMatrix* out) const;
  // Widens `rect` by the four corners of `bounds` mapped through the current matrix.
  void expandBoundingRect(VyxRect* rect, const VyxRect* bounds) const;

  // The current transforms; changing them directly tells the game nothing.
  VyxMatrix& CurrentMatrix() { return m_matrix; }
  VyxCXForm& CurrentColourTransform() { return m_cxform; }
  int ColourDepth() const { return m_colourDepth; }
  int MatrixDepth() const { return m_matrixDepth; }

  // Reports nesting deeper than drawing supports: one debug print per frame.
  void ReportTooDeep(const char* what);
  // A new frame may report again.
  void BeginFrame() { m_tooDeepReported = false; }

 private:
  VyxCXForm m_cxform;
  VyxMatrix m_matrix;
  VyxCXForm m_colourStack[kStackDepth];
  VyxMatrix m_matrixStack[kStackDepth];
  int m_colourDepth = 0;
  int m_matrixDepth = 0;
  bool m_tooDeepReported = false;
};

// Made by the value system's start-up, destroyed by its shutdown.
extern VyxRenderingContext* gpRenderingContext;
