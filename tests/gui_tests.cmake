# Window tests: Form1 in-process on the offscreen platform, and the real
# postal list converted through the window. Both need a QApplication before
# the first test, so they bring their own main instead of gtest_main. Below
# them, the real binary on a virtual X display, and the desktop files.

find_package(Qt6 REQUIRED COMPONENTS Test)

# quelbin_add_window_test(name [LABELS ...]): one window test binary from name.cpp.
function(quelbin_add_window_test name)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  add_executable(${name} ${name}.cpp qt_test_main.cpp)
  target_link_libraries(${name} PRIVATE quelbin_window Qt6::Test quelbin_test_support
                                        GTest::gtest)
  quelbin_target_flags(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 600
                                  LABELS "${ARG_LABELS}")
endfunction()

quelbin_add_window_test(form1_test)
find_package(LibArchive REQUIRED)
target_link_libraries(form1_test PRIVATE LibArchive::LibArchive)  # zip_writer.h
quelbin_add_window_test(real_data_test LABELS real-data)
# The address-book window; its tests compare its rows with the command line's.
quelbin_add_window_test(book_window_test)
target_link_libraries(book_window_test PRIVATE quelbin_cli LibArchive::LibArchive)  # zip_writer.h

# The window's data directory; its test catches the URL that the box opens,
# which takes a slot.
quelbin_add_window_test(data_dir_test)
set_target_properties(data_dir_test PROPERTIES AUTOMOC ON)

# The real binary on a real X display (Xvfb, the xcb platform): what a user
# sees, pastes and copies. The server must not reset when the first window
# closes, or the second start may find no display; one server at a time, as
# xvfb-run -a can race another for a display number.
add_test(NAME real_display_test
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -noreset"
                 python3 ${CMAKE_CURRENT_SOURCE_DIR}/real_display_test.py
                 --quelbin $<TARGET_FILE:quelbin> --cli $<TARGET_FILE:quelbin-cli>
                 --sample ${PROJECT_SOURCE_DIR}/data/sample/ken_all.csv)
# Under AddressSanitizer, strict string checks would stop libxkbcommon-x11
# (not our code) at start-up: it hands strndup a name that is not
# NUL-terminated, which strndup allows. The other checks stay on.
set_tests_properties(real_display_test PROPERTIES LABELS display TIMEOUT 300
                                                  RESOURCE_LOCK x-display
                                                  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=0")

# The address-book window on the same display: 100,000 pasted codes and
# 1,000 addresses copied out, and the codes saved as a workbook, against
# quelbin-cli's rows. The system's python3 reads the workbook (openpyxl).
add_test(NAME book_display_test
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -noreset"
                 ${QUELBIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/book_display_test.py
                 --quelbin $<TARGET_FILE:quelbin> --cli $<TARGET_FILE:quelbin-cli>
                 --sample ${PROJECT_SOURCE_DIR}/data/sample/ken_all.csv)
set_tests_properties(book_display_test PROPERTIES LABELS display TIMEOUT 600
                                                  RESOURCE_LOCK x-display
                                                  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=0")

# The menu entry and the software centre listing, as the desktop reads them.
add_test(NAME desktop_entry_test
         COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/packaging/quelbin.desktop
                 ${PROJECT_SOURCE_DIR}/packaging/quelbin-book.desktop)
set_tests_properties(desktop_entry_test PROPERTIES FAIL_REGULAR_EXPRESSION "error:;warning:;hint:")
add_test(NAME metainfo_test
         COMMAND appstreamcli validate --no-net --explain
                 ${PROJECT_SOURCE_DIR}/packaging/io.github.quelbin.Quelbin.metainfo.xml)
