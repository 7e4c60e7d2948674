# Copies the form data file into the build's resource folder, or writes an empty one.
if(EXISTS ${SRC})
  configure_file(${SRC} ${DST} COPYONLY)
else()
  file(WRITE ${DST} "")
endif()
