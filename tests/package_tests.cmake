# The Debian package: built with CPack from this build directory, unpacked
# with dpkg -x, run from there. It packs whatever the build has installed, so
# it runs against a finished build only (as ctest does).
add_test(NAME package_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR}/data/sample/ken_all.csv ${PROJECT_VERSION}
                 $<IF:$<BOOL:${QUELBIN_BUILD_GUI}>,ON,OFF>)
set_tests_properties(package_test PROPERTIES LABELS package TIMEOUT 300)
