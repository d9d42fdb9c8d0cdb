# What `cmake --install` installs, and the packages CPack makes of it.
#
# On Linux and other POSIX systems, the tree of the Debian package (under
# the install prefix; /usr in the packages):
#   bin/gradebook
#   share/man/man1/gradebook.1.gz                  the manual page, English
#   share/man/zh_CN/man1/gradebook.1.gz            the manual page, Chinese
#   share/doc/gradebook/README.md, 使用说明.md      the README and the guide
#   share/doc/gradebook/changelog.gz, copyright
# packaged as a .deb and a .tar.gz. On Windows, a folder of its own:
#   gradebook.exe, 使用说明.txt (the guide for Notepad), README.txt
# packaged as a zip.
#
# A release (the release preset) sets GRADEBOOK_DIST_DIR, and every package
# made is then copied there.
include(GNUInstallDirs)
set(GRADEBOOK_DIST_DIR "" CACHE PATH "Where CPack copies the packages it makes (none: they stay in the build tree)")

set(guide_name "使用说明")
set(guide ${PROJECT_SOURCE_DIR}/docs/${guide_name}.md)

set(CPACK_PACKAGE_NAME gradebook)
set(CPACK_PACKAGE_VENDOR "the gradebook developers")
set(CPACK_PACKAGE_CONTACT "gradebook developers <gradebook@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console grade records of a group of students, in Chinese")
set(CPACK_PACKAGE_DESCRIPTION
    "gradebook keeps the grade records of a group of students: student number,
name, sex, Chinese, mathematics and English scores and their total. A
teacher adds, deletes, modifies, searches and lists them through numbered
menus in Simplified Chinese. The records are kept in the plain text file
studentInfo.txt in the current folder, rewritten whole after every change.
It works in UTF-8, GBK and GB18030 terminals.")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(GRADEBOOK_DIST_DIR)
  set(CPACK_GRADEBOOK_DIST_DIR ${GRADEBOOK_DIST_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/copy_packages.cmake)
endif()

# A Release install strips the program, as the packages do, so that
# `cmake --install` gives the very files of the package.
install(CODE [[
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
if(WIN32)
  install(TARGETS gradebook RUNTIME DESTINATION .)
  set(windows_texts "")
  foreach(pair "${guide}|${guide_name}.txt" "${PROJECT_SOURCE_DIR}/README.md|README.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${from} -DOUTPUT=${CMAKE_BINARY_DIR}/${to}
                               -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                       DEPENDS ${from} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
    list(APPEND windows_texts ${CMAKE_BINARY_DIR}/${to})
  endforeach()
  add_custom_target(gradebook_windows_texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gradebook-${PROJECT_VERSION}-win64)
else()
  install(TARGETS gradebook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian wants manual pages and the changelog compressed.
  find_program(GRADEBOOK_GZIP gzip REQUIRED)
  # The manual pages and the changelog, with the project's version put in.
  configure_file(${PROJECT_SOURCE_DIR}/docs/gradebook.1.in ${CMAKE_BINARY_DIR}/man/en/gradebook.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/docs/gradebook.zh_CN.1.in ${CMAKE_BINARY_DIR}/man/zh_CN/gradebook.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  set(compressed "")
  foreach(file man/en/gradebook.1 man/zh_CN/gradebook.1 packaging/changelog)
    set(from ${CMAKE_BINARY_DIR}/${file})
    set(to ${CMAKE_BINARY_DIR}/${file}.gz)
    add_custom_command(OUTPUT ${to}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${from} -DOUTPUT=${to} -DGZIP=${GRADEBOOK_GZIP}
                               -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
                       DEPENDS ${from} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
    list(APPEND compressed ${to})
  endforeach()
  add_custom_target(gradebook_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/man/en/gradebook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/man/zh_CN/gradebook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${guide} ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries it needs, and their versions, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
