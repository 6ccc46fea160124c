# cmake -DSRC=a -DDST=b -P CopyIfMissing.cmake: copies only when b does not
# exist, and otherwise just marks b as up to date.
if(EXISTS "${DST}")
  file(TOUCH_NOCREATE "${DST}")
else()
  file(COPY_FILE "${SRC}" "${DST}")
endif()
