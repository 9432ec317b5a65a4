# kelvo-chart: its readers, its scales, and the pictures it writes, checked
# by an SVG parser and ImageMagick rather than by bytes.
add_executable(kelvo_chart_tests ${CMAKE_CURRENT_LIST_DIR}/chart_input_test.cpp)
target_link_libraries(kelvo_chart_tests PRIVATE kelvo_chart_lib GTest::gtest_main)
gtest_discover_tests(kelvo_chart_tests DISCOVERY_TIMEOUT 30)

if(KELVO_SANITIZE)
  set(kelvo_chart_sanitized 1)
else()
  set(kelvo_chart_sanitized 0)
endif()
add_test(NAME chart_cli COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/chart_cli_test.py $<TARGET_FILE:kelvo-chart>
         $<TARGET_FILE:kelvo-replay> ${kelvo_chart_sanitized})
# fontconfig's caches live as long as the process; freeing them by hand
# (cairo_debug_reset_static_data, FcFini) asserts when pango still holds a
# font, so the leak checker is told about them instead.
set_tests_properties(chart_cli PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
