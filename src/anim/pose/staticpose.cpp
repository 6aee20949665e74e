/*
 * Keeps one frozen pose in a buffer of its own and copies it out on each evaluation. Buffers come
 * from a static store with an in-use flag per slot, then from the heap, and the destructor hands
 * them back. Built from a skeleton and a pose, the buffer is filled at creation; built from a
 * source task, it is filled by the first EvalPose, which then drops the source.
 */
#include "anim/pose/staticpose.h"

#include <algorithm>

#include "anim/pose/choreographer.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Dornal::Character {

namespace {

constexpr int kBufferFloats = PoseBuffer::kFloats;
constexpr size_t kBufferBytes = sizeof(float) * kBufferFloats;
constexpr uint32_t kBufferAlignment = 16;

alignas(kBufferAlignment) float g_storage[StaticPose::kStoreBuffers][kBufferFloats];
bool g_active[StaticPose::kStoreBuffers];

float* AllocBuffer() {
  for (int i = 0; i < StaticPose::kStoreBuffers; ++i) {
    if (g_active[i]) continue;
    // Only the flag changes; the slot keeps its previous user's floats until a pose is written
    // over them.
    g_active[i] = true;
    return g_storage[i];
  }
  auto* buffer = static_cast<float*>(ZNK_allocalign("StaticPose SQT buffer.", kBufferBytes, kBufferAlignment, 0));
  if (!buffer) SysPrintMsg("StaticPose: no memory for a pose buffer\n");
  return buffer;
}

void FreeBuffer(float* buffer) {
  for (int i = 0; i < StaticPose::kStoreBuffers; ++i) {
    // The address alone tells the origin: a store row just has its flag cleared, and only other
    // buffers may go to ZNK_free.
    if (buffer != g_storage[i]) continue;
    g_active[i] = false;
    return;
  }
  ZNK_free(buffer);
}

int JointsOf(const Skeleton* skeleton) {
  // The cap keeps a copy within the buffer even for a larger skeleton.
  return skeleton ? std::min(skeleton->GetNumJoints(), PoseBuffer::kMaxJoints) : 0;
}

}  // namespace

void* StaticPose::operator new(size_t size) { return AllocatorStaticPose::g_allocator.AllocObject(unsigned(size)); }
void StaticPose::operator delete(void* object) { AllocatorStaticPose::g_allocator.FreeObject(object); }

StaticPose::StaticPose() : m_pPose(AllocBuffer()) {}

// Sharing the source's state keeps it referenced after the source is dropped. A null source gives
// a default state and owner 0, and counts as captured.
StaticPose::StaticPose(const Pointer<Task>& source)
    : Task(source ? source->GetState() : StateHandle(), source ? source->GetOwnerId() : 0),
      m_source(source),
      m_pPose(AllocBuffer()) {}

StaticPose::~StaticPose() {
  if (m_pPose) FreeBuffer(m_pPose);
}

Dornal::Resource::Pointer<StaticPose> StaticPose::Create(Pointer<Task>& source) { return new StaticPose(source); }

Dornal::Resource::Pointer<StaticPose> StaticPose::Create(Skeleton* skeleton, float* pose) {
  Pointer<StaticPose> still = new StaticPose;
  // Skipped when the allocation failed or no pose was given; the task is returned either way.
  if (still->m_pPose && pose) CopyPose(skeleton, pose, still->m_pPose);
  return still;
}

int StaticPose::StoreBuffersInUse() { return int(std::count(std::begin(g_active), std::end(g_active), true)); }

void StaticPose::CopyPose(float* from, float* to) {
  Dornal::Anim::Pose::Choreographer* choreographer = Dornal::Anim::Pose::Choreographer::Current();
  if (!choreographer) return;
  constexpr int n = PoseBuffer::kFloatsPerJoint;
  if (const Dornal::Anim::Pose::Mask* mask = choreographer->GetBoneMask()) {
    // Joints outside the mask keep what the target already held.
    for (int joint : *mask) std::copy_n(from + joint * n, n, to + joint * n);
    return;
  }
  Dornal::Anim::Pose::ChoreographerClient* client = choreographer->GetClient();
  // Without a client or skeleton the joint count is 0 and nothing is copied.
  std::copy_n(from, JointsOf(client ? client->GetSkeleton() : nullptr) * n, to);
}

void StaticPose::CopyPose(Skeleton* skeleton, float* from, float* to) {
  std::copy_n(from, JointsOf(skeleton) * PoseBuffer::kFloatsPerJoint, to);
}

// The source writes its pose as it stands now (EvalPose, not Evaluate: no time passes and no
// reference is taken), once.
void StaticPose::EvalPose(float /*dt*/, float* pose) {
  // Without a buffer the source is neither evaluated nor released.
  if (!m_pPose) return;
  if (m_source) {
    m_source->EvalPose(0.0f, m_pPose);
    // Clearing the source marks the capture as done, so later calls only copy.
    m_source = nullptr;
  }
  // Which joints are written depends on the choreographer and mask current at this call, not at
  // capture time.
  if (pose) CopyPose(m_pPose, pose);
}

// Both times are ignored, but a first call here still triggers the capture.
void StaticPose::DoEvalSpecific(float, float, float* pose, COORD3*, float*) { EvalPose(0.0f, pose); }

void StaticPose::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("StaticPose\n");
}

}  // namespace Dornal::Character
