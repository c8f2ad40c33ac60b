# The last step of an install (cmake --install, make install): records in the
# build tree its PREFIX, its DESTDIR and the files it put in place, for
# uninstall.cmake. cmake --install's own install_manifest.txt holds neither
# and is that of the latest install from the tree, whatever its PREFIX.
# SLOT_QUEUE_RECORDS is the folder of the records.
include(${CMAKE_CURRENT_LIST_DIR}/install_key.cmake)
slot_queue_install_key(record "${CMAKE_INSTALL_PREFIX}" "$ENV{DESTDIR}")
list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" installed)
file(WRITE "${SLOT_QUEUE_RECORDS}/${record}"
    "PREFIX=${CMAKE_INSTALL_PREFIX}\nDESTDIR=$ENV{DESTDIR}\n${installed}\n")
