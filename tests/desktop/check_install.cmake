# Installs the desktop component of a configured build tree into a scratch prefix and
# checks that exactly the launcher, the metainfo, the icon and the polkit action land at their standard
# places, and that the names that tie them together agree.
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component desktop
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(launcher share/applications/com.halvern.Brevane.desktop)
set(metainfo share/metainfo/com.halvern.Brevane.metainfo.xml)
set(icon share/icons/hicolor/scalable/apps/brevane.svg)
set(policy share/polkit-1/actions/com.halvern.Brevane.policy)
set(expected ${icon} ${launcher} ${metainfo} ${policy})
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# Software centres find the launcher through the metainfo's id and launchable, and the
# launcher finds its icon by name in the theme.
file(READ ${PREFIX}/${metainfo} xml)
string(REGEX MATCH "<id>([^<]*)</id>" _ "${xml}")
set(id "${CMAKE_MATCH_1}")
string(REGEX MATCH "<launchable type=\"desktop-id\">([^<]*)</launchable>" _ "${xml}")
set(launchable "${CMAKE_MATCH_1}")
get_filename_component(launcher_name ${launcher} NAME)
if(NOT "${id}.desktop" STREQUAL launcher_name OR NOT launchable STREQUAL launcher_name)
  message(FATAL_ERROR "metainfo id '${id}' and launchable '${launchable}' do not name the launcher '${launcher_name}'")
endif()

file(STRINGS ${PREFIX}/${launcher} icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=brevane" OR NOT EXISTS ${PREFIX}/${icon})
  message(FATAL_ERROR "the launcher's '${icon_line}' does not name the installed ${icon}")
endif()
message(STATUS "desktop component installed to ${PREFIX}")

# pkexec runs the writer only under the action whose exec.path is the program's
# absolute installed path: the prefix of this install, not the one of the configure step.
file(READ ${PREFIX}/${policy} action)
string(REGEX MATCH "<annotate key=\"org.freedesktop.policykit.exec.path\">([^<]*)</annotate>" _ "${action}")
if(NOT CMAKE_MATCH_1 STREQUAL "${PREFIX}/bin/brevane-cli")
  message(FATAL_ERROR "the polkit action's exec.path is '${CMAKE_MATCH_1}', not ${PREFIX}/bin/brevane-cli")
endif()
