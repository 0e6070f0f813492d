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

# tw_add_core_test(<source>): one GoogleTest executable per test file.
function(tw_add_core_test src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tomewright_core tw_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM tw_test_support)
  tw_enable_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS core TIMEOUT 300)
  if(TW_SANITIZER_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TW_SANITIZER_ENV}")
  endif()
endfunction()

# tw_add_gui_test(<source>): one QtTest executable per test file, run offscreen.
function(tw_add_gui_test src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE tomewright_gui tw_test_support Qt6::Test)
  tw_enable_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${TW_SANITIZER_ENV}")
endfunction()
