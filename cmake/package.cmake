# The Debian package `kelvo`, made by CPack from this tree's install rules
# (`cpack -G DEB` in the build folder; scripts/package does it from a clean
# build with Debian's build flags and checks the result with lintian).
# Each installed program comes in through kelvo_install_program(), beside
# its target, with its manual page.

include(GNUInstallDirs)

if(WIN32)
  # The Windows build installs its programs alone: manual pages and the
  # package are Debian's.
  function(kelvo_install_program target page)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endfunction()
  return()
endif()

find_program(KELVO_GZIP gzip REQUIRED)

set(KELVO_PACKAGE_MAINTAINER "Kelvo developers <maintainers@kelvo.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# Installed files get the usual modes whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian keeps manual pages and changelogs compressed, without a time stamp
# in the header so that two builds give the same bytes.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/package)
function(kelvo_gzip_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${KELVO_GZIP} ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# kelvo_install_program(<target> <manual page>): the program in bin, its
# manual page in section 1, the program among those whose shared libraries
# make the package's Depends, and a test that keeps the page in step with
# the program's --help.
function(kelvo_install_program target page)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package's) also drops the compilers' notes, as
  # Debian's own packaging does.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  set(packed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  kelvo_gzip_file(${source} ${packed})
  add_custom_target(${target}-manual ALL DEPENDS ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY KELVO_PACKAGE_PROGRAMS "$<TARGET_FILE:${target}>")
  if(KELVO_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME manual_page_${target}
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/package/manual_page_test.py
                     --program $<TARGET_FILE:${target}> --page ${source} --version ${PROJECT_VERSION})
    set_tests_properties(manual_page_${target} PROPERTIES SKIP_RETURN_CODE 77 LABELS package)
  endif()
endfunction()

# The list dpkg-shlibdeps reads when cpack runs, written once every program
# is known.
function(kelvo_write_program_list)
  get_property(programs GLOBAL PROPERTY KELVO_PACKAGE_PROGRAMS)
  list(JOIN programs "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package/programs.txt CONTENT "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kelvo_write_program_list)

# /usr/share/doc/kelvo/copyright: LICENSE in Debian's machine-readable
# form, made from it so there is one copy of the text. Its first line names
# the licence; the table gives Debian's short name for it.
set(kelvo_license_names "MIT License=Expat")
set(kelvo_license ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kelvo_license})
file(STRINGS ${kelvo_license} kelvo_license_lines)
list(POP_FRONT kelvo_license_lines kelvo_license_title)
set(kelvo_license_name "")
foreach(entry IN LISTS kelvo_license_names)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 title)
  if(kelvo_license_title STREQUAL title)
    list(GET entry 1 kelvo_license_name)
  endif()
endforeach()
if(NOT kelvo_license_name)
  message(FATAL_ERROR "LICENSE starts with \"${kelvo_license_title}\", which cmake/package.cmake "
                      "has no Debian short name for (kelvo_license_names)")
endif()
file(READ ${kelvo_license} kelvo_license_text)
if(NOT kelvo_license_text MATCHES "\nCopyright \\([Cc]\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (C) ...\" line")
endif()
set(kelvo_license_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" kelvo_license_body)
# LICENSE names no year: the copyright is dated by the release, the year of
# the changelog's top entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/res/package/changelog kelvo_release_line REGEX "^ -- " LIMIT_COUNT 1)
if(NOT kelvo_release_line MATCHES " ([0-9][0-9][0-9][0-9]) [0-9][0-9]:")
  message(FATAL_ERROR "res/package/changelog: no date in the top entry's trailer line")
endif()
set(kelvo_license_holders "${CMAKE_MATCH_1} ${kelvo_license_holders}")
# In the copyright file each line of the text starts with a space and an
# empty line is a lone dot.
string(REPLACE "\n" "\n " kelvo_license_body " ${kelvo_license_body}")
string(REGEX REPLACE "\n \n" "\n .\n" kelvo_license_body "${kelvo_license_body}")
string(REGEX REPLACE "\n \n" "\n .\n" kelvo_license_body "${kelvo_license_body}")
file(WRITE ${CMAKE_BINARY_DIR}/package/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kelvo
Upstream-Contact: ${KELVO_PACKAGE_MAINTAINER}

Files: *
Copyright: ${kelvo_license_holders}
License: ${kelvo_license_name}

License: ${kelvo_license_name}
${kelvo_license_body}
")

# The package's changelog, whose top entry must carry the project's version.
set(kelvo_changelog ${CMAKE_CURRENT_SOURCE_DIR}/res/package/changelog)
file(STRINGS ${kelvo_changelog} kelvo_changelog_top LIMIT_COUNT 1)
if(NOT kelvo_changelog_top MATCHES "^kelvo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "res/package/changelog starts with \"${kelvo_changelog_top}\"; "
                      "its top entry must be for version ${PROJECT_VERSION}")
endif()
kelvo_gzip_file(${kelvo_changelog} ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_target(kelvo-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# kelvo_package_depends_on(<target>): a program built only so that
# dpkg-shlibdeps sees the libraries it links, never installed (the sound
# libraries, which kelvo opens at run time).
function(kelvo_package_depends_on target)
  set_property(GLOBAL APPEND PROPERTY KELVO_PACKAGE_PROGRAMS "$<TARGET_FILE:${target}>")
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "Kelvo developers")
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "battery level and time left in the notification area")
set(CPACK_PACKAGE_DESCRIPTION
"Kelvo watches a notebook computer's battery from the notification area,
as two small icons: one pictures the charge and the whole hours left, the
other the minutes left, with a tip giving both. Once a second it reads the
power status, estimates the time left down to a reserve level on battery
(or to full on AC power), warns at 30, 15 and 5 minutes with sounds and
alert windows, plays a sound when the power source changes, and can log
every change point to a CSV file. Its texts are Japanese.
.
With it come kelvo-record, which records the power status as a trace;
kelvo-replay, which runs the same monitor on a trace; kelvo-tune, which
finds the settings that would have estimated a trace best; and
kelvo-chart, which draws a log, a trace or a replay as PNG or SVG.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Fonts with Japanese glyphs, and a sound server to play to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic | fonts-takao-gothic, pipewire-pulse | pulseaudio")
# The autostart entry lives in /etc: a conffile, kept when the user edits it
# and removed on purge.
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/kelvo.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends comes from dpkg-shlibdeps over every packaged program and the
# sound-library probe together, run when cpack runs (package_depends.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_KELVO_PROGRAM_LIST ${CMAKE_BINARY_DIR}/package/programs.txt)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_depends.cmake)
include(CPack)

