# cmake -DKIT_DIR=<src/widgets> -DSTAMP=<file> -P CheckKitIncludes.cmake
#
# The widget kit builds on core and Qt only. Fails, naming the lines, when a
# file of the kit includes a header of the application ("app/..."); on success
# touches STAMP.
file(GLOB_RECURSE kit_files "${KIT_DIR}/*.h" "${KIT_DIR}/*.cpp")
set(offending "")
foreach(file ${kit_files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(src/)?app/")
  foreach(line ${lines})
    file(RELATIVE_PATH name "${KIT_DIR}/.." "${file}")
    string(APPEND offending "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(offending)
  message(FATAL_ERROR "The widget kit (src/widgets) must not include application headers:${offending}")
endif()
file(TOUCH "${STAMP}")
