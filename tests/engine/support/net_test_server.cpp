/*
 * Serves canned HTTP answers over loopback sockets, so that tests meet real connections. The
 * constructor binds a port and starts an accept thread, which gives each connection a thread of
 * its own; that thread reads one request, records it, looks up a route by path and plays out its
 * behaviour. One mutex guards the routes, the recorded requests and the list of connection
 * threads. The byte the destructor writes to the stop pipe is not read back, so the pipe stays
 * readable and ends every later wait that polls it.
 */
#include "net_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace engine::test {

namespace {

// Passing both end iterators makes std::equal compare lengths too, so "Host" does not match
// "Hostname".
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // A send may take only part of the data, so the loop drops what was taken and goes on.
    // MSG_NOSIGNAL makes a closed peer an error return rather than a SIGPIPE that would end the
    // test process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

NetTestServer::NetTestServer() {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the loop uses the listening socket and the stop pipe at once.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

NetTestServer::~NetTestServer() {
  stopping_ = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t w = ::write(stopPipe_[1], &byte, 1);
  // Once the accept thread has ended nothing adds to connections_, so the swap below takes the
  // complete list.
  acceptThread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  // Joined without the lock: serve() takes mutex_ itself, and holding it here could deadlock. The
  // descriptors are closed after that, since the threads still poll the pipe.
  for (auto& t : connections)
    t.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void NetTestServer::route(std::string path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(route);
}

std::string NetTestServer::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::vector<ReceivedRequest> NetTestServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

int NetTestServer::refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool NetTestServer::pause(int ms) const {
  // Only a timeout gives 0 and so true; the stop byte ends the wait early with false.
  pollfd p{stopPipe_[0], POLLIN, 0};
  return ::poll(&p, 1, ms) == 0;
}

void NetTestServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0 || stopping_) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A new thread may wait here for the lock when it records its request. Finished threads stay
    // in the list until the destructor joins them.
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void NetTestServer::serve(int fd) {
  // Read the head, then as much body as Content-Length announces.
  std::string data;
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  char buffer[4096];
  for (;;) {
    // The 4 is the blank line's "\r\n\r\n": a head of 60 bytes with Content-Length 5 is complete
    // at 69 bytes.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // Five seconds of silence, or a stop, drops the connection with no answer and no record.
    if (::poll(fds, 2, 5000) <= 0 || (fds[1].revents & POLLIN) != 0) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = data.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      const std::string head = data.substr(0, headEnd);
      // The lower-case copy has the same length, so the offset also fits head. The leading line
      // break keeps longer names such as X-Content-Length from matching.
      const auto pos = [&] {
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower.find("\r\ncontent-length:");
      }();
      // 17 is the length of the searched text, so parsing starts right after the colon.
      if (pos != std::string::npos) wanted = std::strtoul(head.c_str() + pos + 17, nullptr, 10);
    }
  }

  ReceivedRequest req;
  const std::string head = data.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives the target "/a?x=1".
  const auto sp1 = requestLine.find(' ');
  const auto sp2 = requestLine.find(' ', sp1 + 1);
  req.method = requestLine.substr(0, sp1);
  req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    req.headers.emplace_back(line.substr(0, colon), value);
  }
  req.body = data.substr(headEnd + 4, wanted);

  Route route;
  {
    std::lock_guard lock(mutex_);
    // Recorded before anything is sent, so a client that has its answer also finds its request in
    // received().
    received_.push_back(req);
    const std::string path = req.target.substr(0, req.target.find('?'));
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      route.status = 404;
      route.body = "not found";
    } else {
      // A copy, so that a slow or hanging answer does not hold the lock.
      route = it->second;
    }
  }

  if (route.behaviour == Behaviour::Hang) {
    while (pause(1000)) {
    }
    return;
  }
  // The length announced is that of the whole body, even for DropMidBody; that is how the client
  // can tell the body was cut.
  std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) +
                         "\r\nContent-Length: " + std::to_string(route.body.size()) +
                         "\r\nConnection: close\r\n";
  for (const auto& [name, value] : route.headers)
    response += name + ": " + value + "\r\n";
  response += "\r\n";
  if (!sendAll(fd, response)) return;

  std::string_view body = route.body;
  switch (route.behaviour) {
    case Behaviour::Reply:
      sendAll(fd, body);
      break;
    case Behaviour::Slow:
      while (!body.empty()) {
        // A body of 2500 bytes with chunkBytes 1024 goes out as 1024, 1024 and 452, with no pause
        // after the last.
        const std::size_t n = std::min(route.chunkBytes, body.size());
        if (!sendAll(fd, body.substr(0, n))) return;
        body.remove_prefix(n);
        if (!body.empty() && !pause(route.chunkDelayMs)) return;
      }
      break;
    case Behaviour::DropMidBody:
      sendAll(fd, body.substr(0, std::min(route.dropAfterBytes, body.size())));
      ::shutdown(fd, SHUT_RDWR);
      break;
    case Behaviour::Hang:
      break;
  }
}

}  // namespace engine::test
