// Windows has no terminal console of its own: a request for one gets the console window.
#include "platform/console_device.h"

namespace falare::platform {

std::unique_ptr<ConsoleDevice> MakeTerminalConsole() { return MakeWindowConsole(); }

}  // namespace falare::platform
