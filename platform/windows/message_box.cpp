// The modal message box. Until the program installs its own (the console shows and speaks the
// text), a program without a console shows a Windows message box and one with a console (the
// command-line tools, the tests) writes to standard error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/text.h"

namespace falare::platform {
namespace {
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

bool HasStandardError() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessageBox(std::string_view text, std::string_view title) {
  if (Handler()) {
    Handler()(text, title);
    return;
  }
  if (!HasStandardError()) {
    const std::string t(text), c(title);
    MessageBoxA(nullptr, t.c_str(), c.empty() ? "FALARE" : c.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
    return;
  }
  std::string line = title.empty() ? std::string() : Cp1252ToUtf8(title) + ": ";
  line += Cp1252ToUtf8(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace falare::platform
