# brevane_make_syslinux_images(<outdir> <entries-var>)
#
# Takes the boot loader images out of the distribution's SYSLINUX packages and sets
# <entries-var> to brevane_embed_resources entries (number type name file ...) for them:
#   115  BIN ld_linux_sys      ldlinux.sys as the installer writes it: the loader image
#                              followed by its two auxiliary data (ADV) sectors
#   9001 BIN ld_linux_c32      ldlinux.c32, the core module version 6 loads from the volume
#   9002 BIN syslinux_bootsect the volume boot sector template
#   9003 BIN syslinux_mbr      the 440-byte master boot record code
#
# The distribution ships the loader image only inside its installer program, so the
# image is obtained the way a user would: `syslinux --install` on a scratch FAT image,
# then mtools takes the two files and the first sector back out. The patch fields the
# scratch install filled in are all rewritten when the loader is installed on a stick;
# the checks below make sure the layout is the one the installer patches, so an
# incompatible package fails the configure instead of producing a stick that hangs.
# The images are never committed; they come from the packages on the build machine.

function(_brevane_le file offset size out)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${size} HEX)
  set(value "")
  string(LENGTH "${hex}" length)
  while(length GREATER 0)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${hex}" ${length} 2 byte)
    string(APPEND value "${byte}")
  endwhile()
  if(value STREQUAL "")
    set(value "0")
  endif()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(_brevane_syslinux_fail text)
  message(FATAL_ERROR "SYSLINUX images: ${text}\n"
    "The boot loader images are taken from the distribution's packages at build time; "
    "install syslinux, syslinux-common, mtools and dosfstools (scripts/setup.sh does).")
endfunction()

function(_brevane_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    _brevane_syslinux_fail("${what} failed (${result}):\n${output}")
  endif()
endfunction()

function(brevane_make_syslinux_images outdir entries_var)
  find_program(BREVANE_SYSLINUX_PROGRAM syslinux)
  find_program(BREVANE_MKFS_FAT_PROGRAM mkfs.fat PATHS /usr/sbin /sbin)
  find_program(BREVANE_MCOPY_PROGRAM mcopy)
  find_program(BREVANE_DD_PROGRAM dd)
  set(BREVANE_SYSLINUX_MBR "/usr/lib/syslinux/mbr/mbr.bin" CACHE FILEPATH
    "SYSLINUX master boot record code (syslinux-common)")
  foreach(need "SYSLINUX_PROGRAM;syslinux;syslinux" "MKFS_FAT_PROGRAM;mkfs.fat;dosfstools"
               "MCOPY_PROGRAM;mcopy;mtools" "DD_PROGRAM;dd;coreutils")
    list(GET need 0 variable)
    list(GET need 1 program)
    list(GET need 2 package)
    if(NOT BREVANE_${variable})
      _brevane_syslinux_fail("the program ${program} (package ${package}) was not found")
    endif()
  endforeach()
  if(NOT EXISTS "${BREVANE_SYSLINUX_MBR}")
    _brevane_syslinux_fail("${BREVANE_SYSLINUX_MBR} (package syslinux-common) was not found")
  endif()
  # A package update changes the images: configure again when it happens.
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${BREVANE_SYSLINUX_PROGRAM}" "${BREVANE_SYSLINUX_MBR}")

  set(work "${outdir}/work")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  set(scratch "${work}/scratch.img")
  set(env ${CMAKE_COMMAND} -E env MTOOLS_SKIP_CHECK=1)
  _brevane_run("mkfs.fat" ${BREVANE_MKFS_FAT_PROGRAM} -C "${scratch}" 2048)
  _brevane_run("syslinux --install" ${env} ${BREVANE_SYSLINUX_PROGRAM} --install "${scratch}")
  _brevane_run("mcopy" ${env} ${BREVANE_MCOPY_PROGRAM} -n -i "${scratch}" ::/ldlinux.sys ::/ldlinux.c32 "${work}/")
  _brevane_run("dd" ${BREVANE_DD_PROGRAM} "if=${scratch}" "of=${work}/bootsect.bin" bs=512 count=1 status=none)

  set(sys "${work}/ldlinux.sys")
  set(c32 "${work}/ldlinux.c32")
  set(bss "${work}/bootsect.bin")

  # ldlinux.sys: whole sectors, the last two of them the auxiliary data vector.
  file(SIZE "${sys}" sys_size)
  math(EXPR rest "${sys_size} % 512")
  math(EXPR sectors "${sys_size} / 512")
  if(NOT rest EQUAL 0 OR sectors LESS 4)
    _brevane_syslinux_fail("ldlinux.sys has ${sys_size} bytes, not whole sectors")
  endif()
  math(EXPR data_sectors "${sectors} - 2")
  math(EXPR data_bytes "${data_sectors} * 512")
  math(EXPR last_sector "${sectors} - 1")
  foreach(adv ${data_sectors} ${last_sector})
    math(EXPR at "${adv} * 512")
    math(EXPR at2 "${at} + 4")
    _brevane_le("${sys}" ${at} 4 head1)
    _brevane_le("${sys}" ${at2} 4 head2)
    if(NOT head1 EQUAL 0x5A2D2FA5 OR NOT head2 EQUAL 0xA3041767)
      _brevane_syslinux_fail("ldlinux.sys sector ${adv} is not an auxiliary data sector")
    endif()
  endforeach()

  # The patch area: the first 32-bit word at a 4-byte boundary equal to 0x3EB202FE.
  file(READ "${sys}" hex LIMIT ${data_bytes} HEX)
  set(patch -1)
  set(searched 0)
  while(patch LESS 0)
    string(FIND "${hex}" "fe02b23e" found)
    if(found LESS 0)
      _brevane_syslinux_fail("ldlinux.sys has no patch area (magic 0x3EB202FE)")
    endif()
    math(EXPR absolute "${searched} + ${found}")
    math(EXPR aligned "${absolute} % 8")
    if(aligned EQUAL 0)
      math(EXPR patch "${absolute} / 2")
    else()
      math(EXPR skip "${found} + 1")
      string(SUBSTRING "${hex}" ${skip} -1 hex)
      math(EXPR searched "${searched} + ${skip}")
    endif()
  endwhile()
  math(EXPR at "${patch} + 8")
  _brevane_le("${sys}" ${at} 2 field_data_sectors)
  math(EXPR at "${patch} + 12")
  _brevane_le("${sys}" ${at} 4 field_words)
  math(EXPR at "${patch} + 22")
  _brevane_le("${sys}" ${at} 2 epa)
  math(EXPR words "${data_sectors} * 128")
  if(NOT field_data_sectors EQUAL data_sectors OR NOT field_words EQUAL words)
    _brevane_syslinux_fail("ldlinux.sys patch area claims ${field_data_sectors} sectors and ${field_words} words; the file has ${data_sectors} data sectors")
  endif()
  math(EXPR epa_end "${epa} + 20")
  if(epa_end GREATER data_bytes)
    _brevane_syslinux_fail("ldlinux.sys extended patch area at ${epa} lies outside the image")
  endif()
  set(epa_words "")
  foreach(i RANGE 9)
    math(EXPR at "${epa} + 2 * ${i}")
    _brevane_le("${sys}" ${at} 2 word)
    list(APPEND epa_words ${word})
  endforeach()
  list(GET epa_words 0 adv_pointers)
  list(GET epa_words 5 extent_table)
  list(GET epa_words 6 extent_slots)
  list(GET epa_words 7 first_low)
  list(GET epa_words 8 first_high)
  math(EXPR list_length "${data_sectors} + 2")
  math(EXPR table_end "${extent_table} + ${extent_slots} * 10")
  math(EXPR pointers_end "${adv_pointers} + 16")
  if(extent_slots LESS list_length OR table_end GREATER data_bytes OR pointers_end GREATER data_bytes
     OR first_low GREATER 508 OR first_high GREATER 508)
    _brevane_syslinux_fail("ldlinux.sys extended patch area does not fit: ${epa_words}")
  endif()

  # The boot sector template: the jump, the name, the signature.
  _brevane_le("${bss}" 0 1 jump)
  file(READ "${bss}" name OFFSET 3 LIMIT 8 HEX)
  _brevane_le("${bss}" 510 2 signature)
  if(NOT jump EQUAL 0xEB OR NOT name STREQUAL "5359534c494e5558" OR NOT signature EQUAL 0xAA55)
    _brevane_syslinux_fail("the scratch volume's boot sector is not SYSLINUX's")
  endif()

  file(SIZE "${BREVANE_SYSLINUX_MBR}" mbr_size)
  if(NOT mbr_size EQUAL 440)
    _brevane_syslinux_fail("${BREVANE_SYSLINUX_MBR} has ${mbr_size} bytes, not 440")
  endif()

  file(READ "${c32}" elf LIMIT 4 HEX)
  file(SIZE "${c32}" c32_size)
  if(NOT elf STREQUAL "7f454c46")
    _brevane_syslinux_fail("ldlinux.c32 is not an ELF module")
  endif()

  # Copy only what changed, so that a configure does not rebuild the program.
  file(COPY_FILE "${sys}" "${outdir}/ldlinux.sys" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${c32}" "${outdir}/ldlinux.c32" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${bss}" "${outdir}/bootsect.bin" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${BREVANE_SYSLINUX_MBR}" "${outdir}/mbr.bin" ONLY_IF_DIFFERENT)
  file(REMOVE_RECURSE "${work}")

  message(STATUS "SYSLINUX images: ldlinux.sys ${sys_size} bytes (${data_sectors} data sectors + 2 ADV), "
    "patch area at ${patch}, extended patch area at ${epa} with ${extent_slots} extent slots, "
    "first-sector pointer at boot sector offsets ${first_low}/${first_high}; "
    "ldlinux.c32 ${c32_size} bytes; MBR code ${mbr_size} bytes")

  set(${entries_var}
    115 BIN ld_linux_sys "${outdir}/ldlinux.sys"
    9001 BIN ld_linux_c32 "${outdir}/ldlinux.c32"
    9002 BIN syslinux_bootsect "${outdir}/bootsect.bin"
    9003 BIN syslinux_mbr "${outdir}/mbr.bin"
    PARENT_SCOPE)
endfunction()
