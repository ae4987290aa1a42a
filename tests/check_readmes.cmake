# The README in English and in Japanese tell the same things: run as
#   cmake -DSOURCE_DIR=<the project's folder> -P this
#
# - each links the other near its top;
# - both link the same files and pictures (but each other), and each of
#   them is there;
# - both give the same commands: the lines of their sh blocks and the
#   lines that begin with "$ ", each without its comment.
cmake_minimum_required(VERSION 3.25)

set(english README.md)
set(japanese README.ja.md)

# In a CMake list a ; between [ and ] does not split its items, so
# the texts are compared with them spelt <(> and <)>.
function(without_brackets text out)
  string(REPLACE "[" "<(>" text "${text}")
  string(REPLACE "]" "<)>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The link targets of a Markdown text, sorted, each once, but `skip`.
function(read_links text skip out)
  without_brackets("${text}" text)
  string(REGEX MATCHALL "<\\)>\\([^) \t\n]+\\)" found "${text}")
  set(links "")
  foreach(link IN LISTS found)
    string(REGEX REPLACE "^<\\)>\\((.*)\\)$" "\\1" link "${link}")
    if(NOT link STREQUAL skip)
      list(APPEND links "${link}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  list(SORT links)
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# The commands of a Markdown text, in order, without their comments ("#"
# to the line's end, after a space or on a line of its own): each of its
# ```sh blocks, and each line of any block that begins with "$ ".
function(read_commands text out)
  without_brackets("${text}" text)
  set(commands "")
  string(REGEX MATCHALL "```sh\n[^`]*```" blocks "${text}")
  foreach(block IN LISTS blocks)
    string(REGEX REPLACE "^```sh(\n.*)```$" "\\1" block "${block}")
    string(REGEX REPLACE "\n[ \t]*#[^\n]*" "\n" block "${block}")
    string(REGEX REPLACE "[ \t]+#[^\n]*" "" block "${block}")
    string(REGEX REPLACE "\n\n+" "\n" block "${block}")
    string(STRIP "${block}" block)
    string(REPLACE "\n" " | " block "${block}")
    list(APPEND commands "${block}")
  endforeach()
  string(REGEX MATCHALL "\n[ \t]*\\$ [^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+#[^\n]*" "" line "${line}")
    string(STRIP "${line}" line)
    list(APPEND commands "${line}")
  endforeach()
  set(${out} "${commands}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/${english}" english_text)
file(READ "${SOURCE_DIR}/${japanese}" japanese_text)

string(SUBSTRING "${english_text}" 0 400 english_top)
string(SUBSTRING "${japanese_text}" 0 400 japanese_top)
if(NOT english_top MATCHES "\\]\\(README\\.ja\\.md\\)")
  message(FATAL_ERROR "${english} does not link ${japanese} at its top")
endif()
if(NOT japanese_top MATCHES "\\]\\(README\\.md\\)")
  message(FATAL_ERROR "${japanese} does not link ${english} at its top")
endif()

read_links("${english_text}" ${japanese} english_links)
read_links("${japanese_text}" ${english} japanese_links)
if(NOT english_links STREQUAL japanese_links)
  set(only_english ${english_links})
  list(REMOVE_ITEM only_english ${japanese_links})
  set(only_japanese ${japanese_links})
  list(REMOVE_ITEM only_japanese ${english_links})
  message(FATAL_ERROR "the READMEs link different files: only ${english} links "
    "'${only_english}', only ${japanese} '${only_japanese}'")
endif()
foreach(link IN LISTS english_links)
  if(NOT link MATCHES "^[a-z]+:" AND NOT EXISTS "${SOURCE_DIR}/${link}")
    message(FATAL_ERROR "the READMEs link ${link}, which is not there")
  endif()
endforeach()

read_commands("${english_text}" english_commands)
read_commands("${japanese_text}" japanese_commands)
list(LENGTH english_commands count)
if(count EQUAL 0)
  message(FATAL_ERROR "no commands found in ${english}")
endif()
if(NOT english_commands STREQUAL japanese_commands)
  foreach(command IN LISTS english_commands)
    if(NOT command IN_LIST japanese_commands)
      message(FATAL_ERROR "${japanese} lacks the command of ${english}: ${command}")
    endif()
  endforeach()
  foreach(command IN LISTS japanese_commands)
    if(NOT command IN_LIST english_commands)
      message(FATAL_ERROR "${english} lacks the command of ${japanese}: ${command}")
    endif()
  endforeach()
  message(FATAL_ERROR "the READMEs give their commands in another order")
endif()
list(LENGTH english_links links)
message(STATUS "both READMEs link the same ${links} files and give the same ${count} commands")
