# The Windows programs the end-to-end suite runs under wine beside
# vortella.exe (tests/e2e/wrapped_program.h):
#   file_holder.exe        holds a file open as a board or another node does
#   vortella_shimmed.exe   the program with its system calls traced, failed on
#                          demand and given what wine lacks
#                          (system_call_shim_win32.cpp)
# and the one .ci/windows.sh runs on its own:
#   host_contract.exe      the host contract's table against the Windows host
#                          (host_contract.h)
add_executable(file_holder ${CMAKE_CURRENT_LIST_DIR}/file_holder_win32.cpp)
target_link_options(file_holder PRIVATE -static)

# The calls the shim stands in for (VORTELLA_SHIM_CALLS in the shim): the
# program's references to their import slots go to the shim's.
set(VORTELLA_SHIMMED_CALLS
    CreateFileW ReadFile WriteFile FlushFileBuffers CloseHandle SetFileInformationByHandle MoveFileExW
    DeleteFileW GetFileAttributesW FindFirstFileW GetSecurityInfo SetSecurityInfo GetNamedSecurityInfoW
    GetFileSecurityW AccessCheck
    GetConsoleMode SetConsoleMode GetConsoleWindow GetStartupInfoW SetConsoleCtrlHandler FlushConsoleInputBuffer
    ReadConsoleInputW
    SetErrorMode LockFileEx GetFileInformationByHandle GetFileInformationByHandleEx)
set(VORTELLA_SHIM_IMPORTS)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(TRANSFORM VORTELLA_SHIMMED_CALLS PREPEND "-Wl,--wrap=__imp_" OUTPUT_VARIABLE VORTELLA_SHIM_WRAPS)
else()
  # 32-bit Windows names an import slot after the call's decorated name,
  # __imp__CreateFileW@28; each decoration is read from the import libraries
  # and handed to the shim (VORTELLA_SHIM_IMPORT_<call>, "@28"). The linker
  # takes --wrap's name without the target's leading underscore.
  set(VORTELLA_IMPORT_SYMBOLS "")
  foreach(library kernel32 user32 advapi32)
    find_library(VORTELLA_IMPORT_LIBRARY_${library} ${library} REQUIRED)
    execute_process(COMMAND ${CMAKE_NM} -g ${VORTELLA_IMPORT_LIBRARY_${library}}
                    OUTPUT_VARIABLE symbols ERROR_QUIET)
    string(APPEND VORTELLA_IMPORT_SYMBOLS "${symbols}")
  endforeach()
  set(VORTELLA_SHIM_WRAPS)
  foreach(call ${VORTELLA_SHIMMED_CALLS})
    string(REGEX MATCH "__imp__${call}@[0-9]+" import "${VORTELLA_IMPORT_SYMBOLS}")
    if(NOT import)
      message(FATAL_ERROR "No import slot for ${call} in the import libraries")
    endif()
    string(REPLACE "__imp__${call}" "" decoration "${import}")
    string(SUBSTRING "${import}" 1 -1 import)
    list(APPEND VORTELLA_SHIM_WRAPS "-Wl,--wrap=${import}")
    list(APPEND VORTELLA_SHIM_IMPORTS "VORTELLA_SHIM_IMPORT_${call}=\"${decoration}\"")
  endforeach()
endif()
add_executable(vortella_shimmed ${PROJECT_SOURCE_DIR}/src/run/main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/system_call_shim_win32.cpp)
target_compile_definitions(vortella_shimmed PRIVATE ${VORTELLA_SHIM_IMPORTS})
target_link_libraries(vortella_shimmed PRIVATE vortella_core)
target_link_options(vortella_shimmed PRIVATE -static -municode ${VORTELLA_SHIM_WRAPS})

add_executable(host_contract ${CMAKE_CURRENT_LIST_DIR}/host_contract_win32.cpp ${CMAKE_CURRENT_LIST_DIR}/host_contract.cpp)
target_include_directories(host_contract PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(host_contract PRIVATE vortella_core)
target_link_options(host_contract PRIVATE -static)
