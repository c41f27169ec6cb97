# Every fuzz target and what it links, for both builds of them: the libFuzzer
# executables (fuzz/CMakeLists.txt) and the replay of their seeds under ctest
# (fuzz/seed_tests.cmake). `add` is the function that makes one:
# add(name LIBS ...), the target's source being fuzz/name.cpp.
macro(quelbin_fuzz_targets add)
  cmake_language(CALL ${add} zipdat_fuzz LIBS quelbin_data)
  cmake_language(CALL ${add} kenall_import_fuzz LIBS quelbin_data)
  cmake_language(CALL ${add} cp932_fuzz LIBS quelbin_platform)
  cmake_language(CALL ${add} line_converter_fuzz LIBS quelbin_convert)
  cmake_language(CALL ${add} stream_batch_fuzz LIBS quelbin_cli)
  cmake_language(CALL ${add} book_sources_fuzz LIBS quelbin_data)
  cmake_language(CALL ${add} csv_reader_fuzz LIBS quelbin_cli)
  find_package(SQLite3 REQUIRED)
  cmake_language(CALL ${add} book_store_fuzz LIBS quelbin_data SQLite::SQLite3)
  find_package(nlohmann_json REQUIRED)
  cmake_language(CALL ${add} address_fuzz LIBS quelbin_convert nlohmann_json::nlohmann_json)
  cmake_language(CALL ${add} xlsx_fuzz LIBS quelbin_platform)
endmacro()
