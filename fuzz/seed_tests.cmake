# The fuzz targets' seeds as ordinary tests (label fuzz-seeds): each target's
# source built with any compiler, without libFuzzer, around a main()
# (seed_replay.cpp) that feeds it every file of fuzz/corpus/<target>/. The
# sanitizer build thus runs every seed, and every fixed finding kept there,
# on each run of the tests.

# FuzzedDataProvider.h, header-only, comes with clang. For g++ it is copied
# out of clang's resource directory alone, whose other headers (stddef.h and
# the like) are clang's own.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB quelbin_fuzz_provider_dirs /usr/lib/llvm-*/lib/clang/*/include/fuzzer)
  find_file(QUELBIN_FUZZED_DATA_PROVIDER FuzzedDataProvider.h
            PATHS ${quelbin_fuzz_provider_dirs} NO_DEFAULT_PATH)
  if(QUELBIN_FUZZED_DATA_PROVIDER)
    set(QUELBIN_FUZZED_DATA_PROVIDER_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz_include)
    configure_file(${QUELBIN_FUZZED_DATA_PROVIDER}
                   ${QUELBIN_FUZZED_DATA_PROVIDER_DIR}/fuzzer/FuzzedDataProvider.h COPYONLY)
  endif()
endif()

# quelbin_add_fuzz_seeds(name LIBS ...): the test name_seeds.
function(quelbin_add_fuzz_seeds name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(source ${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp)
  file(READ ${source} text)
  if(text MATCHES "FuzzedDataProvider" AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
     AND NOT QUELBIN_FUZZED_DATA_PROVIDER_DIR)
    message(WARNING "fuzz/${name}.cpp needs clang's FuzzedDataProvider.h (package clang): "
                    "its seeds are not replayed")
    return()
  endif()
  add_executable(${name}_seeds ${source} ${PROJECT_SOURCE_DIR}/fuzz/seed_replay.cpp)
  target_link_libraries(${name}_seeds PRIVATE ${ARG_LIBS})
  if(QUELBIN_FUZZED_DATA_PROVIDER_DIR)
    target_include_directories(${name}_seeds SYSTEM PRIVATE ${QUELBIN_FUZZED_DATA_PROVIDER_DIR})
  endif()
  quelbin_target_flags(${name}_seeds)
  target_compile_features(${name}_seeds PRIVATE cxx_std_20)
  add_test(NAME ${name}_seeds COMMAND ${name}_seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz-seeds TIMEOUT 600)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
quelbin_fuzz_targets(quelbin_add_fuzz_seeds)
