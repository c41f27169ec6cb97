// The output's last stage: see output_writer.h.
#include "cli/output_writer.h"

#include <algorithm>
#include <ostream>

#include "cli/fd_stream.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace quelbin {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Input is converted and escaped this much at a time, so that a huge field
// never needs several copies of itself.
constexpr std::size_t kPiece = 64 * 1024;

// The first byte of a two-byte character of code page 932.
bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Where to cut `bytes` (longer than `want`) near `want` without cutting a
// character in two.
std::size_t cutPoint(std::string_view bytes, std::size_t want, bool cp932) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (cp932) {
    std::size_t i = 0;
    while (i < want) i += isCp932Lead(b[i]) ? 2 : 1;
    return std::min(i, bytes.size());
  }
  std::size_t i = want;
  while (i > want - 3 && (b[i] & 0xC0) == 0x80) --i;
  return (b[i] & 0xC0) == 0x80 ? want : i;
}

}  // namespace

OutputWriter::OutputWriter(std::ostream& out, const Settings& settings)
    : out_(out), settings_(settings), lineEnd_(settings.crlf ? "\r\n" : "\n") {
  // A block plus room for the longest row, so that the buffer is not
  // reallocated on the way.
  output_.reserve(kBlockSize + 64 * 1024);
}

void OutputWriter::start() {
  if (settings_.bom && !settings_.cp932) output_ += "\xEF\xBB\xBF";
}

bool OutputWriter::encode(std::string& out, std::string_view utf8) const {
  if (!settings_.cp932) {
    out += utf8;
    return true;
  }
  return AppendEncodedCp932(out, utf8) == 0 || settings_.replace;
}

void OutputWriter::appendInput(std::string_view bytes, bool cp932, TextEscape escape) {
  const bool cp932Out = settings_.cp932;
  if (escape == TextEscape::kNone && cp932 == cp932Out && bytes.size() <= kPiece) {
    output_ += bytes;
    spill();
    return;
  }
  if (escape == TextEscape::kNone && cp932Out && !cp932 && bytes.size() <= kPiece) {
    // Encoded where it stands, unless something in it cannot be.
    const std::size_t start = output_.size();
    if (AppendEncodedCp932(output_, bytes) == 0 || settings_.replace) {
      spill();
      return;
    }
    output_.resize(start);
  }
  while (!bytes.empty()) {
    std::string_view piece = bytes;
    if (piece.size() > kPiece) piece = bytes.substr(0, cutPoint(bytes, kPiece, cp932));
    bytes.remove_prefix(piece.size());
    std::string_view text = piece;
    if (cp932 != cp932Out) {
      converted_.clear();
      if (cp932) {
        AppendDecodedCp932(converted_, piece);
      } else {
        // Bytes that are not UTF-8 become "?", as they were warned of; a
        // character that code page 932 cannot hold is the output's fault.
        const std::size_t replaced = AppendEncodedCp932(converted_, piece);
        if (replaced > 0 && !settings_.replace) {
          if (FirstInvalidUtf8(piece) == kNone) {
            unheld_ = true;
          } else {
            converted_.clear();
            for (std::string_view rest = piece; !rest.empty();) {
              const std::size_t bad = FirstInvalidUtf8(rest);
              if (AppendEncodedCp932(converted_, rest.substr(0, bad)) > 0) unheld_ = true;
              if (bad == kNone) break;
              converted_ += '?';
              const auto* p = reinterpret_cast<const unsigned char*>(rest.data()) + bad;
              rest.remove_prefix(bad + ReadUtf8Sequence(p, p + (rest.size() - bad)).length);
            }
          }
        }
      }
      text = converted_;
    }
    AppendEscaped(output_, text, escape, cp932Out);
    spill();
  }
}

bool OutputWriter::failRow() {
  // The rows before the one that holds it are written (all of them, unless
  // the row is so long that some of it is written too); its line is named.
  if (rowStart_ != kSpilled) output_.resize(rowStart_);
  if (!writeOut()) return false;
  failed_ = true;
  unheldLine_ = rowLine_;
  return false;
}

bool OutputWriter::flush() {
  if (failed_) return false;
  return writeOut();
}

void OutputWriter::spill() {
  // A row longer than a block is written as it is made.
  if (output_.size() < kBlockSize || failed_) return;
  writeOut();
  rowStart_ = kSpilled;
}

bool OutputWriter::writeOut() {
  if (!output_.empty()) out_.write(output_.data(), static_cast<std::streamsize>(output_.size()));
  output_.clear();
  out_.flush();
  if (!out_) {
    if (!failed_) {
      failed_ = writeFailed_ = true;
      writeError_ = WriteFailureMessage(out_);
    }
    return false;
  }
  return true;
}

}  // namespace quelbin
