# The character's voice: espeak-ng on a worker thread and the ALSA output.
# It needs no Qt, so every build has it, including the ThreadSanitizer one
# that checks its thread.
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
find_package(ALSA REQUIRED)

add_library(zuzu_voice STATIC
  "${CMAKE_CURRENT_LIST_DIR}/AlsaSink.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Voice.cpp"
)
zuzu_target_defaults(zuzu_voice)
zuzu_layer_headers(zuzu_voice character)
set_target_properties(zuzu_voice PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(zuzu_voice PUBLIC zuzu_text PRIVATE PkgConfig::ESPEAK ALSA::ALSA)
