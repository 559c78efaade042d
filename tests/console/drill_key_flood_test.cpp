// Drill: a flood of 1000 keys reaches the console's message queue at once (a paste into the
// terminal, a stuck key). The key queue keeps its 64 bytes: the first keys in order, an
// extended key only while two bytes are free, the rest lost; every message is handled, and
// the queue takes keys again as soon as the program reads.
#include <vector>

#include "console_fixture.h"

namespace falare::testing {
namespace {

// Key i of the flood: every tenth an arrow (two bytes), the others letters a..z in turn.
bool IsArrow(int i) { return i % 10 == 9; }
std::vector<int> Bytes(int i) {
  if (IsArrow(i)) return {0, 75};
  return {'a' + i % 26};
}
void PostKey(int i) {
  if (IsArrow(i)) {
    PostToConsole(platform::MsgKeyDown, platform::VK_LEFT);
  } else {
    PostToConsole(platform::MsgKeyDown, platform::VK_A + static_cast<std::uint32_t>(i % 26));
    PostToConsole(platform::MsgChar, static_cast<std::uint64_t>('a' + i % 26));
  }
  PostToConsole(platform::MsgKeyUp, IsArrow(i) ? platform::VK_LEFT : platform::VK_A + static_cast<std::uint32_t>(i % 26));
}

class KeyFloodDrill : public ConsoleTest {};

TEST_F(KeyFloodDrill, QueueKeepsItsLimitsAndWorksAfterwards) {
  ClearScreen();
  for (int i = 0; i < 1000; ++i) PostKey(i);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_TRUE(platform::ConsoleQueue().Empty()) << "messages left undispatched";
  EXPECT_EQ(KeyQueue.count, 64);
  // Keys 0..58 fill the 64 bytes exactly (nine letters and an arrow are eleven bytes); key 59,
  // an arrow, finds no room, and nothing later gets in.
  std::vector<int> expected;
  for (int i = 0; i < 59; ++i)
    for (int b : Bytes(i)) expected.push_back(b);
  ASSERT_EQ(expected.size(), 64u);
  std::vector<int> got;
  for (int i = 0; i < 10; ++i) got.push_back(GetKey());

  // Ten bytes read: a second flood fills exactly those ten places (a letter is one byte, an
  // arrow needs two free).
  for (int i = 1000; i < 2000; ++i) PostKey(i);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(KeyQueue.count, 64);
  while (KeyWaiting()) got.push_back(GetKey());
  // Keys 1000..1008 are letters (nine bytes), 1009 an arrow needing two with one free: lost;
  // 1010, a letter, takes the last byte.
  for (int i = 1000; i < 1009; ++i) expected.push_back(Bytes(i)[0]);
  expected.push_back(Bytes(1010)[0]);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(KeyQueue.count, 0);

  // After the floods a single key is queued and read as usual.
  PostToConsole(platform::MsgKeyDown, platform::VK_F1);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 59);
}

}  // namespace
}  // namespace falare::testing
