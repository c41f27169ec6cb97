# Per-target compiler settings: warnings, optional -Werror and sanitizers.
function(quelbin_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports std::string appends as overlapping memcpy at -O3 (GCC
    # bug 105329); the warning is noise there, not a finding.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QUELBIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUELBIN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
