/*
 * Runs queued tasks from a fixed array in which slot 0 is the one playing. EvalPose evaluates the
 * front task and, once that is no longer busy, pops it as long as another waits behind it. With an
 * empty queue, evaluation and the root motion queries fall back to the kept task. Slots are
 * counted references, so clearing or overwriting one can release its task.
 */
#include "anim/pose/sequencetask.h"

#include "character/poolallocator.h"
#include "corelib/sysprint.h"

namespace Dornal::Anim::Pose {

void* SequenceTask::operator new(size_t size) {
  return Dornal::Character::AllocatorSequenceTask::g_allocator.AllocObject(unsigned(size));
}
void SequenceTask::operator delete(void* object) {
  Dornal::Character::AllocatorSequenceTask::g_allocator.FreeObject(object);
}

Dornal::Resource::Pointer<SequenceTask> SequenceTask::Create() { return new SequenceTask; }

// The base constructor carries over state and owner id, which the assignment leaves untouched.
SequenceTask::SequenceTask(const SequenceTask& other) : Task(other) { *this = other; }

SequenceTask& SequenceTask::operator=(const SequenceTask& other) {
  SetCorePose(other.GetCorePose());
  SetInitialCorePose(other.GetInitialCorePose());
  SetFinalCorePose(other.GetFinalCorePose());
  // Copying the whole array, not just the first m_count slots, lets go of tasks this sequence held
  // further back.
  for (uint32_t i = 0; i < kMaxTasks; ++i) m_queue[i] = other.m_queue[i];
  m_count = other.m_count;
  m_kept = other.m_kept;
  return *this;
}

bool SequenceTask::AddTask(Pointer<Task> task) {
  if (m_count >= kMaxTasks) {
    SysPrintMsg("SequenceTask: the queue holds %u tasks already\n", unsigned(kMaxTasks));
    return false;
  }
  if (m_count == 0 && task) {
    SetCorePose(task->GetInitialCorePose());
    SetInitialCorePose(task->GetInitialCorePose());
  }
  if (task) SetFinalCorePose(task->GetFinalCorePose());
  m_queue[m_count++] = task;
  return true;
}

void SequenceTask::Pop() {
  if (m_count == 0) return;
  // Releasing the front task could drop the last other reference to this sequence; the hold keeps
  // it alive until the shift is done.
  const Pointer<Task> hold(this);
  // With A, B, C queued the shift leaves B, C, C; clearing slot 2 then gives B, C and a count of
  // 2.
  for (uint32_t i = 1; i < m_count; ++i) m_queue[i - 1] = m_queue[i];
  m_queue[--m_count] = nullptr;
}

void SequenceTask::Promote(Pointer<Task>& task) {
  // The count is not raised: on an empty queue the task plays as the kept one, and the next
  // AddTask overwrites slot 0.
  m_queue[0] = task;
  AttemptPromotion();
}

void SequenceTask::AttemptPromotion() {
  if (m_count < 2) m_kept = m_queue[0];
}

Task::Pointer<Task> SequenceTask::Clone() {
  Pointer<SequenceTask> copy = new SequenceTask(*this);
  // The copy constructor shared the tasks, so each queued one is replaced here by its own clone.
  for (uint32_t i = 0; i < m_count; ++i) copy->m_queue[i] = m_queue[i] ? m_queue[i]->Clone() : nullptr;
  copy->m_kept = m_kept ? m_kept->Clone() : nullptr;
  return copy;
}

bool SequenceTask::Busy() {
  if (m_count == 0) return false;
  if (m_count == 1) return m_queue[0] && m_queue[0]->Busy();
  // With a task still waiting there is work left, whatever the front one reports.
  return true;
}

void SequenceTask::EvalPose(float dt, float* pose) {
  if (m_count == 0) {
    if (m_kept) m_kept->EvalPose(dt, pose);
    return;
  }
  // This reference keeps the task alive through its own evaluation, even if the queue changes
  // meanwhile.
  const Pointer<Task> front = m_queue[0];
  if (front) front->EvalPose(dt, pose);
  // Asked after evaluating, so the successor first plays on the next call. A null front entry is
  // popped without writing the pose.
  if ((!front || !front->Busy()) && m_count > 1) Pop();
}

void SequenceTask::EvalSpecificPose(float previousTime, float time, float* pose, COORD3* rootTranslation,
                                    float* rootRotation) {
  if (Task* task = Active()) task->EvalSpecificPose(previousTime, time, pose, rootTranslation, rootRotation);
}

void SequenceTask::DoEvalSpecific(float previousTime, float time, float* pose, COORD3* rootTranslation,
                                  float* rootRotation) {
  if (Task* task = Active()) task->DoEvalSpecific(previousTime, time, pose, rootTranslation, rootRotation);
}

float SequenceTask::GetAnimDuration() {
  float total = 0.0f;
  // Popped tasks no longer count: durations 1.0, 2.0 and 0.5 give 3.5, then 2.5 after the first
  // pop.
  for (uint32_t i = 0; i < m_count; ++i)
    if (m_queue[i]) total += m_queue[i]->GetAnimDuration();
  return total;
}

CVector3 SequenceTask::GetAnimTranslation() {
  Task* task = Active();
  return task ? task->GetAnimTranslation() : CVector3(0.0f, 0.0f, 0.0f);
}

float SequenceTask::GetTotalRootZAxisRotation() {
  Task* task = Active();
  return task ? task->GetTotalRootZAxisRotation() : 0.0f;
}

void SequenceTask::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("SequenceTask\n");
  for (uint32_t i = 0; i < m_count; ++i)
    if (m_queue[i]) m_queue[i]->Dump(indent + 1);
}

}  // namespace Dornal::Anim::Pose
