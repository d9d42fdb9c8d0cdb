# Makes a Markdown text into a whole HTML page that a browser opens by a
# double click: cmark writes the body, this script adds the head (UTF-8,
# the language, the first heading as the title, a little style) and gives
# each heading the id a Markdown viewer gives it, so that links to
# "#heading" within the text work.
#   cmake -DCMARK=... -DINPUT=guide.md -DOUTPUT=guide.html [-DLANGUAGE=zh-CN] -P markdown_html.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CMARK OR NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DCMARK=... -DINPUT=... -DOUTPUT=... -P markdown_html.cmake")
endif()
if(NOT LANGUAGE)
  set(LANGUAGE zh-CN)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/unicode.cmake)
execute_process(COMMAND ${CMARK} -t html ${INPUT} OUTPUT_VARIABLE body RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark failed on ${INPUT}: ${status}")
endif()

# The text of some HTML: its tags dropped, its entities undone.
function(html_text html out)
  string(REGEX REPLACE "<[^>]*>" "" html "${html}")
  string(REPLACE "&lt;" "<" html "${html}")
  string(REPLACE "&gt;" ">" html "${html}")
  string(REPLACE "&quot;" "\"" html "${html}")
  string(REPLACE "&amp;" "&" html "${html}")
  set(${out} "${html}" PARENT_SCOPE)
endfunction()

# The id of a heading with the text `text`, as GitHub and GitLab make it:
# lower case, punctuation and symbols dropped, spaces made hyphens.
function(heading_id text out)
  string(TOLOWER "${text}" text)
  unicode_code_points("${text}" points)
  set(id "")
  foreach(point IN LISTS points)
    if(point EQUAL 32)
      string(APPEND id "-")
      continue()
    endif()
    # ASCII: letters, digits, "-" and "_" stay.
    if(point LESS 128)
      unicode_in_ranges(${point} keep 30-39 61-7A 2D-2D 5F-5F)
    else()
      # Dropped: Latin-1 punctuation, general punctuation, CJK symbols and
      # punctuation, fullwidth punctuation.
      unicode_in_ranges(${point} drop 80-BF D7-D7 F7-F7 2000-206F 20A0-20CF 2100-214F 2190-23FF 2500-27BF 3000-303F
                        FE10-FE1F FE30-FE6F FF00-FF0F FF1A-FF20 FF3B-FF40 FF5B-FF65 FFE0-FFEF)
      if(drop)
        set(keep 0)
      else()
        set(keep 1)
      endif()
    endif()
    if(keep)
      unicode_character(${point} character)
      string(APPEND id "${character}")
    endif()
  endforeach()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

set(page "")
set(rest "${body}")
set(ids "")
set(title "")
while(rest MATCHES "<h([1-6])>")
  set(level ${CMAKE_MATCH_1})
  string(FIND "${rest}" "<h${level}>" start)
  string(FIND "${rest}" "</h${level}>" end)
  math(EXPR content_start "${start} + 4")
  math(EXPR content_length "${end} - ${content_start}")
  string(SUBSTRING "${rest}" 0 ${start} before)
  string(SUBSTRING "${rest}" ${content_start} ${content_length} content)
  math(EXPR after "${end} + 5")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  html_text("${content}" text)
  if(title STREQUAL "")
    string(REPLACE "\n" " " title "${text}")
  endif()
  heading_id("${text}" id)
  # A second heading of the same words gets "-1", a third "-2", ...
  set(unique "${id}")
  set(n 0)
  while("${unique}" IN_LIST ids)
    math(EXPR n "${n} + 1")
    set(unique "${id}-${n}")
  endwhile()
  list(APPEND ids "${unique}")
  string(APPEND page "${before}<h${level} id=\"${unique}\">${content}</h${level}>")
endwhile()
string(APPEND page "${rest}")
if(title STREQUAL "")
  get_filename_component(title "${INPUT}" NAME_WE)
endif()
string(REPLACE "&" "&amp;" title "${title}")
string(REPLACE "<" "&lt;" title "${title}")

file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"${LANGUAGE}\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { max-width: 50em; margin: 1em auto; padding: 0 1em; line-height: 1.6;
       font-family: \"Microsoft YaHei\", \"PingFang SC\", \"Noto Sans CJK SC\", sans-serif; }
code, pre { font-family: Consolas, \"Noto Sans Mono CJK SC\", \"SimSun\", monospace; }
code { background: #f3f3f3; padding: 0 0.2em; }
pre { background: #f3f3f3; padding: 0.5em; overflow-x: auto; tab-size: 8; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; }
</style>
</head>
<body>
${page}</body>
</html>
")
