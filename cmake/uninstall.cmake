# make uninstall, and the uninstall target of the build: removes the files
# that the install from this build tree with this PREFIX and DESTDIR put in
# place (install_record.cmake recorded them), and the folders named after the
# package that are left empty. Refuses when no install from the tree had both
# that PREFIX and that DESTDIR, so that it never removes files of the same
# names that another install put there, such as a package manager's.
# cmake -DRECORDS=build/installs -DPREFIX=/usr/local [-DDESTDIR=...] -P uninstall.cmake
# (without -DDESTDIR, the DESTDIR of the environment)
include(${CMAKE_CURRENT_LIST_DIR}/install_key.cmake)
if(NOT DEFINED DESTDIR)
    set(DESTDIR "$ENV{DESTDIR}")
endif()
slot_queue_install_key(record "${PREFIX}" "${DESTDIR}")
if(NOT EXISTS "${RECORDS}/${record}")
    file(GLOB records "${RECORDS}/*.txt")
    set(known "")
    foreach(other IN LISTS records)
        file(STRINGS "${other}" lines LIMIT_COUNT 2)
        list(JOIN lines " " install)
        string(APPEND known "\n  ${install}")
    endforeach()
    if(NOT known)
        set(known "\n  none")
    endif()
    message(FATAL_ERROR "Nothing was installed from this build tree with PREFIX=${PREFIX} "
        "and DESTDIR=${DESTDIR}: nothing removed. Installs from it:${known}")
endif()
file(STRINGS "${RECORDS}/${record}" files REGEX "^/")
foreach(file IN LISTS files)
    set(file "${DESTDIR}${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${folder}" NAME)
    file(GLOB left "${folder}/*")
    if(name MATCHES "^slot[-_]queue$" AND IS_DIRECTORY "${folder}" AND NOT left)
        message(STATUS "Removing: ${folder}")
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
file(REMOVE "${RECORDS}/${record}")
