// The forwarder of DisplayProxy: a listening socket in the abstract
// namespace under the name an X client tries first for ":<number>"
// (libxcb on Linux), the number held by a lock file as X servers hold
// theirs, and one thread that moves the bytes of every connection both ways,
// reading the program's side as X requests to count them.
#include "velmi_display_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/le_bytes.h"

namespace velmi_x_testing {

namespace {

// Writes all of `n` bytes; false when the other side has gone.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The X socket names of display `number`: "/tmp/.X11-unix/X<number>", which
// the abstract namespace holds too.
std::string SocketPath(long number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

sockaddr_un Address(const std::string& path, bool abstract, socklen_t* length) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const size_t at = abstract ? 1 : 0;
  std::memcpy(a.sun_path + at, path.data(), std::min(path.size(), sizeof a.sun_path - at - 1));
  *length = socklen_t(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
  return a;
}

size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

// One connection: the program's socket, the server's, and where the
// program's stream stands between requests.
struct DisplayProxy::Link {
  int client = -1;
  int server = -1;
  bool setUp = false;      // the connection setup has passed
  bool bigEndian = false;  // the byte order the setup named
  uint8_t head[12] = {};
  size_t have = 0;       // bytes of `head` gathered
  size_t remaining = 0;  // bytes of the current request (or setup) still to come
  bool inRequest = false;
  std::string opcodes;  // the major opcodes of the requests of the current write

  uint32_t Word16(size_t at) const { return bigEndian ? uint32_t(head[at]) << 8 | head[at + 1] : GetLe16(head + at); }
  uint32_t Word32(size_t at) const {
    return bigEndian
               ? uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3]
               : GetLe32(head + at);
  }

  // Reads `n` bytes of the program's stream: the bytes to forward, fewer
  // than `n` when the `cutAfter`-th request ends within them (*cut set).
  size_t Take(const uint8_t* p, size_t n, std::atomic<long>& requests, long cutAfter, bool* cut) {
    size_t i = 0;
    auto ended = [&] {
      inRequest = false;
      const long count = ++requests;
      if (cutAfter > 0 && count >= cutAfter) *cut = true;
    };
    while (i < n && !*cut) {
      if (remaining > 0) {
        const size_t k = std::min(remaining, n - i);
        i += k;
        remaining -= k;
        if (remaining == 0 && inRequest) ended();
        continue;
      }
      head[have++] = p[i++];
      if (!setUp) {
        if (have == 1) bigEndian = head[0] == 'B';
        if (have < 12) continue;
        setUp = true;
        have = 0;
        remaining = Padded(Word16(6)) + Padded(Word16(8));
        continue;
      }
      if (have == 1) opcodes += char(head[0]);
      if (have == 4 && Word16(2) != 0) {
        remaining = size_t(Word16(2)) * 4 - 4;
      } else if (have == 8) {
        // BIG-REQUESTS: a length of 0 is followed by the 32-bit length.
        const size_t length = size_t(Word32(4)) * 4;
        remaining = length > 8 ? length - 8 : 0;
      } else {
        continue;
      }
      have = 0;
      inRequest = true;
      if (remaining == 0) ended();
    }
    return i;
  }
};

DisplayProxy::~DisplayProxy() {
  if (thread_.joinable()) {
    const char stop = 1;
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (Link* l : links_) {
    if (l->client >= 0) ::close(l->client);
    if (l->server >= 0) ::close(l->server);
    delete l;
  }
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
  if (!lockFile_.empty()) ::unlink(lockFile_.c_str());
}

bool DisplayProxy::Start(const std::string& serverDisplay, long cutAfter, std::string* error) {
  if (serverDisplay.size() < 2 || serverDisplay[0] != ':') {
    *error = "not a local display: " + serverDisplay;
    return false;
  }
  serverPath_ = SocketPath(std::strtol(serverDisplay.c_str() + 1, nullptr, 10));
  cutAfter_ = cutAfter;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // A number no X server holds: its lock file made here, as a server makes
  // it, so that a server started meanwhile passes it by.
  for (long number = 300; number < 3000 && display_.empty(); ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) continue;
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10ld\n", long(::getpid()));
    const bool written = ::write(fd, pid, size_t(length)) == length;
    ::close(fd);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = 0;
    const sockaddr_un a = Address(SocketPath(number), true, &size);
    if (written && s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&a), size) == 0 && ::listen(s, 16) == 0) {
      listener_ = s;
      lockFile_ = lock;
      display_ = ":" + std::to_string(number);
      break;
    }
    if (s >= 0) ::close(s);
    ::unlink(lock.c_str());
  }
  if (display_.empty()) {
    *error = "no free display number for the proxy";
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::string DisplayProxy::Account() const {
  std::lock_guard<std::mutex> g(lock_);
  return account_;
}

std::vector<DisplayProxy::WriteEnd> DisplayProxy::WriteEnds() const {
  std::lock_guard<std::mutex> g(lock_);
  return writeEnds_;
}

void DisplayProxy::CutAll() {
  {
    std::lock_guard<std::mutex> g(lock_);
    account_ += "cut after request " + std::to_string(requests_) + "\n";
  }
  for (Link* l : links_) {
    if (l->client >= 0) ::close(l->client);
    if (l->server >= 0) ::close(l->server);
    l->client = l->server = -1;
  }
  cut_ = true;
}

void DisplayProxy::Run() {
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (Link* l : links_) {
      if (l->client < 0) continue;
      fds.push_back({l->client, POLLIN, 0});
      fds.push_back({l->server, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && cut_) {
        ::close(client);  // the display has gone: no connection is taken
      } else if (client >= 0) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t size = 0;
        const sockaddr_un a = Address(serverPath_, false, &size);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&a), size) == 0) {
          Link* l = new Link;
          l->client = client;
          l->server = server;
          links_.push_back(l);
          std::lock_guard<std::mutex> g(lock_);
          account_ += "connection " + std::to_string(links_.size()) + " taken after request " +
                      std::to_string(requests_) + "\n";
        } else {
          const std::string why = std::strerror(errno);
          if (server >= 0) ::close(server);
          ::close(client);
          std::lock_guard<std::mutex> g(lock_);
          account_ += "a connection not taken: the server's socket: " + why + "\n";
        }
      }
    }
    // The links polled, in the order they were put in `fds`.
    size_t at = 2;
    for (size_t index = 0; index < links_.size(); ++index) {
      Link* l = links_[index];
      if (at >= fds.size()) break;
      if (l->client != fds[at].fd) continue;
      const short fromClient = fds[at].revents, fromServer = fds[at + 1].revents;
      at += 2;
      const char* gone = nullptr;
      errno = 0;
      if (fromServer & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(l->server, buffer.data(), buffer.size(), 0);
        if (n <= 0)
          gone = n == 0 ? "ended by the server" : "the server's side failed";
        else if (!WriteAll(l->client, buffer.data(), size_t(n)))
          gone = "the program's side failed";
      }
      if (!gone && (fromClient & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(l->client, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          gone = n == 0 ? "ended by the program" : "the program's side failed";
        } else {
          bool cut = false;
          const size_t forward = l->Take(buffer.data(), size_t(n), requests_, cutAfter_, &cut);
          if (!WriteAll(l->server, buffer.data(), forward)) gone = "the server's side failed";
          if (cut) {
            CutAll();
            break;
          }
          std::lock_guard<std::mutex> g(lock_);
          if (writeEnds_.empty() || writeEnds_.back().requests != requests_)
            writeEnds_.push_back({requests_, l->opcodes});
          l->opcodes.clear();
        }
      }
      if (gone) {
        const std::string why = errno ? std::strerror(errno) : "";
        ::close(l->client);
        ::close(l->server);
        l->client = l->server = -1;
        std::lock_guard<std::mutex> g(lock_);
        account_ += "connection " + std::to_string(index + 1) + " " + gone + " after request " +
                    std::to_string(requests_) + " (" + why + ")\n";
      }
    }
  }
}

}  // namespace velmi_x_testing
