// The console in a window of its own: SDL2 paints the 80 x 25 cells with a monospace font that
// fontconfig finds, and turns keyboard, mouse and window events into the console's messages.
// All drawing goes into a canvas surface first; Present copies the changed parts (or the
// magnified snapshot) to the window and adds the caret.
#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/console_device.h"
#include "platform/linux/sdl_console_keys.h"
#include "platform/text.h"

namespace falare::platform {

namespace {

// ---------------------------------------------------------------------------------------------
// Display detection

bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  close(fd);
  return ok;
}

// Whether the X server named by DISPLAY accepts a connection.
bool X11Answers(const char* display) {
  if (void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) {
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
    bool ok = false;
    // A busy server may turn a connection away for a moment: ask three times.
    for (int attempt = 0; attempt < 3 && !ok && open && closeDisplay; ++attempt) {
      if (attempt > 0) SDL_Delay(100);
      if (void* d = open(display)) {
        closeDisplay(d);
        ok = true;
      }
    }
    dlclose(lib);
    return ok;
  }
  // Without Xlib: a local display answers when its socket accepts a connection.
  std::string name = display;
  if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
  if (name.empty() || name[0] != ':') return true;  // a remote display: let SDL try it
  std::size_t end = name.find('.');
  std::string number = name.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  std::string path = "/tmp/.X11-unix/X" + number;
  return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
}

bool WaylandAnswers(const char* display) {
  std::string path = display;
  if (path.empty()) return false;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  return UnixSocketAnswers(path, false);
}

// ---------------------------------------------------------------------------------------------
// Font

struct FontFile {
  std::string path;
  int index = 0;
  bool monospace = false;
};

bool FontconfigReady() {
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

// The face fontconfig picks for a family, asked always as a monospace face.
bool MatchFont(const std::string& familyUtf8, FontFile& out) {
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!familyUtf8.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    int spacing = FC_PROPORTIONAL;
    out.monospace = FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
                    (spacing == FC_MONO || spacing == FC_CHARCELL);
  }
  FcPatternDestroy(match);
  return found;
}

// Point size whose font height comes closest to `height` pixels without passing it.
int PointSizeForHeight(TTF_Font* font, int height) {
  int pt = std::max(1, height);
  for (int round = 0; round < 6; ++round) {
    if (TTF_SetFontSize(font, pt) != 0) break;
    int fh = TTF_FontHeight(font);
    if (fh <= 0 || fh == height) break;
    int next = std::max(1, static_cast<int>(static_cast<long long>(pt) * height / fh));
    if (next == pt) break;
    pt = next;
  }
  TTF_SetFontSize(font, pt);
  while (pt > 1 && TTF_FontHeight(font) > height) TTF_SetFontSize(font, --pt);
  return pt;
}

int Advance(TTF_Font* font) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, 'M', &minx, &maxx, &miny, &maxy, &advance) != 0 || advance <= 0)
    return std::max(1, TTF_FontHeight(font) / 2);
  return advance;
}

// Point size whose advance comes closest to `width` pixels without passing it.
int PointSizeForWidth(TTF_Font* font, int width) {
  int pt = std::max(1, width * 2);
  for (int round = 0; round < 6; ++round) {
    if (TTF_SetFontSize(font, pt) != 0) break;
    int adv = Advance(font);
    if (adv == width) break;
    int next = std::max(1, static_cast<int>(static_cast<long long>(pt) * width / adv));
    if (next == pt) break;
    pt = next;
  }
  TTF_SetFontSize(font, pt);
  while (pt > 1 && Advance(font) > width) TTF_SetFontSize(font, --pt);
  return pt;
}

// Unicode code point shown for a Windows-1252 byte; 0 for bytes shown as blanks.
char32_t GlyphCodePoint(std::uint8_t byte) {
  if (byte <= 32 || byte == 127 || byte == 0xA0) return 0;
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// ---------------------------------------------------------------------------------------------
// SDL's video system, started once and kept for the life of the process: SDL 2.26 does not
// always find the X server again after its video system was stopped and restarted, and a
// waker on another thread may still push events after a window closed.

// Whether the user named SDL's video driver; then any driver SDL finds is taken.
bool VideoDriverChosen() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && *driver;
}

bool StartVideo(bool driverChosen, std::string& error) {
  static bool started = false;
  if (started) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's surface goes straight to the display (shared memory images on X), changed
  // cells only; SDL would otherwise recreate the window for OpenGL and upload whole frames.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!driverChosen) {
    // Only real displays: SDL would otherwise fall back to drawing off screen.
    const char* x = std::getenv("DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x && *x ? "x11,wayland" : "wayland,x11");
  }
  bool up = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  // A busy X server may turn the connection away for a moment: try three times.
  for (int attempt = 0; up && attempt < 3; ++attempt) {
    if (attempt > 0) SDL_Delay(200);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) break;
    if (attempt == 2) up = false;
  }
  if (!up) {
    error = std::string("cannot start the window system: ") + SDL_GetError();
    return false;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (!driverChosen && current &&
      (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0)) {
    error = "no graphical display: SDL chose the offscreen video driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  started = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The device

// Cell height when the configuration leaves the size to the device.
constexpr int kDefaultCellHeight = 16;

class SdlConsole final : public ConsoleDevice {
 public:
  ~SdlConsole() override { Close(); }

  bool Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) override;
  void Close() override;
  void Poll(MessageQueue& queue) override;
  void Wait(MessageQueue& queue, int timeoutMs, bool keyWanted) override;
  void CellsChanged(int row, int x1, int x2) override;
  void Scrolled() override { AllChanged(); }
  void AllChanged() override;
  void Present() override;
  void SetCaret(bool shown, int column, int row) override;
  void SetTitle(std::string_view cp1252) override;
  void Beep() override;
  std::optional<std::string> GetClipboard() override;
  bool SetClipboard(std::string_view cp1252) override;
  bool HasFocus() const override;
  bool SeesKeyReleases() const override { return true; }
  bool WorkArea(int& width, int& height) override;

 private:
  bool OpenFont(const ConsoleOptions& options, std::string& error);
  SDL_Surface* Cell(std::uint8_t byte, Rgb fg, Rgb bg);
  void DropCells();
  void MarkRows(int first, int last, int x1, int x2);
  void DrawPending();
  void DrawCells(int row, int x1, int x2);
  SDL_Rect CellRect(int column, int row) const {
    return {column * cellWidth_, row * cellHeight_, cellWidth_, cellHeight_};
  }
  void Handle(const SDL_Event& event, MessageQueue& queue);
  void HandleKey(const SDL_KeyboardEvent& key, MessageQueue& queue);
  void HandleText(const char* utf8, MessageQueue& queue);
  void StartMagnifier(int x, int y);
  void StopMagnifier();
  void InstallWaker(MessageQueue& queue);

  bool open_ = false;
  bool ttfStarted_ = false;
  SDL_Window* window_ = nullptr;
  // Everything is painted into the canvas, in the window's pixel format; Present copies the
  // changed parts to the window's surface and shows only those.
  SDL_Surface* canvas_ = nullptr;
  SDL_Surface* snapshot_ = nullptr;
  TTF_Font* font_ = nullptr;
  ScreenCells cells_;
  ConsoleOptions options_;

  // Cell geometry: the font's natural advance is stretched to the cell width.
  int cellWidth_ = 8, cellHeight_ = 16, ascent_ = 12, advance_ = 8;
  int canvasWidth_ = 0, canvasHeight_ = 0;

  // Finished cells (a letter in its colours on its background), keyed by letter and colours:
  // a screen uses few combinations, and each cell then costs one plain copy.
  std::unordered_map<std::uint64_t, SDL_Surface*> cellCache_;
  // Columns [first, second) of each row still to be drawn into the canvas at the next Present.
  std::array<std::pair<int, int>, kRows> pending_{};
  // Canvas areas drawn since the window last showed them.
  std::vector<SDL_Rect> changed_;
  bool showAll_ = true;

  bool caretShown_ = false;
  int caretColumn_ = 0, caretRow_ = 0;
  bool caretMoved_ = false;
  SDL_Rect caretDrawn_{0, 0, 0, 0};  // where the window shows the caret now (w 0: nowhere)

  bool magnifying_ = false;
  int magnifyX_ = 0, magnifyY_ = 0;

  // Modifier state of the last key press: the text input that follows it was typed with it.
  Uint16 lastKeyState_ = 0;
  int lastSynthesizedChar_ = -1;

  Uint32 wakeEvent_ = static_cast<Uint32>(-1);
  MessageQueue* wakerQueue_ = nullptr;
  // Shared with the waker, which may outlive this device inside a queue.
  std::shared_ptr<std::atomic<bool>> wakePending_ = std::make_shared<std::atomic<bool>>(false);
};

bool SdlConsole::WorkArea(int& width, int& height) {
  std::string error;
  if (!StartVideo(VideoDriverChosen(), error)) return false;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return false;
  width = usable.w;
  height = usable.h;
  return true;
}

bool SdlConsole::Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) {
  if (open_) return true;
  options_ = options;
  cells_ = cells;
  const bool driverChosen = VideoDriverChosen();
  if (!driverChosen && !DisplayAvailable()) {
    error = "no graphical display (DISPLAY or WAYLAND_DISPLAY) is reachable";
    return false;
  }
  if (!StartVideo(driverChosen, error)) return false;
  if (TTF_Init() != 0) {
    error = std::string("cannot start the font renderer: ") + TTF_GetError();
    Close();
    return false;
  }
  ttfStarted_ = true;
  if (!OpenFont(options, error)) {
    Close();
    return false;
  }

  canvasWidth_ = kColumns * cellWidth_;
  canvasHeight_ = kRows * cellHeight_;
  SDL_Rect usable{0, 0, 0, 0};
  bool haveUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  // The window never grows beyond the 80 x 25 grid, nor beyond the screen.
  int width = canvasWidth_, height = canvasHeight_;
  if (haveUsable) {
    width = std::min(width, usable.w);
    height = std::min(height, usable.h);
  }
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  if (options.maximize && haveUsable) {
    x = usable.x;
    y = usable.y;
  }
  std::string title = Cp1252ToUtf8(options.title);
  window_ = SDL_CreateWindow(title.c_str(), x, y, width, height,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = std::string("cannot create the console window: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, std::min(width, 16 * cellWidth_),
                           std::min(height, 4 * cellHeight_));
  SDL_SetWindowMaximumSize(window_, width, height);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface)
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, canvasWidth_, canvasHeight_, 32,
                                             surface->format->format);
  if (!canvas_) {
    error = std::string("cannot draw in the console window: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_SetSurfaceBlendMode(canvas_, SDL_BLENDMODE_NONE);
  if (wakeEvent_ == static_cast<Uint32>(-1)) wakeEvent_ = SDL_RegisterEvents(1);
  open_ = true;
  AllChanged();
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_StartTextInput();
  showAll_ = true;
  Present();
  return true;
}

bool SdlConsole::OpenFont(const ConsoleOptions& options, std::string& error) {
  // Sizes beyond any screen are cut to keep the canvas drawable.
  int width = std::clamp(std::abs(options.fontWidth), 0, 128);
  const bool emHeight = options.fontHeight < 0;  // the letters' size rather than the cell's
  int height = std::clamp(std::abs(options.fontHeight), 0, 256);

  std::string face = Cp1252ToUtf8(options.fontFace);
  const char* candidates[] = {face.c_str(), "monospace", "DejaVu Sans Mono"};
  for (const char* family : candidates) {
    FontFile file;
    if (!MatchFont(family, file)) continue;
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), 16, file.index);
    if (!font) continue;
    if (!file.monospace && !TTF_FontFaceIsFixedWidth(font)) {
      TTF_CloseFont(font);
      continue;
    }
    font_ = font;
    break;
  }
  if (!font_) {
    error = "no monospace font found by fontconfig";
    return false;
  }
  if (height > 0 && emHeight) {
    TTF_SetFontSize(font_, height);
    height = TTF_FontHeight(font_);
  } else if (height > 0) {
    PointSizeForHeight(font_, height);
  } else if (width > 0) {
    PointSizeForWidth(font_, width);
  } else {
    PointSizeForHeight(font_, kDefaultCellHeight);
  }
  advance_ = Advance(font_);
  cellHeight_ = std::max(height > 0 ? height : TTF_FontHeight(font_), 2);
  cellWidth_ = std::max(width > 0 ? width : advance_, 1);
  ascent_ = std::clamp(TTF_FontAscent(font_), 0, cellHeight_ - 2);
  return true;
}

void SdlConsole::Close() {
  StopMagnifier();
  DropCells();
  if (wakerQueue_) {
    wakerQueue_->SetWaker(nullptr);
    wakerQueue_ = nullptr;
  }
  if (canvas_) SDL_FreeSurface(canvas_);
  canvas_ = nullptr;
  if (window_) {
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
  }
  window_ = nullptr;
  if (font_) TTF_CloseFont(font_);
  font_ = nullptr;
  if (ttfStarted_) TTF_Quit();
  ttfStarted_ = false;
  open_ = false;
}

void SdlConsole::DropCells() {
  for (auto& [key, surface] : cellCache_) SDL_FreeSurface(surface);
  cellCache_.clear();
}

SDL_Surface* SdlConsole::Cell(std::uint8_t byte, Rgb fg, Rgb bg) {
  const std::uint64_t key = std::uint64_t{byte} | std::uint64_t{fg.r} << 8 |
                            std::uint64_t{fg.g} << 16 | std::uint64_t{fg.b} << 24 |
                            std::uint64_t{bg.r} << 32 | std::uint64_t{bg.g} << 40 |
                            std::uint64_t{bg.b} << 48;
  if (auto it = cellCache_.find(key); it != cellCache_.end()) return it->second;
  if (cellCache_.size() >= 4096) DropCells();
  SDL_Surface* cell = SDL_CreateRGBSurfaceWithFormat(0, cellWidth_, cellHeight_, 32,
                                                     canvas_->format->format);
  if (!cell) return nullptr;
  SDL_SetSurfaceBlendMode(cell, SDL_BLENDMODE_NONE);
  SDL_FillRect(cell, nullptr, SDL_MapRGB(cell->format, bg.r, bg.g, bg.b));
  // The letter is drawn opaque on its background, then its advance stretched to the cell.
  SDL_Surface* glyph = TTF_RenderGlyph32_Shaded(font_, GlyphCodePoint(byte),
                                                SDL_Color{fg.r, fg.g, fg.b, 255},
                                                SDL_Color{bg.r, bg.g, bg.b, 255});
  SDL_Surface* converted = glyph ? SDL_ConvertSurface(glyph, cell->format, 0) : nullptr;
  if (glyph) SDL_FreeSurface(glyph);
  if (converted) {
    SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
    SDL_Rect src{0, 0, std::min(converted->w, advance_), std::min(converted->h, cellHeight_)};
    int dstWidth = src.w == advance_ ? cellWidth_ : src.w * cellWidth_ / advance_;
    SDL_Rect dst{0, 0, std::clamp(dstWidth, 1, cellWidth_), src.h};
    if (src.w > 0 && src.h > 0) {
      if (dst.w == src.w) SDL_BlitSurface(converted, &src, cell, &dst);
      else SDL_SoftStretchLinear(converted, &src, cell, &dst);
    }
    SDL_FreeSurface(converted);
  }
  cellCache_.emplace(key, cell);
  return cell;
}

void SdlConsole::MarkRows(int first, int last, int x1, int x2) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kColumns);
  if (x2 <= x1) return;
  for (int row = std::max(first, 0); row <= std::min(last, kRows - 1); ++row) {
    auto& [from, to] = pending_[row];
    if (from >= to) {
      from = x1;
      to = x2;
    } else {
      from = std::min(from, x1);
      to = std::max(to, x2);
    }
  }
}

// Changes are only noted here and drawn at Present, so that a burst of output (every line
// scrolling the screen) is drawn once.
void SdlConsole::CellsChanged(int row, int x1, int x2) { MarkRows(row, row, x1, x2); }

void SdlConsole::AllChanged() { MarkRows(0, kRows - 1, 0, kColumns); }

void SdlConsole::DrawPending() {
  for (int row = 0; row < kRows; ++row) {
    auto& [from, to] = pending_[row];
    if (from < to) DrawCells(row, from, to);
    from = to = 0;
  }
}

void SdlConsole::DrawCells(int row, int x1, int x2) {
  if (!canvas_) return;
  const int base = row * kColumns;
  for (int x = x1; x < x2; ++x) {
    std::uint8_t attr = cells_.attrs ? cells_.attrs[base + x] : std::uint8_t{0x07};
    std::uint8_t byte = cells_.chars ? cells_.chars[base + x] : std::uint8_t{' '};
    Rgb bg = PaletteColour(cells_.colourMap, attr >> 4);
    SDL_Rect rect = CellRect(x, row);
    SDL_Surface* cell = nullptr;
    if (GlyphCodePoint(byte) != 0)
      cell = Cell(byte, PaletteColour(cells_.colourMap, attr & 15), bg);
    if (cell) SDL_BlitSurface(cell, nullptr, canvas_, &rect);
    else SDL_FillRect(canvas_, &rect, SDL_MapRGB(canvas_->format, bg.r, bg.g, bg.b));
  }
  changed_.push_back({x1 * cellWidth_, row * cellHeight_, (x2 - x1) * cellWidth_, cellHeight_});
}

void SdlConsole::Present() {
  if (!open_) return;
  DrawPending();
  if (changed_.empty() && !showAll_ && !caretMoved_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  std::vector<SDL_Rect> shown;
  if (magnifying_ && snapshot_) {
    // The point under the mouse stays there while its surroundings grow `factor` times.
    int factor = options_.magnifier > 0 ? options_.magnifier : 2;
    SDL_Rect src{std::max(0, magnifyX_ - magnifyX_ / factor),
                 std::max(0, magnifyY_ - magnifyY_ / factor), std::max(1, surface->w / factor),
                 std::max(1, surface->h / factor)};
    src.w = std::min(src.w, snapshot_->w - src.x);
    src.h = std::min(src.h, snapshot_->h - src.y);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (src.w > 0 && src.h > 0) {
      SDL_Rect dst{0, 0, src.w * factor, src.h * factor};
      SDL_BlitScaled(snapshot_, &src, surface, &dst);
    }
    shown.push_back({0, 0, surface->w, surface->h});
    caretDrawn_.w = 0;
  } else {
    if (showAll_) {
      changed_.assign(1, SDL_Rect{0, 0, canvasWidth_, canvasHeight_});
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      shown.push_back({0, 0, surface->w, surface->h});
    }
    // The old caret's cell is shown again from the canvas.
    if (caretDrawn_.w > 0) changed_.push_back(caretDrawn_);
    caretDrawn_.w = 0;
    for (SDL_Rect r : changed_) {
      SDL_BlitSurface(canvas_, &r, surface, &r);  // clips r to the window
      if (r.w > 0 && r.h > 0) shown.push_back(r);
    }
    if (caretShown_ && caretColumn_ >= 0 && caretColumn_ < kColumns && caretRow_ >= 0 &&
        caretRow_ < kRows) {
      std::uint8_t attr =
          cells_.attrs ? cells_.attrs[caretRow_ * kColumns + caretColumn_] : std::uint8_t{0x07};
      Rgb fg = PaletteColour(cells_.colourMap, attr & 15);
      SDL_Rect caret{caretColumn_ * cellWidth_, caretRow_ * cellHeight_ + ascent_, cellWidth_, 2};
      SDL_FillRect(surface, &caret, SDL_MapRGB(surface->format, fg.r, fg.g, fg.b));
      caretDrawn_ = caret;
      shown.push_back(caret);
    }
  }
  changed_.clear();
  showAll_ = false;
  caretMoved_ = false;
  if (!shown.empty())
    SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
}

void SdlConsole::SetCaret(bool shown, int column, int row) {
  if (shown == caretShown_ && column == caretColumn_ && row == caretRow_) return;
  caretShown_ = shown;
  caretColumn_ = column;
  caretRow_ = row;
  caretMoved_ = true;
}

void SdlConsole::SetTitle(std::string_view cp1252) {
  options_.title = std::string(cp1252);
  if (window_) SDL_SetWindowTitle(window_, Cp1252ToUtf8(cp1252).c_str());
}

void SdlConsole::Beep() {
  // The X server's bell, through the display connection SDL already holds.
  if (!window_) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
  static void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return;
  using BellFn = int (*)(void*, int);
  using FlushFn = int (*)(void*);
  static auto bell = reinterpret_cast<BellFn>(dlsym(lib, "XBell"));
  static auto flush = reinterpret_cast<FlushFn>(dlsym(lib, "XFlush"));
  if (!bell || !flush) return;
  bell(info.info.x11.display, 0);
  flush(info.info.x11.display);
}

std::optional<std::string> SdlConsole::GetClipboard() {
  if (!open_) return std::nullopt;
  if (!SDL_HasClipboardText()) return std::string();
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string result = Utf8ToCp1252(text);
  SDL_free(text);
  return result;
}

bool SdlConsole::SetClipboard(std::string_view cp1252) {
  if (!open_) return false;
  return SDL_SetClipboardText(Cp1252ToUtf8(cp1252).c_str()) == 0;
}

bool SdlConsole::HasFocus() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
}

void SdlConsole::StartMagnifier(int x, int y) {
  if (magnifying_ || !canvas_) return;
  DrawPending();
  snapshot_ = SDL_ConvertSurface(canvas_, canvas_->format, 0);
  if (!snapshot_) return;
  SDL_SetSurfaceBlendMode(snapshot_, SDL_BLENDMODE_NONE);
  magnifying_ = true;
  magnifyX_ = x;
  magnifyY_ = y;
  showAll_ = true;
  Present();
}

void SdlConsole::StopMagnifier() {
  if (snapshot_) SDL_FreeSurface(snapshot_);
  snapshot_ = nullptr;
  if (!magnifying_) return;
  magnifying_ = false;
  showAll_ = true;
  Present();
}

void SdlConsole::InstallWaker(MessageQueue& queue) {
  if (wakerQueue_ == &queue) return;
  if (wakerQueue_) wakerQueue_->SetWaker(nullptr);
  wakerQueue_ = &queue;
  // Pushing an SDL event is safe from any thread; one pending wake-up is enough.
  queue.SetWaker([type = wakeEvent_, pending = wakePending_] {
    if (pending->exchange(true)) return;
    SDL_Event event{};
    event.type = type;
    if (SDL_PushEvent(&event) != 1) pending->store(false);
  });
}

void SdlConsole::Poll(MessageQueue& queue) {
  if (!open_) return;
  InstallWaker(queue);
  SDL_Event event;
  while (open_ && SDL_PollEvent(&event)) Handle(event, queue);
  // Uncovered or magnified: the window is shown again.
  if (showAll_) Present();
}

void SdlConsole::Wait(MessageQueue& queue, int timeoutMs, bool /*keyWanted*/) {
  if (!open_) {
    queue.Wait(timeoutMs);
    return;
  }
  InstallWaker(queue);
  Poll(queue);
  if (!queue.Empty()) return;
  Present();
  // A message posted from here on pushes a wake-up event, so this wait cannot miss it.
  SDL_Event event;
  int got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
  if (got) Handle(event, queue);
  Poll(queue);
}

void SdlConsole::Handle(const SDL_Event& event, MessageQueue& queue) {
  if (event.type == wakeEvent_) {
    wakePending_->store(false);
    return;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key, queue);
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text, queue);
      break;
    case SDL_QUIT:
      queue.Post({MsgClose, 0, 0});
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          queue.Post({MsgClose, 0, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          queue.Post({MsgFocus, 1, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          queue.Post({MsgFocus, 0, 0});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          showAll_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_RIGHT) StartMagnifier(event.button.x, event.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (magnifying_) {  // shown once the pending events are handled
        magnifyX_ = event.motion.x;
        magnifyY_ = event.motion.y;
        showAll_ = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_RIGHT) StopMagnifier();
      break;
    default:
      break;
  }
}

void SdlConsole::HandleKey(const SDL_KeyboardEvent& key, MessageQueue& queue) {
  const std::int64_t mods = sdlkeys::ModifierBits(key.keysym.mod);
  const std::uint32_t vk = sdlkeys::VirtualKeyFor(key.keysym, mods);
  if (key.type == SDL_KEYUP) {
    if (vk) queue.Post({MsgKeyUp, vk, mods});
    return;
  }
  lastKeyState_ = key.keysym.mod;
  lastSynthesizedChar_ = -1;
  if (vk == VK_F4 && (mods & ModAlt) && !(mods & ModCtrl)) {
    // Alt+F4 closes the window, also where no window manager does it.
    queue.Post({MsgClose, 0, 0});
    return;
  }
  if (!vk) return;
  queue.Post({MsgKeyDown, vk, mods});
  int ch = sdlkeys::CharacterFor(vk, mods);
  if (ch < 0) ch = sdlkeys::ControlCharacterFor(key.keysym.sym, mods);
  if (ch >= 0) {
    lastSynthesizedChar_ = ch;
    queue.Post({MsgChar, static_cast<std::uint64_t>(ch), mods});
  }
}

void SdlConsole::HandleText(const char* utf8, MessageQueue& queue) {
  if (!sdlkeys::TextAllowed(lastKeyState_)) return;
  const std::int64_t mods = sdlkeys::ModifierBits(lastKeyState_);
  std::string text = Utf8ToCp1252(utf8);
  // A character already given for the key press (Ctrl+Space) is not given twice.
  if (text.size() == 1 && lastSynthesizedChar_ == static_cast<std::uint8_t>(text[0])) {
    lastSynthesizedChar_ = -1;
    return;
  }
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127) continue;
    queue.Post({MsgChar, byte, mods});
  }
}

}  // namespace

std::unique_ptr<ConsoleDevice> MakeWindowConsole() { return std::make_unique<SdlConsole>(); }

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  if (x && *x && X11Answers(x)) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland && *wayland && WaylandAnswers(wayland);
}

}  // namespace falare::platform
