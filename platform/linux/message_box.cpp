/*
 * Hands each message to the installed handler; without one, writes it to standard error as a
 * single UTF-8 line, "title: text", flushed at once.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/text.h"

namespace falare::platform {
namespace {
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessageBox(std::string_view text, std::string_view title) {
  if (Handler()) {
    Handler()(text, title);
    return;
  }
  // An empty title leaves the line without its "title: " prefix.
  std::string line = title.empty() ? std::string() : Cp1252ToUtf8(title) + ": ";
  line += Cp1252ToUtf8(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace falare::platform
