/*
 * Sorts URLs by scheme and decides which ones the desktop hands to another program. Both openers
 * log the URL before judging it, so refused ones are logged too. The window's opener then goes
 * through its launcher, by default launchProgram().
 */
#include "engine/device/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

// POSIX leaves this declaration to the program; it passes our environment on to the child.
extern char** environ;

namespace engine {

UrlKind classifyUrl(std::string_view url) {
  const bool control = std::any_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, UTF-8 bytes are negative and would count as control characters without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  const auto colon = url.find(':');
  if (control || colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) {
    return UrlKind::Invalid;
  }
  std::string scheme(url.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return UrlKind::Invalid;
  for (char& c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return UrlKind::Invalid;
    c = static_cast<char>(std::tolower(u));
  }
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    return rest.size() > 2 && rest.substr(0, 2) == "//" ? UrlKind::Web : UrlKind::Invalid;
  }
  if (scheme == "mailto") return UrlKind::Mail;
  if (scheme == "tel") return UrlKind::Phone;
  if (scheme == "geo") return UrlKind::Geo;
  return UrlKind::AppScheme;
}

bool desktopCanOpen(UrlKind kind) {
  return kind == UrlKind::Web || kind == UrlKind::Mail || kind == UrlKind::Phone;
}

bool HeadlessUrlOpener::openURL(std::string_view url) {
  log_.append("openURL " + std::string(url));
  return desktopCanOpen(classifyUrl(url));
}

bool launchProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // These pointers borrow argv's strings, which must stay unchanged until the spawn returns. The
  // list must end with a null pointer.
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Waiting on a detached thread collects the child's exit status without blocking the caller. The
  // status is dropped, so true means started, not succeeded.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool DesktopUrlOpener::openURL(std::string_view url) {
  log_.append("openURL " + std::string(url));
  if (!desktopCanOpen(classifyUrl(url))) return false;
  return launcher_ && launcher_({"xdg-open", std::string(url)});
}

}  // namespace engine
