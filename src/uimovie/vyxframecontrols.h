// Holds only what the holders' ticks and jumps need so far.
#pragma once
// The frame operations of a timeline (a sprite's or a movie's): applying a frame's controls to
// its display list, queueing its actions, and reaching a frame other than the next one.

#include <cstdint>

class VyxCIH;
class VyxDisplayList;

namespace VyxMovie {

// Runs the frame's init actions, then its place, remove, background-colour and start-sound
// controls in item order. Nothing for a frame the timeline does not have.
void doFrameControls(VyxDisplayList& displayList, VyxCIH* holder, int frame);
// Queues the frame's action items at the back of the scheduler's queue, in item order.
void queueFrameActions(VyxCIH* holder, int frame);
// Rebuilds the display list as frame `frame` shows it: the timeline's entries go and the
// controls of frames 0 to `frame` are applied again; script depths stay.
void SeekFrame(VyxDisplayList& displayList, VyxCIH* holder, int frame);

}  // namespace VyxMovie
