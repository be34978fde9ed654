# The Windows programs the end-to-end suite runs under wine beside
# vortella.exe (tests/e2e/wrapped_program.h):
#   file_holder.exe        holds a file open as a board or another node does
#   vortella_shimmed.exe   the program with its system calls traced, failed on
#                          demand and given what wine lacks
#                          (system_call_shim_win32.cpp)
add_executable(file_holder ${CMAKE_CURRENT_LIST_DIR}/file_holder_win32.cpp)
target_link_options(file_holder PRIVATE -static)

# The calls the shim stands in for (VORTELLA_SHIM_CALLS in the shim): the
# program's references to their import slots go to the shim's.
set(VORTELLA_SHIMMED_CALLS
    CreateFileW ReadFile WriteFile FlushFileBuffers CloseHandle SetFileInformationByHandle MoveFileExW
    DeleteFileW GetFileAttributesW FindFirstFileW GetSecurityInfo SetSecurityInfo GetNamedSecurityInfoW
    GetFileSecurityW AccessCheck
    GetConsoleMode SetConsoleMode GetConsoleWindow IsWindowVisible FlushConsoleInputBuffer ReadConsoleInputW
    SetErrorMode LockFileEx)
list(TRANSFORM VORTELLA_SHIMMED_CALLS PREPEND "-Wl,--wrap=__imp_" OUTPUT_VARIABLE VORTELLA_SHIM_WRAPS)
add_executable(vortella_shimmed ${PROJECT_SOURCE_DIR}/src/run/main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/system_call_shim_win32.cpp)
target_link_libraries(vortella_shimmed PRIVATE vortella_core)
target_link_options(vortella_shimmed PRIVATE -static -municode ${VORTELLA_SHIM_WRAPS})
