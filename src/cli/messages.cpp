// quelbin-cli's messages: see messages.h.
#include "cli/messages.h"

#include <ostream>
#include <string>

namespace quelbin {
namespace {

// A core message on the terminal: its CR LF line ends become newlines.
std::string terminalText(std::string_view message) {
  std::string text;
  text.reserve(message.size() + 1);
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    text += message[i];
  }
  text += '\n';
  return text;
}

}  // namespace

void PrintMessage(std::ostream& err, std::string_view message) {
  const std::string text = terminalText(message);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start) + 1;
    err << kCliProgram << ": " << std::string_view(text).substr(start, end - start);
    start = end;
  }
}

Warnings WarningsTo(TerminalStatusLine& status, std::ostream& err) {
  return [&status, &err](const std::string& message) {
    status.clear();
    PrintMessage(err, message);
  };
}

}  // namespace quelbin
