# The documents a Debian package carries and the package itself (make package).

# The package's copyright file, in Debian's machine-readable format, made from
# LICENSE so that the licence text lives in one place.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" unused "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence_body "${licence}")
string(STRIP "${licence_body}" licence_body)
string(REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
string(REPLACE "\n" "\n " licence_body "${licence_body}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence_body}
")

# The package's Debian changelog, which only the package carries
# (package_files.cmake puts it there): its entry has the date of the sources
# (cmake/source_date.cmake has put it into SOURCE_DATE_EPOCH, which
# string(TIMESTAMP) honours).
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)

set(CPACK_PACKAGE_NAME slot-queue)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "${SLOT_QUEUE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SLOT_QUEUE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "queue of whole numbers in a ring of nine slots, driven by a menu")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"slot_queue is an interactive console program that keeps a first-in,
first-out queue of whole numbers in a fixed ring of nine slots. A numbered
menu adds a number at the rear, deletes the number at the front or displays
the slots with Front and Rear markers. After every command it waits for one
key of the terminal, also when its input comes from a script.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# No Homepage field: the project has no public address of its own to name.
# What the scripts below need to know at packing time.
set(CPACK_SLOT_QUEUE_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_SLOT_QUEUE_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_SLOT_QUEUE_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_SLOT_QUEUE_CHANGELOG "${PROJECT_BINARY_DIR}/doc/changelog")
set(CPACK_SLOT_QUEUE_SOURCE_DATE "${SLOT_QUEUE_SOURCE_DATE}")
# CPack's own time stamps follow SOURCE_DATE_EPOCH of the cpack run: this file
# sets it to the sources' date, whatever the environment of that run holds.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_date.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_size.cmake)
include(CPack)
