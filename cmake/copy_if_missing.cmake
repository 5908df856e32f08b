# cmake -DSRC=... -DDST=... -P copy_if_missing.cmake: copies SRC to DST unless DST exists.
# Used for the program's own databases in build/bin/sysdata, which a person may have
# worked in: a rebuild must never replace them.
if(NOT EXISTS "${DST}")
  get_filename_component(dir "${DST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SRC}" "${DST}")
  file(CHMOD "${DST}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
