# Makes a batch file for cmd.exe from its UTF-8 source with LF line ends: GBK
# (code page 936, as cmd.exe reads a batch file in the console of a Chinese
# Windows) with CR LF line ends (cmd.exe mistakes a label or a goto in a file
# with bare LF line ends). The encoding is iconv's, the building machine's
# (Debian: libc-bin, in every system).
#   cmake -DICONV=... -DINPUT=... -DOUTPUT=... -P windows_batch.cmake
#
# cmd.exe reads each line in the console's code page as it comes to it, and
# the batch files switch it to 936 with `chcp 936` first: every line before
# that one must be ASCII, which reads the same in any code page.
file(READ ${INPUT} content)
string(REPLACE "\r\n" "\n" content "${content}")
string(FIND "${content}" "\nchcp 936 " switch)
if(switch EQUAL -1)
  message(FATAL_ERROR "${INPUT}: no line `chcp 936 ...`, which must come before the first character that is not ASCII")
endif()
string(SUBSTRING "${content}" 0 ${switch} head)
if(NOT head MATCHES "^[\t\n -~]*$")
  message(FATAL_ERROR "${INPUT}: a character that is not ASCII before `chcp 936`, which cmd.exe would read in another code page")
endif()
string(REPLACE "\n" "\r\n" content "${content}")
file(WRITE ${OUTPUT}.utf8 "${content}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK INPUT_FILE ${OUTPUT}.utf8 OUTPUT_FILE ${OUTPUT}.gbk
                RESULT_VARIABLE status ERROR_VARIABLE error)
file(REMOVE ${OUTPUT}.utf8)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.gbk)
  message(FATAL_ERROR "${INPUT}: iconv could not write it in GBK (${status}): ${error}")
endif()
file(RENAME ${OUTPUT}.gbk ${OUTPUT})
