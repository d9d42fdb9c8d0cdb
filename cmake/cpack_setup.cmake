# Read by CPack before it makes each package of this project.
#
# The packages hold files with Chinese names (使用说明.html). CPack's archives
# read every name through the C library's locale, and in one that is not
# UTF-8 (LANG unset, LC_ALL=C or a GBK locale) it cannot find those files
# ("Can't lstat"). C.UTF-8 is in every Debian system; it is set here rather
# than left to the caller, for every way of packaging: the release preset,
# the package.make test, the Windows zip, cpack by hand.
set(ENV{LC_ALL} C.UTF-8)

# A tree configured without cmark installs without the documents cmark
# makes; no package is made without them.
foreach(document IN LISTS CPACK_GRADEBOOK_MADE_BY_CMARK)
  if(NOT EXISTS "${document}")
    message(FATAL_ERROR "No package without ${document}: it needs ${CPACK_GRADEBOOK_CMARK_NEEDED}.")
  endif()
endforeach()
# Nor without the Windows batch files, which iconv writes.
foreach(batch_file IN LISTS CPACK_GRADEBOOK_MADE_BY_ICONV)
  if(NOT EXISTS "${batch_file}")
    message(FATAL_ERROR "No package without ${batch_file}: it needs ${CPACK_GRADEBOOK_ICONV_NEEDED}.")
  endif()
endforeach()
