// Stream buffers over file descriptors: see fd_stream.h.
#include "cli/fd_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quelbin {

FdInBuf::~FdInBuf() {
  if (owned_) ::close(fd_);
}

std::streamsize FdInBuf::xsgetn(char* s, std::streamsize n) {
  for (;;) {
    // One read(2) per call: a short count is returned as it stands, and 0 at the end of the input,
    // which callers take as end. EINTR is retried; any other error throws with the errno.
    const ssize_t got = ::read(fd_, s, static_cast<std::size_t>(n));
    if (got >= 0) return got;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
}

FdInBuf::int_type FdInBuf::underflow() {
  // The one-byte get area over one_ serves single-character reads without a buffer of its own.
  if (xsgetn(&one_, 1) != 1) return traits_type::eof();
  setg(&one_, &one_, &one_ + 1);
  return traits_type::to_int_type(one_);
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  // Keeps writing until all `n` bytes are out; on a failure error_ keeps errno and the short count
  // goes back, so the stream reports the failure.
  while (done < n) {
    const ssize_t put = ::write(fd_, s + done, static_cast<std::size_t>(n - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    done += put;
  }
  return done;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type c) {
  // EOF here is a flush request with nothing to write; not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::string FdOutBuf::writeFailure() const {
  std::string message = "cannot write to " + name_;
  if (error_ != 0) {
    message += ": ";
    message += std::strerror(error_);
  }
  return message;
}

std::string WriteFailureMessage(const std::ostream& out) {
  // Only buffers derived from OutputBuf know a reason; any other buffer gets the generic message.
  if (const auto* buf = dynamic_cast<const OutputBuf*>(out.rdbuf())) return buf->writeFailure();
  return "cannot write to standard output";
}

}  // namespace quelbin
