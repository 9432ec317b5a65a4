# kelvo.exe itself under wine, on wine's own desktop with a fake battery
# (about 30 s). Skipped (77) without Xvfb, xdotool, ImageMagick or a mount
# namespace.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The interpreter by its path, not its imported target: ctest would run a
# target through the cross-compiling emulator (wine), which loses the exit
# status of a program that is not a Windows one.
add_test(NAME wine_end_to_end
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wine_end_to_end.py
                 --kelvo $<TARGET_FILE:kelvo> --help-file ${CMAKE_SOURCE_DIR}/res/help/KELVO.HLP
                 --res ${CMAKE_SOURCE_DIR}/res --wine-run ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set_tests_properties(wine_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# The Win32 platform's own parts on wine's real Windows API.
add_executable(kelvo_win32_tests ${CMAKE_CURRENT_LIST_DIR}/win32_test.cpp)
target_link_libraries(kelvo_win32_tests PRIVATE kelvo_win32 GTest::gtest_main)
target_compile_definitions(kelvo_win32_tests PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(kelvo_win32_tests DISCOVERY_TIMEOUT 60)

# kelvo.exe with the sound server stopped in the middle of a sound (about
# 16 s): the guard lets the tick go on. Skipped (77) without PulseAudio,
# Xvfb or a mount namespace.
add_test(NAME wine_stalled_sound
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wine_stalled_sound.py
                 --kelvo $<TARGET_FILE:kelvo> --wine-run ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set_tests_properties(wine_stalled_sound PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# kelvo-replay.exe as other programs see it, by the same script as on Linux:
# the documented example, refusals on standard error, the logs' bytes.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kelvo-replay-under-wine
     CONTENT "#!/bin/sh\nexec '${CMAKE_SOURCE_DIR}/scripts/wine-run' '$<TARGET_FILE:kelvo-replay>' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME replay_cli_under_wine
         COMMAND ${CMAKE_SOURCE_DIR}/tests/replay_cli_test.sh ${CMAKE_CURRENT_BINARY_DIR}/kelvo-replay-under-wine
                 ${CMAKE_SOURCE_DIR})

# The package's README.txt as Notepad reads it: the byte-order mark, CR LF
# alone, and the text of docs/windows-readme.txt.
add_test(NAME windows_readme
         COMMAND ${Python3_EXECUTABLE} -c "import sys; b = open(sys.argv[1], 'rb').read(); s = open(sys.argv[2], 'rb').read(); assert b.startswith(b'\\xef\\xbb\\xbf'), 'no byte-order mark'; t = b[3:]; assert t.count(b'\\n') == t.count(b'\\r\\n') == t.count(b'\\r') > 0, 'line ends'; assert t.replace(b'\\r\\n', b'\\n') == s, 'text'"
                 ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_SOURCE_DIR}/docs/windows-readme.txt)
