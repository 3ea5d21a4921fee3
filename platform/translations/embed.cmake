# cmake -DLANGUAGE=fr -DOURS=ours.qm [-DQT=qtbase_fr.qm] -DOUTPUT=Catalogs.cpp -P embed.cmake
# Writes OUTPUT, which defines catalogs(): the compiled catalog OURS of the
# language LANGUAGE, and Qt's own QT where given, as byte arrays in the program.
function(byte_array file name out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  set(${out} "const unsigned char ${name}[] = {${bytes}};\nconstexpr int ${name}Size = ${size};\n" PARENT_SCOPE)
endfunction()

byte_array("${OURS}" ours ours_array)
set(qt "nullptr, 0")
set(qt_array "")
if(QT)
  byte_array("${QT}" qt qt_array)
  set(qt "qt, qtSize")
endif()
file(WRITE "${OUTPUT}.part" "// Made by platform/translations/embed.cmake from ${LANGUAGE}'s catalogs.
#include \"platform/translations/Catalogs.h\"

namespace {
${ours_array}${qt_array}} // namespace

const std::vector<Catalog>& catalogs()
{
    static const std::vector<Catalog> all{{\"${LANGUAGE}\", ours, oursSize, ${qt}}};
    return all;
}
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
