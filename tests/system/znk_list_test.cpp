// znk::list: reserved nodes are used before anything is allocated; order and counts hold through
// push-back, erase and clear.

#include "system/znk_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/mem.h"
#include "system/alloc.h"
#include "system/alloc_local.h"

namespace {

std::vector<std::string> g_requests;
void RecordRequest(Vantmem::AllocFreeRecord* r) { g_requests.push_back(r->label ? r->label : "(null)"); }

struct RequestRecorder {
  RequestRecorder() {
    mallocinit();
    g_requests.clear();
    Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = RecordRequest;
  }
  ~RequestRecorder() { Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr; }
};

struct Item {
  int id;
  std::string name;  // a member that must be destroyed
};

std::vector<int> Ids(znk::list<Item>& list) {
  std::vector<int> ids;
  for (const Item& item : list) ids.push_back(item.id);
  return ids;
}

TEST(ZnkList, ReservedNodesAreUsedWithoutAllocating) {
  RequestRecorder recorder;
  znk::list<Item> list;
  ASSERT_TRUE(list.reserve(8));  // large enough to go to the memory manager, which reports it
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0], "ZNK_TL");
  EXPECT_EQ(list.free_nodes(), 8u);

  for (int i = 0; i < 8; ++i) ASSERT_TRUE(list.push_back({i, "item with a long enough name " + std::to_string(i)}));
  // Erased and cleared nodes go back to the pool and are used again.
  list.erase(list.begin());
  list.push_back({9, "again"});
  list.clear();
  for (int i = 0; i < 8; ++i) list.push_back({i, ""});
  EXPECT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(list.free_nodes(), 0u);

  // The pool is used up: one more node is allocated alone.
  EXPECT_TRUE(list.push_back({8, ""}));
  EXPECT_EQ(list.size(), 9u);
  EXPECT_EQ(list.back().id, 8);
}

TEST(ZnkList, OrderAndCountsThroughPushEraseAndClear) {
  znk::list<Item> list;
  list.reserve(2);
  for (int i = 1; i <= 5; ++i) list.push_back({i, "n"});
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.size(), 5u);

  auto it = list.begin();
  ++it;
  it = list.erase(it);  // 2
  EXPECT_EQ(it->id, 3);
  ++it;
  list.erase(it);  // 4
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(list.front().id, 1);
  EXPECT_EQ(list.back().id, 5);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.free_nodes(), 2u);

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(list.free_nodes(), 5u);
  list.push_back({7, "x"});
  EXPECT_EQ(Ids(list), (std::vector<int>{7}));
  EXPECT_EQ(list.free_nodes(), 4u);
}

}  // namespace
