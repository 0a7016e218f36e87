# What `cmake --install` puts under the prefix, and the Debian package CPack makes of
# it. Included last, when every program's target exists.
include(GNUInstallDirs)

set(KAVU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KAVU_GENERATED_DIR})
find_program(KAVU_GZIP gzip)

# The manual pages, their format tables filled in from kavu-convert --formats --json.
set(KAVU_MAN_PAGES kavu-convert)
if(TARGET kavu)
  list(APPEND KAVU_MAN_PAGES kavu)
endif()
set(KAVU_MAN_OUTPUTS)
foreach(page ${KAVU_MAN_PAGES})
  set(out ${KAVU_GENERATED_DIR}/${page}.1)
  set(outputs ${out})
  if(KAVU_GZIP)
    list(APPEND outputs ${out}.gz)
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DCONVERT=$<TARGET_FILE:kavu-convert> -DIN=${PROJECT_SOURCE_DIR}/man/${page}.1.in
            -DOUT=${out} -DGZIP=${KAVU_GZIP} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/KavuManPage.cmake
    DEPENDS kavu-convert ${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_SOURCE_DIR}/cmake/KavuManPage.cmake
    COMMENT "Manual page ${page}(1)" VERBATIM)
  list(APPEND KAVU_MAN_OUTPUTS ${outputs})
  if(KAVU_GZIP)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(kavu_man_pages ALL DEPENDS ${KAVU_MAN_OUTPUTS})

install(TARGETS kavu-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KAVU_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/resources/bash-completion/kavu-convert DESTINATION ${KAVU_COMPLETIONS_DIR})

if(TARGET kavu)
  # The desktop entry and the MIME package, from the import table and the MIME database
  # of the system the package is for (the user's own folders left out).
  set(KAVU_MIME_DATA_DIRS /usr/share CACHE STRING "Data folders whose MIME database the desktop files follow")
  set(empty_home ${KAVU_GENERATED_DIR}/empty-home)
  add_custom_command(OUTPUT ${KAVU_GENERATED_DIR}/kavu.desktop ${KAVU_GENERATED_DIR}/kavu.xml
    COMMAND ${CMAKE_COMMAND} -E make_directory ${empty_home}
    COMMAND ${CMAKE_COMMAND} -E env HOME=${empty_home} XDG_DATA_HOME=${empty_home}/data
            XDG_CONFIG_HOME=${empty_home}/config XDG_DATA_DIRS=${KAVU_MIME_DATA_DIRS}
            $<TARGET_FILE:kavu_desktop_files> ${KAVU_GENERATED_DIR}/kavu.desktop ${KAVU_GENERATED_DIR}/kavu.xml
    DEPENDS kavu_desktop_files
    COMMENT "Desktop entry and MIME package" VERBATIM)
  add_custom_target(kavu_desktop_data ALL DEPENDS ${KAVU_GENERATED_DIR}/kavu.desktop ${KAVU_GENERATED_DIR}/kavu.xml)

  install(TARGETS kavu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KAVU_GENERATED_DIR}/kavu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KAVU_GENERATED_DIR}/kavu.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kavu16.png DESTINATION ${icons}/16x16/apps RENAME kavu.png)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kavu32.png DESTINATION ${icons}/32x32/apps RENAME kavu.png)
  # The icon of the document type's own MIME types.
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kavudoc32.png DESTINATION ${icons}/32x32/mimetypes
    RENAME kavu-digitalaudiofile.png)
  file(GLOB KAVU_HELP_PAGES ${PROJECT_SOURCE_DIR}/resources/help/*.html)
  install(FILES ${KAVU_HELP_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/bash-completion/kavu DESTINATION ${KAVU_COMPLETIONS_DIR})
endif()
# The loader programs install themselves beside kavu (loaders/CMakeLists.txt): kavu
# starts them from its own folder.

# The Debian package: `cpack -G DEB` in the build folder.
set(KAVU_PACKAGE_MAINTAINER "KAVU maintainers <kavu@example.org>" CACHE STRING "Maintainer field of the package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter and player for digital audio files and wavetable instruments")
# The summary is the first line of the package's description, this text the rest.
set(CPACK_PACKAGE_DESCRIPTION
  "KAVU reads sample files, tracker modules, sampler images and wavetable patch
and bank files into a store of items (the bank, its instruments with their key
splits, and their wavesamples) and writes any item to another format, keeping
loops, root keys, key ranges and tuning.

The package holds the desktop program kavu, the command-line converter
kavu-convert and the loader programs of the emulated synthesizers.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The MIME database, the desktop database and the icon cache are updated by these
# packages' own triggers on /usr/share/mime/packages, /usr/share/applications and
# /usr/share/icons: the package needs no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# What this build puts in the package, as tests/install/expected_files.txt tags it:
# tools/check_package.sh reads it for a package built here.
set(KAVU_PACKAGE_TAGS)
if(TARGET kavu)
  list(APPEND KAVU_PACKAGE_TAGS gui)
endif()
if(TARGET baxolin AND TARGET domiret)
  list(APPEND KAVU_PACKAGE_TAGS loaders)
endif()
string(REPLACE ";" " " tags_text "${KAVU_PACKAGE_TAGS}")
file(WRITE ${CMAKE_BINARY_DIR}/package_tags "${tags_text}\n")

if(KAVU_TESTS)
  add_subdirectory(tests/install)
endif()
