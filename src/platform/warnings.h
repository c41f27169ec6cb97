// Where the core's non-fatal messages go. A front end supplies one sink and
// hands it to every loader that can warn (the start-up of zip.dat, the
// address book and the lists it is built from); the loaders never show a
// message themselves and never return one alongside a success.
#pragma once

#include <functional>
#include <string>

namespace quelbin {

// Receives a message about something that did not stop the work: why a
// damaged zip.dat is rebuilt, why an imported table could not be saved, a
// record of a list left unmerged, a business-code list that cannot be read,
// an earlier store kept because a rebuild failed. The text is the data
// files' own (Japanese, naming the file and line; lines joined by CR LF or
// LF), shown as the front end shows errors. An empty sink drops them.
using Warnings = std::function<void(const std::string& message)>;

}  // namespace quelbin
