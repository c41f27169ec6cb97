// The command line's status line: the captions of loading, import, sort and
// writing as one self-overwriting line on standard error.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/status_line.h"

namespace quelbin {

class TerminalStatusLine final : public StatusLine {
 public:
  // Draws nothing unless `enabled` (standard error is a terminal and the user
  // did not ask for quiet).
  TerminalStatusLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

  // The loops set a caption every 100 records; redrawing a terminal line that
  // often costs more than the loading itself, so a caption is drawn only when
  // the last drawing is at least kInterval old.
  void setCaption(std::string_view text) override;
  void pumpEvents() override {}

  // Erases the progress line, if one is drawn, so that a message or the
  // program's output starts on a clean line.
  void clear();

  static constexpr std::chrono::milliseconds kInterval{50};

 private:
  std::ostream& err_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_;
  std::string line_;
};

}  // namespace quelbin
