# Run by CPack before it packs: Debian wants manual pages and the changelog
# gzipped, without a time stamp in the gzip header (-n) so that the package is
# reproducible.
file(GLOB_RECURSE docs
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1"
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/changelog")
foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9nf "${doc}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
