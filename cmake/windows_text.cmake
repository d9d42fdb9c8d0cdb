# Makes a UTF-8 text with LF line ends into one that Notepad on any Windows
# opens as it is meant: a UTF-8 byte-order mark and CR LF line ends.
#   cmake -DINPUT=... -DOUTPUT=... -P windows_text.cmake
file(READ ${INPUT} content)
string(REPLACE "\r\n" "\n" content "${content}")
string(REPLACE "\n" "\r\n" content "${content}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${OUTPUT} "${byte_order_mark}${content}")
