# Target-scoped build settings shared by every Zuzu target.
function(zuzu_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZUZU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZUZU_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ZUZU_FUZZ)
    # Coverage for libFuzzer without its main(); the fuzz targets link the
    # fuzzer runtime themselves (fuzz/CMakeLists.txt).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
