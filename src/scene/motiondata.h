#pragma once
// Key-framed rigid motions: a position and a rotation per frame, optionally relative to the
// object's start and around a pivot. They arrive as "mvd" blobs inside the object data (written
// little-endian by the tools); each blob is wrapped once, and its header words and records are
// turned to big-endian in place as it is, so a blob must not be wrapped again after Shutdown.
//
// Blob: ticks per frame (s32 at 4), record count R (s32 at 8), flags (byte 12: bit 0 relative,
// bit 1 pivot), format (byte 13: 2 = 16-bit records, 0 = 32-bit records), position exponent
// base (byte 14); from 16 the R records: the pivot, a lead-in, frames 0..N and a trailing one,
// with N = R - 4. Frame i is record i + 2.

#include <cstdint>

#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

class MotionData {
 public:
  static void InitClass() {}
  static void Startup() {}
  static void Reset() {}
  // Deletes every wrapper; the blobs stay as they were turned.
  static void Shutdown();

  // The blob's wrapper: the one made before for this blob, else a new one. Null (debug print),
  // with nothing turned, for a null blob, a blob shorter than its header or its R records, R
  // below 4 or a format other than 0 and 2.
  static MotionData* CreateMotionData(unsigned char* blob, uint32_t size);

  virtual ~MotionData() = default;
  // Record i, with i clamped to -2..N + 1: -2 is the pivot, -1 the lead-in, N + 1 the trailing
  // record.
  virtual CVector3 GetPositionUnbounded(int i) const = 0;
  virtual CQuaternion GetRotationUnbounded(int i) const = 0;
  // Frame min(i, N), compared signed.
  virtual CVector3 GetPosition(unsigned int i) const = 0;
  virtual CQuaternion GetRotation(unsigned int i) const = 0;
  // By time t in frames: t below 0 is frame 0, t at or past N is frame N exactly.
  virtual CVector3 GetPositionLinear(float t) const = 0;
  // Through the neighbouring frames; the first and last spans use the lead-in and the trailing
  // record.
  virtual CVector3 GetPositionCatmullRom(float t) const = 0;
  // Along the shorter arc; not renormalised.
  virtual CQuaternion GetRotationSlerp(float t) const = 0;
  // At least 1.
  virtual int GetTicksPerFrame() const = 0;
  // N, the last frame index.
  virtual int GetNumFrames() const = 0;
  virtual bool GetMotionRelative() const = 0;
  virtual bool HasPivot() const = 0;
  virtual CVector3 GetPivotPosition() const = 0;
  virtual CQuaternion GetPivotRotation() const = 0;

  // The blob the wrapper was made for.
  virtual const unsigned char* GetData() const = 0;
};
