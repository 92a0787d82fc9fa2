# Writes OUTPUT, a C++ source that carries the compiled catalogs
# DIRECTORY/<language>/LC_MESSAGES/pracdat.mo of LANGUAGES as bytes, for
# the programs of systems without gettext (po/CMakeLists.txt).
set(text "// Made by cmake/embed_catalogs.cmake from po/*.po, at build time.\n")
string(APPEND text "#include \"pracdat/catalogs.h\"\n\nnamespace pracdat {\n\nnamespace {\n\n")
set(table "")
foreach(language ${LANGUAGES})
  file(READ ${DIRECTORY}/${language}/LC_MESSAGES/pracdat.mo bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND text "const unsigned char catalog_${language}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND table "        {\"${language}\", catalog_${language}, sizeof catalog_${language}},\n")
endforeach()
list(LENGTH LANGUAGES count)
string(APPEND text "const platform::BuiltInCatalog catalogs[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND text "const platform::BuiltInCatalog* BuiltInCatalogs(std::uint32_t& count) {\n")
string(APPEND text "    count = ${count};\n    return catalogs;\n}\n\n}  // namespace pracdat\n")
file(WRITE ${OUTPUT} "${text}")
