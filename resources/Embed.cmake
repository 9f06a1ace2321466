# Writes OUT: a C++ source holding the bytes of every file in FILES (a list),
# each named by its folder below ROOT (the type) and its file name without the
# extension.
set(body "")
set(table "")
set(n 0)
foreach(f IN LISTS FILES)
  file(RELATIVE_PATH rel ${ROOT} ${f})
  get_filename_component(type ${rel} DIRECTORY)
  get_filename_component(name ${rel} NAME_WE)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "static const unsigned char kData${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${type}\", \"${name}\", kData${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUT}.new
"// Generated from the files of resources/: do not edit.
#include \"resources/Resources.h\"

namespace resources::detail {
${body}
const TEmbedded kEmbedded[] = {
${table}    {nullptr, nullptr, nullptr, 0}};
const size_t kEmbeddedCount = ${n};
} // namespace resources::detail
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
