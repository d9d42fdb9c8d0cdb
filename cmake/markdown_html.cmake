# Makes a Markdown text into a whole HTML page that a browser opens by a
# double click: cmark writes the body, this script adds the head (UTF-8,
# the language, the first heading as the title, a little style), gives
# each heading the id a Markdown viewer gives it, so that links to
# "#heading" within the text work, puts a table of contents of the headings
# below the first one before the first of them, and makes each reference
# to a numbered section in the text ("见 7.5 节", "第 3 节",
# "9.3、9.6 节") a link to its heading. A reference to a number that no
# heading has stops the script. Code is left as it is.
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
    heading_id("${text}" first_heading)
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
  # The contents list the headings below the first; a numbered one
  # ("7.5 编码") is what references to its number link to.
  if(NOT unique STREQUAL first_heading)
    list(APPEND contents_levels ${level})
    set(contents_${unique} "${content}")
    list(APPEND contents_ids "${unique}")
  endif()
  if(text MATCHES "^([0-9]+(\\.[0-9]+)*) ")
    set(section_${CMAKE_MATCH_1} "${unique}")
  endif()
  string(APPEND page "${before}<h${level} id=\"${unique}\">${content}</h${level}>")
endwhile()
string(APPEND page "${rest}")

# The table of contents: a list of links, nested by level, before the
# first heading it lists.
if(contents_ids)
  list(GET contents_levels 0 top_level)
  set(toc "<nav class=\"contents\">\n<p><strong>目录</strong></p>\n<ul>\n")
  set(open_level ${top_level})
  set(first_entry 1)
  foreach(id level IN ZIP_LISTS contents_ids contents_levels)
    if(level LESS top_level)
      set(level ${top_level})
    endif()
    if(first_entry)
      set(first_entry 0)
    elseif(level GREATER open_level)
      string(APPEND toc "\n<ul>\n")
      math(EXPR open_level "${open_level} + 1")
      while(level GREATER open_level)
        string(APPEND toc "<li>\n<ul>\n")
        math(EXPR open_level "${open_level} + 1")
      endwhile()
    else()
      string(APPEND toc "</li>\n")
      while(level LESS open_level)
        string(APPEND toc "</ul>\n</li>\n")
        math(EXPR open_level "${open_level} - 1")
      endwhile()
    endif()
    string(APPEND toc "<li><a href=\"#${id}\">${contents_${id}}</a>")
  endforeach()
  string(APPEND toc "</li>\n")
  while(open_level GREATER top_level)
    string(APPEND toc "</ul>\n</li>\n")
    math(EXPR open_level "${open_level} - 1")
  endwhile()
  string(APPEND toc "</ul>\n</nav>\n")
  list(GET contents_ids 0 first_id)
  string(FIND "${page}" "<h${top_level} id=\"${first_id}\">" at)
  string(SUBSTRING "${page}" 0 ${at} before)
  string(SUBSTRING "${page}" ${at} -1 after)
  set(page "${before}${toc}${after}")
endif()

# The link to the heading of section `number`, its words `words`.
function(section_link number words out)
  if(NOT DEFINED section_${number})
    message(FATAL_ERROR "${INPUT}: \"${words}\" refers to section ${number}, which no heading has")
  endif()
  set(${out} "<a href=\"#${section_${number}}\">${words}</a>" PARENT_SCOPE)
endfunction()

# The references to sections in `text` (HTML without code) made links.
function(link_references text out)
  set(linked "")
  set(number "[0-9]+(\\.[0-9]+)?")
  while(text MATCHES "(第[ \n])?${number}(、${number})*[ \n]节")
    set(reference "${CMAKE_MATCH_0}")
    string(FIND "${text}" "${reference}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(LENGTH "${reference}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(APPEND linked "${before}")
    # "9.3、9.6 节": each number a link of its own, the last with "节".
    string(REGEX MATCHALL "${number}" numbers "${reference}")
    list(LENGTH numbers count)
    set(n 0)
    foreach(section IN LISTS numbers)
      math(EXPR n "${n} + 1")
      set(words "${section}")
      if(n EQUAL 1 AND reference MATCHES "^(第[ \n])")
        set(words "${CMAKE_MATCH_1}${words}")
      endif()
      if(n EQUAL count AND reference MATCHES "([ \n]节)$")
        string(APPEND words "${CMAKE_MATCH_1}")
      endif()
      section_link("${section}" "${words}" link)
      string(APPEND linked "${link}")
      if(n LESS count)
        string(APPEND linked "、")
      endif()
    endforeach()
  endwhile()
  string(APPEND linked "${text}")
  set(${out} "${linked}" PARENT_SCOPE)
endfunction()

# The page's text outside <pre> and <code> gets its references linked.
set(linked "")
set(rest "${page}")
while(rest MATCHES "<(pre|code)[ >]")
  set(tag ${CMAKE_MATCH_1})
  string(FIND "${rest}" "<${tag}" start)
  string(FIND "${rest}" "</${tag}>" end)
  string(SUBSTRING "${rest}" 0 ${start} before)
  link_references("${before}" before)
  string(LENGTH "</${tag}>" close_length)
  math(EXPR code_length "${end} + ${close_length} - ${start}")
  string(SUBSTRING "${rest}" ${start} ${code_length} code)
  math(EXPR after "${end} + ${close_length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(APPEND linked "${before}${code}")
endwhile()
link_references("${rest}" rest)
set(page "${linked}${rest}")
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
nav.contents { background: #f8f8f8; padding: 0.2em 1em; }
</style>
</head>
<body>
${page}</body>
</html>
")
