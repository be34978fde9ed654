# Writes a text file for Windows: the source with CR LF line ends, or with
# -Dgroff=<path> the manual page it is, rendered as plain ASCII text (no
# overstrikes for bold and underline, no hyphenation, so that every word can
# be searched for).
#
#   cmake -Dsource=<file> -Dtarget=<file> [-Dgroff=<path>] -P windows-text.cmake
if(groff)
  execute_process(COMMAND ${groff} -man -Tascii -P-cbou -rHY=0 ${source}
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed OR errors)
    message(FATAL_ERROR "groff could not render ${source}: ${failed} ${errors}")
  endif()
else()
  file(READ ${source} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${target} "${text}")
