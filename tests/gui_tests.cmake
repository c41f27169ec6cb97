# Window tests: Form1 in-process on the offscreen platform, and the real
# postal list converted through the window. Both need a QApplication before
# the first test, so they bring their own main instead of gtest_main.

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
quelbin_add_window_test(real_data_test LABELS real-data)
