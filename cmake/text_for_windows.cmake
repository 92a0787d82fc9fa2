# Copies a text file for the Windows zip: every line ended by CR LF, as
# Notepad and other Windows programs expect, and, for text beyond ASCII, a
# UTF-8 byte-order mark by which they know UTF-8.
# Usage: cmake -DINPUT=... -DOUTPUT=... -P text_for_windows.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
  string(ASCII 239 187 191 mark)
  string(PREPEND text "${mark}")
endif()
file(WRITE "${OUTPUT}" "${text}")
