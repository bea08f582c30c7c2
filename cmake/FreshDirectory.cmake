# Empties the directory DIR (creating it if needed). A fuzz run writes the
# inputs it finds into its work directory; starting each run from an empty
# one keeps a reused build tree from loading a corpus that grows without end.
if(NOT DIR)
  message(FATAL_ERROR "FreshDirectory.cmake needs -DDIR=<directory>")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
