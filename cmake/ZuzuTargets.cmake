# Target-scoped build settings shared by every Zuzu target.

option(ZUZU_TSAN "Build with ThreadSanitizer (no GUI: Qt is not instrumented)" OFF)
if(ZUZU_TSAN AND (ZUZU_SANITIZE OR ZUZU_FUZZ))
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()
if(ZUZU_TSAN AND ZUZU_BUILD_GUI)
  message(FATAL_ERROR "ZUZU_TSAN needs ZUZU_BUILD_GUI=OFF: Qt is not instrumented")
endif()

function(zuzu_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wnull-dereference -Wconversion -Wsign-conversion)
  # Checks only GCC has; the fuzz preset builds with clang.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wduplicated-cond -Wlogical-op)
  endif()
  if(ZUZU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZUZU_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ZUZU_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(ZUZU_FUZZ)
    # Coverage for libFuzzer without its main(); the fuzz targets link the
    # fuzzer runtime themselves (fuzz/CMakeLists.txt).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A layer sees its own headers and those of the layers it links, nothing
# else: its folder under src/ is linked into an include root of its own in
# the build tree, and that root travels with the target's links. A header
# included the wrong way up is then not found, and the build fails.
#   zuzu_layer_headers(TARGET FOLDER...)   folders relative to src/
function(zuzu_layer_headers target)
  set(root "${CMAKE_BINARY_DIR}/layers/${target}")
  foreach(folder ${ARGN})
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
