# What `cmake --install` installs, and the packages CPack makes of it.
#
# On Linux and other POSIX systems, the tree of the Debian package (under
# the install prefix; /usr in the .deb, gradebook-<version>-Linux/usr in the
# .tar.gz):
#   bin/gradebook
#   share/man/man1/gradebook.1.gz                  the manual page, English
#   share/man/zh_CN/man1/gradebook.1.gz            the manual page, Chinese
#   share/doc/gradebook/使用说明.html               the guide as a web page
#   share/doc/gradebook/使用说明.md.gz, README.gz   the guide's Markdown, the README
#   share/doc/gradebook/changelog.gz, copyright
# packaged as a .deb and a .tar.gz. On Windows, a folder of its own:
#   gradebook.exe, 使用说明.html, 使用说明.txt (the guide for Notepad), README.txt
# packaged as a zip. The README shipped is the one packaged_readme.cmake
# writes: its links point at the files shipped beside it.
#
# The documents are made beside the program in the build tree, and the
# program depends on them, so that building the program alone is enough
# for `cmake --install`. The guide's web page and the packaged README (and
# on Windows the guide as plain text) are written by cmark: without it the
# program builds all the same, `cmake --install` installs the rest and says
# what it left out, the docs target stops and names the Debian package, and
# CPack refuses to make a package without them (cmake/cpack_setup.cmake).
#
# A release (the release preset) sets GRADEBOOK_DIST_DIR, and every package
# made is then copied there.
include(GNUInstallDirs)
set(GRADEBOOK_DIST_DIR "" CACHE PATH "Where CPack copies the packages it makes (none: they stay in the build tree)")

set(guide_name "使用说明")
set(guide ${PROJECT_SOURCE_DIR}/docs/${guide_name}.md)
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# The guide's web page, written by cmark (a CommonMark converter kept in
# Debian).
find_program(GRADEBOOK_CMARK cmark)
set(cmark_needed "cmark, which makes the guide's web page and the packaged README (Debian: apt-get install cmark")
string(APPEND cmark_needed ", then configure and build again)")
if(NOT GRADEBOOK_CMARK)
  message(STATUS "cmark not found: the program builds without the documents it makes; they need ${cmark_needed}")
endif()
set(guide_html ${CMAKE_BINARY_DIR}/${guide_name}.html)
add_custom_command(OUTPUT ${guide_html}
                   COMMAND ${CMAKE_COMMAND} -DCMARK=${GRADEBOOK_CMARK} -DINPUT=${guide} -DOUTPUT=${guide_html}
                           -P ${PROJECT_SOURCE_DIR}/cmake/markdown_html.cmake
                   DEPENDS ${guide} ${PROJECT_SOURCE_DIR}/cmake/markdown_html.cmake
                           ${PROJECT_SOURCE_DIR}/cmake/unicode.cmake VERBATIM)
# The README with its links pointing at what is shipped beside it.
set(packaged_readme ${packaging_dir}/README)
add_custom_command(OUTPUT ${packaged_readme}
                   COMMAND ${CMAKE_COMMAND} -DCMARK=${GRADEBOOK_CMARK} -DINPUT=${readme} -DOUTPUT=${packaged_readme}
                           "-DSHIPPED=docs/${guide_name}.md=${guide_name}.html"
                           -P ${PROJECT_SOURCE_DIR}/cmake/packaged_readme.cmake
                   DEPENDS ${readme} ${PROJECT_SOURCE_DIR}/cmake/packaged_readme.cmake VERBATIM)
set(docs ${guide_html})
# What only cmark makes, and where the install puts it.
set(made_by_cmark ${guide_html} ${packaged_readme})
set(installed_by_cmark "")

set(CPACK_PACKAGE_NAME gradebook)
set(CPACK_PACKAGE_VENDOR "the gradebook developers")
set(CPACK_PACKAGE_CONTACT "gradebook developers <gradebook@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage students' grade records at a text console (Chinese menus)")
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
  # Texts for Notepad: a byte-order mark and CR LF line ends; the guide
  # as plain text, the README as it is (Markdown reads as text).
  set(guide_text ${CMAKE_BINARY_DIR}/${guide_name}.txt)
  add_custom_command(OUTPUT ${guide_text}
                     COMMAND ${CMAKE_COMMAND} -DCMARK=${GRADEBOOK_CMARK} -DINPUT=${guide}
                             -DOUTPUT=${packaging_dir}/${guide_name}.txt
                             -P ${PROJECT_SOURCE_DIR}/cmake/markdown_text.cmake
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${packaging_dir}/${guide_name}.txt -DOUTPUT=${guide_text}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${guide} ${PROJECT_SOURCE_DIR}/cmake/markdown_text.cmake
                             ${PROJECT_SOURCE_DIR}/cmake/unicode.cmake ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     VERBATIM)
  set(readme_text ${CMAKE_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${readme_text}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${packaged_readme} -DOUTPUT=${readme_text}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${packaged_readme} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
  set(windows_texts ${guide_text} ${readme_text})
  list(APPEND docs ${windows_texts})
  list(APPEND made_by_cmark ${windows_texts})
  set(installed_by_cmark ${guide_html} ${windows_texts})
  set(installed_by_cmark_to .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gradebook-${PROJECT_VERSION}-win64)
else()
  install(TARGETS gradebook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian wants manual pages, the changelog and any other document over
  # 4 KB compressed; the web page stays as it is, for a browser.
  find_program(GRADEBOOK_GZIP gzip REQUIRED)
  # The manual pages and the changelog, with the project's version put in.
  configure_file(${PROJECT_SOURCE_DIR}/docs/gradebook.1.in ${CMAKE_BINARY_DIR}/man/en/gradebook.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/docs/gradebook.zh_CN.1.in ${CMAKE_BINARY_DIR}/man/zh_CN/gradebook.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  set(compressed "")
  foreach(pair "man/en/gradebook.1|man/en/gradebook.1.gz" "man/zh_CN/gradebook.1|man/zh_CN/gradebook.1.gz"
               "packaging/changelog|packaging/changelog.gz" "packaging/README|packaging/README.gz"
               "${guide}|packaging/${guide_name}.md.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    cmake_path(ABSOLUTE_PATH from BASE_DIRECTORY ${CMAKE_BINARY_DIR})
    set(to ${CMAKE_BINARY_DIR}/${to})
    add_custom_command(OUTPUT ${to}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${from} -DOUTPUT=${to} -DGZIP=${GRADEBOOK_GZIP}
                               -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
                       DEPENDS ${from} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
    list(APPEND compressed ${to})
  endforeach()
  list(APPEND docs ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/man/en/gradebook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/man/zh_CN/gradebook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
  install(FILES ${packaging_dir}/${guide_name}.md.gz ${packaging_dir}/changelog.gz
                ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  list(APPEND made_by_cmark ${packaging_dir}/README.gz)
  set(installed_by_cmark ${guide_html} ${packaging_dir}/README.gz)
  set(installed_by_cmark_to ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries it needs, and their versions, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Without cmark, the documents it makes are installed when they are there,
# and the install says which it left out.
if(GRADEBOOK_CMARK)
  install(FILES ${installed_by_cmark} DESTINATION ${installed_by_cmark_to})
else()
  install(FILES ${installed_by_cmark} DESTINATION ${installed_by_cmark_to} OPTIONAL)
  foreach(document IN LISTS installed_by_cmark)
    cmake_path(GET document FILENAME name)
    install(CODE "if(NOT EXISTS [[${document}]])
  message(STATUS [[Left out: ${installed_by_cmark_to}/${name}: it needs ${cmark_needed}]])
endif()")
  endforeach()
endif()

# Building the program builds its documents too: an install after building
# the program alone finds them all. The docs target makes every document,
# and without cmark stops, saying so.
if(GRADEBOOK_CMARK)
  add_custom_target(gradebook_docs ALL DEPENDS ${docs})
  add_custom_target(docs DEPENDS ${docs})
else()
  list(REMOVE_ITEM docs ${made_by_cmark})
  add_custom_target(gradebook_docs ALL DEPENDS ${docs})
  add_custom_target(docs COMMAND ${CMAKE_COMMAND} -E echo "The docs target needs ${cmark_needed}."
                         COMMAND ${CMAKE_COMMAND} -E false
                    DEPENDS ${docs} VERBATIM)
endif()
add_dependencies(gradebook gradebook_docs)
# CPack packages in a UTF-8 locale of its own, whatever the caller's, and
# only with every document (cmake/cpack_setup.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_setup.cmake)
set(CPACK_GRADEBOOK_MADE_BY_CMARK ${installed_by_cmark})
set(CPACK_GRADEBOOK_CMARK_NEEDED ${cmark_needed})
include(CPack)
