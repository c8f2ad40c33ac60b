# make uninstall, and the uninstall target of the build: removes from DESTDIR
# and PREFIX the files that an install of TREE puts there
# (TREE/install_files.cmake), and the folders named after the package that
# are left empty. Each of those files that is there must be the one that TREE
# installs, byte for byte (the manual but for its header line); if one is
# not, nothing is removed, so that it never removes a file it did not put
# there, such as the package's stripped program, another build's or another
# program's of the same name. Fails, removing nothing, when none of the
# files is there.
# cmake -DTREE=build -DPREFIX=/usr/local [-DDESTDIR=...] -P uninstall.cmake
# (without -DDESTDIR, the DESTDIR of the environment)
include("${TREE}/install_files.cmake")
# What a file's bytes are compared by: for the manual, all but its header
# line, which carries the date of the last commit, so that a commit after
# the install does not keep it from its uninstall.
function(content_sum out path)
    if(path MATCHES "\\.1$")
        file(READ "${path}" text)
        string(FIND "${text}" "\n" header_end)
        if(header_end GREATER -1)
            string(SUBSTRING "${text}" ${header_end} -1 text)
        endif()
        string(SHA256 sum "${text}")
    else()
        file(SHA256 "${path}" sum)
    endif()
    set(${out} "${sum}" PARENT_SCOPE)
endfunction()
if(NOT DEFINED DESTDIR)
    set(DESTDIR "$ENV{DESTDIR}")
endif()
set(entries ${SLOT_QUEUE_INSTALL_FILES})
set(installed "")
set(foreign "")
while(entries)
    list(POP_FRONT entries kind folder file)
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${PREFIX}/${folder}")
    endif()
    get_filename_component(name "${file}" NAME)
    set(target "${DESTDIR}${folder}/${name}")
    if(IS_SYMLINK "${target}" OR IS_DIRECTORY "${target}")
        list(APPEND foreign "${target}")
    elseif(EXISTS "${target}")
        content_sum(installed_sum "${target}")
        content_sum(own_sum "${file}")
        if(installed_sum STREQUAL own_sum)
            list(APPEND installed "${target}")
        else()
            list(APPEND foreign "${target}")
        endif()
    endif()
endwhile()
if(foreign)
    list(JOIN foreign "\n  " foreign)
    message(FATAL_ERROR "Not the file that this tree installs, so nothing removed:\n  ${foreign}\n"
        "(another build's, another version's or a package's: remove it with what installed it)")
endif()
if(NOT installed)
    message(FATAL_ERROR "Nothing of slot_queue is installed with PREFIX=${PREFIX} "
        "and DESTDIR=${DESTDIR}: nothing removed.")
endif()
foreach(target IN LISTS installed)
    message(STATUS "Removing: ${target}")
    file(REMOVE "${target}")
    get_filename_component(folder "${target}" DIRECTORY)
    get_filename_component(name "${folder}" NAME)
    file(GLOB left "${folder}/*")
    if(name MATCHES "^slot[-_]queue$" AND IS_DIRECTORY "${folder}" AND NOT left)
        message(STATUS "Removing: ${folder}")
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
