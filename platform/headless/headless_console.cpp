// The headless console: keys come from a script, the screen is kept in memory and written
// to a file when the program ends. For tests and for running without any screen.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/console_device.h"
#include "platform/headless/key_script.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

// Holds no cells of its own. cells_ points at the console's arrays and is only read in AtExit.
// Script steps wait in steps_, and dueAt_ holds the deadline of a front step that carries a wait.
class HeadlessConsole : public ConsoleDevice {
 public:
  explicit HeadlessConsole(HeadlessOptions o) : options_(std::move(o)) {}

  bool Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) override {
    // Only the pointers are kept, so the console's arrays must outlive this device until AtExit
    // has run.
    cells_ = cells;
    title_ = options.title;
    // Without a script there are no steps and scripted_ stays false. Waiting then depends only on
    // the queue, and the end-of-script close never happens.
    if (!options_.keysFile.empty()) {
      std::ifstream in(options_.keysFile, std::ios::binary);
      if (!in) {
        error = "cannot read the key script " + options_.keysFile;
        return false;
      }
      std::stringstream text;
      text << in.rdbuf();
      KeyScriptResult parsed = ParseKeyScript(text.str());
      if (!parsed.error.empty()) {
        error = options_.keysFile + ": " + parsed.error;
        return false;
      }
      steps_.assign(parsed.steps.begin(), parsed.steps.end());
      scripted_ = true;
    }
    return true;
  }

  void Close() override {}

  void Poll(MessageQueue& queue) override { DeliverDue(queue, false); }

  void Wait(MessageQueue& queue, int timeoutMs, bool keyWanted) override {
    auto start = Clock::now();
    for (;;) {
      // Returns as soon as anything was posted or is already queued. Untimed steps go out only
      // when keyWanted is set.
      if (DeliverDue(queue, keyWanted) || !queue.Empty()) return;
      if (scripted_ && keyWanted && steps_.empty()) {
        queue.Post({MsgClose, 0, 0});  // the script's end closes the window
        return;
      }
      // Waits for the shorter of the caller's timeout and the time left before the front step is
      // due, where negative means no limit. For example, a 500 ms timeout with a step due in 200
      // ms gives 200.
      int limit = timeoutMs;
      if (dueAt_) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*dueAt_ - Clock::now()).count();
        int left = static_cast<int>(std::max<long long>(ms, 0));
        limit = limit < 0 ? left : std::min(limit, left);
      }
      if (timeoutMs >= 0) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (spent >= timeoutMs) return;
        // Caps the wait at the caller's remaining time, so a 500 ms timeout with 350 ms already
        // spent allows at most 150 more.
        limit = std::min<int>(limit, static_cast<int>(timeoutMs - spent));
      }
      if (queue.Wait(limit)) return;
      // With a timeout and no timed step pending, a false return means the time is up. With a
      // timed step pending, the loop goes round to post it.
      if (timeoutMs >= 0 && !dueAt_) return;
    }
  }

  void CellsChanged(int, int, int) override {}
  void Scrolled() override {}
  void AllChanged() override {}
  void Present() override {}
  void SetCaret(bool, int, int) override {}
  void SetTitle(std::string_view t) override { title_ = t; }
  void Beep() override {}
  // clipboard_ starts as an empty string, so the clipboard reads as empty, not nullopt, until
  // something is set.
  std::optional<std::string> GetClipboard() override { return clipboard_; }
  bool SetClipboard(std::string_view t) override {
    clipboard_ = std::string(t);
    return true;
  }
  bool HasFocus() const override { return true; }
  // Scripts carry key-up messages, so key releases are reported as seen.
  bool SeesKeyReleases() const override { return true; }

  void AtExit() override {
    // Nothing is written unless a dump path was given and Open has stored the cell pointers.
    if (options_.screenDumpFile.empty() || !cells_.chars) return;
    std::ofstream out(options_.screenDumpFile, std::ios::binary | std::ios::trunc);
    for (int r = 0; r < kRows; ++r) {
      std::string row(reinterpret_cast<const char*>(cells_.chars + r * kColumns), kColumns);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out << Cp1252ToUtf8(row) << '\n';
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Posts the next step when it is due: a timed step once its time has come, any other
  // step when the program waits for a key. True when something was posted.
  bool DeliverDue(MessageQueue& queue, bool keyWanted) {
    bool posted = false;
    while (!steps_.empty()) {
      KeyStep& step = steps_.front();
      // The deadline is set when a step first reaches the front. That happens in the same pass
      // that popped the step before it, so the wait counts from that step's posting, or from the
      // first call for the first step.
      if (step.waitMs > 0 && !dueAt_) dueAt_ = Clock::now() + std::chrono::milliseconds(step.waitMs);
      if (dueAt_) {
        if (Clock::now() < *dueAt_) return posted;
      } else if (!keyWanted || posted) {
        return posted;
      }
      // All messages of the step (down, character, up) are posted together before it is dropped.
      for (const Message& m : step.messages) queue.Post(m);
      dueAt_.reset();
      steps_.pop_front();
      posted = true;
    }
    return posted;
  }

  HeadlessOptions options_;
  ScreenCells cells_;
  std::string title_;
  std::optional<std::string> clipboard_ = std::string();
  std::deque<KeyStep> steps_;
  bool scripted_ = false;
  std::optional<Clock::time_point> dueAt_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeHeadlessConsole(const HeadlessOptions& options) {
  return std::make_unique<HeadlessConsole>(options);
}

}  // namespace falare::platform
