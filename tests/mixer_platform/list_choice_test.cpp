// Which item a write of list flags selects on lists where exactly one item is selected (the
// sound server's ports, ALSA's enumerated elements).
#include <gtest/gtest.h>

#include "platform/mixer.h"

namespace falare::platform {
namespace {

TEST(SelectedListItem, OneItemOrRefused) {
  struct Case {
    std::vector<std::int32_t> flags;
    int current;
    int expected;
  };
  const Case cases[] = {
      {{0, 1, 0}, 0, 1},     // the only flagged item
      {{1, 0, 0}, 0, 0},     // unchanged
      {{1, 0, 1}, 0, 2},     // the current one still flagged beside a new one
      {{1, 1, 0}, 2, -1},    // two new ones
      {{1, 1, 1}, 0, -1},    // three
      {{0, 0, 0}, 1, -1},    // none
      {{0, 2, 0}, 0, -1},    // not a flag
      {{0, -1, 1}, 0, -1},
      {{}, -1, -1},
      {{0, 1}, -1, 1},       // no current item known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags) + " current " + std::to_string(c.current));
    EXPECT_EQ(SelectedListItem(c.flags, c.current), c.expected);
  }
}

}  // namespace
}  // namespace falare::platform
