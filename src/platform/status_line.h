// The status line that long loops report through: the window caption and an
// event pump. The window, the command line and the tests each implement it;
// the loops never know which.
#pragma once

#include <string>
#include <string_view>

namespace quelbin {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the caption text.
  virtual void setCaption(std::string_view text) = 0;
  // Lets pending events run (a click on the convert button among them).
  virtual void pumpEvents() = 0;
  // True once the user has asked to quit (closed the window); long loops
  // check it after each pump and stop without leaving partial files behind.
  virtual bool stopRequested() const { return false; }
};

// What every long loop does at its reporting points: show the caption, let
// events run, and say whether to go on (false once the user asked to stop).
inline bool ReportProgress(StatusLine& status, std::string_view caption) {
  status.setCaption(caption);
  status.pumpEvents();
  return !status.stopRequested();
}

// Discards captions; for callers with nothing to show.
class NullStatusLine final : public StatusLine {
 public:
  void setCaption(std::string_view) override {}
  void pumpEvents() override {}
};

}  // namespace quelbin
