// A small program around the real terminal device, run by tests/e2e/terminal_keys.sh inside
// tmux: it shows a screen, then lists every message the device delivers, on the screen and in
// a file, until the q key; c copies a text to the clipboard, v reads it back. Skipped in an ordinary test run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/console_device.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

std::string Describe(const Message& m) {
  std::string kind = m.id == MsgChar      ? "char"
                     : m.id == MsgKeyDown ? "down"
                     : m.id == MsgKeyUp   ? "up"
                     : m.id == MsgFocus   ? "focus"
                     : m.id == MsgClose   ? "close"
                     : m.id == MsgUser    ? "user"
                                          : "other";
  return kind + " " + std::to_string(m.wparam) + " " + std::to_string(m.lparam);
}

TEST(TerminalDeviceHarness, ListsDeliveredMessages) {
  const char* logPath = std::getenv("FALARE_TERMINAL_HARNESS");
  if (!logPath) GTEST_SKIP() << "run inside a terminal by tests/e2e/terminal_keys.sh";
  std::ofstream log(logPath, std::ios::trunc);
  ASSERT_TRUE(log) << logPath;

  std::uint8_t chars[kColumns * kRows], attrs[kColumns * kRows], map[16];
  std::memset(chars, ' ', sizeof chars);
  std::memset(attrs, 0x0F, sizeof attrs);
  for (int i = 0; i < 16; ++i) map[i] = static_cast<std::uint8_t>(i);
  auto put = [&](int row, std::string_view cp1252, std::uint8_t attr = 0x0F) {
    for (int c = 0; c < kColumns; ++c) {
      chars[row * kColumns + c] = c < static_cast<int>(cp1252.size()) ? static_cast<std::uint8_t>(cp1252[c]) : ' ';
      attrs[row * kColumns + c] = attr;
    }
  };
  put(0, "Teste do console: ação, pôr, €"_w, 0x1E);
  put(24, "q termina"_w);

  std::unique_ptr<ConsoleDevice> device = MakeTerminalConsole();
  MessageQueue& queue = ConsoleQueue();
  std::string error;
  ASSERT_TRUE(device->Open({"Harness"}, {chars, attrs, map}, error)) << error;
  device->SetCaret(true, 10, 24);
  device->Present();
  log << "ready" << std::endl;

  std::thread poster;
  int line = 0;
  bool done = false;
  while (!done) {
    device->Wait(queue, -1, true);
    Message m;
    while (queue.Take(m)) {
      std::string text = Describe(m);
      log << text << std::endl;
      put(1 + line % 22, text);
      ++line;
      if (m.id == MsgChar && m.wparam == 'q') done = true;
      if (m.id == MsgChar && m.wparam == 'c') device->SetClipboard("Olá, mundo"_w);
      if (m.id == MsgChar && m.wparam == 'v') log << "clip " << Cp1252ToUtf8(device->GetClipboard().value_or("?")) << std::endl;
      if (m.id == MsgChar && m.wparam == 'w' && !poster.joinable()) {
        // Another thread posts while the device waits: the wait must end.
        poster = std::thread([&queue] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          queue.Post({MsgUser, 7, 0});
        });
      }
    }
    device->Present();
  }
  if (poster.joinable()) poster.join();
  device->Close();
  log << "closed" << std::endl;
}

}  // namespace
}  // namespace falare::platform
