# quelbin-cli: its rules in-process through runCli and through the real
# binary, whose path CMake passes in.
quelbin_add_test(cli_test LIBS quelbin_cli)
target_compile_definitions(cli_test PRIVATE QUELBIN_CLI_PATH="$<TARGET_FILE:quelbin-cli>")
add_dependencies(cli_test quelbin-cli)
