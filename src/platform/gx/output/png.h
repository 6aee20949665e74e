#pragma once
// Frames to and from PNG files: screenshots of the shown frame, and golden pictures in tests.

#include <vector>

#include "platform/gx/gx_types_local.h"

// Writes width x height RGBA8 texels (rows top first, 4 bytes each) as an 8-bit RGBA PNG.
// False with a debug print when the file cannot be written or the size is 0.
bool GXPngWrite(const char* path, const u8* rgba, u32 width, u32 height);

// Reads any PNG libpng understands as RGBA8 rows, top first. False with a debug print when the
// file is missing or not a readable PNG; the outputs are then left empty.
bool GXPngRead(const char* path, std::vector<u8>* rgba, u32* width, u32* height);
