# quelbin-cli: its rules in-process through runCli and through the real
# binary, whose path CMake passes in.
quelbin_add_test(cli_test LIBS quelbin_cli)
target_compile_definitions(cli_test PRIVATE QUELBIN_CLI_PATH="$<TARGET_FILE:quelbin-cli>")
add_dependencies(cli_test quelbin-cli)

# The richer answers from the address book, and their CSV reader and writer.
find_package(nlohmann_json REQUIRED)
quelbin_add_test(cli_book_test LIBS quelbin_cli nlohmann_json::nlohmann_json)
quelbin_add_test(csv_test LIBS quelbin_cli)
find_package(LibArchive REQUIRED)
target_link_libraries(cli_test PRIVATE LibArchive::LibArchive)
quelbin_add_test(cli_csv_input_test LIBS quelbin_cli nlohmann_json::nlohmann_json)
