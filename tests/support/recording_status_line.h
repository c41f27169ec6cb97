// A StatusLine for tests: keeps every caption in order, counts the event
// pumps, remembers which caption stood at each pump, and can run a callback
// at a pump (the place where a click on the convert button would run).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status_line.h"

namespace quelbin {

class RecordingStatusLine final : public StatusLine {
 public:
  void setCaption(std::string_view text) override { captions.emplace_back(text); }

  void pumpEvents() override {
    ++pumps;
    captionsAtPumps.push_back(captions.empty() ? std::string() : captions.back());
    if (onPump) onPump();
  }

  bool stopRequested() const override { return stop; }

  // The caption shown now, or the empty text before the first one.
  std::string caption() const { return captions.empty() ? std::string() : captions.back(); }

  std::vector<std::string> captions;         // every caption, oldest first
  std::vector<std::string> captionsAtPumps;  // the caption standing at each pump
  int pumps = 0;
  std::function<void()> onPump;  // runs inside each pump, after it is counted
  bool stop = false;             // what stopRequested() answers
};

}  // namespace quelbin
