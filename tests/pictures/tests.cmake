# Tests of the tray pictures: the committed files against their rules and
# against the generator, and the embedded copies against the files.
find_package(ZLIB REQUIRED)  # an independent inflate for the contact sheet
include(GoogleTest)

set(dir ${CMAKE_CURRENT_LIST_DIR})
add_executable(kelvo_pictures_tests
  ${dir}/ico_reader.cpp
  ${dir}/ico_format_test.cpp
  ${dir}/picture_rules_test.cpp
  ${dir}/drift_test.cpp
  ${dir}/contact_sheet_test.cpp
  ${dir}/encoders_test.cpp
  ${dir}/picture_data_test.cpp
)
target_link_libraries(kelvo_pictures_tests PRIVATE
  kelvo_pictures_make kelvo_pictures_data GTest::gtest_main ZLIB::ZLIB)
target_compile_definitions(kelvo_pictures_tests PRIVATE KELVO_RES_DIR="${KELVO_PICTURES_DIR}")
gtest_discover_tests(kelvo_pictures_tests)

# The generator refuses to guess where to write.
add_test(NAME kelvo_make_pictures_needs_a_folder COMMAND kelvo-make-pictures)
set_tests_properties(kelvo_make_pictures_needs_a_folder PROPERTIES WILL_FAIL TRUE)
