# make uninstall: removes the files that the install manifest lists, under
# DESTDIR as cmake --install put them there, and the folders named after the
# package that are left empty.
# cmake -DMANIFEST=build/install_manifest.txt -DPREFIX=/usr/local -DDESTDIR= -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "No ${MANIFEST}: nothing was installed from this build tree.")
endif()
file(STRINGS "${MANIFEST}" files)
string(REGEX REPLACE "(.)/+$" "\\1" PREFIX "${PREFIX}")
# Nothing is removed unless all of it lies under PREFIX: the manifest is that
# of the last install, which may have had another one.
foreach(file IN LISTS files)
    string(FIND "${file}" "${PREFIX}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "${file} is not under ${PREFIX}: the last install from this "
            "build tree had another PREFIX; give make uninstall that one.")
    endif()
endforeach()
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
