// The outcome of an operation that a user can see fail: success, a failure
// with a message naming the file, the line and the reason, or a stop that the
// user asked for.
#pragma once

#include <string>
#include <utility>

namespace quelbin {

// Marked nodiscard: a failure is handled or passed on, never dropped unseen.
class [[nodiscard]] Status {
 public:
  enum class Code { kOk, kError, kStopped };

  static Status Ok() { return Status(Code::kOk, {}); }
  static Status Error(std::string message) { return Status(Code::kError, std::move(message)); }
  static Status Stopped() { return Status(Code::kStopped, {}); }

  bool ok() const { return code_ == Code::kOk; }
  bool stopped() const { return code_ == Code::kStopped; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  Code code_;
  std::string message_;
};

}  // namespace quelbin
