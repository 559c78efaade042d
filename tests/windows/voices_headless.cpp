/*
 * Prepares and clears the shared state for dispatcher tests: construction resets the console and
 * keyboard to a headless console, then installs fresh engine backends; destruction ends any engine
 * before resetting engine and console.
 */
#include "tests/windows/voices_headless.h"

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/frontend/external_engine.h"

namespace falare {

DispatcherScope::DispatcherScope() {
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  ResetKeyboardForTests();
  ResetEngineForTests();
  InstallEngineBackends();
}

DispatcherScope::~DispatcherScope() {
  EngineEnd();
  ResetEngineForTests();
  ResetConsoleForTests();
}

}  // namespace falare
