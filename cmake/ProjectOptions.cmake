# One INTERFACE target carries warnings, sanitizer flags and Qt defines; every target links it.
add_library(qorv_options INTERFACE)
target_compile_options(qorv_options INTERFACE -Wall -Wextra)
if(QORV_WERROR)
  target_compile_options(qorv_options INTERFACE -Werror)
endif()
target_compile_definitions(qorv_options INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY
  QT_FORCE_ASSERTS _GLIBCXX_ASSERTIONS ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(QORV_SANITIZE STREQUAL "address")
  # A report of undefined behaviour ends the test program, so the test fails instead of printing it.
  target_compile_options(qorv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qorv_options INTERFACE -fsanitize=address,undefined)
elseif(QORV_SANITIZE STREQUAL "thread")
  # g++ warns that Asio's atomic_thread_fence is not modelled by TSan; the fences there back up locks.
  target_compile_options(qorv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(qorv_options INTERFACE -fsanitize=thread)
endif()
if(QORV_FUZZ)
  # Undefined behaviour stops the target as a crash does: libFuzzer keeps the input and the run fails.
  target_compile_options(qorv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(qorv_options INTERFACE -fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
