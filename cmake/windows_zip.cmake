# Makes the Windows release file (make package-windows), run by cmake -P:
#   ZIP      the zip to make
#   EXE      slot_queue.exe, stripped into the zip
#   STRIP    the cross binutils' strip
#   SOURCE   the source tree (LICENSE, packaging/windows/README.txt)
#   MANUAL   the configured manual page, written into the zip as plain text
#   EPOCH    the date of the sources (cmake/source_date.cmake), in seconds
#
# One folder of the zip's own name holding slot_queue.exe, LICENSE.txt,
# README.txt and slot_queue.txt, in that order. Reproducible: every time
# stamp is the date of the sources, read in UTC, with fixed modes and no
# owners (zip -X), so two builds of the same sources give the same bytes.
# strip writes the time into the program's header: SOURCE_DATE_EPOCH, when
# set, is the time it takes.
set(epoch ${EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})

get_filename_component(name_full "${ZIP}" NAME)
string(REGEX REPLACE "\\.zip$" "" name "${name_full}")
get_filename_component(work "${ZIP}" DIRECTORY)
set(stage "${work}/zip-stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${name}")
set(dir "${stage}/${name}")

execute_process(COMMAND "${STRIP}" -o "${dir}/slot_queue.exe" "${EXE}" COMMAND_ERROR_IS_FATAL ANY)
# The zip's texts are for a Windows user: plain text with CRLF line ends,
# which every Notepad shows as lines. The README is written for the zip
# (packaging/windows/README.txt); the manual is the page as it holds on
# Windows (-rW1), as a terminal shows it, without bold or underline by
# overstrike.
function(write_windows_text from to)
    file(READ "${from}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${to}" "${text}")
endfunction()
write_windows_text("${SOURCE}/LICENSE" "${dir}/LICENSE.txt")
write_windows_text("${SOURCE}/packaging/windows/README.txt" "${dir}/README.txt")
execute_process(COMMAND groff -t -man -Tascii -P-cbou -rW1 "${MANUAL}"
    OUTPUT_FILE "${stage}/slot_queue.txt" COMMAND_ERROR_IS_FATAL ANY)
write_windows_text("${stage}/slot_queue.txt" "${dir}/slot_queue.txt")
file(REMOVE "${stage}/slot_queue.txt")

set(files slot_queue.exe LICENSE.txt README.txt slot_queue.txt)
foreach(f IN LISTS files)
    if(f MATCHES "\\.exe$")
        set(mode 755)
    else()
        set(mode 644)
    endif()
    execute_process(COMMAND chmod ${mode} "${dir}/${f}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND touch -h -d "@${epoch}" "${dir}/${f}" COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND entries "${name}/${f}")
endforeach()

file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q -9 "${ZIP}" ${entries}
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${stage}")
message(STATUS "Windows release: ${ZIP}")
