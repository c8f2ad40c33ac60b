# make install: puts the files that an install of TREE puts in place
# (TREE/install_files.cmake, which the configure step writes) under DESTDIR
# and PREFIX, as cmake --install does, and writes nothing into TREE, so that
# an install by root leaves a user's tree as it was. (cmake --install writes
# its install_manifest.txt into the tree.)
# cmake -DTREE=build -DPREFIX=/usr/local [-DDESTDIR=...] -P install.cmake
include("${TREE}/install_files.cmake")
set(ENV{DESTDIR} "${DESTDIR}")
set(entries ${SLOT_QUEUE_INSTALL_FILES})
while(entries)
    list(POP_FRONT entries kind folder file)
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${PREFIX}/${folder}")
    endif()
    # file(INSTALL) puts DESTDIR in front, as the install rules do.
    file(INSTALL DESTINATION "${folder}" TYPE ${kind} FILES "${file}")
endwhile()
