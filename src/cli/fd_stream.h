// Stream buffers over POSIX file descriptors, without a buffer of their own:
// the converter reads and writes in large blocks already. A read returns what
// one read(2) gives, so lines from an interactive pipe are seen as they come.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

namespace quelbin {

// Reads from a descriptor. A failing read throws std::system_error with the
// system's reason; the descriptor is closed on destruction when owned.
class FdInBuf final : public std::streambuf {
 public:
  FdInBuf(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdInBuf() override;
  FdInBuf(const FdInBuf&) = delete;
  FdInBuf& operator=(const FdInBuf&) = delete;

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  int_type underflow() override;

 private:
  int fd_;
  bool owned_;
  char one_ = 0;  // the character underflow() hands out
};

// An output that can say why writing to it failed.
class OutputBuf : public std::streambuf {
 public:
  // "cannot write to standard output", with the reason when one is known.
  virtual std::string writeFailure() const = 0;
};

// Writes to a descriptor, retrying short writes; a failing write makes the
// stream report failure, and error() keeps its errno. `name` is how
// messages name the output.
class FdOutBuf final : public OutputBuf {
 public:
  explicit FdOutBuf(int fd, std::string name = "standard output")
      : fd_(fd), name_(std::move(name)) {}
  int error() const { return error_; }
  std::string writeFailure() const override;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;

 private:
  int fd_;
  std::string name_;
  int error_ = 0;
};

// "cannot write to standard output" (or the output that `out` writes to),
// with the reason when `out` writes through an OutputBuf that knows one.
std::string WriteFailureMessage(const std::ostream& out);

}  // namespace quelbin
