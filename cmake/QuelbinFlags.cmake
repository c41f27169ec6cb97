# Per-target compiler settings: warnings, optional -Werror and sanitizers.
function(quelbin_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(QUELBIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUELBIN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
