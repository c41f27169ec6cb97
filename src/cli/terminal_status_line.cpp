// The progress line on standard error: see terminal_status_line.h.
#include "cli/terminal_status_line.h"

#include <ostream>

namespace quelbin {
namespace {

// Carriage return to the start of the line, and "erase to end of line", so a
// shorter caption leaves nothing of a longer one behind.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

void TerminalStatusLine::setCaption(std::string_view text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDrawn_ < kInterval) return;
  line_.assign(kLineStart);
  line_ += text;
  line_ += kEraseToEnd;
  err_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  err_.flush();
  drawn_ = true;
  lastDrawn_ = now;
}

void TerminalStatusLine::clear() {
  if (!drawn_) return;
  line_.assign(kLineStart);
  line_ += kEraseToEnd;
  err_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  err_.flush();
  drawn_ = false;
}

}  // namespace quelbin
