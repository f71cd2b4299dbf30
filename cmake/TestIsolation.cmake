# Tests leave the user's files alone. Every test of a ctest run gets a home of its own: HOME,
# XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME point into a folder of the build tree that is made afresh at
# the start of each run (ctest reads the script below before any test). The user's own folders are
# watched: a check stamps them before the first test and fails after the last one if any file in
# them is newer than the stamp.

set(LANTERRA_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(LANTERRA_USER_FILES_STAMP ${CMAKE_BINARY_DIR}/user-files.stamp)

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/TestIsolation-ctest.cmake CONTENT [=[
# Read by ctest before it runs any test: the user's folders are noted for the check, then every test
# started from here on gets the run's own.
if(NOT DEFINED ENV{LANTERRA_USER_HOME})
    set(ENV{LANTERRA_USER_HOME} "$ENV{HOME}")
    if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(ENV{LANTERRA_USER_CONFIG} "$ENV{XDG_CONFIG_HOME}")
    else()
        set(ENV{LANTERRA_USER_CONFIG} "$ENV{HOME}/.config")
    endif()
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(ENV{LANTERRA_USER_CACHE} "$ENV{XDG_CACHE_HOME}")
    else()
        set(ENV{LANTERRA_USER_CACHE} "$ENV{HOME}/.cache")
    endif()
endif()
file(REMOVE_RECURSE "@LANTERRA_TEST_HOME@")
file(MAKE_DIRECTORY "@LANTERRA_TEST_HOME@/home" "@LANTERRA_TEST_HOME@/config" "@LANTERRA_TEST_HOME@/cache"
     "@LANTERRA_TEST_HOME@/data")
set(ENV{HOME} "@LANTERRA_TEST_HOME@/home")
set(ENV{XDG_CONFIG_HOME} "@LANTERRA_TEST_HOME@/config")
set(ENV{XDG_CACHE_HOME} "@LANTERRA_TEST_HOME@/cache")
set(ENV{XDG_DATA_HOME} "@LANTERRA_TEST_HOME@/data")
]=] @ONLY)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_BINARY_DIR}/TestIsolation-ctest.cmake)

set(user_files ${CMAKE_SOURCE_DIR}/testsupport/user_files.sh)
add_test(NAME user_files_stamp COMMAND bash ${user_files} stamp ${LANTERRA_USER_FILES_STAMP})
add_test(NAME user_files_untouched COMMAND bash ${user_files} check ${LANTERRA_USER_FILES_STAMP} ${CMAKE_BINARY_DIR})
set_tests_properties(user_files_stamp PROPERTIES FIXTURES_SETUP user_files)
set_tests_properties(user_files_untouched PROPERTIES FIXTURES_CLEANUP user_files)

# Every test of the calling folder's CMakeLists is watched: the check runs after it. Called at the end
# of each tests folder; the tests GoogleTest discovers get the fixture from gtest_discover_tests.
function(lanterra_watch_user_files)
    get_directory_property(tests TESTS)
    foreach(test IN LISTS tests)
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED user_files)
    endforeach()
endfunction()
