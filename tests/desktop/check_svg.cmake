# One icon: well-formed XML whose root is an SVG drawn on a SIZE x SIZE canvas, and drawn
# from shapes only. Text would depend on the fonts of the machine that shows it, and an
# image or a reference outside the file would not travel with the icon.
foreach(var XMLLINT SVG SIZE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_svg.cmake needs -D${var}=")
  endif()
endforeach()

execute_process(COMMAND ${XMLLINT} --noout ${SVG} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SVG} is not well-formed XML:\n${err}")
endif()

function(xpath expression out)
  execute_process(COMMAND ${XMLLINT} --xpath "${expression}" ${SVG}
    RESULT_VARIABLE rc OUTPUT_VARIABLE value ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SVG}: xpath ${expression} failed:\n${err}")
  endif()
  string(STRIP "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

xpath("concat(namespace-uri(/*), ' ', local-name(/*))" root)
if(NOT root STREQUAL "http://www.w3.org/2000/svg svg")
  message(FATAL_ERROR "${SVG}: the root element is '${root}', not an SVG element")
endif()

xpath("concat(/*/@width, ' ', /*/@height, ' | ', normalize-space(/*/@viewBox))" canvas)
set(expected "${SIZE} ${SIZE} | 0 0 ${SIZE} ${SIZE}")
if(NOT canvas STREQUAL expected)
  message(FATAL_ERROR "${SVG}: width, height | viewBox are '${canvas}', expected '${expected}'")
endif()

xpath("count(//*[local-name()='text' or local-name()='image' or local-name()='font' or local-name()='foreignObject']
              | //@*[local-name()='href' and not(starts-with(., '#'))]
              | //@*[local-name()='font-family'])" outside)
if(NOT outside EQUAL 0)
  message(FATAL_ERROR "${SVG}: ${outside} text, font, image or external references; draw with shapes only")
endif()
