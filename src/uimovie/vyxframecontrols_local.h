#pragma once
// The frame operations of a timeline (a sprite's or a movie's): applying a frame's controls to
// its display list, queueing its actions, and reaching a frame other than the next one.

#include <cstdint>

#include "corelib/memimage.h"

class QelStringC;
class VyxCIH;
class VyxDisplayList;
struct VyxCharacter;
class VyxPseudoDisplayList;

namespace VyxMovie {

// Runs the frame's init actions, then its place, remove, background-colour and start-sound
// controls in item order. Nothing for a frame the timeline does not have.
void doFrameControls(VyxDisplayList& displayList, VyxCIH* holder, int frame);
// Queues the frame's action items at the back of the scheduler's queue, in item order.
void queueFrameActions(VyxCIH* holder, int frame);
// Runs the frame's action items at once, in item order.
void runFrameActions(VyxCIH* holder, int frame);
// The frame index stored under `label` in the timeline of a sprite or movie character, or -1.
int labelToFrame(const VyxCharacter* character, const QelStringC* label);
// Replays the place and remove controls of frame `frame` of the list's holder onto the pseudo
// list.
void DoTemporaryFrameControls(VyxPseudoDisplayList& pseudoList, int frame);
// The items of frame `frame` of the holder's timeline and their number; null when it has no
// such frame.
const Ptr32<unsigned char>* FrameItems(VyxCIH* holder, int frame, uint32_t* count);

}  // namespace VyxMovie
