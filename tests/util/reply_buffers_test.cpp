// Reply buffers: a large buffer given back is what the next reply is built in; small ones are not
// kept; an idle pool lets its buffers go.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "util/reply_buffers.h"

using namespace velmora::util;

namespace {

TEST(ReplyBuffers, ALargeBufferComesBackEmptyWithItsCapacityAndSmallOnesAreNotKept) {
  replybuffers::ReleaseIdle(std::chrono::seconds(0));
  ASSERT_EQ(replybuffers::KeptCount(), 0u);

  std::string reply = replybuffers::Take();
  reply.assign(3 * 1024 * 1024, 'x');
  const size_t capacity = reply.capacity();
  replybuffers::GiveBack(std::move(reply));
  EXPECT_EQ(replybuffers::KeptCount(), 1u);
  EXPECT_EQ(replybuffers::KeptBytes(), capacity);

  std::string small(100, 'y');
  replybuffers::GiveBack(std::move(small));
  EXPECT_EQ(replybuffers::KeptCount(), 1u);

  std::string next = replybuffers::Take();
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(next.capacity(), capacity);
  EXPECT_EQ(replybuffers::KeptCount(), 0u);
  replybuffers::GiveBack(std::move(next));

  // Not idle long enough: kept; idle: freed.
  replybuffers::ReleaseIdle(std::chrono::hours(1));
  EXPECT_EQ(replybuffers::KeptCount(), 1u);
  replybuffers::ReleaseIdle(std::chrono::seconds(0));
  EXPECT_EQ(replybuffers::KeptCount(), 0u);
  EXPECT_EQ(replybuffers::KeptBytes(), 0u);
}

TEST(ReplyBuffers, WhatABurstCanPinIsBounded) {
  replybuffers::ReleaseIdle(std::chrono::seconds(0));
  for (int i = 0; i < 40; ++i) {
    std::string reply(4 * 1024 * 1024, 'z');
    replybuffers::GiveBack(std::move(reply));
  }
  EXPECT_LE(replybuffers::KeptCount(), 32u);
  EXPECT_LE(replybuffers::KeptBytes(), 256u * 1024 * 1024);
  std::string huge(80 * 1024 * 1024, 'h');  // beyond what is worth keeping
  const size_t before = replybuffers::KeptCount();
  replybuffers::GiveBack(std::move(huge));
  EXPECT_EQ(replybuffers::KeptCount(), before);
  replybuffers::ReleaseIdle(std::chrono::seconds(0));
  EXPECT_EQ(replybuffers::KeptCount(), 0u);
}

}  // namespace
