# Run by CPack on its staging tree before it packs:
# - the Debian changelog goes in beside the copyright: the package carries
#   it, an install from the sources does not;
# - Debian wants manual pages and the changelog gzipped, without a time stamp
#   in the gzip header (-n) so that the package is reproducible;
# - every folder is 755, whatever the packager's umask made it;
# - the packed program goes without its .comment section, the compiler's
#   version string, which nothing at run time reads. The build tree's program
#   keeps it.
file(COPY "${CPACK_SLOT_QUEUE_CHANGELOG}"
    DESTINATION "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_SLOT_QUEUE_DOCDIR}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE docs
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1"
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/changelog")
foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9nf "${doc}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
execute_process(COMMAND "${CPACK_SLOT_QUEUE_OBJCOPY}" --remove-section=.comment
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_SLOT_QUEUE_BINDIR}/slot_queue"
    COMMAND_ERROR_IS_FATAL ANY)
