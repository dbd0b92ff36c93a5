# Writes the C++ source of the embedded file table (cmake -P; MANIFEST and OUT given with -D).
# Each manifest line is "path<TAB>file", already sorted by path. The bytes are included by the
# assembler (.incbin) into read-only data; each is followed by a NUL byte that is not counted.

file(STRINGS "${MANIFEST}" lines)
set(asm "")
set(decls "")
set(rows "")
set(i 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(FIND "${line}" "\t" tab)
  string(SUBSTRING "${line}" 0 ${tab} path)
  math(EXPR start "${tab} + 1")
  string(SUBSTRING "${line}" ${start} -1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "embedded file ${file} (${path}) does not exist")
  endif()

  file(SHA256 "${file}" digest)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${digest}")
  string(REGEX REPLACE ",$" "" bytes "${bytes}")
  file(TIMESTAMP "${file}" mtime "%s" UTC)
  if(mtime STREQUAL "")
    set(mtime -1)
  endif()

  # The file name goes through two quotings: the assembler string, then the C++ literal.
  string(REPLACE "\\" "\\\\" q "${file}")
  string(REPLACE "\"" "\\\"" q "${q}")
  string(REPLACE "\\" "\\\\" q "${q}")
  string(REPLACE "\"" "\\\"" q "${q}")

  string(APPEND asm "    \".balign 16\\n\"\n")
  string(APPEND asm "    \"qrv_asset_${i}_begin:\\n\"\n")
  string(APPEND asm "    \".incbin \\\"${q}\\\"\\n\"\n")
  string(APPEND asm "    \"qrv_asset_${i}_end:\\n\"\n")
  string(APPEND asm "    \".byte 0\\n\"\n")
  string(APPEND decls "extern const unsigned char qrv_asset_${i}_begin[];\nextern const unsigned char qrv_asset_${i}_end[];\n")
  string(APPEND rows "    {\"${path}\", qrv_asset_${i}_begin, qrv_asset_${i}_end, {${bytes}}, ${mtime}},\n")
  math(EXPR i "${i} + 1")
endforeach()

if(i EQUAL 0)
  message(FATAL_ERROR "the table of embedded files is empty")
endif()

set(text "// Generated from ${MANIFEST} by cmake/embed_assets.cmake. Do not edit.
#include \"resources/embedded_table.hpp\"

__asm__(
    \".pushsection .rodata.qrv_assets,\\\"a\\\",@progbits\\n\"
${asm}    \".popsection\\n\");

extern \"C\" {
${decls}}

namespace resources::detail {

constinit const EmbeddedAsset embedded_table[] = {
${rows}};

const std::size_t embedded_table_size = ${i};

}  // namespace resources::detail
")
file(WRITE "${OUT}" "${text}")
