# The name of an install's record in the build tree (install_record.cmake
# writes it, uninstall.cmake reads it): one per PREFIX and DESTDIR, so that
# an install elsewhere from the same tree, such as the suite's, keeps it.
function(slot_queue_install_key out prefix destdir)
    string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
    string(REGEX REPLACE "(.)/+$" "\\1" destdir "${destdir}")
    string(MD5 key "${destdir}\n${prefix}")
    set(${out} "${key}.txt" PARENT_SCOPE)
endfunction()
