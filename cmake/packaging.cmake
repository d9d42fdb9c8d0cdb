# What `cmake --install` installs, and the packages CPack makes of it.
#
# On Linux and other POSIX systems, the tree of the Debian package (under
# the install prefix; /usr in the .deb, gradebook-<version>-Linux/usr in the
# .tar.gz):
#   bin/gradebook
#   share/man/man1/gradebook.1.gz                  the manual page, English
#   share/man/zh_CN/man1/gradebook.1.gz            the manual page, Chinese
#   share/doc/gradebook/使用说明.html               the guide as a web page
#   share/doc/gradebook/使用说明.md.gz, README.gz   the guide's Markdown, the user README
#   share/doc/gradebook/changelog.gz, copyright     copyright: the MIT licence, as Debian's DEP-5
# packaged as a .deb and a .tar.gz. On Windows, a folder of its own:
#   gradebook.exe, 使用说明.html, 使用说明.txt (the guide for Notepad), README.txt,
#   LICENSE.txt, 导出成绩表.bat and 成绩统计.bat (the export and the report for a
#   double click)
# packaged as a zip. The README shipped is the teachers' one,
# packaging/README.md (not the developers' README.md), as plain text: first
# packaged_readme.cmake points its links at the files shipped beside it,
# then markdown_text (tools/markdown_text/) drops the Markdown.
#
# The documents are made beside the program in the build tree, and the
# program depends on them, so that building the program alone is enough
# for `cmake --install`. The guide's web page and the packaged README (and
# on Windows the guide as plain text) need cmark and libcmark: without them the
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
set(readme ${PROJECT_SOURCE_DIR}/packaging/README.md)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# The guide's web page and the packaged README's links are written by cmark
# (a CommonMark converter kept in Debian) and the scripts here; the plain
# texts by markdown_text (tools/markdown_text/), built on cmark's library,
# libcmark, for the machine that builds. A cross-build builds markdown_text
# as a project of its own, unless given one (GRADEBOOK_MARKDOWN_TEXT: the
# test tree hands its own to the Windows tree).
find_program(GRADEBOOK_CMARK cmark)
set(markdown_text "")
set(markdown_text_depends "")
if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/markdown_text ${CMAKE_BINARY_DIR}/tools/markdown_text)
  if(TARGET markdown_text)
    set(markdown_text $<TARGET_FILE:markdown_text>)
    set(markdown_text_depends markdown_text)
  endif()
else()
  set(GRADEBOOK_MARKDOWN_TEXT "" CACHE FILEPATH
      "markdown_text built for the machine that builds (none: built here when that machine has libcmark)")
  if(GRADEBOOK_MARKDOWN_TEXT)
    set(markdown_text ${GRADEBOOK_MARKDOWN_TEXT})
    set(markdown_text_depends ${GRADEBOOK_MARKDOWN_TEXT})
  else()
    # The building machine's libcmark, told by its header: the library's
    # names here are those of the target system.
    find_path(GRADEBOOK_HOST_LIBCMARK_INCLUDE cmark.h NO_CMAKE_FIND_ROOT_PATH)
    mark_as_advanced(GRADEBOOK_HOST_LIBCMARK_INCLUDE)
    if(GRADEBOOK_HOST_LIBCMARK_INCLUDE)
      include(ExternalProject)
      set(markdown_text ${CMAKE_BINARY_DIR}/markdown_text_host/markdown_text)
      ExternalProject_Add(markdown_text_host
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/markdown_text
        BINARY_DIR ${CMAKE_BINARY_DIR}/markdown_text_host
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        BUILD_BYPRODUCTS ${markdown_text}
        INSTALL_COMMAND "")
      set(markdown_text_depends markdown_text_host ${markdown_text})
    endif()
  endif()
endif()
set(cmark_needed "cmark and libcmark-dev, which make the guide's web page and the packaged README")
string(APPEND cmark_needed " (Debian: apt-get install cmark libcmark-dev, then configure and build again)")
if(GRADEBOOK_CMARK AND markdown_text)
  set(have_cmark ON)
else()
  set(have_cmark OFF)
  # The commands that would need them stay, and fail if they are ever run.
  if(NOT markdown_text)
    set(markdown_text ${CMAKE_COMMAND} -E false)
  endif()
  message(STATUS "cmark or libcmark not found: the program builds without the documents they make;"
                 " they need ${cmark_needed}")
endif()
set(guide_html ${CMAKE_BINARY_DIR}/${guide_name}.html)
add_custom_command(OUTPUT ${guide_html}
                   COMMAND ${CMAKE_COMMAND} -DCMARK=${GRADEBOOK_CMARK} -DINPUT=${guide} -DOUTPUT=${guide_html}
                           -P ${PROJECT_SOURCE_DIR}/cmake/markdown_html.cmake
                   DEPENDS ${guide} ${PROJECT_SOURCE_DIR}/cmake/markdown_html.cmake VERBATIM)
# The user README with its links pointing at what is shipped beside it
# (README.md), and as plain text (README). The licence is LICENSE.txt in
# the zip, the copyright file in the .deb and the .tar.gz.
if(WIN32)
  set(shipped_licence LICENSE.txt)
else()
  set(shipped_licence copyright)
endif()
set(packaged_readme ${packaging_dir}/README)
add_custom_command(OUTPUT ${packaged_readme} ${packaged_readme}.md
                   COMMAND ${CMAKE_COMMAND} -DCMARK=${GRADEBOOK_CMARK} -DINPUT=${readme} -DOUTPUT=${packaged_readme}.md
                           "-DSHIPPED=../docs/${guide_name}.md=${guide_name}.html$<SEMICOLON>../LICENSE=${shipped_licence}"
                           -P ${PROJECT_SOURCE_DIR}/cmake/packaged_readme.cmake
                   COMMAND ${markdown_text} ${packaged_readme}.md ${packaged_readme}
                   DEPENDS ${readme} ${PROJECT_SOURCE_DIR}/cmake/packaged_readme.cmake ${markdown_text_depends}
                   VERBATIM)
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
  # and the README as plain text, the licence.
  set(guide_text ${CMAKE_BINARY_DIR}/${guide_name}.txt)
  add_custom_command(OUTPUT ${guide_text}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
                     COMMAND ${markdown_text} ${guide} ${packaging_dir}/${guide_name}.txt
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${packaging_dir}/${guide_name}.txt -DOUTPUT=${guide_text}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${guide} ${markdown_text_depends} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     VERBATIM)
  set(readme_text ${CMAKE_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${readme_text}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${packaged_readme} -DOUTPUT=${readme_text}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${packaged_readme} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
  set(licence_text ${CMAKE_BINARY_DIR}/LICENSE.txt)
  add_custom_command(OUTPUT ${licence_text}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${licence_text}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
  # The two batch files for a double click in a class's folder, beside
  # gradebook.exe (packaging/*.bat.in): in GBK with CR LF line ends, as
  # cmd.exe reads them on a Chinese Windows, written by iconv from their
  # UTF-8 sources (cmake/windows_batch.cmake). Without iconv (a Windows
  # machine may have none) the program builds and installs all the same,
  # the install says what it left out, and CPack makes no zip.
  find_program(GRADEBOOK_ICONV iconv)
  set(batch_files "")
  foreach(name 导出成绩表 成绩统计)
    set(batch_file ${CMAKE_BINARY_DIR}/${name}.bat)
    add_custom_command(OUTPUT ${batch_file}
                       COMMAND ${CMAKE_COMMAND} -DICONV=${GRADEBOOK_ICONV} -DINPUT=${PROJECT_SOURCE_DIR}/packaging/${name}.bat.in
                               -DOUTPUT=${batch_file} -P ${PROJECT_SOURCE_DIR}/cmake/windows_batch.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${name}.bat.in ${PROJECT_SOURCE_DIR}/cmake/windows_batch.cmake
                       VERBATIM)
    list(APPEND batch_files ${batch_file})
  endforeach()
  set(iconv_needed "iconv, which writes the batch files in GBK")
  if(GRADEBOOK_ICONV)
    list(APPEND docs ${batch_files})
    install(FILES ${batch_files} DESTINATION .)
  else()
    message(STATUS "iconv not found: the program builds without the batch files of the zip; they need ${iconv_needed}")
    foreach(batch_file IN LISTS batch_files)
      cmake_path(GET batch_file FILENAME name)
      install(CODE "message(STATUS [[Left out: ${name}: it needs ${iconv_needed}]])")
    endforeach()
  endif()
  set(CPACK_GRADEBOOK_MADE_BY_ICONV ${batch_files})
  set(CPACK_GRADEBOOK_ICONV_NEEDED ${iconv_needed})
  set(windows_texts ${guide_text} ${readme_text} ${licence_text})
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
  # The manual pages and the changelog, with the project's version put in,
  # and in the pages the guide's folder in the install prefix given at
  # configure time. An install into another prefix (`--prefix`, and the
  # packages' /usr) writes its own pages at install time (below).
  set(GRADEBOOK_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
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
  # The manual pages name the guide's folder of the install they come
  # with. CPack installs the .tar.gz into a staging folder under the build
  # tree: its pages, like the .deb's, name the packages' prefix.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  install(CODE "
    set(source_dir [[${PROJECT_SOURCE_DIR}]])
    set(binary_dir [[${CMAKE_BINARY_DIR}]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(prefix MATCHES \"/_CPack_Packages/\")
      set(prefix [[${CPACK_PACKAGING_INSTALL_PREFIX}]])
    endif()
    set(GRADEBOOK_DOC_DIR \"\${prefix}/${CMAKE_INSTALL_DOCDIR}\")
    foreach(page en/gradebook.1 zh_CN/gradebook.zh_CN.1)
      get_filename_component(language \${page} DIRECTORY)
      get_filename_component(name \${page} NAME)
      set(made \"\${binary_dir}/man/\${language}/gradebook.1.gz\")
      if(NOT GRADEBOOK_DOC_DIR STREQUAL [[${GRADEBOOK_DOC_DIR}]])
        set(made \"\${binary_dir}/man/\${language}/installed/gradebook.1\")
        configure_file(\"\${source_dir}/docs/\${name}.in\" \"\${made}\" @ONLY)
        execute_process(COMMAND [[${GRADEBOOK_GZIP}]] -9 -n -f \"\${made}\" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"gzip failed on \${made}: \${status}\")
        endif()
        set(made \"\${made}.gz\")
      endif()
      set(folder man1)
      if(NOT language STREQUAL en)
        set(folder \${language}/man1)
      endif()
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/\${folder}\" TYPE FILE
           PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"\${made}\")
    endforeach()
  ")
  install(FILES ${packaging_dir}/${guide_name}.md.gz ${packaging_dir}/changelog.gz
                ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  list(APPEND made_by_cmark ${packaging_dir}/README.gz)
  set(installed_by_cmark ${guide_html} ${packaging_dir}/README.gz)
  set(installed_by_cmark_to ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries it needs, and their versions, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Without cmark, the documents it makes are installed when they are there,
# and the install says which it left out.
if(have_cmark)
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
if(have_cmark)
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
