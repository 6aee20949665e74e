/*
 * Passes one notification on to the base task's handling, then keeps showing the previous task's
 * pose.
 */
#include "anim/pose/message.h"

#include "character/poolallocator.h"
#include "corelib/sysprint.h"

namespace Dornal::Character {

void* Message::operator new(size_t size) { return AllocatorMessage::g_allocator.AllocObject(unsigned(size)); }
void Message::operator delete(void* object) { AllocatorMessage::g_allocator.FreeObject(object); }

Dornal::Resource::Pointer<Message> Message::Create() { return new Message; }

Message::Pointer<Dornal::Anim::Pose::Task> Message::Clone() {
  Pointer<Message> copy = new Message(*this);
  // The copy constructor shares the previous task, so it is cloned here to keep the two from
  // advancing one another. The sent flag is copied too: a clone of a sent message stays silent.
  copy->m_previous = m_previous ? m_previous->Clone() : nullptr;
  return copy;
}

void Message::HandleMessage() {
  if (m_sent) return;
  m_sent = 1;
  Task::HandleMessage();
}

void Message::EvalPose(float, float* pose) {
  HandleMessage();
  // A time step of zero shows the previous task without moving it on.
  if (pose && m_poseTime <= ms_cfMaxPoseTime && m_previous) m_previous->Evaluate(0.0f, pose);
}

void Message::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("Message\n");
  if (m_previous) m_previous->Dump(indent + 1);
}

}  // namespace Dornal::Character
