// A library opened at run time (dlopen) and its functions found by name, so
// that only the runs that need a library load it and a machine without it
// still runs everything else. The library is closed again when the object
// goes, unless it is kept for the rest of the run.
#pragma once

#include <string>

namespace quelbin {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* name);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool opened() const { return handle_ != nullptr; }
  // Why it did not open: the loader's words.
  const std::string& why() const { return why_; }

  // Sets `function` to the library's function `symbol`; one it lacks is
  // added to missing().
  template <typename Function>
  void find(Function& function, const char* symbol) {
    if (void* found = lookup(symbol)) {
      function = reinterpret_cast<Function>(found);
    } else {
      missing_ += missing_.empty() ? symbol : std::string(", ") + symbol;
    }
  }
  // The functions asked for that it lacks, comma-separated; empty: none.
  const std::string& missing() const { return missing_; }

  // Leaves the library loaded for the rest of the run: the functions found
  // stay callable after this object goes.
  void keep() { handle_ = nullptr; }

 private:
  void* lookup(const char* symbol) const;

  void* handle_ = nullptr;
  std::string why_;
  std::string missing_;
};

}  // namespace quelbin
