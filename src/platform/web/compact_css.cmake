# Writes a style sheet without its comments and its lines' indentation (cmake -DIN=page.css
# -DOUT=site/page.css -P this file): what a visit downloads is what the page weighs. The rules are
# left as they are written; the sheet holds no "/*" inside a quoted text.
if(NOT EXISTS "${IN}" OR NOT OUT)
  message(FATAL_ERROR "compact_css: IN must be the style sheet and OUT the file to write")
endif()
file(READ "${IN}" css)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" css "${css}")
string(REGEX REPLACE "\n[ \t\n]*" "\n" css "${css}")
string(REGEX REPLACE "^[ \t\n]+" "" css "${css}")
string(REGEX REPLACE "[ \t]+\n" "\n" css "${css}")
file(WRITE "${OUT}" "${css}")
