// A stream buffer that hands out its text a few bytes a read, as a pipe
// does, for tests of readers that must not depend on how input arrives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <utility>

namespace quelbin {

class PieceBuf final : public std::streambuf {
 public:
  PieceBuf(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize wanted) override {
    const std::size_t n = std::min({piece_, text_.size() - at_, static_cast<std::size_t>(wanted)});
    std::copy_n(text_.data() + at_, n, out);
    at_ += n;
    return static_cast<std::streamsize>(n);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace quelbin
