# Makes one installed document, OUTPUT and OUTPUT.gz beside it, from SOURCE: a manual
# page through scdoc when SCDOC is given (with @PROJECT_VERSION@ replaced by VERSION),
# any other document as it is.
foreach(var GZIP SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_doc.cmake needs -D${var}=")
  endif()
endforeach()

if(DEFINED SCDOC)
  configure_file(${SOURCE} ${OUTPUT}.scd @ONLY)
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUTPUT}.scd OUTPUT_VARIABLE page
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scdoc ${SOURCE} failed (${rc}):\n${err}")
  endif()
  # No hyphenation: the pages are full of options, JSON keys and paths, which a
  # hyphen that is not there would misspell. scdoc's own .nh comes before .TH, which
  # turns hyphenation back on.
  string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" page "${page}")
  file(WRITE ${OUTPUT} "${page}")
else()
  configure_file(${SOURCE} ${OUTPUT} COPYONLY)
endif()

execute_process(COMMAND ${GZIP} -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.gz)
  message(FATAL_ERROR "gzip ${OUTPUT} failed (${rc}):\n${err}")
endif()
