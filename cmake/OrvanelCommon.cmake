# Warnings, sanitizers and helpers shared by every target.

add_library(orvanel_options INTERFACE)
add_library(Orvanel::options ALIAS orvanel_options)
target_compile_options(orvanel_options INTERFACE -Wall -Wextra)
if(ORVANEL_SANITIZER STREQUAL "address")
  target_compile_options(orvanel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvanel_options INTERFACE -fsanitize=address,undefined)
elseif(ORVANEL_SANITIZER STREQUAL "thread")
  target_compile_options(orvanel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orvanel_options INTERFACE -fsanitize=thread)
endif()

# Shared libraries must resolve every symbol at link time; a missing one fails the build, not the load.
# Sanitizer runtimes are resolved by the executable, so the check is only made without them.
function(orvanel_no_undefined target)
  if(ORVANEL_SANITIZER STREQUAL "")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A GoogleTest executable registered with CTest. Tests point every known folder at a temporary one.
function(orvanel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Orvanel::options)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
