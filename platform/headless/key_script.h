// Key scripts for the headless console: key names (Enter Esc Tab Backspace Space Up Down Left
// Right Home End PgUp PgDn Ins Del F1..F12, single characters), modifiers joined with "+"
// (Ctrl+C, Ctrl+Alt+F9, Shift+Right), "text" typed character by character, down:K / up:K for
// single transitions, wait:MS, and # comments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_queue.h"

namespace falare::platform {

// One step: the messages a key press makes; waitMs > 0 delays it that long after the step
// before it, whether or not the program waits for a key.
struct KeyStep {
  int waitMs = 0;
  std::vector<Message> messages;
};

struct KeyScriptResult {
  std::vector<KeyStep> steps;
  std::string error;  // empty when the whole script was understood
};

KeyScriptResult ParseKeyScript(std::string_view script);

}  // namespace falare::platform
