# Sanitizer and fuzzing builds.
#
# TW_SANITIZE=ON builds every target (core, GUI, CLI, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour is
# fatal so a test run fails on the first report instead of printing it and
# going on.
#
# TW_SANITIZE_THREAD=ON builds everything with ThreadSanitizer instead, for
# the code that runs on several threads at once (the AI batch's workers, the
# parallel crawl); a data race fails the test that ran into it.
#
# TW_FUZZ=ON (clang only) instruments everything for libFuzzer as well and
# builds the fuzz targets of tests/fuzz; scripts/fuzz.sh configures it.
option(TW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TW_SANITIZE_THREAD "Build with ThreadSanitizer (not with TW_SANITIZE)" OFF)
option(TW_FUZZ "Build the libFuzzer targets (clang only); implies the sanitizers" OFF)

set(TW_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)

if(TW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  set(TW_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TW_SANITIZE_THREAD AND TW_SANITIZE)
  message(FATAL_ERROR "TW_SANITIZE_THREAD cannot be combined with TW_SANITIZE or TW_FUZZ")
endif()

if(TW_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(TW_SANITIZER_ENV "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
elseif(TW_SANITIZE)
  add_compile_options(${TW_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # Tests run under ctest pick up the leak suppressions (see the file for why
  # each one is there) and stop on the first undefined-behaviour report.
  set(TW_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
else()
  set(TW_SANITIZER_ENV "")
endif()
