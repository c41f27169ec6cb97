# quelbin-cli: its rules in-process through runCli and through the real
# binary, whose path CMake passes in.
quelbin_add_test(cli_test LIBS quelbin_cli)
target_compile_definitions(cli_test PRIVATE QUELBIN_CLI_PATH="$<TARGET_FILE:quelbin-cli>")
add_dependencies(cli_test quelbin-cli)

# The richer answers from the address book, and their CSV reader and writer.
find_package(nlohmann_json REQUIRED)
quelbin_add_test(cli_book_test LIBS quelbin_cli nlohmann_json::nlohmann_json)
quelbin_add_test(csv_test LIBS quelbin_cli)
quelbin_add_test(output_writer_test LIBS quelbin_cli)
find_package(LibArchive REQUIRED)
target_link_libraries(cli_test PRIVATE LibArchive::LibArchive)
quelbin_add_test(cli_csv_input_test LIBS quelbin_cli nlohmann_json::nlohmann_json)
quelbin_add_test(cli_address_test LIBS quelbin_cli nlohmann_json::nlohmann_json)
# -o FILE, and workbooks in and out, also through the real binary.
quelbin_add_test(cli_output_test LIBS quelbin_cli)
target_compile_definitions(cli_output_test PRIVATE QUELBIN_CLI_PATH="$<TARGET_FILE:quelbin-cli>")
add_dependencies(cli_output_test quelbin-cli)
# Workbooks made part by part and by openpyxl, read and written through the
# real binary, with Debian's python3 (its python3-openpyxl).
find_program(QUELBIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME xlsx_test
         COMMAND ${QUELBIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/xlsx_test.py
                 $<TARGET_FILE:quelbin-cli> ${CMAKE_CURRENT_SOURCE_DIR}/data/book/utf_ken_all.csv)
set_tests_properties(xlsx_test PROPERTIES TIMEOUT 600)

# libarchive opened on first use, and only by runs that read an archive.
quelbin_add_test(archive_file_test LIBS LibArchive::LibArchive)
target_compile_definitions(archive_file_test PRIVATE QUELBIN_CLI_PATH="$<TARGET_FILE:quelbin-cli>")
add_dependencies(archive_file_test quelbin-cli)

# The README's "Big batches" as it stands, and runs at once on one data
# directory (GNU parallel; skipped without it).
add_test(NAME parallel_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/parallel_test.sh $<TARGET_FILE:quelbin-cli>
                 ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/data/sample/ken_all.csv)
set_tests_properties(parallel_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
