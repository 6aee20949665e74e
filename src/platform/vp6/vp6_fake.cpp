// The fake kit of vp6_host.h: answers from a queue, or a flat picture of the frame's first byte.

#include <deque>
#include <utility>
#include <vector>

#include "platform/vp6/vp6_host.h"
#include "platform/vp6/vp6_local.h"

namespace {

// A non-zero result is a failure and its planes are not looked at; with 0 the planes are the
// picture.
struct Answer {
  int result = 0;
  std::vector<uint8_t> planes[3];
};

bool s_selected = false;
std::deque<Answer> s_answers;
uint32_t s_decodes = 0;

int StoreAnswer(PB_INSTANCE& instance, const Answer& a) {
  const vp6kit::Layout& l = instance.layout;
  const size_t ySize = size_t(l.width) * size_t(l.height);
  const size_t uvSize = size_t(l.uvWidth) * size_t(l.uvHeight);
  // StorePicture takes its sizes from the layout alone, so the planes must match before it copies.
  // For 5 x 3 that is 15 bytes of Y and 6 of each chroma plane.
  if (a.planes[0].size() != ySize || a.planes[1].size() != uvSize || a.planes[2].size() != uvSize) return -1;
  vp6kit::StorePicture(l, instance.buffer,
                       {{a.planes[0].data(), a.planes[1].data(), a.planes[2].data()}, {l.width, l.uvWidth, l.uvWidth}});
  return 0;
}

Answer FlatAnswer(const vp6kit::Layout& l, uint8_t level) {
  Answer a;
  a.planes[0].assign(size_t(l.width) * size_t(l.height), level);
  a.planes[1].assign(size_t(l.uvWidth) * size_t(l.uvHeight), level);
  a.planes[2] = a.planes[1];
  return a;
}

}  // namespace

// Both directions reset the queue and the count. Instances already started keep their kind, which
// is stored in them.
void VP6HostUseFake(bool on) {
  s_selected = on;
  s_answers.clear();
  s_decodes = 0;
}

void VP6HostFakeQueuePicture(std::vector<uint8_t> y, std::vector<uint8_t> u, std::vector<uint8_t> v) {
  Answer a;
  a.planes[0] = std::move(y);
  a.planes[1] = std::move(u);
  a.planes[2] = std::move(v);
  s_answers.push_back(std::move(a));
}

void VP6HostFakeQueueFailure(int result) {
  Answer a;
  // A result of 0 would make FakeDecode treat the answer as a picture, so it becomes -1.
  a.result = result != 0 ? result : -1;
  s_answers.push_back(std::move(a));
}

uint32_t VP6HostFakeDecodes() { return s_decodes; }

namespace vp6kit {

bool FakeSelected() { return s_selected; }

int FakeDecode(PB_INSTANCE& instance, const uint8_t* data, uint32_t size) {
  ++s_decodes;
  // Queued answers go before the size test, so a queued picture is given even for an empty frame.
  if (!s_answers.empty()) {
    const Answer a = std::move(s_answers.front());
    s_answers.pop_front();
    return a.result != 0 ? a.result : StoreAnswer(instance, a);
  }
  if (size == 0) return -1;
  return StoreAnswer(instance, FlatAnswer(instance.layout, data[0]));
}

}  // namespace vp6kit
