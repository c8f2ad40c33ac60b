# The date of the sources, in seconds since 1970: the changelog, the manual and
# every file of the package carry it, so that the same sources give the same
# bytes. The first of:
#   - SOURCE_DATE_EPOCH, when the user sets it (as Debian's build tools do);
#   - the last commit, when the source folder is the top of its own git work
#     tree (not a tarball unpacked inside some other repository);
#   - cmake/commit_date, which git archive fills with the commit's date
#     (export-subst in .gitattributes), in a release tarball;
#   - the time of the build, with a warning, since two builds then differ.
# Sets SLOT_QUEUE_SOURCE_DATE and exports it as SOURCE_DATE_EPOCH to this run,
# so that string(TIMESTAMP) gives that date too.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(SLOT_QUEUE_SOURCE_DATE "$ENV{SOURCE_DATE_EPOCH}")
    set(source_date_from "SOURCE_DATE_EPOCH")
else()
    unset(SLOT_QUEUE_SOURCE_DATE)
    find_package(Git QUIET)
    if(GIT_FOUND)
        # safe.directory: the checkout may be another user's, as when root
        # builds in a user's tree (sudo make install, make uninstall after
        # make clean), and its date is still the last commit's. Both calls
        # only read.
        set(git "${GIT_EXECUTABLE}" -c safe.directory=*)
        execute_process(COMMAND ${git} rev-parse --show-toplevel
            WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
            OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE git_failed ERROR_QUIET)
        file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
        if(NOT git_failed)
            file(REAL_PATH "${git_top}" git_top)
        endif()
        if(NOT git_failed AND git_top STREQUAL source_dir)
            execute_process(COMMAND ${git} log -1 --format=%ct
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(commit_date MATCHES "^[0-9]+$")
                set(SLOT_QUEUE_SOURCE_DATE "${commit_date}")
                set(source_date_from "the last commit")
            endif()
        endif()
    endif()
    if(NOT DEFINED SLOT_QUEUE_SOURCE_DATE)
        file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/commit_date" archived_date LIMIT_COUNT 1)
        if(archived_date MATCHES "^[0-9]+$")
            set(SLOT_QUEUE_SOURCE_DATE "${archived_date}")
            set(source_date_from "cmake/commit_date of the release tarball")
        endif()
    endif()
    if(NOT DEFINED SLOT_QUEUE_SOURCE_DATE)
        string(TIMESTAMP SLOT_QUEUE_SOURCE_DATE "%s" UTC)
        message(WARNING "No date of the sources: not a git checkout, not a tarball of "
            "git archive, no SOURCE_DATE_EPOCH. The changelog, the manual and the package "
            "carry the time of this build, so two builds differ.")
        set(source_date_from "the time of the build")
    endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${SLOT_QUEUE_SOURCE_DATE}")
string(TIMESTAMP SLOT_QUEUE_DATE "%Y-%m-%d" UTC)
message(STATUS "Date of the sources: ${SLOT_QUEUE_DATE} (${source_date_from})")
