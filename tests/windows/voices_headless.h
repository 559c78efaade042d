// The dispatcher's tests run on the headless console, away from any window. (Kept apart from the
// tests that include windows.h, whose key macros clash with the console's key names.)
#pragma once

namespace falare {

class DispatcherScope {
 public:
  // A headless console, no engine, the real engine backends installed.
  DispatcherScope();
  // Ends any engine and puts the console back.
  ~DispatcherScope();
  DispatcherScope(const DispatcherScope&) = delete;
  DispatcherScope& operator=(const DispatcherScope&) = delete;
};

}  // namespace falare
