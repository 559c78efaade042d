// The console in a window of its own on Windows: the window class "FalWinCrt", painted from
// the console's cells with GDI text runs, a caret while a key is awaited, the clipboard as
// CF_TEXT, the right-button magnifier, and the keyboard messages turned into the console's
// messages. All of it runs on the thread that opened the window, inside the message pumps.
//
// The console's own headers come before <windows.h>: they name the virtual keys that
// <windows.h> defines as macros of the same values.
#include "platform/console_device.h"
#include "platform/message_queue.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace falare::platform {

namespace {

constexpr char kClassName[] = "FalWinCrt";
// Posted to the window when a message reaches the console's queue from anywhere: it only ends
// a wait.
constexpr UINT kWakeMessage = WM_APP + 0x63;

class WindowConsole;
WindowConsole* g_console = nullptr;  // the one console window of the process

LRESULT CALLBACK ConsoleProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// The modifier keys held when the key message was made.
std::int64_t HeldModifiers() {
  std::int64_t mods = 0;
  if (GetKeyState(VK_SHIFT) < 0) mods |= ModShift;
  if (GetKeyState(VK_CONTROL) < 0) mods |= ModCtrl;
  if (GetKeyState(VK_MENU) < 0) mods |= ModAlt;
  return mods;
}

bool RegisterConsoleClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ConsoleProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

COLORREF Colour(const std::uint8_t* colourMap, int colour) {
  Rgb c = PaletteColour(colourMap, colour);
  return RGB(c.r, c.g, c.b);
}

class WindowConsole final : public ConsoleDevice {
 public:
  ~WindowConsole() override { Close(); }

  bool Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) override;
  void Close() override;
  void Poll(MessageQueue& queue) override;
  void Wait(MessageQueue& queue, int timeoutMs, bool keyWanted) override;
  void CellsChanged(int row, int x1, int x2) override;
  void Scrolled() override;
  void AllChanged() override;
  void Present() override;
  void SetCaret(bool shown, int column, int row) override;
  void SetTitle(std::string_view cp1252) override;
  void Beep() override { MessageBeep(0); }
  std::optional<std::string> GetClipboard() override;
  bool SetClipboard(std::string_view cp1252) override;
  bool HasFocus() const override { return hwnd_ && GetFocus() == hwnd_; }
  bool SeesKeyReleases() const override { return true; }
  bool WorkArea(int& width, int& height) override;

  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  HFONT Font() const {
    return font_ ? font_ : static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
  }
  void MeasureFont(HDC dc);
  void DrawRun(HDC dc, int row, int x1, int x2);
  void Paint();
  void FillMinMax(MINMAXINFO* info);
  void StartMagnifier(int x, int y);
  void ShowMagnified(int x, int y);
  void StopMagnifier();
  void Post(std::uint32_t id, std::uint64_t wparam, std::int64_t lparam);
  void InstallWaker(MessageQueue& queue);

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;  // none: the stock fixed font
  ScreenCells cells_;
  ConsoleOptions options_;
  int cellWidth_ = 8, cellHeight_ = 16, ascent_ = 12, overhang_ = 0;
  bool caretShown_ = false;

  bool magnifying_ = false;
  HDC snapshotDc_ = nullptr;
  HBITMAP snapshot_ = nullptr;
  HGDIOBJ snapshotOld_ = nullptr;
  int snapshotWidth_ = 0, snapshotHeight_ = 0;

  MessageQueue* wakerQueue_ = nullptr;
  // Shared with the waker, which may run on another thread after this console closed.
  std::shared_ptr<std::atomic<HWND>> wakeTarget_ = std::make_shared<std::atomic<HWND>>(nullptr);
  std::shared_ptr<std::atomic<bool>> wakePending_ = std::make_shared<std::atomic<bool>>(false);
};

bool WindowConsole::WorkArea(int& width, int& height) {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left || r.bottom <= r.top)
    return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

void WindowConsole::MeasureFont(HDC dc) {
  HGDIOBJ old = SelectObject(dc, Font());
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc, &tm)) {
    cellWidth_ = std::max<int>(1, tm.tmAveCharWidth);
    cellHeight_ = std::max<int>(2, tm.tmHeight + tm.tmExternalLeading);
    ascent_ = std::clamp<int>(tm.tmAscent, 0, cellHeight_ - 2);
    overhang_ = tm.tmOverhang;
  }
  SelectObject(dc, old);
}

bool WindowConsole::Open(const ConsoleOptions& options, const ScreenCells& cells,
                         std::string& error) {
  if (hwnd_) return true;
  options_ = options;
  cells_ = cells;
  if (!RegisterConsoleClass()) {
    error = "cannot register the console window class";
    return false;
  }
  if (!options.fontFace.empty() || options.fontWidth != 0 || options.fontHeight != 0) {
    // Sizes beyond any screen are cut, so that the grid stays drawable.
    int height = std::clamp(options.fontHeight, -256, 256);
    int width = std::clamp(options.fontWidth, -128, 128);
    font_ = CreateFontA(height, width, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        FIXED_PITCH | FF_MODERN, options.fontFace.c_str());
  }
  HDC screen = GetDC(nullptr);
  MeasureFont(screen);
  ReleaseDC(nullptr, screen);

  // The client area holds exactly the 80 x 25 cells.
  RECT frame{0, 0, kColumns * cellWidth_, kRows * cellHeight_};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  g_console = this;
  hwnd_ = CreateWindowExA(0, kClassName, options.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                          nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) {
    error = "cannot create the console window (error " + std::to_string(GetLastError()) + ")";
    g_console = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    return false;
  }
  wakeTarget_->store(hwnd_);
  ShowWindow(hwnd_, options.maximize ? SW_SHOWMAXIMIZED : SW_SHOW);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
  return true;
}

void WindowConsole::Close() {
  if (wakerQueue_) {
    wakerQueue_->SetWaker(nullptr);
    wakerQueue_ = nullptr;
  }
  wakeTarget_->store(nullptr);
  if (!hwnd_) return;
  StopMagnifier();
  if (caretShown_) DestroyCaret();
  caretShown_ = false;
  // From here on the window no longer reacts: its messages get the default handling.
  SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  if (g_console == this) g_console = nullptr;
  if (font_) DeleteObject(font_);
  font_ = nullptr;
}

// Columns [x1, x2) of one row, one text call per stretch of equal attributes. Every letter
// is placed on its cell, whatever the font's own advance.
void WindowConsole::DrawRun(HDC dc, int row, int x1, int x2) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kColumns);
  if (row < 0 || row >= kRows || x2 <= x1 || !cells_.chars || !cells_.attrs) return;
  const std::uint8_t* chars = cells_.chars + row * kColumns;
  const std::uint8_t* attrs = cells_.attrs + row * kColumns;
  INT advances[kColumns];
  std::fill(std::begin(advances), std::end(advances), cellWidth_);
  int x = x1;
  while (x < x2) {
    int end = x + 1;
    while (end < x2 && attrs[end] == attrs[x]) ++end;
    SetTextColor(dc, Colour(cells_.colourMap, attrs[x] & 15));
    SetBkColor(dc, Colour(cells_.colourMap, attrs[x] >> 4));
    RECT cell{x * cellWidth_, row * cellHeight_, end * cellWidth_, (row + 1) * cellHeight_};
    ExtTextOutA(dc, x * cellWidth_ + overhang_, row * cellHeight_, ETO_OPAQUE | ETO_CLIPPED, &cell,
                reinterpret_cast<const char*>(chars + x), static_cast<UINT>(end - x), advances);
    x = end;
  }
}

void WindowConsole::CellsChanged(int row, int x1, int x2) {
  if (!hwnd_ || magnifying_) return;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, Font());
  DrawRun(dc, row, x1, x2);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
}

void WindowConsole::Scrolled() {
  if (!hwnd_) return;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  if (options_.slowScroll && !magnifying_ && GetActiveWindow() == hwnd_ &&
      window.bottom < GetSystemMetrics(SM_CYSCREEN) - 32) {
    // The window's own pixels move up one row; the new bottom row is blank in the colours of
    // the cell the console just cleared there.
    HDC dc = GetDC(hwnd_);
    BitBlt(dc, 0, 0, kColumns * cellWidth_, (kRows - 1) * cellHeight_, dc, 0, cellHeight_,
           SRCCOPY);
    std::uint8_t attr = cells_.attrs ? cells_.attrs[(kRows - 1) * kColumns] : 0;
    HBRUSH brush = CreateSolidBrush(Colour(cells_.colourMap, attr >> 4));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    PatBlt(dc, 0, (kRows - 1) * cellHeight_, kColumns * cellWidth_, cellHeight_, PATCOPY);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    // Letters the bottom row already holds are drawn over the blank.
    HGDIOBJ oldFont = SelectObject(dc, Font());
    DrawRun(dc, kRows - 1, 0, kColumns);
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd_, dc);
  } else {
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  UpdateWindow(hwnd_);
}

void WindowConsole::AllChanged() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void WindowConsole::Present() {
  if (hwnd_) UpdateWindow(hwnd_);
}

void WindowConsole::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (magnifying_) {
    EndPaint(hwnd_, &ps);
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(hwnd_, &p);
    ShowMagnified(p.x, p.y);
    return;
  }
  HGDIOBJ old = SelectObject(dc, Font());
  int x1 = std::max<int>(0, ps.rcPaint.left / cellWidth_);
  int x2 = std::min<int>(kColumns, (ps.rcPaint.right + cellWidth_ - 1) / cellWidth_);
  int y1 = std::max<int>(0, ps.rcPaint.top / cellHeight_);
  int y2 = std::min<int>(kRows, (ps.rcPaint.bottom + cellHeight_ - 1) / cellHeight_);
  for (int y = y1; y < y2; ++y) DrawRun(dc, y, x1, x2);
  SelectObject(dc, old);
  EndPaint(hwnd_, &ps);
}

void WindowConsole::FillMinMax(MINMAXINFO* info) {
  HDC dc = GetDC(hwnd_);
  MeasureFont(dc);
  ReleaseDC(hwnd_, dc);
  RECT grid{0, 0, kColumns * cellWidth_, kRows * cellHeight_};
  AdjustWindowRectEx(&grid, WS_OVERLAPPEDWINDOW, FALSE, 0);
  RECT small{0, 0, 16 * cellWidth_, 4 * cellHeight_};
  AdjustWindowRectEx(&small, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // Never larger than the 80 x 25 grid nor than the screen; maximized, it is exactly that
  // size in the screen's top-left corner.
  info->ptMaxSize.x = std::min<LONG>(grid.right - grid.left, GetSystemMetrics(SM_CXSCREEN));
  info->ptMaxSize.y = std::min<LONG>(grid.bottom - grid.top, GetSystemMetrics(SM_CYSCREEN));
  info->ptMaxPosition.x = 0;
  info->ptMaxPosition.y = 0;
  info->ptMinTrackSize.x = small.right - small.left;
  info->ptMinTrackSize.y = small.bottom - small.top;
  info->ptMaxTrackSize = info->ptMaxSize;
}

void WindowConsole::SetCaret(bool shown, int column, int row) {
  if (!hwnd_) return;
  if (caretShown_) DestroyCaret();
  caretShown_ = false;
  if (!shown) return;
  // An underline on the text's baseline.
  if (CreateCaret(hwnd_, nullptr, cellWidth_, 2)) {
    SetCaretPos(column * cellWidth_, row * cellHeight_ + ascent_);
    ShowCaret(hwnd_);
    caretShown_ = true;
  }
}

void WindowConsole::SetTitle(std::string_view cp1252) {
  options_.title = std::string(cp1252);
  if (hwnd_) SetWindowTextA(hwnd_, options_.title.c_str());
}

std::optional<std::string> WindowConsole::GetClipboard() {
  if (!OpenClipboard(hwnd_)) return std::nullopt;
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      // The text ends at its NUL or at the end of its memory block, whichever comes first.
      SIZE_T size = GlobalSize(data);
      text.assign(p, strnlen(p, size));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool WindowConsole::SetClipboard(std::string_view cp1252) {
  if (!OpenClipboard(hwnd_)) return false;
  EmptyClipboard();
  bool done = false;
  if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cp1252.size() + 1)) {
    if (char* p = static_cast<char*>(GlobalLock(mem))) {
      std::memcpy(p, cp1252.data(), cp1252.size());
      p[cp1252.size()] = '\0';
      GlobalUnlock(mem);
      done = SetClipboardData(CF_TEXT, mem) != nullptr;
    }
    if (!done) GlobalFree(mem);  // the clipboard owns it only when it was taken
  }
  CloseClipboard();
  return done;
}

void WindowConsole::StartMagnifier(int x, int y) {
  if (magnifying_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  snapshotWidth_ = std::max<int>(1, client.right);
  snapshotHeight_ = std::max<int>(1, client.bottom);
  HDC dc = GetDC(hwnd_);
  snapshotDc_ = CreateCompatibleDC(dc);
  snapshot_ = snapshotDc_ ? CreateCompatibleBitmap(dc, snapshotWidth_, snapshotHeight_) : nullptr;
  if (!snapshot_) {
    if (snapshotDc_) DeleteDC(snapshotDc_);
    snapshotDc_ = nullptr;
    ReleaseDC(hwnd_, dc);
    return;
  }
  snapshotOld_ = SelectObject(snapshotDc_, snapshot_);
  BitBlt(snapshotDc_, 0, 0, snapshotWidth_, snapshotHeight_, dc, 0, 0, SRCCOPY);
  ReleaseDC(hwnd_, dc);
  magnifying_ = true;
  SetCapture(hwnd_);
  ShowMagnified(x, y);
}

// The point under the mouse stays there while its surroundings grow by the factor.
void WindowConsole::ShowMagnified(int x, int y) {
  if (!magnifying_) return;
  int f = options_.magnifier > 0 ? options_.magnifier : 2;
  x = std::clamp(x, 0, snapshotWidth_);
  y = std::clamp(y, 0, snapshotHeight_);
  int sx = std::max(0, x - x / f), sy = std::max(0, y - y / f);
  HDC dc = GetDC(hwnd_);
  StretchBlt(dc, 0, 0, snapshotWidth_, snapshotHeight_, snapshotDc_, sx, sy,
             std::max(1, snapshotWidth_ / f), std::max(1, snapshotHeight_ / f), SRCCOPY);
  ReleaseDC(hwnd_, dc);
}

void WindowConsole::StopMagnifier() {
  if (!magnifying_) return;
  magnifying_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
  SelectObject(snapshotDc_, snapshotOld_);
  DeleteObject(snapshot_);
  DeleteDC(snapshotDc_);
  snapshot_ = nullptr;
  snapshotDc_ = nullptr;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void WindowConsole::Post(std::uint32_t id, std::uint64_t wparam, std::int64_t lparam) {
  ConsoleQueue().Post({id, wparam, lparam});
}

LRESULT WindowConsole::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      FillMinMax(reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      if (!magnifying_) break;
      return 1;  // the magnified view covers the whole window
    case WM_SETFOCUS:
      Post(MsgFocus, 1, 0);
      return 0;
    case WM_KILLFOCUS:
      if (caretShown_) DestroyCaret();
      caretShown_ = false;
      Post(MsgFocus, 0, 0);
      return 0;
    case WM_KEYDOWN:
      Post(MsgKeyDown, wparam, HeldModifiers());
      return 0;
    case WM_SYSKEYDOWN:
      // Alt with Left or Right moves like the plain arrows; every other system key (F10, the
      // Alt combinations, Alt+F4) keeps its usual meaning for the window. The default handling
      // still sees the arrows, so that releasing Alt afterwards does not open the system menu.
      if (wparam == VK_LEFT || wparam == VK_RIGHT) Post(MsgKeyDown, wparam, HeldModifiers());
      break;
    case WM_CHAR:
      Post(MsgChar, wparam & 0xFF, HeldModifiers());
      return 0;
    case WM_KEYUP:
      Post(MsgKeyUp, wparam, HeldModifiers());
      return 0;
    case WM_RBUTTONDOWN:
      StartMagnifier(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case WM_MOUSEMOVE:
      if (magnifying_)
        ShowMagnified(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case WM_RBUTTONUP:
      StopMagnifier();
      return 0;
    case WM_CLOSE:
      // The console ends the program when it takes this message.
      Post(MsgClose, 0, 0);
      return 0;
    case kWakeMessage:
      wakePending_->store(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK ConsoleProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_console) return g_console->Handle(hwnd, msg, wparam, lparam);
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

void WindowConsole::InstallWaker(MessageQueue& queue) {
  if (wakerQueue_ == &queue) return;
  if (wakerQueue_) wakerQueue_->SetWaker(nullptr);
  wakerQueue_ = &queue;
  // PostMessage is safe from any thread; one pending wake-up is enough.
  queue.SetWaker([target = wakeTarget_, pending = wakePending_] {
    HWND hwnd = target->load();
    if (!hwnd || pending->exchange(true)) return;
    if (!PostMessageA(hwnd, kWakeMessage, 0, 0)) pending->store(false);
  });
}

void WindowConsole::Poll(MessageQueue& queue) {
  if (!hwnd_) return;
  InstallWaker(queue);
  // Every pending message of the thread, as the program's message pump does.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      queue.Post({MsgQuit, 0, 0});
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void WindowConsole::Wait(MessageQueue& queue, int timeoutMs, bool /*keyWanted*/) {
  if (!hwnd_) {
    queue.Wait(timeoutMs);
    return;
  }
  InstallWaker(queue);
  Poll(queue);
  if (!queue.Empty()) return;
  Present();
  // A message posted to the queue from here on also posts a wake-up to the window.
  if (timeoutMs < 0) WaitMessage();
  else
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeoutMs), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  Poll(queue);
}

}  // namespace

std::unique_ptr<ConsoleDevice> MakeWindowConsole() { return std::make_unique<WindowConsole>(); }

// A Windows session always has its desktop.
bool DisplayAvailable() { return GetDesktopWindow() != nullptr; }

}  // namespace falare::platform
