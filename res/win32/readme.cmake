# README.txt for the Windows package, from docs/windows-readme.txt, as
# Notepad on a Japanese Windows reads it: UTF-8 with a byte-order mark (a
# file without one is taken as CP932) and CR LF line ends.
# cmake -DSOURCE=... -DOUTPUT=... -P readme.cmake
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${OUTPUT}" "${bom}${text}")
