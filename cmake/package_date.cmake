# Read by cpack before it packs: the package's time stamps are the date of the
# sources that configure found (cmake/source_date.cmake).
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SLOT_QUEUE_SOURCE_DATE}")
