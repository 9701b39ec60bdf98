#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/backends/sdl/sdl_window.h"
#include "engine/display/rect.h"
#include "engine/host/desktop_host.h"
#include "engine/native/native_ui.h"
#include "engine/runner/visible_tree.h"
#include "tests/cmd/support/demo_app.h"

namespace qinghe::cmd {
namespace {

// Bounds every wait of the test, far above what the steps take on a loaded machine; they
// end as soon as what they wait for has happened.
constexpr auto kPatience = std::chrono::seconds(60);

// Reads from fd until a newline, end of file or the deadline; returns what came before it.
std::string readLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string text;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return text;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return text;
    text.push_back(c);
  }
}

// An X server of the test's own. Xvfb picks a free display itself and writes its number to
// a pipe once it takes connections, so tests running side by side (in this suite or in other
// checkouts) never race for a display number or end up on another test's server.
class Xvfb {
 public:
  Xvfb() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char* binary = nullptr;
    for (const char* c : candidates)
      if (::access(c, X_OK) == 0) binary = c;
    if (!binary) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server ends with the test and keeps off the output ctest reads, so that nothing
      // is left waiting for it however the test ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != test) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      // Only the write end goes to the server.
      ::fcntl(fds[1], F_SETFD, 0);
      const std::string fd = std::to_string(fds[1]);
      ::execl(binary, binary, "-displayfd", fd.c_str(), "-screen", "0", "1024x1024x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // A server that fails closes the pipe without a number.
    const std::string number =
        pid_ > 0 ? readLine(fds[0], std::chrono::steady_clock::now() + kPatience) : "";
    ::close(fds[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
      display_ = ":" + number;
      ready_ = true;
      return;
    }
    stop();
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
  engine::WindowHost windowHost(std::move(setup));
  engine::Host& host = windowHost.host();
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

  engine::SdlWindow window(host, windowHost.text(), &app, engine::SdlWindowOptions{1, "smoke"});
  SMOKE_CHECK(window.outputWidth() == 320 && window.outputHeight() == 480);
  bool open = true;
  // Turns the loop until done() holds (or the window closes, or the patience runs out):
  // every step waits for what it caused, however loaded the machine is.
  const auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (open && !done() && std::chrono::steady_clock::now() < end)
      open = window.runOnce(5);
    return done();
  };
  // Turns the loop until every event sent so far has been handled.
  const auto handled = [&] {
    const bool empty = until([] {
      return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
    });
    if (open) open = window.runOnce(0);
    return empty;
  };
  SMOKE_CHECK(until([&] {
    return app.sceneName() == "index" && !host.scenes().transitioning() &&
           window.framesDrawn() > 0 && !host.stage().dirty();
  }));
  // At rest nothing is drawn and no frame is wanted, so the loop sleeps between events.
  const long drawn = window.framesDrawn();
  SMOKE_CHECK(!host.loop().framesWanted());
  for (int i = 0; i < 5; ++i)
    open = open && window.runOnce(20);
  SMOKE_CHECK(open);
  // (A late expose from the server may redraw once.)
  SMOKE_CHECK(window.framesDrawn() - drawn <= 1);

  // A click on the field focuses it; IME composition, then committed Chinese text.
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(160, 180));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(160, 180));
  engine::NativeUi& ui = host.native();
  SMOKE_CHECK(until([&] { return ui.focus() != nullptr; }));
  SMOKE_CHECK(SDL_IsTextInputActive());
  text(SDL_TEXTEDITING, "su");
  SMOKE_CHECK(until([&] { return ui.focus()->composition() == "su"; }));
  text(SDL_TEXTINPUT, "素食館");
  // With a field focused, Backspace edits instead of going back.
  key(SDLK_BACKSPACE, true);
  key(SDLK_BACKSPACE, false);
  key(SDLK_RETURN, true);
  key(SDLK_RETURN, false);
  SMOKE_CHECK(until([&] { return shows(host, "你輸入了:素食"); }));
  SMOKE_CHECK(ui.focus()->text() == "素食");
  SMOKE_CHECK(app.sceneName() == "index");

  // The mouse is the first finger; with Ctrl held a second one mirrors it around the centre.
  touches.clear();
  SDL_SetModState(KMOD_LCTRL);
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(100, 100));
  SMOKE_CHECK(handled());
  SDL_SetModState(KMOD_NONE);
  mouse(SDL_MOUSEMOTION, window.toWindow(110, 100));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(110, 100));
  SMOKE_CHECK(handled());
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
  SMOKE_CHECK(handled());
  SDL_SetModState(KMOD_NONE);
  mouse(SDL_MOUSEMOTION, window.toWindow(110, 120));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(110, 120));
  SMOKE_CHECK(handled());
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
  SMOKE_CHECK(handled());
  SMOKE_CHECK(resumes == 0);
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  SMOKE_CHECK(until([&] { return resumes == 1; }));

  // A wider window keeps the content's shape: bars left and right, touches still in units.
  SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
  SMOKE_CHECK(sdlWindow != nullptr);
  SDL_SetWindowSize(sdlWindow, 640, 480);
  SMOKE_CHECK(until([&] { return window.outputWidth() == 640 && window.outputHeight() == 480; }));
  const engine::Point corner = window.toContent(160, 0);
  SMOKE_CHECK(std::abs(corner.x) < 0.01 && std::abs(corner.y) < 0.01);
  SMOKE_CHECK(std::abs(window.toWindow(320, 480).x - 480) < 0.01);
  SDL_SetWindowSize(sdlWindow, 320, 480);
  SMOKE_CHECK(until([&] { return window.outputWidth() == 320; }));

  // Escape is the back key, down and up; on the last screen it closes the window.
  mouse(SDL_MOUSEBUTTONDOWN, window.toWindow(160, 300));
  mouse(SDL_MOUSEBUTTONUP, window.toWindow(160, 300));
  SMOKE_CHECK(until([&] { return app.sceneName() == "detail" && !host.scenes().transitioning(); }));
  key(SDLK_ESCAPE, true);
  key(SDLK_ESCAPE, false);
  SMOKE_CHECK(until([&] { return app.sceneName() == "index" && !host.scenes().transitioning(); }));
  SMOKE_CHECK(open);
  key(SDLK_ESCAPE, true);
  key(SDLK_ESCAPE, false);
  SMOKE_CHECK(until([&] { return !open; }));
  SMOKE_CHECK(host.log().contains("exit"));
  return "";
}

// The window runs in a child process: the desktop libraries keep allocations until exit,
// which the leak checker would report.
TEST(WindowSmoke, TakesMouseKeysAndTypedChineseUnderXvfb) {
  Xvfb x;
  if (!x.ready()) GTEST_SKIP() << "Xvfb is not available here; the window is not exercised";
  // Close-on-exec: a program the window starts must not keep the pipe open, or the read
  // below would wait for it.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // No session bus: D-Bus would otherwise try to start one for the display.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qinghe-smoke-bus", 1);
    std::string result;
    try {
      result = windowScenario();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    if (result.empty()) result = "ok";
    result.push_back('\n');
    [[maybe_unused]] auto n = ::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The scenario bounds each of its waits; this bounds the whole, so that a child stuck in
  // the X library fails the test instead of running into the suite's time-out.
  const std::string result = readLine(fds[0], std::chrono::steady_clock::now() + 3 * kPatience);
  ::close(fds[0]);
  int status = 0;
  if (result.empty()) ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  EXPECT_EQ(result, "ok");
}

}  // namespace
}  // namespace qinghe::cmd
