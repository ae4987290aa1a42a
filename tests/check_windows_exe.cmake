# Checks the Windows program as it is built and as it is shipped; run as
#   cmake -DCHECK=<check> -DEXE=mugimport.exe -DOBJDUMP=... -DWINDRES=...
#         -DWORK_DIR=<a scratch folder of this check's own> -P this
#
# imports:  the program imports only DLLs that every Windows machine has, so
#           that the one file runs where nothing is installed.
# manifest: the program carries an application manifest (resource type 24,
#           RT_MANIFEST, number 1) that requests the execution level
#           asInvoker.
# package:  the ZIP package (made with -DCPACK_CONFIG=... in WORK_DIR)
#           holds the four programs and the readme in English and in
#           Japanese at its top level; each readme gives the version and has
#           lines that end in CR LF, the Japanese one begins with UTF-8's
#           byte order mark, and both tell how to drop pictures on
#           mugconvert.exe and how to start mugstudio.exe; each packed
#           program passes both checks above.
cmake_minimum_required(VERSION 3.25)

function(check_imports exe)
  # Windows' own DLLs; the C runtime through msvcrt.dll or the universal
  # runtime's api sets; ole32.dll for COM, through which the Windows Imaging
  # Component is reached; shell32.dll for the command line in UTF-16 and for
  # opening the browser; bcrypt.dll for the system's random source;
  # ws2_32.dll and mswsock.dll for the studio's sockets.
  set(system_dlls kernel32.dll msvcrt.dll shlwapi.dll shell32.dll user32.dll advapi32.dll
    ole32.dll bcrypt.dll ws2_32.dll mswsock.dll)
  execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${exe} failed (${status})")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  if(NOT lines)
    message(FATAL_ERROR "no import table found in ${exe}")
  endif()
  set(foreign "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    message(STATUS "imports ${dll}")
    string(TOLOWER "${dll}" name)
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
      list(APPEND foreign "${dll}")
    endif()
  endforeach()
  if(foreign)
    message(FATAL_ERROR "${exe} imports DLLs that are not part of Windows: ${foreign}")
  endif()
endfunction()

# The little-endian number of `size` bytes at byte `offset` of a hex text.
function(read_number hex offset size out)
  set(value 0)
  foreach(i RANGE 1 ${size})
    math(EXPR at "(${offset} + ${size} - ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The text of the program's manifest (resource type 24, RT_MANIFEST, number
# 1), read from its resources in the .res format that windres writes: a row
# of entries, each a data size, a header size, the type, the name, the rest
# of the header, then the data, every entry aligned to four bytes.
function(read_manifest exe out)
  set(res "${WORK_DIR}/resources.res")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  execute_process(COMMAND ${WINDRES} -i ${exe} -O res -o ${res}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${exe} has no resources that windres can read: ${error}")
  endif()
  file(READ "${res}" hex HEX)
  file(REMOVE "${res}")
  string(LENGTH "${hex}" length)
  math(EXPR length "${length} / 2")
  set(at 0)
  while(at LESS length)
    read_number("${hex}" ${at} 4 data_size)
    read_number("${hex}" "${at} + 4" 4 header_size)
    # A type or name given by number is 0xFFFF and the number.
    read_number("${hex}" "${at} + 8" 2 type_mark)
    read_number("${hex}" "${at} + 10" 2 type)
    read_number("${hex}" "${at} + 12" 2 name_mark)
    read_number("${hex}" "${at} + 14" 2 name)
    if(type_mark EQUAL 65535 AND type EQUAL 24 AND name_mark EQUAL 65535 AND name EQUAL 1)
      set(text "")
      math(EXPR first "${at} + ${header_size}")
      math(EXPR last "${first} + ${data_size} - 1")
      foreach(i RANGE ${first} ${last})
        read_number("${hex}" ${i} 1 code)
        if(code LESS 9 OR code GREATER 126)
          set(code 63)  # '?' for what is no text
        endif()
        string(ASCII ${code} char)
        string(APPEND text "${char}")
      endforeach()
      set(${out} "${text}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "(${at} + ${header_size} + ${data_size} + 3) / 4 * 4")
  endwhile()
  message(FATAL_ERROR "${exe} has no manifest resource (type 24, number 1)")
endfunction()

function(check_manifest exe)
  read_manifest("${exe}" manifest)
  string(REGEX MATCHALL "<requestedExecutionLevel[^>]*>" levels "${manifest}")
  list(LENGTH levels count)
  if(NOT count EQUAL 1 OR NOT levels MATCHES "[ \t\n]level=\"asInvoker\"")
    message(FATAL_ERROR "the manifest of ${exe} does not request asInvoker alone:\n${manifest}")
  endif()
  message(STATUS "manifest requests: ${levels}")
endfunction()

function(check_package)
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config "${CPACK_CONFIG}" -B "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB zips "${WORK_DIR}/*.zip")
  list(LENGTH zips count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no single ZIP (${status}):\n${output}")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${zips}" DESTINATION "${WORK_DIR}/unpacked")
  file(GLOB_RECURSE files RELATIVE "${WORK_DIR}/unpacked" "${WORK_DIR}/unpacked/*")
  list(SORT files)
  message(STATUS "${zips} holds: ${files}")
  # At the ZIP's top level, so that unpacking it into the game's folder
  # puts the programs beside the bank.
  set(importer mugimport.exe)
  set(exporter mugexport.exe)
  set(converter mugconvert.exe)
  set(studio mugstudio.exe)
  set(readme README.txt)
  set(readme_ja README-ja.txt)
  if(NOT files STREQUAL
      "README-ja.txt;README.txt;mugconvert.exe;mugexport.exe;mugimport.exe;mugstudio.exe")
    message(FATAL_ERROR "the package should hold mugimport.exe, mugexport.exe, mugconvert.exe, "
      "mugstudio.exe, README.txt and README-ja.txt alone, at its top level; it holds: ${files}")
  endif()
  foreach(name ${readme} ${readme_ja})
    file(READ "${WORK_DIR}/unpacked/${name}" text)
    if(text MATCHES "@[A-Za-z_]+@")
      message(FATAL_ERROR "the package's ${name} has a placeholder left: ${CMAKE_MATCH_0}")
    endif()
    # file(READ) drops CRs from text, so the line ends are read as bytes:
    # every LF has a CR before it, every CR an LF after it, and the last
    # line ends too.
    file(READ "${WORK_DIR}/unpacked/${name}" hex HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "--${hex}")
    if(bytes MATCHES "([^d] |[^0]d )0a " OR bytes MATCHES "0d ([^0].|0[^a]) "
        OR NOT bytes MATCHES "0d 0a $")
      message(FATAL_ERROR "the package's ${name} has a line that does not end in CR LF")
    endif()
  endforeach()
  # Notepad reads the Japanese readme as UTF-8 by its byte order mark.
  file(READ "${WORK_DIR}/unpacked/${readme_ja}" bom HEX LIMIT 3)
  if(NOT bom STREQUAL "efbbbf")
    message(FATAL_ERROR "the package's ${readme_ja} does not begin with UTF-8's byte order mark")
  endif()
  # Each readme: its file, then its words for the version, for dropping
  # pictures on mugconvert.exe and for starting mugstudio.exe.
  set(readme_en "${readme}" "\nVersion [0-9]+\\.[0-9]+\\.[0-9]+\n" "drop them on mugconvert\\.exe"
    "double-click mugstudio\\.exe")
  set(readme_jp "${readme_ja}" "\nバージョン [0-9]+\\.[0-9]+\\.[0-9]+\n" "mugconvert\\.exe にドロップ"
    "mugstudio\\.exe をダブルクリック")
  foreach(language en jp)
    list(GET readme_${language} 0 name)
    file(READ "${WORK_DIR}/unpacked/${name}" text)
    foreach(check "1|give the version" "2|tell how to drop pictures on mugconvert.exe"
        "3|tell how to start mugstudio.exe")
      string(REPLACE "|" ";" check "${check}")
      list(GET check 0 index)
      list(GET check 1 what)
      list(GET readme_${language} ${index} pattern)
      if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "the package's ${name} does not ${what}")
      endif()
    endforeach()
  endforeach()
  foreach(exe ${importer} ${exporter} ${converter} ${studio})
    check_imports("${WORK_DIR}/unpacked/${exe}")
    check_manifest("${WORK_DIR}/unpacked/${exe}")
  endforeach()
endfunction()

if(CHECK STREQUAL "package")
  check_package()
elseif(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "no program at '${EXE}'")
elseif(CHECK STREQUAL "imports")
  check_imports("${EXE}")
elseif(CHECK STREQUAL "manifest")
  check_manifest("${EXE}")
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
