# Writes a C++ source that holds files as byte arrays, for a program that
# must stay one file (the studio's page). Run as
#
#   cmake -DOUTPUT=page_files.cc -DROOT=dir -DFILES="a.html;b.js" -P embed_files.cmake
#
# Each file becomes one studio::PageFile, served at "/" + its name under
# ROOT, with the content type of its extension.
set(body "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${ROOT}/${name}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  get_filename_component(extension "${name}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  string(APPEND body "const uint8_t kFile${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "      {\"/${name}\", \"${type}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_files.cmake from the files of studio/page/.
#include \"studio/page_files.h\"

namespace studio {
namespace {

${body}
}  // namespace

std::vector<PageFile> PageFiles() {
  return {
${entries}  };
}

}  // namespace studio
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
