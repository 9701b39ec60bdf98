#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/backends/sdl/sdl_window.h"
#include "engine/display/rect.h"
#include "engine/host/desktop_host.h"
#include "engine/native/native_ui.h"
#include "engine/runner/visible_tree.h"
#include "tests/cmd/support/demo_app.h"

namespace qinghe::cmd {
namespace {

// An X server of the test's own, on a display number nobody uses.
class Xvfb {
 public:
  Xvfb() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char* binary = nullptr;
    for (const char* c : candidates)
      if (::access(c, X_OK) == 0) binary = c;
    if (!binary) return;
    for (int n = 90 + ::getpid() % 400, tries = 0; tries < 20; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      display_ = ":" + std::to_string(n);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::execl(binary, binary, display_.c_str(), "-screen", "0", "1024x1024x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(socket)) {
          ready_ = true;
          return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      stop();
    }
  }
  ~Xvfb() { stop(); }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

 private:
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    ready_ = false;
  }
  pid_t pid_ = -1;
  std::string display_;
  bool ready_ = false;
};

struct Touch {
  engine::TouchId id;
  engine::TouchPhase phase;
  double x, y;
};

void push(SDL_Event e) {
  SDL_PushEvent(&e);
}

void mouse(Uint32 type, engine::Point p) {
  SDL_Event e{};
  if (type == SDL_MOUSEMOTION) {
    e.motion.type = type;
    e.motion.x = static_cast<int>(p.x);
    e.motion.y = static_cast<int>(p.y);
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<int>(p.x);
    e.button.y = static_cast<int>(p.y);
  }
  push(e);
}

void key(SDL_Keycode sym, bool down) {
  SDL_Event e{};
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  push(e);
}

void text(Uint32 type, const char* utf8) {
  SDL_Event e{};
  if (type == SDL_TEXTINPUT) {
    e.text.type = type;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  } else {
    e.edit.type = type;
    SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
  }
  push(e);
}

bool shows(engine::Host& host, const std::string& s) {
  for (const auto& t : engine::collectVisible(host.stage()).texts)
    if (t.text.find(s) != std::string::npos) return true;
  return false;
}

// Fails the scenario with the line and what was expected.
#define SMOKE_CHECK(cond)                                                \
  do {                                                                   \
    if (!(cond)) return "line " + std::to_string(__LINE__) + ": " #cond; \
  } while (0)

// The window scenario; returns "" when every check held, else the first that failed.
std::string windowScenario() {
  engine::DesktopHostSetup setup;
  setup.resourceRoot = QINGHE_SOURCE_DIR;
  setup.temp = std::make_unique<engine::TempDirectory>(engine::TempDirectory::forRun("smoke"));
  engine::Host host(engine::makeWindowHostParts(std::move(setup)));
  DemoApp app(host, AppSettings{});
  std::vector<Touch> touches;
  auto* recorder = host.stage().overlayLayer().add<engine::Rect>(320, 480);
  recorder->setAnchor(0, 0);
  recorder->setAlpha(0);
  recorder->setHitTest(engine::HitTest::Always);
  recorder->setTouchListener([&](engine::TouchEvent& ev) {
    touches.push_back(Touch{ev.id, ev.phase, ev.x, ev.y});
    return false;
  });

  engine::SdlWindow window(host, &app, engine::SdlWindowOptions{1, "smoke"});
  SMOKE_CHECK(window.outputWidth() == 320 && window.outputHeight() == 480);
  const auto turns = [&](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool open = true;
    while (open && std::chrono::steady_clock::now() < end)
      open = window.runOnce(5);
    return open;
  };
  SMOKE_CHECK(turns(400));
  SMOKE_CHECK(app.sceneName() == "index");
  SMOKE_CHECK(window.framesDrawn() > 0);
  const long drawn = window.framesDrawn();
  turns(100);
  // An unchanged picture is not drawn again.
  SMOKE_CHECK(window.framesDrawn() - drawn <= 1);

  // A click on the field focuses it; IME composition, then committed Chinese text.
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(160, 180));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(160, 180));
  turns(50);
  engine::NativeUi& ui = host.native();
  SMOKE_CHECK(ui.focus() != nullptr);
  SMOKE_CHECK(SDL_IsTextInputActive());
  text(SDL_TEXTEDITING, "su");
  turns(30);
  SMOKE_CHECK(ui.focus()->composition() == "su");
  text(SDL_TEXTINPUT, "素食館");
  // With a field focused, Backspace edits instead of going back.
  key(SDLK_BACKSPACE, true);
  key(SDLK_BACKSPACE, false);
  key(SDLK_RETURN, true);
  key(SDLK_RETURN, false);
  turns(50);
  SMOKE_CHECK(ui.focus()->text() == "素食");
  SMOKE_CHECK(shows(host, "你輸入了:素食"));
  SMOKE_CHECK(app.sceneName() == "index");

  // The mouse is the first finger; with Ctrl held a second one mirrors it around the centre.
  touches.clear();
  SDL_SetModState(KMOD_LCTRL);
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(100, 100));
  turns(20);
  SDL_SetModState(KMOD_NONE);
  mouse(SDL_MOUSEMOTION, window.toWindow(110, 100));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(110, 100));
  turns(20);
  bool first = false, mirrored = false, moved = false;
  for (const Touch& t : touches) {
    first = first || (t.id == 1 && t.phase == engine::TouchPhase::Began &&
                      std::abs(t.x - 100) < 1 && std::abs(t.y - 100) < 1);
    mirrored = mirrored || (t.id == 2 && std::abs(t.x - 220) < 1 && std::abs(t.y - 380) < 1);
    moved = moved || (t.id == 2 && t.phase == engine::TouchPhase::Moved && std::abs(t.x - 210) < 1);
  }
  SMOKE_CHECK(first);
  SMOKE_CHECK(mirrored);
  SMOKE_CHECK(moved);

  // With Ctrl and Shift the second finger starts at the mirror point and moves with the first.
  touches.clear();
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_LSHIFT));
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(100, 100));
  turns(20);
  SDL_SetModState(KMOD_NONE);
  mouse(SDL_MOUSEMOTION, window.toWindow(110, 120));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(110, 120));
  turns(20);
  bool alongside = false;
  for (const Touch& t : touches)
    alongside = alongside || (t.id == 2 && t.phase == engine::TouchPhase::Moved &&
                              std::abs(t.x - 230) < 1 && std::abs(t.y - 400) < 1);
  SMOKE_CHECK(alongside);

  // Regaining the focus resumes the app only after the window was minimised.
  int resumes = 0;
  host.lifecycle().addResumeListener([&] { ++resumes; });
  const auto windowEvent = [](Uint8 what) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.event = what;
    push(e);
  };
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  turns(20);
  SMOKE_CHECK(resumes == 0);
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  turns(20);
  SMOKE_CHECK(resumes == 1);

  // A wider window keeps the content's shape: bars left and right, touches still in units.
  SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
  SMOKE_CHECK(sdlWindow != nullptr);
  SDL_SetWindowSize(sdlWindow, 640, 480);
  turns(100);
  SMOKE_CHECK(window.outputWidth() == 640 && window.outputHeight() == 480);
  const engine::Point corner = window.toContent(160, 0);
  SMOKE_CHECK(std::abs(corner.x) < 0.01 && std::abs(corner.y) < 0.01);
  SMOKE_CHECK(std::abs(window.toWindow(320, 480).x - 480) < 0.01);
  SDL_SetWindowSize(sdlWindow, 320, 480);
  turns(100);
  SMOKE_CHECK(window.outputWidth() == 320);

  // Escape is the back key, down and up; on the last screen it closes the window.
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(160, 300));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(160, 300));
  SMOKE_CHECK(turns(400));
  SMOKE_CHECK(app.sceneName() == "detail");
  key(SDLK_ESCAPE, true);
  key(SDLK_ESCAPE, false);
  SMOKE_CHECK(turns(400));
  SMOKE_CHECK(app.sceneName() == "index");
  key(SDLK_ESCAPE, true);
  key(SDLK_ESCAPE, false);
  SMOKE_CHECK(!turns(200));
  SMOKE_CHECK(host.log().contains("exit"));
  return "";
}

// The window runs in a child process: the desktop libraries keep allocations until exit,
// which the leak checker would report.
TEST(WindowSmoke, TakesMouseKeysAndTypedChineseUnderXvfb) {
  Xvfb x;
  if (!x.ready()) GTEST_SKIP() << "Xvfb is not available here; the window is not exercised";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string result;
    try {
      result = windowScenario();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    if (result.empty()) result = "ok";
    [[maybe_unused]] auto n = ::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    result.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(result, "ok");
}

}  // namespace
}  // namespace qinghe::cmd
