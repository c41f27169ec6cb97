// Lets a test make iconv_open fail, as on a system that lacks the code page
// 932 converter. Include it in one file of a test program: its iconv_open
// stands in for the C library's, which it calls unless told to fail.
#pragma once

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>

namespace quelbin {
inline bool gFailIconvOpen = false;
}  // namespace quelbin

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  if (quelbin::gFailIconvOpen) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  using Open = iconv_t (*)(const char*, const char*);
  static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
  return real(to, from);
}
