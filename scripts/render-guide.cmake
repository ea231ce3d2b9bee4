# Renders a Markdown document to a page of its own with Python-Markdown
# (Debian: python3-markdown), as the build does for the user guide that the
# program's Help menu opens.
#
#   cmake -DMARKDOWN=markdown_py -DINPUT=guide.md -DOUTPUT=guide.html -DTITLE=... -P render-guide.cmake
foreach(var MARKDOWN INPUT OUTPUT TITLE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render-guide.cmake: -D${var}= is missing")
  endif()
endforeach()
# Tables and fenced code as the Markdown the guide is written in has them;
# toc gives each heading the id its in-page links point to.
execute_process(COMMAND ${MARKDOWN} -e utf-8 -x tables -x fenced_code -x toc ${INPUT}
                OUTPUT_VARIABLE body ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${MARKDOWN} ${INPUT} failed (${rc}): ${errors}")
endif()
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${TITLE}</title>
<style>
body { max-width: 60em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.4; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #999; padding: 0.3em 0.5em; vertical-align: top; text-align: left; }
code, pre { background: #f2f2f2; }
pre { padding: 0.5em; overflow-x: auto; }
img { max-width: 100%; }
</style>
</head>
<body>
${body}</body>
</html>
")
