# Warnings: every target of the project gets the same flags through
# tw_enable_warnings. TW_WARNINGS_AS_ERRORS turns them into errors; the CI
# build without the GUI sets it, the everyday build does not.
option(TW_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(TW_WARNING_FLAGS -Wall -Wextra -Wpedantic)

# tw_enable_warnings(<target>...)
function(tw_enable_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${TW_WARNING_FLAGS})
    if(TW_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
endfunction()

# tw_test_code(<target>...): test programs are compiled at -O1 in optimised
# builds. What they exercise, the libraries, keeps the build's own flags; the
# test code itself is mostly large functions of assertions, which take twice
# as long to compile at -O2 and run no faster for it.
function(tw_test_code)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  endforeach()
endfunction()

# tw_not_a_core_test(<target>...): the targets besides the core tests that
# the build with the window makes (window tests, benchmarks, tools). Target
# tw_all_but_core_tests builds them and the two programs: scripts/test.sh
# builds that, and runs the core tests in the sanitizer build only.
function(tw_not_a_core_test)
  set_property(GLOBAL APPEND PROPERTY TW_NOT_CORE_TESTS ${ARGN})
endfunction()

# tw_add_core_test(<source>): one GoogleTest executable per test file.
function(tw_add_core_test src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tomewright_core tw_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM tw_test_support)
  tw_enable_warnings(${name})
  tw_test_code(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS core TIMEOUT 300)
  if(TW_SANITIZER_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TW_SANITIZER_ENV}")
  endif()
endfunction()

# tw_add_gui_test(<source> [<library>]): one QtTest executable per test file,
# run offscreen, linking the application library or the one given.
function(tw_add_gui_test src)
  get_filename_component(name ${src} NAME_WE)
  set(library tomewright_gui)
  if(ARGC GREATER 1)
    set(library ${ARGV1})
  endif()
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${library} tw_test_support Qt6::Test)
  tw_enable_warnings(${name})
  tw_test_code(${name})
  tw_not_a_core_test(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${TW_SANITIZER_ENV}")
endfunction()
