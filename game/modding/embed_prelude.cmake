# Writes the prelude's text as a C++ string (hex bytes, so that no character
# of the text needs quoting).
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from prelude.lua: do not edit.\n#include \"modding/prelude.h\"\n\nnamespace {\nconst char kText[] = {${bytes} 0};\n}  // namespace\n\nconst char* LuaPrelude_Text() { return kText; }\n")
