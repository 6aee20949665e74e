#pragma once
// Host-side controls of the decoder kit, for tests of the code above it: a fake kit that decodes
// no bitstream. The game code never calls these.
//
// Instances started while the fake is selected are fake instances (memory, sizes and buffer
// layout as the real kit's). Each VP6_DecodeFrameToYUV on one counts as a decode and takes the
// next queued answer; with none queued, a frame of at least one byte decodes to a flat picture of
// its first byte in all three planes, and an empty frame fails.

#include <cstdint>
#include <vector>

// Selects the fake (or the real kit) for instances started from now on; clears the queue and the
// count.
void VP6HostUseFake(bool on);

// The next decode gives this picture: planes top row first, Y of the instance's width x height,
// U and V of the chroma size (half, rounded up). Planes of another size fail that decode, as a
// frame of another size does.
void VP6HostFakeQueuePicture(std::vector<uint8_t> y, std::vector<uint8_t> u, std::vector<uint8_t> v);
// The next decode fails with `result` (non-zero), leaving the buffer as it was.
void VP6HostFakeQueueFailure(int result);

// Decodes asked of fake instances since the fake was last selected.
uint32_t VP6HostFakeDecodes();
