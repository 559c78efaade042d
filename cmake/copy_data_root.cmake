# cmake -DFROM=<Linux data root> -DTO=<data root> -P copy_data_root.cmake
# Copies the generated data of a Linux build over the hand-written data, when there is any.
if(EXISTS "${FROM}/FALARE.INI")
  file(COPY "${FROM}/" DESTINATION "${TO}" PATTERN "gen-data.manifest" EXCLUDE)
else()
  message(STATUS "No generated data in ${FROM}: run `falare gen-data` in a Linux build first")
endif()
