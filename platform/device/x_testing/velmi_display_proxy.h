// A display that goes away at a chosen point of a program's talk with its X
// server: a forwarder between the program and a private Xvfb that counts the
// X requests of all its connections and, after the n-th, breaks them all, as
// a stopped server breaks them.  It keeps the X headers and sockets inside
// the platform; tests see none of them.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmi_x_testing {

class DisplayProxy {
 public:
  DisplayProxy() = default;
  DisplayProxy(const DisplayProxy&) = delete;
  DisplayProxy& operator=(const DisplayProxy&) = delete;
  // Stops forwarding, closes every connection and gives up its display.
  ~DisplayProxy();
  // Takes a free display number and forwards each connection made to it to
  // the server of `serverDisplay` (":<number>").  After the `cutAfter`-th
  // request (counted over all connections, the first is 1) has reached the
  // server, every connection is closed and later ones are closed as soon as
  // they come; 0 never cuts.  False with the reason in *error when the
  // display cannot be had.
  bool Start(const std::string& serverDisplay, long cutAfter, std::string* error);
  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }
  // True once the connections were cut.
  bool Cut() const { return cut_.load(); }
  // The requests that reached the server so far.
  long Requests() const { return requests_.load(); }
  // The end of one of the program's writes: where it had sent what it had
  // and went on (most often to wait for an answer), the points of the talk
  // where a cut is told apart.
  struct WriteEnd {
    long requests;        // the requests that had reached the server
    std::string opcodes;  // the major opcodes of the write's requests, a byte each
  };
  // How its connections went, a line each: taken, or ended by the program,
  // by the server or by the cut, with the requests counted then.
  std::string Account() const;
  // The ends of the program's writes so far, in order.
  std::vector<WriteEnd> WriteEnds() const;

 private:
  struct Link;
  void Run();
  void CutAll();

  std::string display_;
  std::string lockFile_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::string serverPath_;
  long cutAfter_ = 0;
  std::atomic<bool> cut_{false};
  std::atomic<long> requests_{0};
  mutable std::mutex lock_;
  std::vector<WriteEnd> writeEnds_;
  std::string account_;
  std::vector<Link*> links_;
  std::thread thread_;
};

}  // namespace velmi_x_testing
