// Temporary: definitions the Windows programs need until their owners' code lands; each is
// removed when the real one arrives.
#include "platform/console_device.h"

namespace falare::platform {

// Windows has no terminal console of its own: the window serves every request.
std::unique_ptr<ConsoleDevice> MakeTerminalConsole() { return MakeWindowConsole(); }

}  // namespace falare::platform
