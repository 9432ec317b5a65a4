# Read by cpack before it makes the package: Depends from dpkg-shlibdeps over
# the programs the build listed (cmake/package.cmake), all in one run, so
# each library package appears once with the highest version any of them
# needs.
file(STRINGS "${CPACK_KELVO_PROGRAM_LIST}" kelvo_programs)
set(kelvo_work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
# dpkg-shlibdeps wants to be run from a source package's top folder.
file(MAKE_DIRECTORY "${kelvo_work}/debian")
file(WRITE "${kelvo_work}/debian/control" "Source: kelvo\n\nPackage: kelvo\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${kelvo_programs}
                WORKING_DIRECTORY "${kelvo_work}"
                OUTPUT_VARIABLE kelvo_shlibs RESULT_VARIABLE kelvo_status ERROR_VARIABLE kelvo_errors)
string(REGEX MATCH "shlibs:Depends=([^\n]+)" kelvo_found "${kelvo_shlibs}")
if(NOT kelvo_status EQUAL 0 OR NOT kelvo_found)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${kelvo_programs}:\n${kelvo_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
